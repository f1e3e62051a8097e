#include "app/OutputViewer.h"

#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace zelto {

void registerOutputScheme()
{
    QWebEngineUrlScheme scheme(OutputScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Secure, so that a page can use what browsers keep for secure origins; not local,
    // so that links in the output to web addresses can be followed.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QByteArray textToStream(const std::string &text)
{
    QByteArray stream;
    stream.reserve(static_cast<qsizetype>(text.size()) + 1);
    stream.append(text.data(), static_cast<qsizetype>(text.size()));
    stream.append('\0');
    return stream;
}

QByteArray viewerContentType(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.first().trimmed().toLower();
    QByteArray charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        if (parameter.toLower().startsWith("charset=")) {
            charset = parameter.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    static const QByteArray pictures[] = {"image/png", "image/jpeg", "image/gif", "image/webp", "image/svg+xml"};
    for (const QByteArray &picture : pictures) {
        if (mime == picture)
            return mime;
    }
    const bool utf8 = charset.isEmpty() || charset.toLower() == "utf-8" || charset.toLower() == "utf8";
    if (mime.isEmpty() || mime == "text/html")
        return utf8 ? QByteArrayLiteral("text/html") : "text/html; charset=" + charset;
    return "text/plain; charset=" + (utf8 ? QByteArrayLiteral("utf-8") : charset);
}

void OutputSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    // The buffer shares the document's bytes (implicit sharing): no copy per request.
    auto *buffer = new QBuffer(job);
    buffer->setData(document_);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type_, buffer);
}

OutputViewer::OutputViewer(QWidget *parent)
    : QWebEngineView(parent), handler_(new OutputSchemeHandler(this))
{
    page()->profile()->installUrlSchemeHandler(OutputScheme, handler_);
    settings()->setDefaultTextEncoding(QStringLiteral("utf-8"));
    // A run is a request of this viewer: the engine gives its scripts this user agent.
    qputenv("ZELTOPHP_USER_AGENT", page()->profile()->httpUserAgent().toUtf8());
}

void OutputViewer::navigate(const QUrl &url)
{
    load(url);
}

void OutputViewer::loadDocument(const QByteArray &stream, const QByteArray &contentType)
{
    // The closing zero byte ends the stream, not the page: served, it would be a
    // character of a text page, and it leads the browser's guess of an HTML page's
    // encoding astray (a short Cyrillic page was read as GB18030).
    const QByteArray type = viewerContentType(contentType);
    handler_->setDocument(stream.endsWith('\0') ? stream.first(stream.size() - 1) : stream, type);
    // A new address each time, so that no cached document is shown instead.
    load(QUrl(QStringLiteral("%1:/output/%2").arg(QLatin1String(OutputScheme)).arg(++documentNumber_)));
}

} // namespace zelto
