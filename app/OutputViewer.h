#pragma once
// The viewer pane: an embedded browser that shows a run's output bytes as the document
// its Content-Type says (an HTML document when it says nothing). The bytes are served
// through a URL scheme of our own, so no size limit applies and zero bytes are kept;
// HTML is read as UTF-8 unless the type or the page names another encoding.
//
// Every document is served under one origin (zelto-output://run), so that all runs
// share one renderer process and what a browser keeps for one origin (storage, and
// document.cookie, which the viewer keeps itself since the browser keeps cookies only
// for its web schemes); each display is still a new navigation, so a page never sees
// the previous page's script state. A large document loads with the page hidden and is
// shown once the browser has read it whole, so that the renderer lays it out once instead
// of once per frame while it arrives; meanwhile a loading sign shows over the old page.

#include "app/PageRequests.h"

#include <QByteArray>
#include <QHash>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <string>

class QLabel;
class QWebEngineLoadingInfo;

namespace zelto {

class LoadingSign;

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

// The type the viewer serves a page of the given Content-Type as: "text/html" (with the
// charset named, unless it is UTF-8, so that a page's own meta charset still counts as
// before) for HTML and for no type at all; the pictures PNG, JPEG, GIF, WebP and SVG as
// themselves; every other type as "text/plain" with its charset (UTF-8 when it names
// none), so that JSON, CSV, code and unknown types show as text with their line breaks.
QByteArray viewerContentType(const QByteArray &contentType);

// Serves the document last handed to it, for every request of the output scheme but
// those of the address of an earlier document it still keeps (back and forward), which
// get that document. It keeps the latest KeptDocuments documents, and no more than
// KeptBytes of them beside the latest. A profile has one, shared by its viewers: the
// latest document handed to it wins.
class OutputSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    static constexpr int KeptDocuments = 64;
    static constexpr qsizetype KeptBytes = 256 * 1024 * 1024;

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void setDocument(const QByteArray &bytes, const QByteArray &type = QByteArrayLiteral("text/html"),
                     quint64 number = 0);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    struct Document {
        QByteArray bytes;
        QByteArray type;
    };
    QByteArray document_;
    QByteArray type_ = QByteArrayLiteral("text/html");
    QHash<quint64, Document> kept_;
    QList<quint64> keptOrder_;
};

// `viewer`.
class OutputViewer : public QWebEngineView {
    Q_OBJECT
public:
    // Documents of at least this many bytes load hidden and are shown once loaded.
    static constexpr qsizetype HiddenLoadThreshold = 256 * 1024;
    // How long a loaded hidden page waits for its first picture before the sign goes
    // anyway.
    static constexpr int PictureWaitMilliseconds = 20000;
    static constexpr int PicturePollMilliseconds = 15;
    // How often a hidden page is asked whether its document has been read whole.
    static constexpr int ParsedPollMilliseconds = 25;

    explicit OutputViewer(QWidget *parent = nullptr);
    ~OutputViewer() override;

    // Navigates to the location (the start-up navigation to "about:blank").
    void navigate(const QUrl &url);

    // Replaces the current document with the stream's bytes, shown as contentType (the
    // run's Content-Type header; empty: HTML) says through viewerContentType; the page is
    // the stream without its closing zero byte. Returns at once; the page loads
    // asynchronously (loadFinished tells when). A stream of HiddenLoadThreshold bytes or
    // more loads hidden behind the loading sign, and is shown once its document has been
    // read whole (pictures and other parts it asks for may still be arriving) or its load
    // has ended, whichever comes first.
    // The stream is taken by value: handed over with std::move (or as a temporary),
    // its bytes become the page without being copied.
    void loadDocument(QByteArray stream, const QByteArray &contentType = QByteArray());

    // What the run behind the next document wrote to its standard error (UTF-8; empty:
    // nothing). Once that document has loaded, it is shown after the page in a block of
    // its own, headed "Поток ошибок (stderr) последнего запуска", in a shadow root of an
    // element <zelto-run-errors> appended to the document: the page's own markup, styles
    // and scripts neither break it nor are touched by it. Set before loadDocument.
    void setRunErrors(const QByteArray &errors) { runErrors_ = errors; }

    // The heading of the standard error block.
    static QString runErrorsTitle();

    // What makes the next document (given back with each request of that page); set
    // before loadDocument.
    void setPageSource(const QString &source) { pageSource_ = source; }
    // The cookies the runs' responses set, for the program's lifetime.
    CookieJar &cookies() { return cookies_; }
    // Alt+Left and Alt+Right: the page before or after this one among the pages shown,
    // as it was, without a run.
    void goBack();
    void goForward();

    // True from a hidden load's start until its page is shown again: read whole (or
    // loaded) and painted; failed; replaced by a smaller document; or left by a
    // navigation of its own.
    bool isLoadingHidden() const { return !hiddenAddress_.isEmpty(); }
    // The sign shown over the old page while a hidden load runs.
    QWidget *loadingSign() const;

signals:
    // A click on one of PHP's error messages in the page, naming line `line` (from 1)
    // of `file` (see ErrorClicks). The page stays as it is.
    void errorLineClicked(const QString &file, int line);
    // A hidden load's page has been shown again.
    void hiddenLoadShown();
    // The page asks the script that made it for a page (see PageRequests.h).
    void pageRequested(const zelto::PageRequest &request);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void followLoading(const QWebEngineLoadingInfo &info);
    bool isEarlierDocument(const QUrl &url) const;
    void revealLoadedPage();
    void pollForParsed(const QUrl &address);
    void pollForPicture(const QUrl &address);
    void showHiddenPage();
    void placeLoadingSign();
    void showRunErrors();
    friend class OutputPage;
    bool acceptOutputNavigation(const QUrl &url, bool backOrForward);
    void requestPage(PageRequest request);

    OutputSchemeHandler *handler_;
    LoadingSign *sign_;
    QLabel *oldPicture_; // the old page under the sign while the new one loads hidden
    quint64 documentNumber_ = 0;
    QUrl hiddenAddress_; // the address loading hidden; empty when none
    bool revealing_ = false; // the hidden page is shown, its first picture awaited
    QUrl navigatedAddress_; // the last address handed to navigate
    QByteArray runErrors_;   // for the next document
    QByteArray shownErrors_; // for the document at errorsUrl_, once it has loaded
    QUrl errorsUrl_;
    QString pageSource_;                 // for the next document
    QHash<quint64, QString> sources_;    // of the documents shown
    QUrl loadingAddress_;                // the last document handed to the browser
    CookieJar cookies_;
};

} // namespace zelto
