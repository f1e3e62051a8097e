#include "app/viewer/OutputViewer.h"

#include "app/viewer/DownloadFiles.h"
#include "app/viewer/ErrorClicks.h"
#include "components/GradientPanel.h"

#include <QAction>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <utility>

namespace zelto {

// The loading sign: a small panel in the toolbar strip's colours over the bottom of
// the old page, telling how far the new page has arrived.
class LoadingSign : public GradientPanel {
public:
    explicit LoadingSign(QWidget *parent) : GradientPanel(parent)
    {
        setObjectName(QStringLiteral("LoadingSign"));
        setColorBegin(clBlue);
        setColorEnd(clBlack);
        setGradientDirection(HorizontalGradient);
        setFontColor(clWhite);
        QFont face(QStringLiteral("Century Gothic"));
        face.setPixelSize(11);
        setFont(face);
        resize(200, 22);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void setProgress(int percent) { setCaption(QStringLiteral("Загрузка страницы… %1%").arg(percent)); }
};

// The engine gives a run's scripts the user agent in ZELTOPHP_USER_AGENT. The
// browser's threads read the environment (its GPU thread at start-up), and adding a
// variable while they do moves the environment under them (a crash). So the variable
// is there before any of them starts, holding the browser's own default, and a viewer
// only ever replaces its value (when its profile says otherwise).
namespace {
constexpr const char *UserAgentVariable = "ZELTOPHP_USER_AGENT";

QByteArray defaultUserAgent()
{
    return QByteArrayLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/") +
           qWebEngineVersion() + " Chrome/" + qWebEngineChromiumVersion() + " Safari/537.36";
}

const bool userAgentVariableMade = [] {
    if (!qEnvironmentVariableIsSet(UserAgentVariable))
        qputenv(UserAgentVariable, defaultUserAgent());
    return true;
}();
} // namespace

// Gives each request the viewer lets through to the server's origin a pass of its own
// (see ViewerPasses.h): what the program itself loads and what pages of that origin ask
// for; and, to the program's own loads of a run's page, the name of the response
// prepared for it. A request another origin's page starts goes without, and so does one
// from a page without an origin of its own (a sandboxed frame, a data: or srcdoc
// document), which the browser names by no initiator at all, as it names the program's
// own loads: only a load of the top page that no page can start (the program's own, a
// reload, back or forward) counts as the program's. The server refuses the others.
class ViewerRequestKeys : public QWebEngineUrlRequestInterceptor {
public:
    ViewerRequestKeys(PageServer *server, QObject *parent) : QWebEngineUrlRequestInterceptor(parent), server_(server) {}

    // once: for a redirect, which the browser follows asking again (with the address it
    // started from as it intercepts the next step).
    void expectLoad(const QUrl &address, const QByteArray &prepared, bool once)
    {
        expected_ = address;
        prepared_ = prepared;
        once_ = once;
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl origin = server_->origin();
        if (!sameOrigin(info.requestUrl(), origin))
            return;
        const bool byProgram = info.initiator().isEmpty() && isProgramsOwnLoad(info);
        if (!byProgram && !sameOrigin(info.initiator(), origin))
            return;
        info.setHttpHeader(PageServer::KeyHeader, server_->issuePass());
        if (byProgram && !prepared_.isEmpty() && info.requestUrl() == expected_) {
            // Not used up: a load the browser starts again (this one cut short by the
            // next, back or forward to it) asks for the same page.
            info.setHttpHeader(PageServer::PreparedHeader, prepared_);
            if (once_) {
                prepared_.clear();
                expected_.clear();
            }
        }
    }

    // A load of the top page that only the program starts: by its address, again, or
    // through the history. A page's link, form or change of location is a navigation of
    // another kind, and names its page as the initiator unless that page has no origin.
    static bool isProgramsOwnLoad(const QWebEngineUrlRequestInfo &info)
    {
        if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            return false;
        switch (info.navigationType()) {
        case QWebEngineUrlRequestInfo::NavigationTypeTyped:
        case QWebEngineUrlRequestInfo::NavigationTypeBackForward:
        case QWebEngineUrlRequestInfo::NavigationTypeReload: return true;
        default: return false;
        }
    }

