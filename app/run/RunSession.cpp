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
#include <QThread>
#include <QTimer>
#include <string_view>

namespace zelto {

namespace {

// Keeps the wait cursor up while a run holds the window.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The variables as the query of the page they make, in one buffer of its size: a run
// of many variables makes megabytes of it on every run.
QByteArray queryOfVariables(const ScriptVariables &variables)
{
    QByteArray query(static_cast<qsizetype>(variables.queryTextSize()), Qt::Uninitialized);
    variables.writeQueryText(query.data());
    return query;
}

// True when the page's query is as long as the variables' text ("name=value" joined by
// "&"): each byte of a name or value encodes to itself, or a space to "+", so that the
// engine reads the text as the same pairs (no "&", "=" or quote in them) and encodes
// them as the address has them: it then makes the page's REQUEST_URI itself, of the
// script's path and that query.
bool queryIsTheVariablesText(const ScriptVariables &variables, qsizetype querySize)
{
    std::size_t textSize = variables.count() == 0 ? 0 : static_cast<std::size_t>(variables.count()) * 2 - 1;
    for (int i = 0; i < variables.count(); ++i)
        textSize += variables.variableAt(i).name.size() + variables.variableAt(i).value.size();
    return textSize == static_cast<std::size_t>(querySize);
}

// Where the engine host finds the server its runs' requests go to (see
// server/RunConnections.h).
constexpr const char *OwnSiteVariable = "ZELTOPHP_OWN_SITE";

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
    // On the server's thread: a run's request of a file of its own site runs beside at
    // once, whatever the window's thread is doing (the start-up run holds it, and may be
    // the run that waits for that request); the rest goes to the window's thread.
    connect(
        &server_, &PageServer::scriptRequested, this,
        [this](const ScriptRequest &request) {
            if (request.fromRun && request.served.kind == ServedTarget::PhpFile)
                serveAlongside(request);
            else if (QThread::currentThread() == thread())
                takeScriptRequest(request);
            else
                QMetaObject::invokeMethod(
                    this, [this, request] { takeScriptRequest(request); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // The engine's runs are told how to have their requests of this site let in (the
    // library reads it at each run).
    if (const QByteArray site = server_.siteForRuns(); !site.isEmpty())
        qputenv(OwnSiteVariable, site);
    updateSite();
}

RunSession::~RunSession()
{
    // The runs beside end with the program: none is left waiting on its own.
    if (alongside_.activeThreadCount() > 0)
        stopRun();
    alongside_.waitForDone();
}

void RunSession::runAtStartUp()
{
    pageMaker_ = PageMaker::Text;
    const std::string script = editorText_();
    // Every start would otherwise offer an IDE the settings name a session to hold.
    runAsPage(
        [this, &script](RunRequest request) -> const std::string & {
            request.noDebugSession = true;
            return runner_.runText(script, std::move(request));
        },
        false);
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
    runAsPage(
        [this, &text](RunRequest request) -> const std::string & { return runner_.runText(text, std::move(request)); },
        true, hint);
    noteScriptRun();
    emit scriptRan();
}

RunSession::PageMaker RunSession::debugPageMaker(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || text[start] != '<' || text.substr(start, 3) == "<<<")
        return PageMaker::Text;
    return PageMaker::File;
}

void RunSession::debugEditorText(const DebugClient &client)
{
    if (background_->isRunning())
        return;
    try {
        const std::string text = editorText_();
        // Not as the last run was made: the text in the editor now says how it runs (the
        // page's own requests then run it the same way).
        const PageMaker maker = debugPageMaker(text);
        pageMaker_ = maker;
        debugClient_ = client;
        struct Done {
            std::optional<DebugClient> &client;
            ~Done() { client.reset(); }
        } done{debugClient_};
        WaitCursor wait;
        runTextAsPage(text, maker);
    } catch (...) {
    }
}

void RunSession::holdDebugRun(bool held)
{
    if (!debugClient_ || !background_->isRunning() || held == background_->isHeld())
        return;
    // Held at a line, the run is the panel's: no running window, no wait.
    background_->setHeld(held);
    if (held)
        QApplication::restoreOverrideCursor();
    else
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void RunSession::stopDebugRun()
{
    if (!debugClient_ || !background_->isRunning())
        return;
    holdDebugRun(false);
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
        runAsPage([this](RunRequest request) -> const std::string & { return runner_.runFile(std::move(request)); },
                  true);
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
    // REQUEST_URI: made by the engine when it is the script's path and the variables'
    // text as they stand (the megabytes of 100 000 variables do not travel twice);
    // else one copy of the query, into the request's own text.
    std::string target;
    if (path != site.editorScriptPath || !queryIsTheVariablesText(runner_.variables(), query.size())) {
        target.reserve(static_cast<std::size_t>(path.size() + 1 + query.size()));
        target.append(path.constData(), static_cast<std::size_t>(path.size()));
        if (!query.isEmpty()) {
            target += '?';
            target.append(query.constData(), static_cast<std::size_t>(query.size()));
        }
    }
    // The browser takes no address of a run's megabytes of variables: a long query is
    // kept by the server, which hands a request of the page's address over with it.
    runAddress_ = page_.addressOf(query.isEmpty() ? path : path + '?' + server_.queryInAddress(query));
    RunRequest request;
    // The browser's cookies go as the page's request sends them: in its headers only.
    request.headers.emplace_back("Host", "127.0.0.1:" + std::to_string(server_.port()));
    if (const QByteArray cookie = page_.cookieHeaderFor(runAddress_); !cookie.isEmpty())
        request.headers.emplace_back("Cookie", cookie.toStdString());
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
    if (debugClient_) {
        // The debugger's breakpoints name the file; after Open the text is read as the
        // file is, so that its lines are the file's.
        request.scriptFile = encodedPath(debugScriptFile());
        request.textIsFile = pageMaker_ == PageMaker::File;
        request.debugPort = debugClient_->port;
        request.debugKey = debugClient_->key;
    }
    return request;
}

const std::string &RunSession::runAsPage(const std::function<const std::string &(RunRequest)> &step, bool inBackground,
                                         const std::function<std::string()> &pageEnd)
{
    RunRequest request = ownRunRequest();
    const std::shared_ptr<ResponseChannel> page = page_.load(runAddress_);
    ChannelSink sink(page);
    request.sink = &sink;
    request.keepOutput = true; // the runner's output, as a run without the page gives it
    const auto run = [&step, &request]() -> const std::string & { return step(std::move(request)); };
    const std::string &output = inBackground ? runInBackground(run) : run();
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
    // A run's request of its own site, while a run is on: that run may be waiting for
    // it, so it is answered now, beside it, not after it.
    if (request.fromRun && (background_->isRunning() || servingRequests_)) {
        serveAlongside(request);
        return;
    }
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

RunRequest RunSession::pageRunRequest(const ScriptRequest &request)
{
    RunRequest run;
    // As a web server answers one request after another: by a worker.
    run.byWorker = true;
    run.method = request.method.toStdString();
    run.query = request.query.toStdString();
    // The headers once, as the pairs they came in; the body not copied: the request
    // holds it until the run has returned.
    run.headers.reserve(static_cast<std::size_t>(request.headers.size()));
    for (const auto &[name, value] : request.headers)
        run.headers.emplace_back(name.toStdString(), value.toStdString());
    run.body = std::string_view(request.body.constData(), static_cast<std::size_t>(request.body.size()));
    run.requestUri = request.target.toStdString();
    run.scriptName = request.served.scriptName.toStdString();
    run.pathInfo = request.served.pathInfo.toStdString();
    run.documentRoot = encodedPath(request.documentRoot);
    run.serverName = request.serverName.toStdString();
    run.serverPort = request.serverPort;
    run.remoteAddress = request.remoteAddress.toStdString();
    run.remotePort = request.remotePort;
    // A web server runs a file in its own folder.
    run.workingFolder = request.served.file.isEmpty() ? run.documentRoot
                                                      : encodedPath(QFileInfo(request.served.file).absolutePath());
    return run;
}

std::string RunSession::editorPageText() const
{
    // The editor's current text, saved or not, as the page was made.
    std::string text = editorText_();
    if (pageMaker_ == PageMaker::TextWithoutTags)
        text = removePhpTags(std::move(text));
    return text;
}

void RunSession::serveAlongside(const ScriptRequest &request)
{
    // Any thread for a file's request; the window's for the editor's script (its text).
    RunRequest run = pageRunRequest(request);
    const bool editorScript = request.served.kind == ServedTarget::EditorScript;
    if (editorScript) {
        run.textIsFile = pageMaker_ == PageMaker::File;
        run.scriptFile = encodedPath(request.served.file);
    }
    // The run beside gets its own copies: the request's body stays with the request,
    // which the task holds until the run has returned.
    std::string script = editorScript ? editorPageText() : encodedPath(request.served.file);
    alongside_.start([request, run = std::move(run), script = std::move(script), editorScript]() mutable {
        ChannelSink sink(request.reply);
        run.sink = &sink;
        executeAlongside(!editorScript, script, run);
        request.reply->finish();
    });
}

void RunSession::serveScriptRequest(const ScriptRequest &request)
{
    ChannelSink sink(request.reply);
    RunRequest run = pageRunRequest(request);
    run.sink = &sink;
    const bool editorScript = request.served.kind == ServedTarget::EditorScript;
    // The response ends on the run's own thread as soon as the run has: the page's load
    // does not wait for the window's own work after the run.
    const auto finished = [&request](const std::string &output) -> const std::string & {
        request.reply->finish();
        return output;
    };
    if (editorScript) {
        std::string text = editorPageText();
        run.textIsFile = pageMaker_ == PageMaker::File;
        run.scriptFile = encodedPath(request.served.file);
        runInBackground([&]() -> const std::string & { return finished(runner_.runPageText(text, std::move(run))); },
                        BackgroundRun::Turn::GivenWay);
    } else {
        const std::string path = encodedPath(request.served.file);
        runInBackground([&]() -> const std::string & { return finished(runner_.runPageFile(path, std::move(run))); },
                        BackgroundRun::Turn::GivenWay);
    }
    request.reply->finish();
    if (editorScript) {
        noteScriptRun();
        emit scriptRan();
    }
}

} // namespace zelto
