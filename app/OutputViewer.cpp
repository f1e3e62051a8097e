#include "app/OutputViewer.h"

#include "app/ErrorClicks.h"
#include "components/GradientPanel.h"

#include <QAction>
#include <QBuffer>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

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

namespace {
// The browser keeps cookies only for its web schemes, not for a scheme of ours. This
// script, run in every output document before the page's own, keeps document.cookie
// for the output origin as a browser keeps it for one host: name and value, path,
// expiry (max-age, expires), a domain other than the host refused. The cookies live
// in the origin's local storage under one key, so they last as long as the storage
// does (the profile's life) and are shared by every run.
const char *const OutputCookiesScript = R"js(
(() => {
  if (self.origin !== 'zelto-output://run')
    return;
  const key = 'zelto-output cookies';
  const storage = (() => { try { return self.localStorage; } catch (e) { return null; } })();
  const now = () => Date.now();
  const live = (c) => c.expires === null || c.expires > now();
  const load = () => {
    try { return JSON.parse(storage.getItem(key) || '[]').filter(live); } catch (e) { return []; }
  };
  const save = (jar) => { try { storage.setItem(key, JSON.stringify(jar)); } catch (e) {} };
  const pathMatches = (cookiePath, path) => path === cookiePath ||
      (path.startsWith(cookiePath) && (cookiePath.endsWith('/') || path[cookiePath.length] === '/'));
  const defaultPath = () => {
    const path = location.pathname;
    const slash = path.lastIndexOf('/');
    return slash <= 0 ? '/' : path.slice(0, slash);
  };
  if (!storage)
    return;
  Object.defineProperty(Document.prototype, 'cookie', {
    configurable: true,
    enumerable: true,
    get() {
      return load()
          .filter((c) => pathMatches(c.path, location.pathname))
          .sort((a, b) => b.path.length - a.path.length || a.created - b.created)
          .map((c) => (c.name === '' ? c.value : c.name + '=' + c.value))
          .join('; ');
    },
    set(text) {
      const parts = String(text).split(';');
      const pair = parts.shift();
      const equals = pair.indexOf('=');
      const name = equals < 0 ? '' : pair.slice(0, equals).trim();
      const value = (equals < 0 ? pair : pair.slice(equals + 1)).trim();
      if (name === '' && value === '')
        return;
      let expires = null;
      let maxAge = null;
      let path = null;
      for (const part of parts) {
        const at = part.indexOf('=');
        const attribute = (at < 0 ? part : part.slice(0, at)).trim().toLowerCase();
        const argument = at < 0 ? '' : part.slice(at + 1).trim();
        if (attribute === 'expires') {
          const time = Date.parse(argument);
          if (!isNaN(time))
            expires = time;
        } else if (attribute === 'max-age') {
          if (/^-?[0-9]+$/.test(argument))
            maxAge = parseInt(argument, 10);
        } else if (attribute === 'path') {
          path = argument.startsWith('/') ? argument : null;
        } else if (attribute === 'domain') {
          const domain = argument.replace(/^[.]/, '').toLowerCase();
          if (domain !== '' && domain !== location.hostname)
            return;
        }
      }
      if (maxAge !== null)
        expires = maxAge <= 0 ? 0 : now() + maxAge * 1000;
      path = path || defaultPath();
      const jar = load();
      const old = jar.find((c) => c.name === name && c.path === path);
      const kept = jar.filter((c) => c !== old);
      if (live({ expires }))
        kept.push({ name, value, path, expires, created: old ? old.created : now() });
      save(kept);
    },
  });
})();
)js";
} // namespace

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

void OutputSchemeHandler::setDocument(const QByteArray &bytes, const QByteArray &type, quint64 number)
{
    document_ = bytes;
    type_ = type;
    if (number == 0)
        return;
    kept_.insert(number, Document{bytes, type});
    keptOrder_.removeAll(number);
    keptOrder_.append(number);
    qsizetype total = 0;
    for (const Document &d : std::as_const(kept_))
        total += d.bytes.size();
    // The latest stays whatever its size; the oldest go first.
    while (keptOrder_.size() > 1 && (keptOrder_.size() > KeptDocuments || total - bytes.size() > KeptBytes)) {
        total -= kept_.take(keptOrder_.takeFirst()).bytes.size();
    }
}

void OutputSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    bool isNumber = false;
    const quint64 number = url.path().mid(1).toULongLong(&isNumber);
    const auto kept = isNumber && url.host() == QLatin1String(OutputHost) ? kept_.constFind(number) : kept_.cend();
    // The buffer shares the document's bytes (implicit sharing): no copy per request.
    auto *buffer = new QBuffer(job);
    buffer->setData(kept != kept_.cend() ? kept->bytes : document_);
    buffer->open(QIODevice::ReadOnly);
    job->reply(kept != kept_.cend() ? kept->type : type_, buffer);
}

// The viewer's page: tells the viewer of each navigation before the browser makes it.
class OutputPage : public QWebEnginePage {
public:
    OutputPage(QWebEngineProfile *profile, OutputViewer *viewer) : QWebEnginePage(profile, viewer), viewer_(viewer) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame || !isOutputAddress(url))
            return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        return viewer_->acceptOutputNavigation(
            url, type == NavigationTypeBackForward || type == NavigationTypeReload);
    }

private:
    OutputViewer *viewer_;
};

namespace {
// The profile's one handler of the output scheme, made on first use and owned by the
// profile: the profile outlives every view, and it refuses a second handler for a
// scheme even after the first one has gone.
OutputSchemeHandler *handlerOf(QWebEngineProfile *profile)
{
    const QString name = QLatin1String(OutputScheme);
    if (auto *handler = profile->findChild<OutputSchemeHandler *>(name, Qt::FindDirectChildrenOnly))
        return handler;
    auto *handler = new OutputSchemeHandler(profile);
    handler->setObjectName(name);
    profile->installUrlSchemeHandler(OutputScheme, handler);
    return handler;
}
} // namespace

OutputViewer::OutputViewer(QWidget *parent)
    : QWebEngineView(parent), handler_(handlerOf(page()->profile())), sign_(new LoadingSign(this)),
      oldPicture_(new QLabel(this))
{
    setPage(new OutputPage(page()->profile(), this));
    oldPicture_->setObjectName(QStringLiteral("OldPagePicture"));
    oldPicture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    oldPicture_->hide();
    settings()->setDefaultTextEncoding(QStringLiteral("utf-8"));
    connect(new ErrorClicks(page(), this), &ErrorClicks::errorClicked, this, &OutputViewer::errorLineClicked);
    auto *forms = new FormRequests(page(), this);
    connect(forms, &FormRequests::formSubmitted, this, &OutputViewer::requestPage);
    connect(forms, &FormRequests::formRefused, this, [this](const QString &notice) {
        // Shown as a page of its own, made by the same script: back goes to the form.
        bool isNumber = false;
        const quint64 number = url().path().mid(1).toULongLong(&isNumber);
        setPageSource(isNumber ? sources_.value(number) : QString());
        loadDocument(noticePage(notice));
    });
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
    QWebEngineScript cookies;
    cookies.setName(QStringLiteral("output cookies"));
    cookies.setSourceCode(QString::fromUtf8(OutputCookiesScript));
    cookies.setInjectionPoint(QWebEngineScript::DocumentCreation);
    cookies.setWorldId(QWebEngineScript::MainWorld);
    cookies.setRunsOnSubFrames(true);
    page()->scripts().insert(cookies);
    connect(page(), &QWebEnginePage::loadingChanged, this, &OutputViewer::followLoading);
    connect(page(), &QWebEnginePage::loadProgress, this, [this](int percent) {
        if (isLoadingHidden())
            sign_->setProgress(percent);
    });
    // A renderer that ended gives no more news of the hidden load.
    connect(page(), &QWebEnginePage::renderProcessTerminated, this, [this] {
        if (isLoadingHidden())
            showHiddenPage();
    });
    // A run is a request of this viewer: the engine gives its scripts this user agent.
    qputenv("ZELTOPHP_USER_AGENT", page()->profile()->httpUserAgent().toUtf8());
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok && !errorsUrl_.isEmpty() && url() == errorsUrl_)
            showRunErrors();
    });
}