    static bool sameOrigin(const QUrl &url, const QUrl &origin)
    {
        return url.scheme() == origin.scheme() && url.host() == origin.host() && url.port(80) == origin.port(80);
    }

private:
    PageServer *server_;
    QUrl expected_;
    QByteArray prepared_;
    bool once_ = false;
};

OutputViewer::OutputViewer(PageServer &server, QWidget *parent)
    : QWebEngineView(parent), server_(server), keys_(new ViewerRequestKeys(&server, this)),
      sign_(new LoadingSign(this)), oldPicture_(new QLabel(this)), blankPage_(new QWidget(this))
{
    page()->setUrlRequestInterceptor(keys_);
    oldPicture_->setObjectName(QStringLiteral("OldPagePicture"));
    oldPicture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    oldPicture_->hide();
    // A page's default background, standing for a page with nothing on it yet.
    blankPage_->setObjectName(QStringLiteral("BlankPage"));
    blankPage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    blankPage_->setAutoFillBackground(true);
    QPalette blank = blankPage_->palette();
    blank.setColor(QPalette::Window, Qt::white);
    blankPage_->setPalette(blank);
    blankPage_->hide();
    settings()->setDefaultTextEncoding(QStringLiteral("utf-8"));
    connect(new ErrorClicks(page(), serverAddress("/"), this), &ErrorClicks::errorClicked, this,
            &OutputViewer::errorLineClicked);
    QWebEngineProfile *profile = page()->profile();
    connect(profile, &QWebEngineProfile::downloadRequested, this, &OutputViewer::takeDownload);
    // The browser's cookies for the server's host, mirrored for the runs the program
    // makes itself (they are not the browser's requests).
    QWebEngineCookieStore *store = profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie &cookie) {
        cookies_.removeIf([&](const QNetworkCookie &c) { return c.hasSameIdentifier(cookie); });
        cookies_.append(cookie);
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie &cookie) {
        cookies_.removeIf([&](const QNetworkCookie &c) { return c.hasSameIdentifier(cookie); });
    });
    store->loadAllCookies();
    auto *back = new QAction(this);
    back->setShortcut(QKeySequence(Qt::AltModifier | Qt::Key_Left));
    back->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QAction::triggered, this, &OutputViewer::goBack);
    addAction(back);
    auto *forward = new QAction(this);
    forward->setShortcut(QKeySequence(Qt::AltModifier | Qt::Key_Right));
    forward->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(forward, &QAction::triggered, this, &OutputViewer::goForward);
    addAction(forward);
    connect(page(), &QWebEnginePage::loadingChanged, this, &OutputViewer::followLoading);
    connect(page(), &QWebEnginePage::loadProgress, this, [this](int percent) {
        if (isLoadingHidden())
            sign_->setProgress(percent);
    });
    // A renderer that ended gives no more news of the hidden load.
    connect(page(), &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status) {
                if (isLoadingHidden())
                    showHiddenPage();
                if (status != QWebEnginePage::NormalTerminationStatus)
                    emit rendererEnded();
            });
    // A run is a request of this viewer: the engine gives its scripts this user agent.
    if (const QByteArray agent = page()->profile()->httpUserAgent().toUtf8(); qgetenv(UserAgentVariable) != agent)
        qputenv(UserAgentVariable, agent);
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        blankPage_->hide(); // whatever stood for the page, the page is there now
        if (ok)
            loadedAddress_ = url();
        if (ok && !errorsUrl_.isEmpty() && url() == errorsUrl_)
            showRunErrors();
    });
}

OutputViewer::~OutputViewer()
{
    // The page goes before the interceptor, and so stops asking the server.
    page()->setUrlRequestInterceptor(nullptr);
}

QUrl OutputViewer::serverAddress(const QByteArray &pathAndQuery) const
{
    return QUrl::fromEncoded(server_.origin().toEncoded() +
                             (pathAndQuery.startsWith('/') ? pathAndQuery : '/' + pathAndQuery));
}

