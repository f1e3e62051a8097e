#include "app/run/RunSession.h"

#include "app/editing/TextCommands.h"
#include "app/run/ChannelSink.h"
#include "app/run/DiagnosticMarks.h"
#include "app/run/RunHints.h"
#include "app/run/RunningWindow.h"
#include "bridge/BridgeLibrary.h"
#include "platform/Application.h"
#include "server/PageServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <array>
#include <string_view>

namespace zelto {

namespace {

// Keeps the wait cursor up while a run holds the window.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The bytes a query carries as they are when form-encoded as a browser sends a query
// (and PHP's urlencode() writes it): letters, digits, "-", "." and "_". A space becomes
// "+", any other byte %XX.
constexpr std::array<bool, 256> keptInQuery = [] {
    std::array<bool, 256> kept{};
    for (int c = 0; c < 256; ++c)
        kept[static_cast<std::size_t>(c)] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                                            (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_';
    return kept;
}();

// The length of text form-encoded.
std::size_t formEncodedSize(std::string_view text)
{
    std::size_t size = text.size();
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (!keptInQuery[b] && b != ' ')
            size += 2;
    }
    return size;
}

// Writes text form-encoded at out (formEncodedSize(text) bytes); returns the end.
char *writeFormEncoded(char *out, std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (keptInQuery[b]) {
            *out++ = c;
        } else if (b == ' ') {
            *out++ = '+';
        } else {
            *out++ = '%';
            *out++ = hex[b >> 4];
            *out++ = hex[b & 15];
        }
    }
    return out;
}

// The variables as the query of the page they make: name=value, form-encoded, joined
// by "&". Sized first and written in place: a run of many variables makes megabytes of
// it on every run.
QByteArray queryOfVariables(const ScriptVariables &variables)
{
    std::size_t size = variables.count() > 0 ? static_cast<std::size_t>(variables.count()) * 2 - 1 : 0;
    for (int i = 0; i < variables.count(); ++i)
        size += formEncodedSize(variables.variableAt(i).name) + formEncodedSize(variables.variableAt(i).value);
    QByteArray query(static_cast<qsizetype>(size), Qt::Uninitialized);
    char *out = query.data();
    for (int i = 0; i < variables.count(); ++i) {
        if (i > 0)
            *out++ = '&';
        out = writeFormEncoded(out, variables.variableAt(i).name);
        *out++ = '=';
        out = writeFormEncoded(out, variables.variableAt(i).value);
    }
    return query;
}

std::string encodedPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

RunSession::RunSession(QWidget *over, PageServer &server, RunPage &page, std::function<std::string()> editorText,
                       QObject *parent)
    : QObject(parent), server_(server), page_(page), editorText_(std::move(editorText)),
      background_(new BackgroundRun(over))
{
    background_->setParent(this);
    connect(&server_, &PageServer::scriptRequested, this, &RunSession::takeScriptRequest);
    updateSite();
}

RunSession::~RunSession() = default;

void RunSession::runAtStartUp()
{
    pageMaker_ = PageMaker::Text;
    const std::string script = editorText_();
    runAsPage([this, &script]() -> const std::string & { return runner_.runText(script); }, false);
    emit costChanged(runCostText(lastRunMeasures()));
    noteScriptRun();
    emit scriptRan();
}

void RunSession::runEditorText(PageMaker maker)
{
    pageMaker_ = maker;
    try {
        WaitCursor wait;
        runTextAsPage(maker == PageMaker::TextWithoutTags ? removePhpTags(editorText_()) : editorText_(), maker);
    } catch (...) {
    }
}

void RunSession::runTextAsPage(const std::string &text, PageMaker maker)
{
    // A text that fails on its opening tag was meant for Run with tags: the page says so.
    const auto hint = [this, &text, maker] {
        return maker == PageMaker::Text ? tagsHint(text, runner_.lastDiagnostics()) : std::string();
    };
    runAsPage([this, &text]() -> const std::string & { return runner_.runText(text); }, true, hint);
    noteScriptRun();
    emit scriptRan();
}

void RunSession::debugEditorText(debugger::DebugSession &debugger)
{
    if (background_->isRunning())
        return;
    const PageMaker maker = pageMaker_;
    try {
        const std::string text = maker == PageMaker::TextWithoutTags ? removePhpTags(editorText_()) : editorText_();
        debugger.setScriptFile(debugScriptFile());
        // The debugger listens for this run only, under a key of its own (made now unless
        // the caller started it for this run).
        if (!debugger.isListening() && !debugger.startListening())
            return;
        debugger_ = &debugger;
        struct Done {
            RunSession &session;
            debugger::DebugSession &debugger;
            QList<QMetaObject::Connection> connections;
            ~Done()
            {
                for (const auto &c : connections)
                    QObject::disconnect(c);
                session.debugger_ = nullptr;
                debugger.stopListening();
            }
        } done{*this, debugger, {}};
        // Paused at a line, the run is the panel's: no running window, no wait.
        done.connections << connect(&debugger, &debugger::DebugSession::paused, this, [this] {
            background_->setHeld(true);
            QApplication::restoreOverrideCursor();
        }) << connect(&debugger, &debugger::DebugSession::resumed, this, [this] {
            background_->setHeld(false);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        });
        WaitCursor wait;
        runTextAsPage(text, maker);
    } catch (...) {
    }
}

void RunSession::stopDebugRun()
{
    if (!debugger_ || !background_->isRunning())
        return;
    // Nothing more goes to the paused engine: the stop ends its process.
    debugger_->abandon();
    background_->setHeld(false);
    background_->requestStop();
}

void RunSession::setDebugControls(const QList<QWidget *> &widgets, const QList<QAction *> &actions)
{
    background_->setOpenWhileHeld(widgets, actions);
}

QString RunSession::debugScriptFile() const
{
    if (!scriptFile_.isEmpty())
        return scriptFile_;
    return QDir(server_.site().documentRoot).filePath(QString::fromLatin1(ScriptTextFileName));
}

void RunSession::runFile(const QString &path)
{
    runner_.setFileName(encodedPath(path));
    pageMaker_ = PageMaker::File;
    setScriptFile(path);
    {
        WaitCursor wait;
        runAsPage([this]() -> const std::string & { return runner_.runFile(); }, true);
    }
    noteScriptRun();
}

void RunSession::setScriptFile(const QString &path)
{
    scriptFile_ = path;
    updateSite();
}

void RunSession::noteScriptRun()
{
    // PHP names the script by its file, or, for text never saved, by the name it gives
    // code; an error can also name the script by another name it reached it under.
    scriptNames_ = QStringList{scriptFile_.isEmpty() ? QString::fromLatin1(ScriptTextFileName) : scriptFile_};
    reportedPlaces_.clear();
    for (const RunDiagnostic &d : runner_.lastDiagnostics()) {
        const QString file = QString::fromStdString(d.file);
        if (d.inScript && !scriptNames_.contains(file))
            scriptNames_.append(file);
        if (d.inScript && d.line > 0)
            reportedPlaces_.append({file, d.line});
    }
    marks_ = marksOfRun(runner_.lastDiagnostics());
}

bool RunSession::isReportedPlace(const QString &file, int line) const
{
    return isScriptName(file) && reportedPlaces_.contains(QPair<QString, int>(file, line));
}

void RunSession::updateSite()
{
    Site site;
    if (scriptFile_.isEmpty()) {
        site.documentRoot = QDir::currentPath();
        site.editorScriptPath = "/";
    } else {
        const QFileInfo file(scriptFile_);
        site.documentRoot = file.absolutePath();
        site.editorScriptPath = '/' + QFile::encodeName(file.fileName());
    }
    server_.setSite(site);
}

RunRequest RunSession::ownRunRequest()
{
    // The page's address carries the variables as its query: a reload or a form with an
    // empty action runs with the same ones.
    const Site site = server_.site();
    const QByteArray query = queryOfVariables(runner_.variables());
    const QByteArray path = QUrl::toPercentEncoding(QString::fromUtf8(site.editorScriptPath), "/");
    // REQUEST_URI: one copy of the query, into the request's own text.
    std::string target;
    target.reserve(static_cast<std::size_t>(path.size() + 1 + query.size()));
    target.append(path.constData(), static_cast<std::size_t>(path.size()));
    if (!query.isEmpty()) {
        target += '?';
        target.append(query.constData(), static_cast<std::size_t>(query.size()));
    }
    // The browser takes no address of a run's megabytes of variables: a long query is
    // kept by the server, which hands a request of the page's address over with it.
    runAddress_ = page_.addressOf(query.isEmpty() ? path : path + '?' + server_.queryInAddress(query));
    const QByteArray cookie = page_.cookieHeaderFor(runAddress_);
    runner_.setCookieHeader(cookie.toStdString());
    RunRequest request;
    const QByteArray host = "127.0.0.1:" + QByteArray::number(server_.port());
    request.headers = ("Host: " + host + "\r\n" + (cookie.isEmpty() ? QByteArray() : "Cookie: " + cookie + "\r\n"))
                          .toStdString();
    request.requestUri = std::move(target);
    request.scriptName = site.editorScriptPath.toStdString();
    request.documentRoot = encodedPath(site.documentRoot);
    request.workingFolder = request.documentRoot;
    request.serverName = "127.0.0.1";
    request.serverPort = server_.port();
    if (!scriptFile_.isEmpty()) {
        request.scriptFile = encodedPath(scriptFile_);
        request.textIsFile = false; // Run and Run with tags run the text as code
    }
    if (debugger_) {
        // The debugger's breakpoints name the file; after Open the text is read as the
        // file is, so that its lines are the file's.
        request.scriptFile = encodedPath(debugScriptFile());
        request.textIsFile = pageMaker_ == PageMaker::File;
        request.debugPort = debugger_->port();
        request.debugKey = debugger_->ideKey().toStdString();
    }
    return request;
}

const std::string &RunSession::runAsPage(const std::function<const std::string &()> &step, bool inBackground,
                                         const std::function<std::string()> &pageEnd)
{
    RunRequest request = ownRunRequest();
    const std::shared_ptr<ResponseChannel> page = page_.load(runAddress_);
    ChannelSink sink(page);
    request.sink = &sink;
    request.keepOutput = true; // the runner's output, as a run without the page gives it
    runner_.setNextRequest(request);
    const std::string &output = inBackground ? runInBackground(step) : step();
    if (pageEnd) {
        const std::string end = pageEnd();
        if (!end.empty())
            sink.outputArrived(end.data(), end.size());
    }
    page->finish();
    page_.showRunErrors(runAddress_, QByteArray::fromStdString(runner_.lastResponse().errors));
    return output;
}

const std::string &RunSession::runInBackground(const std::function<const std::string &()> &step,
                                               BackgroundRun::Turn turn)
{
    static const std::string nothing;
    const std::string *output = &nothing;
    background_->run([&output, &step] { output = &step(); }, turn);
    emit costChanged(runCostText(lastRunMeasures()));
    // Requests that came meanwhile take their turn once this run's page is shown.
    if (!waitingRequests_.empty())
        QTimer::singleShot(0, this, &RunSession::serveWaitingRequests);
    return *output;
}

void RunSession::takeScriptRequest(const ScriptRequest &request)
{
    waitingRequests_.push_back(request);
    // A run under way (the GUI thread waits in it) takes the requests once it has ended.
    if (!servingRequests_ && !background_->isRunning())
        serveWaitingRequests();
}

void RunSession::serveWaitingRequests()
{
    if (servingRequests_ || background_->isRunning() || waitingRequests_.empty())
        return;
    // The user's run, pressed during the last request's, goes first; the requests after it.
    if (background_->waitingCommand()) {
        QTimer::singleShot(0, this, &RunSession::serveWaitingRequests);
        return;
    }
    servingRequests_ = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{servingRequests_};
    const ScriptRequest request = std::move(waitingRequests_.front());
    waitingRequests_.pop_front();
    // Its browser no longer waits for it (a navigation cut short by the next one).
    if (!request.reply->isGone())
        guarded([this, &request] { serveScriptRequest(request); });
    request.reply->finish();
    // One request at a time, back to the event loop between them: a page that asks
    // faster than the script answers slows down, the window does not.
    if (!waitingRequests_.empty())
        QTimer::singleShot(0, this, &RunSession::serveWaitingRequests);
}

void RunSession::serveScriptRequest(const ScriptRequest &request)
{
    ChannelSink sink(request.reply);
    RunRequest run;
    run.method = request.method.toStdString();
    run.query = request.query.toStdString();
    run.contentType = request.header("Content-Type").toStdString();
    run.body = request.body.toStdString();
    run.cookie = request.header("Cookie").toStdString();
    run.referer = request.header("Referer").toStdString();
    run.headers = request.headersText().toStdString();
    run.requestUri = request.target.toStdString();
    run.scriptName = request.served.scriptName.toStdString();
    run.pathInfo = request.served.pathInfo.toStdString();
    run.documentRoot = encodedPath(request.documentRoot);
    run.serverName = request.serverName.toStdString();
    run.serverPort = request.serverPort;
    run.remoteAddress = request.remoteAddress.toStdString();
    run.remotePort = request.remotePort;
    run.sink = &sink;
    // A web server runs a file in its own folder.
    run.workingFolder = request.served.file.isEmpty() ? run.documentRoot
                                                      : encodedPath(QFileInfo(request.served.file).absolutePath());
    const bool editorScript = request.served.kind == ServedTarget::EditorScript;
    // The response ends on the run's own thread as soon as the run has: the page's load
    // does not wait for the window's own work after the run.
    const auto finished = [&request](const std::string &output) -> const std::string & {
        request.reply->finish();
        return output;
    };
    if (editorScript) {
        // The editor's current text, saved or not, as the page was made.
        std::string text = editorText_();
        if (pageMaker_ == PageMaker::TextWithoutTags)
            text = removePhpTags(std::move(text));
        run.textIsFile = pageMaker_ == PageMaker::File;
        run.scriptFile = encodedPath(request.served.file);
        runInBackground([&]() -> const std::string & { return finished(runner_.runPageText(text, run)); },
                        BackgroundRun::Turn::GivenWay);
    } else {
        const std::string path = encodedPath(request.served.file);
        runInBackground([&]() -> const std::string & { return finished(runner_.runPageFile(path, run)); },
                        BackgroundRun::Turn::GivenWay);
    }
    request.reply->finish();
    if (editorScript) {
        noteScriptRun();
        emit scriptRan();
    }
}

} // namespace zelto