OutputViewer::~OutputViewer() = default;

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

void OutputViewer::goBack()
{
    page()->triggerAction(QWebEnginePage::Back);
}

void OutputViewer::goForward()
{
    page()->triggerAction(QWebEnginePage::Forward);
}

bool OutputViewer::acceptOutputNavigation(const QUrl &url, bool backOrForward)
{
    // The viewer's own documents, the pages kept for back and forward, and a move
    // within the page go as the browser makes them; anything else asks the script.
    if (backOrForward || url == loadingAddress_ || isMoveWithinPage(page()->url(), url))
        return true;
    PageRequest request;
    request.query = url.query(QUrl::FullyEncoded).toUtf8();
    request.referer = page()->url().toEncoded();
    // After the browser's call has returned: the run may take a while and shows a page.
    QTimer::singleShot(0, this, [this, request] { requestPage(request); });
    return false;
}

void OutputViewer::requestPage(PageRequest request)
{
    bool isNumber = false;
    const quint64 number = url().path().mid(1).toULongLong(&isNumber);
    request.source = isOutputAddress(url()) && isNumber ? sources_.value(number) : QString();
    emit pageRequested(request);
}

void OutputViewer::navigate(const QUrl &url)
{
    navigatedAddress_ = url;
    load(url);
}

void OutputViewer::loadDocument(QByteArray stream, const QByteArray &contentType)
{
    // The closing zero byte ends the stream, not the page: served, it would be a
    // character of a text page, and it leads the browser's guess of an HTML page's
    // encoding astray (a short Cyrillic page was read as GB18030).
    const QByteArray type = viewerContentType(contentType);
    // A new address each time, so that no cached document is shown instead.
    const QUrl address = outputAddress(++documentNumber_);
    const qsizetype streamSize = stream.size();
    if (stream.endsWith('\0'))
        stream.chop(1); // in place when the stream is this call's own
    handler_->setDocument(stream, type, documentNumber_);
    sources_.insert(documentNumber_, std::exchange(pageSource_, QString()));
    loadingAddress_ = address;
    errorsUrl_ = runErrors_.isEmpty() ? QUrl() : address;
    shownErrors_ = std::exchange(runErrors_, QByteArray());
    if (streamSize >= HiddenLoadThreshold) {
        // Shown while it arrives, the page would be laid out whole once per frame, a
        // cost that grows with the square of its size; hidden, it is laid out once.
        // A hidden page shows nothing: a picture of the old page stays up under the
        // sign meanwhile.
        if (!isLoadingHidden() && isVisible()) {
            oldPicture_->setPixmap(grab());
            oldPicture_->setGeometry(rect());
            oldPicture_->show();
        }
        hiddenAddress_ = address;
        revealing_ = false;
        page()->setVisible(false);
        pollForParsed(address);
        sign_->setProgress(0);
        placeLoadingSign();
        oldPicture_->raise();
        sign_->show();
        sign_->raise();
    } else if (isLoadingHidden()) {
        showHiddenPage();
    }
    load(address);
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
        page()->setVisible(false);
        return;
    }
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
        self->page()->runJavaScript(
            QStringLiteral("[location.href, document.readyState]"), QWebEngineScript::ApplicationWorld,
            [self, address](const QVariant &answer) {
                if (!self || self->hiddenAddress_ != address || self->revealing_)
                    return;
                const QVariantList page = answer.toList();
                // Until the browser has turned to the new document, the old one answers.
                if (page.size() == 2 && QUrl(page[0].toString()) == address &&
                    page[1].toString() != QLatin1String("loading"))
                    self->revealLoadedPage();
                else
                    self->pollForParsed(address);
            });
    });
}

bool OutputViewer::isEarlierDocument(const QUrl &url) const
{
    if (url.scheme() != QLatin1String(OutputScheme) || url.host() != QLatin1String(OutputHost))
        return false;
    bool isNumber = false;
    const quint64 number = url.path().mid(1).toULongLong(&isNumber);
    return isNumber && number < documentNumber_ && url == outputAddress(number);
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
}

} // namespace zelto