QByteArray OutputViewer::cookieHeaderFor(const QUrl &address) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> sent;
    for (const QNetworkCookie &c : cookies_) {
        QString domain = c.domain();
        if (domain.startsWith(QLatin1Char('.')))
            domain = domain.mid(1);
        if (domain.compare(address.host(), Qt::CaseInsensitive) != 0)
            continue;
        const QString path = c.path().isEmpty() ? QStringLiteral("/") : c.path();
        const QString wanted = address.path().isEmpty() ? QStringLiteral("/") : address.path();
        const bool pathMatches = wanted == path ||
                                 (wanted.startsWith(path) &&
                                  (path.endsWith(QLatin1Char('/')) || wanted.at(path.size()) == QLatin1Char('/')));
        if (!pathMatches || c.isSecure() || (!c.isSessionCookie() && c.expirationDate() <= now))
            continue;
        sent.append(c);
    }
    // As browsers order them: longer paths first.
    std::stable_sort(sent.begin(), sent.end(), [](const QNetworkCookie &a, const QNetworkCookie &b) {
        return a.path().size() > b.path().size();
    });
    QByteArray header;
    for (const QNetworkCookie &c : sent) {
        if (!header.isEmpty())
            header += "; ";
        header += c.name() + '=' + c.value();
    }
    return header;
}

void OutputViewer::takeDownload(QWebEngineDownloadRequest *download)
{
    if (download->page() != page())
        return;
    // The browser's suggested path is made unique against its own download folder, which
    // the question never shows ("db (1).sql"): the name comes from the response alone.
    const QString name = offeredDownloadName(download->suggestedFileName(), download->url());
    // The browser takes a download within this call or never, and a question that waited
    // here for its answer would hold the GUI thread (and a run's wait in it) until then.
    // So the download goes at once into a folder of the viewer's own, the question is
    // asked without waiting, and the file is put in place once both have ended.
    if (!takenDownloads_)
        takenDownloads_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zelto-downloads-XXXXXX"));
    const QString written = takenDownloads_->filePath(QString::number(download->id()));
    download->setDownloadDirectory(takenDownloads_->path());
    download->setDownloadFileName(QFileInfo(written).fileName());
    download->accept();

    struct Answer {
        bool given = false;
        QString path;
        bool settled = false;
    };
    const auto answer = std::make_shared<Answer>();
    const QPointer<QWebEngineDownloadRequest> request(download);
    const auto settle = [this, request, answer, written] {
        if (!answer->given || !request || !request->isFinished() || answer->settled)
            return;
        answer->settled = true;
        bool saved = false;
        if (!answer->path.isEmpty() && request->state() == QWebEngineDownloadRequest::DownloadCompleted) {
            QString error;
            saved = moveFinishedDownload(written, answer->path, error);
            if (!saved)
                qWarning("The download could not be saved as %s: %s", qPrintable(answer->path), qPrintable(error));
        }
        QFile::remove(written);
        emit downloadEnded(answer->path, saved);
    };
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, settle);
    const QPointer<OutputViewer> self(this);
    const DownloadAnswer take = [self, request, answer, settle](const QString &path) {
        if (!self || answer->given)
            return;
        answer->given = true;
        answer->path = path;
        if (path.isEmpty()) {
            if (request && !request->isFinished())
                request->cancel();
        } else {
            self->downloadFolder_ = QFileInfo(path).absolutePath();
        }
        settle();
    };
    if (askDownload_)
        askDownload_(downloadFolder(), name, take);
    else
        askWhereToSave(downloadFolder(), name, take);
}

void OutputViewer::askWhereToSave(const QString &folder, const QString &fileName, const DownloadAnswer &answer)
{
    // Modal to this window only, and opened without a loop of its own: a run going on
    // meanwhile ends as it would, and the question stays answerable.
    auto *dialog = new QFileDialog(this, QStringLiteral("Сохранить файл"), folder);
    dialog->setObjectName(QStringLiteral("DownloadDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->selectFile(fileName);
    connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        const QStringList chosen = dialog->selectedFiles();
        answer(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QString());
    });
    dialog->open();
}

QString OutputViewer::downloadFolder() const
{
    if (!downloadFolder_.isEmpty() && QFileInfo(downloadFolder_).isDir())
        return downloadFolder_;
    return server_.site().documentRoot;
}

