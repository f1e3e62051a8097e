#pragma once
// The viewer pane: an ordinary browser of the program's own development server (see
// server/PageServer.h), which the window starts and hands to it. A run's page is that
// server's answer to the viewer's load of the script's address: the run's status,
// headers and bytes as the run prints them, or whole (no size limit, zero bytes kept),
// without running the script again; the browser does the rest of a browser's work: links, forms
// of every encoding, uploads, fetch, redirects, cookies (one jar, the browser's), back
// and forward, downloads (asked where to save them).
//
// Every request the viewer sends to its server's origin carries the server's key, when
// the program asks for it or a page of that origin does; a page of any other origin
// cannot make the server run anything. A large document loads with the page hidden and
// is shown once the browser has read it whole, so that the renderer lays it out once
// instead of once per frame while it arrives; meanwhile a loading sign shows over a
// picture of the old page (or of the new page's top, for a run's page that arrives as it
// is printed).

#include "server/PageServer.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QPointer>
#include <QUrl>
#include <QWebEngineView>
#include <functional>
#include <memory>

class QLabel;
class QTemporaryDir;
class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;

namespace zelto {

class LoadingSign;
class OutputViewer;
class ViewerRequestKeys;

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

    // A browser of `server`, which outlives the viewer.
    explicit OutputViewer(PageServer &server, QWidget *parent = nullptr);
    ~OutputViewer() override;

    // The server whose pages the viewer shows.
    PageServer *server() const { return &server_; }
    // The address of a path ("/name.php?x=1": path and query, URL-encoded) of the server.
    QUrl serverAddress(const QByteArray &pathAndQuery) const;

    // Navigates to the location (the start-up navigation to "about:blank").
    void navigate(const QUrl &url);

    // Shows a response as the server's answer to the first load of `address` (an address
    // of the server), prepared whole (PageServer::prepareResponse): status, headers
    // ("Name: value" CR LF each) and body, as ResponseChannel::start reads them (status 0:
    // 200; an HTML page when they name no Content-Type). Returns at once; the page loads
    // asynchronously (loadFinished tells when). A body of HiddenLoadThreshold bytes or
    // more loads hidden behind the loading sign, and is shown once its document has been
    // read whole (pictures and other parts it asks for may still be arriving) or its load
    // has ended, whichever comes first. The body is taken by value: handed over with
    // std::move, its bytes are served without being copied.
    void showResponse(const QUrl &address, int status, const QByteArray &headers, QByteArray body);
    // The page that says the page's renderer ended (out of memory, a crash), with the
    // page's text as plain text: its first MiB, and how much more there was.
    void showRendererEnded(const QByteArray &pageText);

    // Starts the load of `address` (an address of the server) whose answer is the
    // response written to the returned channel (from any thread) as a run prints it
    // (PageServer::prepareStream): the top of the page is shown as it arrives. Once it
    // has brought HiddenLoadThreshold bytes, the rest of the page loads hidden behind the
    // loading sign, over a picture of its top. Finish the channel once the run has ended.
    std::shared_ptr<ResponseChannel> streamResponse(const QUrl &address);
    // A debug run paused at a line: the viewer shows what the last streamed response has
    // brought so far. A page loading hidden (HiddenLoadThreshold bytes or more) is shown as
    // far as it has arrived, the rest arriving shown; a response that has not started (the
    // run printed nothing yet) shows as a blank page instead of the page before, until its
    // first bytes come.
    void showPageSoFar();
    // The blank standing for a response that has brought nothing yet (hidden otherwise).
    QWidget *blankPage() const;
    // What the run behind the page at `address` wrote to its standard error, shown as
    // setRunErrors says once that page has loaded (at once when it has already).
    void showRunErrorsOf(const QUrl &address, const QByteArray &errors);

    // The Cookie header the viewer's browser would send to `address` (its cookies for
    // the server, HttpOnly ones too), for a run the program makes itself.
    QByteArray cookieHeaderFor(const QUrl &address) const;

