#include "app/OutputViewer.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineScript>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <utility>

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
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok && !errorsUrl_.isEmpty() && url() == errorsUrl_)
            showRunErrors();
    });
}

QString OutputViewer::runErrorsTitle()
{
    return QStringLiteral("Поток ошибок (stderr) последнего запуска");
}

void OutputViewer::showRunErrors()
{
    // In the application's own script world, so that the page's scripts cannot change
    // what this script uses; in a shadow root, so that the page's styles do not reach it.
    static const QString script = QStringLiteral(
        "(function (text, title) {"
        " var root = document.body || document.documentElement; if (!root) return;"
        " var host = document.createElement('zelto-run-errors');"
        " host.setAttribute('style', 'all: initial; display: block;');"
        " var shadow = host.attachShadow({mode: 'open'});"
        " var box = document.createElement('div');"
        " box.setAttribute('style', 'all: initial; display: block; margin: 12px 0 0; border: 2px solid #c62828;"
        " background: #fff4f4; color: #3b0000;');"
        " var head = document.createElement('div'); head.textContent = title;"
        " head.setAttribute('style', 'background: #c62828; color: #fff; padding: 2px 8px; font: bold 12px sans-serif;');"
        " var body = document.createElement('pre'); body.textContent = text;"
        " body.setAttribute('style', 'margin: 0; padding: 6px 8px; white-space: pre-wrap; overflow-wrap: anywhere;"
        " font: 12px/1.4 monospace;');"
        " box.appendChild(head); box.appendChild(body); shadow.appendChild(box); root.appendChild(host);"
        "}).apply(null, %1);");
    const QJsonArray arguments{QString::fromUtf8(shownErrors_), runErrorsTitle()};
    page()->runJavaScript(script.arg(QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))),
                          QWebEngineScript::ApplicationWorld);
    errorsUrl_.clear();
    shownErrors_.clear();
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
    const QUrl address(QStringLiteral("%1:/output/%2").arg(QLatin1String(OutputScheme)).arg(++documentNumber_));
    errorsUrl_ = runErrors_.isEmpty() ? QUrl() : address;
    shownErrors_ = std::exchange(runErrors_, QByteArray());
    load(address);
}

} // namespace zelto