QWidget *OutputViewer::loadingSign() const
{
    return sign_;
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
        " head.setAttribute('style', 'background: #c62828; color: #fff; padding: 2px 8px; font: bold 12px "
        "sans-serif;');"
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

void OutputViewer::goBack()
{
    page()->triggerAction(QWebEnginePage::Back);
}

void OutputViewer::goForward()
{
    page()->triggerAction(QWebEnginePage::Forward);
}

void OutputViewer::navigate(const QUrl &url)
{
    navigatedAddress_ = url;
    load(url);
}

void OutputViewer::showRendererEnded(const QByteArray &pageText)
{
    // Plain text costs the new renderer little; the first MiB of it says what went wrong.
    constexpr qsizetype shownBytes = 1024 * 1024;
    QByteArray body = "<!DOCTYPE html><meta charset=\"utf-8\"><title>Страница не показана</title>"
                      "<p style=\"font:bold 13px sans-serif;color:#a00\">Страница не показана: процесс, который её "
                      "отображал, завершился (нехватка памяти или сбой). Текст страницы:</p><pre>";
    body += QString::fromUtf8(pageText.left(shownBytes)).toHtmlEscaped().toUtf8();
    body += "</pre>";
    if (pageText.size() > shownBytes)
        body += "<p>… ещё " + QByteArray::number(pageText.size() - shownBytes) + " байт не показаны.</p>";
    showResponse(serverAddress("/"), 200, "Content-Type: text/html; charset=UTF-8\r\n", body);
}

void OutputViewer::showResponse(const QUrl &address, int status, const QByteArray &headers, QByteArray body)
{
    const qsizetype streamSize = body.size();
    keys_->expectLoad(address, server_.prepareResponse(PageServer::requestTarget(address), status, headers, body),
                      status >= 300 && status < 400);
    shownAddresses_.removeAll(address);
    shownAddresses_.append(address);
    if (shownAddresses_.size() > 64)
        shownAddresses_.removeFirst();
    blankPage_->hide();
    streamChannel_.reset();
    errorsUrl_ = runErrors_.isEmpty() ? QUrl() : address;
    shownErrors_ = std::exchange(runErrors_, QByteArray());
    loadedAddress_.clear();
    if (streamSize >= HiddenLoadThreshold) {
        loadStartedAt_ = QDateTime::currentMSecsSinceEpoch();
        beginHiddenLoad(address);
        hiddenStarted_ = false;
    } else if (isLoadingHidden()) {
        showHiddenPage();
    }
    load(address);
}

void OutputViewer::beginHiddenLoad(const QUrl &address)
{
    // Shown while it arrives, the page would be laid out whole once per frame, a cost
    // that grows with the square of its size; hidden, it is laid out once. A hidden page
    // shows nothing: a picture of what the view shows stays up under the sign meanwhile.
    if (!isLoadingHidden() && isVisible()) {
        oldPicture_->setPixmap(grab());
        oldPicture_->setGeometry(rect());
        oldPicture_->show();
    }
    hiddenAddress_ = address;
    hiddenStarted_ = true;
    revealing_ = false;
    page()->setVisible(false);
    pollForParsed(address);
    sign_->setProgress(0);
    placeLoadingSign();
    oldPicture_->raise();
    sign_->show();
    sign_->raise();
}

std::shared_ptr<ResponseChannel> OutputViewer::streamResponse(const QUrl &address)
{
    QByteArray name;
    std::shared_ptr<ResponseChannel> channel = server_.prepareStream(PageServer::requestTarget(address), name);
    watchStream(channel, address);
    keys_->expectLoad(address, name, false);
    shownAddresses_.removeAll(address);
    shownAddresses_.append(address);
    if (shownAddresses_.size() > 64)
        shownAddresses_.removeFirst();
    errorsUrl_.clear();
    shownErrors_.clear();
    loadedAddress_.clear();
    if (isLoadingHidden())
        showHiddenPage();
    blankPage_->hide();
    streamChannel_ = channel;
    loadStartedAt_ = QDateTime::currentMSecsSinceEpoch();
    load(address);
    return channel;
}

void OutputViewer::watchStream(const std::shared_ptr<ResponseChannel> &channel, const QUrl &address)
{
    // On the run's thread; the run goes on meanwhile, the viewer's part waits for its turn.
    const std::weak_ptr<ResponseChannel> watched = channel;
    channel->setWatcher(
        [viewer = QPointer<OutputViewer>(this), address, watched, hideAsked = false](qint64 bodyBytes) mutable {
            if (bodyBytes == 0) {
                // A blank standing for the page's empty start gives way.
                QMetaObject::invokeMethod(
                    viewer.data(),
                    [viewer, watched] {
                        if (const auto started = watched.lock(); viewer && started)
                            viewer->streamStarted(started);
                    },
                    Qt::QueuedConnection);
            }
            if (!hideAsked && bodyBytes >= HiddenLoadThreshold) {
                hideAsked = true;
                QMetaObject::invokeMethod(
                    viewer.data(),
                    [viewer, address] {
                        if (viewer)
                            viewer->hideWhileArriving(address);
                    },
                    Qt::QueuedConnection);
            }
        });
}

void OutputViewer::showPageSoFar()
{
    // The rest of a hidden page would come only with the run's end.
    if (isLoadingHidden())
        showHiddenPage();
    // Until the response starts the browser keeps the page before: nothing printed is
    // a blank page, up until the first bytes come.
    const std::shared_ptr<ResponseChannel> channel = streamChannel_.lock();
    if (channel && !channel->isStarted()) {
        blankPage_->setGeometry(rect());
        blankPage_->show();
        blankPage_->raise();
    }
}

QWidget *OutputViewer::blankPage() const
{
    return blankPage_;
}

void OutputViewer::streamStarted(const std::shared_ptr<ResponseChannel> &channel)
{
    if (streamChannel_.lock() == channel)
        blankPage_->hide();
}

void OutputViewer::hideWhileArriving(const QUrl &address)
{
    // Only while that load is still the viewer's and its document still arriving; once
    // the new page has painted its top, which stays up as a picture under the sign. The
    // renderer is busy reading the page: one answer is all it is asked for.
    if (isLoadingHidden() || loadedAddress_ == address || !shownAddresses_.endsWith(address))
        return;
    const QPointer<OutputViewer> self(this);
    const auto stillArriving = [self, address] {
        return self && !self->isLoadingHidden() && self->loadedAddress_ != address &&
               self->shownAddresses_.endsWith(address);
    };
    page()->runJavaScript(
        QStringLiteral("[performance.timeOrigin >= %1, performance.getEntriesByType('paint').length > 0,"
                       " document.readyState]")
            .arg(loadStartedAt_ - 5),
        QWebEngineScript::ApplicationWorld, [self, address, stillArriving](const QVariant &answer) {
            if (!stillArriving())
                return;
            const QVariantList page = answer.toList();
            const bool isNew = page.size() == 3 && page[0].toBool();
            if (isNew && page[2].toString() != QLatin1String("loading"))
                return; // read whole already: nothing left to lay out
            // Painted: one frame more for the picture of the view to hold it.
            const bool painted = isNew && page[1].toBool();
            QTimer::singleShot(PicturePollMilliseconds, self, [self, address, painted, stillArriving] {
                if (!stillArriving())
                    return;
                if (painted)
                    self->beginHiddenLoad(address);
                else
                    self->hideWhileArriving(address);
            });
        });
}

void OutputViewer::showRunErrorsOf(const QUrl &address, const QByteArray &errors)
{
    if (errors.isEmpty())
        return;
    errorsUrl_ = address;
    shownErrors_ = errors;
    if (loadedAddress_ == address)
        showRunErrors();
}

void OutputViewer::followLoading(const QWebEngineLoadingInfo &info)
{
    if (!isLoadingHidden())
        return;
    if (info.url() != hiddenAddress_) {
        // News of an earlier document or navigation that this viewer cut short leaves
        // the page hidden; any other is a navigation of the page's own (a script, a link or a
        // redirect, whose news may be the end of the hidden load itself), which would
        // otherwise stay hidden.
        if (!isEarlierDocument(info.url()) && info.url() != navigatedAddress_)
            showHiddenPage();
        return;
    }
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        // A renderer started for this document (the viewer's first, or after one ended)
        // comes up as the view is, visible: it is hidden again before the page arrives.
        hiddenStarted_ = true;
        page()->setVisible(false);
        return;
    }
    // The end of an earlier load of the same address (the same script with the same
    // variables), cut short or finished as this one began.
    if (!hiddenStarted_)
        return;
    if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus) {
        showHiddenPage();
        return;
    }
    revealLoadedPage();
}

