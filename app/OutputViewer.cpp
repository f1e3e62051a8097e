#include "app/OutputViewer.h"

#include "app/ErrorClicks.h"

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

void OutputSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    // The buffer shares the document's bytes (implicit sharing): no copy per request.
    auto *buffer = new QBuffer(job);
    buffer->setData(document_);
    buffer->open(QIODevice::ReadOnly);
    job->reply("text/html", buffer);
}

OutputViewer::OutputViewer(QWidget *parent)
    : QWebEngineView(parent), handler_(new OutputSchemeHandler(this))
{
    page()->profile()->installUrlSchemeHandler(OutputScheme, handler_);
    settings()->setDefaultTextEncoding(QStringLiteral("utf-8"));
    connect(new ErrorClicks(page(), this), &ErrorClicks::errorClicked, this, &OutputViewer::errorLineClicked);
}

void OutputViewer::navigate(const QUrl &url)
{
    load(url);
}

void OutputViewer::loadDocument(const QByteArray &stream)
{
    handler_->setDocument(stream);
    // A new address each time, so that no cached document is shown instead.
    load(QUrl(QStringLiteral("%1:/output/%2").arg(QLatin1String(OutputScheme)).arg(++documentNumber_)));
}

} // namespace zelto
