#pragma once
// The viewer pane: an embedded browser that shows a run's output bytes as an HTML
// document. The bytes are served through a URL scheme of our own, so no size limit
// applies and zero bytes are kept; they are read as UTF-8 unless the page names
// another encoding.
//
// Every document is served under one origin (zelto-output://run), so that all runs
// share one renderer process and what a browser keeps for one origin (cookies,
// storage); each display is still a new navigation, so a page never sees the
// previous page's script state.

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <string>

namespace zelto {

// The scheme the output is served under.
inline constexpr const char *OutputScheme = "zelto-output";
// The host of every output address: one origin for all runs.
inline constexpr const char *OutputHost = "run";

// Registers the output scheme with the browser engine. Must run once, before the
// application object is created.
void registerOutputScheme();

// The address of the document with this number: zelto-output://run/<number>.
QUrl outputAddress(quint64 number);

// The output stream: every byte of the text, zero bytes included, followed by one zero
// byte.
QByteArray textToStream(const std::string &text);

// Serves the document last handed to it, for every request of the output scheme. A
// profile has one, shared by its viewers: the latest document handed to it wins.
class OutputSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void setDocument(const QByteArray &bytes) { document_ = bytes; }
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QByteArray document_;
};

// `viewer`.
class OutputViewer : public QWebEngineView {
    Q_OBJECT
public:
    explicit OutputViewer(QWidget *parent = nullptr);

    // Navigates to the location (the start-up navigation to "about:blank").
    void navigate(const QUrl &url);

    // Replaces the current document with the stream's bytes read as HTML. Returns at
    // once; the page loads asynchronously (loadFinished tells when).
    void loadDocument(const QByteArray &stream);

private:
    OutputSchemeHandler *handler_;
    quint64 documentNumber_ = 0;
};

} // namespace zelto
