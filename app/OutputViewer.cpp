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
    // With a host, every document has the same origin (zelto-output://run): the browser
    // keeps one renderer process for all runs instead of starting one per document, as
    // it must for the opaque origins of a scheme without one.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, so that a page can use what browsers keep for secure origins; not local,
    // so that links in the output to web addresses can be followed.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl outputAddress(quint64 number)
{
    QUrl address;
    address.setScheme(QLatin1String(OutputScheme));
    address.setHost(QLatin1String(OutputHost));
    address.setPath(QLatin1Char('/') + QString::number(number));
    return address;
}

QByteArray textToStream(const std::string &text)
{
    QByteArray stream;
    stream.reserve(static_cast<qsizetype>(text.size()) + 1);
    stream.append(text.data(), static_cast<qsizetype>(text.size()));
    stream.append('\0');
    return stream;
}

void OutputSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    // The buffer shares the document's bytes (implicit sharing): no copy per request.
    auto *buffer = new QBuffer(job);
    buffer->setData(document_);
    buffer->open(QIODevice::ReadOnly);
    job->reply("text/html", buffer);
}

namespace {
// The profile's one handler of the output scheme, made on first use and owned by the
// profile: the profile outlives every view, and a scheme takes only one handler.
OutputSchemeHandler *handlerOf(QWebEngineProfile *profile)
{
    if (auto *handler = profile->findChild<OutputSchemeHandler *>(QString(), Qt::FindDirectChildrenOnly))
        return handler;
    auto *handler = new OutputSchemeHandler(profile);
    profile->installUrlSchemeHandler(OutputScheme, handler);
    return handler;
}
} // namespace

OutputViewer::OutputViewer(QWidget *parent)
    : QWebEngineView(parent), handler_(handlerOf(page()->profile()))
{

    settings()->setDefaultTextEncoding(QStringLiteral("utf-8"));
}

void OutputViewer::navigate(const QUrl &url)
{
    load(url);
}

void OutputViewer::loadDocument(const QByteArray &stream)
{
    handler_->setDocument(stream);
    // A new address each time, so that no cached document is shown instead.
    load(outputAddress(++documentNumber_));
}

} // namespace zelto
