#pragma once
// The viewer pane: an embedded browser that shows a run's output bytes as the document
// its Content-Type says (an HTML document when it says nothing). The bytes are served
// through a URL scheme of our own, so no size limit applies and zero bytes are kept;
// HTML is read as UTF-8 unless the type or the page names another encoding.

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <string>

namespace zelto {

// The scheme the output is served under.
inline constexpr const char *OutputScheme = "zelto-output";

// Registers the output scheme with the browser engine. Must run once, before the
// application object is created.
void registerOutputScheme();

// The output stream: every byte of the text, zero bytes included, followed by one zero
// byte.
QByteArray textToStream(const std::string &text);

// The type the viewer serves a page of the given Content-Type as: "text/html" (with the
// charset named, unless it is UTF-8, so that a page's own meta charset still counts as
// before) for HTML and for no type at all; the pictures PNG, JPEG, GIF, WebP and SVG as
// themselves; every other type as "text/plain" with its charset (UTF-8 when it names
// none), so that JSON, CSV, code and unknown types show as text with their line breaks.
QByteArray viewerContentType(const QByteArray &contentType);

// Serves the document last handed to it, for every request of the output scheme.
class OutputSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void setDocument(const QByteArray &bytes, const QByteArray &type = QByteArrayLiteral("text/html"))
    {
        document_ = bytes;
        type_ = type;
    }
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QByteArray document_;
    QByteArray type_ = QByteArrayLiteral("text/html");
};

// `viewer`.
class OutputViewer : public QWebEngineView {
    Q_OBJECT
public:
    explicit OutputViewer(QWidget *parent = nullptr);

    // Navigates to the location (the start-up navigation to "about:blank").
    void navigate(const QUrl &url);

    // Replaces the current document with the stream's bytes, shown as contentType (the
    // run's Content-Type header; empty: HTML) says through viewerContentType; the page is
    // the stream without its closing zero byte. Returns at once; the
    // page loads asynchronously (loadFinished tells when).
    void loadDocument(const QByteArray &stream, const QByteArray &contentType = QByteArray());

    // What the run behind the next document wrote to its standard error (UTF-8; empty:
    // nothing). Once that document has loaded, it is shown after the page in a block of
    // its own, headed "Поток ошибок (stderr) последнего запуска", in a shadow root of an
    // element <zelto-run-errors> appended to the document: the page's own markup, styles
    // and scripts neither break it nor are touched by it. Set before loadDocument.
    void setRunErrors(const QByteArray &errors) { runErrors_ = errors; }

    // The heading of the standard error block.
    static QString runErrorsTitle();

private:
    void showRunErrors();

    OutputSchemeHandler *handler_;
    quint64 documentNumber_ = 0;
    QByteArray runErrors_;   // for the next document
    QByteArray shownErrors_; // for the document at errorsUrl_, once it has loaded
    QUrl errorsUrl_;
};

} // namespace zelto
