#include "server/ScriptRequest.h"

#include "server/HttpText.h"

#include <utility>

namespace zelto {

ResponseChannel::ResponseChannel(Post post, std::function<void(const QByteArray &)> send, std::function<void()> close,
                                 bool withoutBody)
    : post_(std::move(post)), send_(std::move(send)), close_(std::move(close)), withoutBody_(withoutBody)
{
}

ResponseChannel::~ResponseChannel()
{
    finish();
}

void ResponseChannel::start(int status, const QByteArray &scriptHeaders)
{
    std::lock_guard lock(mutex_);
    if (started_ || finished_)
        return;
    started_ = true;
    // A head without a type is an HTML page's, read as UTF-8 (the viewer's default)
    // unless the page names another encoding.
    const QByteArray type = findHeader(scriptHeaders, "Content-Type")
                                ? QByteArray()
                                : QByteArrayLiteral("Content-Type: text/html\r\n");
    QByteArray head = statusLine(status > 0 ? status : 200) + serverHeaders_ + scriptHeaders + type + "\r\n";
    auto send = send_;
    post_([send, head] { send(head); });
    if (watcher_)
        watcher_(0);
}

void ResponseChannel::write(const QByteArray &bytes)
{
    if (!isStarted())
        start(0, QByteArray());
    std::lock_guard lock(mutex_);
    if (finished_ || withoutBody_ || bytes.isEmpty())
        return;
    auto send = send_;
    post_([send, bytes] { send(bytes); });
    bodyBytes_ += bytes.size();
    if (watcher_)
        watcher_(bodyBytes_);
}

void ResponseChannel::finish()
{
    if (!isStarted())
        start(0, QByteArray());
    std::lock_guard lock(mutex_);
    if (finished_)
        return;
    finished_ = true;
    auto close = close_;
    post_([close] { close(); });
}

bool ResponseChannel::isStarted() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

QByteArray ScriptRequest::header(const QByteArray &name) const
{
    return headerValue(headers, name);
}

QByteArray ScriptRequest::headersText() const
{
    QByteArray text;
    for (const auto &h : headers)
        text += h.first + ": " + h.second + "\r\n";
    return text;
}

} // namespace zelto