    // The answer to a download's save question: the path chosen, or empty (not saved).
    using DownloadAnswer = std::function<void(const QString &path)>;
    // Asks where to save a download, starting in `folder` and offering `fileName` (a bare
    // name), and returns at once: `answer` is called once, later, from the event loop. The
    // download itself goes on meanwhile, into a folder of the viewer's own, and is put
    // where the answer says once both have come (or dropped). By default a save dialog,
    // modal to the viewer's window only, asks.
    using DownloadQuestion =
        std::function<void(const QString &folder, const QString &fileName, const DownloadAnswer &answer)>;
    void setDownloadQuestion(DownloadQuestion question) { askDownload_ = std::move(question); }
    // The folder the next save question starts in: the one last chosen for a download
    // (this session or, once given to setDownloadFolder, an earlier one) while it exists,
    // else the document root of the page's site.
    QString downloadFolder() const;
    void setDownloadFolder(const QString &folder) { downloadFolder_ = folder; }

    // What the run behind the next document wrote to its standard error (UTF-8; empty:
    // nothing). Once that document has loaded, it is shown after the page in a block of
    // its own, headed "Поток ошибок (stderr) последнего запуска", in a shadow root of an
    // element <zelto-run-errors> appended to the document: the page's own markup, styles
    // and scripts neither break it nor are touched by it. Set before showResponse.
    void setRunErrors(const QByteArray &errors) { runErrors_ = errors; }

    // The heading of the standard error block.
    static QString runErrorsTitle();

    // Alt+Left and Alt+Right: the page before or after this one in the browser's history,
    // as the browser goes there.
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
    // A download the page started has ended: saved at `path`, or not (ok false; `path`
    // is the one chosen, empty when the question was declined).
    void downloadEnded(const QString &path, bool ok);
    // The process that rendered the page ended before its time (out of memory, a crash,
    // killed): the page is gone, the viewer blank until it shows another.
    void rendererEnded();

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
    void takeDownload(QWebEngineDownloadRequest *download);
    void askWhereToSave(const QString &folder, const QString &fileName, const DownloadAnswer &answer);
    // Follows a streamed response as it is written (see streamResponse).
    void watchStream(const std::shared_ptr<ResponseChannel> &channel, const QUrl &address);
    // Hides the page of `address` while the rest of it arrives.
    void hideWhileArriving(const QUrl &address);
    void beginHiddenLoad(const QUrl &address);
    void streamStarted(const std::shared_ptr<ResponseChannel> &channel);

    PageServer &server_;
    ViewerRequestKeys *keys_;
    LoadingSign *sign_;
    QLabel *oldPicture_;                           // the old page under the sign while the new one loads hidden
    QWidget *blankPage_;                           // over the old page while a paused run has printed nothing
    std::weak_ptr<ResponseChannel> streamChannel_; // of the last streamed response
    QList<QUrl> shownAddresses_;                   // the addresses showResponse loaded, latest last
    QUrl hiddenAddress_;                           // the address loading hidden; empty when none
    bool revealing_ = false;                       // the hidden page is shown, its first picture awaited
    bool hiddenStarted_ = false;                   // the browser has begun the hidden load
    QUrl navigatedAddress_;                        // the last address handed to navigate
    QByteArray runErrors_;                         // for the next document
    QByteArray shownErrors_;                       // for the document at errorsUrl_, once it has loaded
    QUrl errorsUrl_;
    QUrl loadedAddress_;            // the last address whose load finished well since the last load began
    qint64 loadStartedAt_ = 0;      // when the last document handed to the browser began (ms since the epoch): the
                                    // old document, which may have the same address, began before
    QList<QNetworkCookie> cookies_; // the browser's, for the server's host
    DownloadQuestion askDownload_;
    QString downloadFolder_;                        // the folder last chosen for a download
    std::unique_ptr<QTemporaryDir> takenDownloads_; // where downloads go until they are answered
};

} // namespace zelto