void OutputViewer::pollForParsed(const QUrl &address)
{
    // The load event waits for every picture and frame the page asks for, which may take
    // long or never come; the document itself is whole once the browser has read it all.
    const QPointer<OutputViewer> self(this);
    QTimer::singleShot(ParsedPollMilliseconds, this, [self, address] {
        if (!self || self->hiddenAddress_ != address || self->revealing_)
            return;
        self->page()->runJavaScript(QStringLiteral("[location.href, document.readyState, performance.timeOrigin >= %1]")
                                        .arg(self->loadStartedAt_ - 5),
                                    QWebEngineScript::ApplicationWorld, [self, address](const QVariant &answer) {
                                        if (!self || self->hiddenAddress_ != address || self->revealing_)
                                            return;
                                        const QVariantList page = answer.toList();
                                        // Until the browser has turned to the new document, the old one answers
                                        // (it may have the same address, but began before the new load).
                                        if (page.size() == 3 && QUrl(page[0].toString()) == address &&
                                            page[1].toString() != QLatin1String("loading") && page[2].toBool())
                                            self->revealLoadedPage();
                                        else
                                            self->pollForParsed(address);
                                    });
    });
}

bool OutputViewer::isEarlierDocument(const QUrl &url) const
{
    return url != hiddenAddress_ && shownAddresses_.contains(url);
}

