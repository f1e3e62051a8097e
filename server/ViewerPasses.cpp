#include "server/ViewerPasses.h"

#include "server/HttpText.h"

#include <QRandomGenerator>

namespace zelto {

namespace {

int statusOf(const QByteArray &head)
{
    // "HTTP/1.1 302 Found"
    const qsizetype space = head.indexOf(' ');
    return space < 0 ? 0 : head.mid(space + 1, 3).toInt();
}

// Whether a Location leads to `origin`, read as strictly as a browser could read it:
// only a text that no browser reads another way counts (a relative address, or one that
// names the origin itself), so that a pass is never given again for a step elsewhere.
bool leadsToOrigin(const QByteArray &location, const QUrl &origin)
{
    for (const char c : location) {
        // Browsers drop tabs and line breaks and read a backslash as a slash.
        if (c <= ' ' || c > '~' || c == '\\')
            return false;
    }
    const QByteArray own = origin.toEncoded(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment); // http://h:p
    const QByteArray authority = own.mid(own.indexOf("//"));                                              // //h:p
    const auto namesOwn = [](const QByteArray &text, const QByteArray &prefix) {
        if (!text.toLower().startsWith(prefix.toLower()))
            return false;
        return text.size() == prefix.size() || QByteArray("/?#").contains(text.at(prefix.size()));
    };
    if (location.startsWith("//"))
        return namesOwn(location, authority);
    const qsizetype colon = location.indexOf(':');
    const qsizetype slash = location.indexOf('/');
    const bool hasScheme = colon > 0 && (slash < 0 || colon < slash);
    if (hasScheme)
        return namesOwn(location, own);
    return !location.isEmpty();
}

} // namespace

QByteArray ViewerPasses::issue()
{
    static constexpr char letters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QByteArray pass(PassLength, Qt::Uninitialized);
    for (char &c : pass)
        c = letters[QRandomGenerator::system()->bounded(62)];
    std::lock_guard lock(mutex_);
    keep(pass);
    return pass;
}

void ViewerPasses::keep(const QByteArray &pass)
{
    const quint64 number = ++issued_;
    waiting_.insert(pass, number);
    order_.emplace_back(pass, number);
    // A pass used (or given again) leaves its old place in the order behind: only the
    // place that matches its number counts.
    while (waiting_.size() > MostWaiting || order_.size() > 2 * static_cast<std::size_t>(MostWaiting)) {
        const auto oldest = order_.front();
        order_.pop_front();
        if (auto found = waiting_.find(oldest.first); found != waiting_.end() && found.value() == oldest.second)
            waiting_.erase(found);
    }
}

bool ViewerPasses::admit(const QByteArray &pass)
{
    // A pass has no structure to guess: looking it up tells nothing of the others.
    if (pass.size() != PassLength)
        return false;
    std::lock_guard lock(mutex_);
    return waiting_.remove(pass) > 0;
}

void ViewerPasses::answered(const QByteArray &pass, const QByteArray &responseHead, const QUrl &origin)
{
    if (pass.size() != PassLength || !asksOriginAgain(responseHead, origin))
        return;
    std::lock_guard lock(mutex_);
    keep(pass);
}

int ViewerPasses::waiting() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(waiting_.size());
}

bool ViewerPasses::asksOriginAgain(const QByteArray &response, const QUrl &origin)
{
    const qsizetype end = response.indexOf("\r\n\r\n");
    const QByteArray responseHead = end < 0 ? response : response.left(end);
    const int status = statusOf(responseHead);
    if (status == 401)
        return !headerValue(responseHead, "WWW-Authenticate").isEmpty();
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return false;
    const QByteArray location = headerValue(responseHead, "Location");
    if (location.isEmpty())
        return false;
    return leadsToOrigin(location, origin);
}

} // namespace zelto