void OutputViewer::revealLoadedPage()
{
    if (revealing_)
        return;
    revealing_ = true;
    // Read whole, the page is laid out once, hidden or as it is shown; shown now, it has
    // only to be painted. The sign and the old page's picture stay up until its first
    // picture. Should that never come, the page is shown after a while all the same.
    const QUrl address = hiddenAddress_;
    const QPointer<OutputViewer> self(this);
    QTimer::singleShot(PictureWaitMilliseconds, this, [self, address] {
        if (self && self->hiddenAddress_ == address)
            self->showHiddenPage();
    });
    page()->setVisible(isVisible());
    if (!isVisible()) {
        showHiddenPage();
        return;
    }
    // The second animation frame after showing comes once the first picture of the
    // page has been made; until then the view would show the old page's last picture
    // without the sign.
    page()->runJavaScript(QStringLiteral("window.zeltoPainted = false;"
                                         "requestAnimationFrame(() => requestAnimationFrame(() => {"
                                         " window.zeltoPainted = true; }));"),
                          QWebEngineScript::ApplicationWorld);
    pollForPicture(hiddenAddress_);
}

void OutputViewer::pollForPicture(const QUrl &address)
{
    const QPointer<OutputViewer> self(this);
    page()->runJavaScript(QStringLiteral("window.zeltoPainted === true"), QWebEngineScript::ApplicationWorld,
                          [self, address](const QVariant &painted) {
                              if (!self || self->hiddenAddress_ != address)
                                  return;
                              if (painted.toBool()) {
                                  self->showHiddenPage();
                                  return;
                              }
                              QTimer::singleShot(PicturePollMilliseconds, self, [self, address] {
                                  if (self && self->hiddenAddress_ == address)
                                      self->pollForPicture(address);
                              });
                          });
}

void OutputViewer::showHiddenPage()
{
    hiddenAddress_.clear();
    revealing_ = false;
    // Visible only if the view is: a hidden view keeps its page hidden too.
    page()->setVisible(isVisible());
    sign_->hide();
    oldPicture_->hide();
    oldPicture_->setPixmap(QPixmap());
    emit hiddenLoadShown();
}

void OutputViewer::placeLoadingSign()
{
    sign_->move(std::max(0, (width() - sign_->width()) / 2), std::max(0, height() - sign_->height() - 8));
}

void OutputViewer::showEvent(QShowEvent *event)
{
    // The view shows its page when it is shown (a window restored, say); a page still
    // loading hidden stays hidden until it has been read whole.
    QWebEngineView::showEvent(event);
    if (isLoadingHidden() && !revealing_)
        page()->setVisible(false);
}

void OutputViewer::resizeEvent(QResizeEvent *event)
{
    QWebEngineView::resizeEvent(event);
    placeLoadingSign();
    oldPicture_->setGeometry(rect());
    blankPage_->setGeometry(rect());
}

} // namespace zelto
