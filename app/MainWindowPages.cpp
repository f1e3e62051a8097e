// The main window's side of the viewer's server: the program's own runs are requests
// of the editor's script at its address, and each request of a PHP script the server
// hands over runs in its turn, its response going back as the script prints it.
#include "app/MainWindow.h"

#include "app/OutputViewer.h"
#include "app/RunningWindow.h"
#include "app/TextCommands.h"
#include "editor/PhpEditor.h"
#include "platform/Application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace zelto {

namespace {

// A name or value of the variables as urlencode() writes it: the query of the page
// they make.
QByteArray formEncoded(const std::string &text)
{
    QByteArray out = QByteArray::fromStdString(text).toPercentEncoding(QByteArrayLiteral(" "), QByteArrayLiteral("~"));
    out.replace(' ', '+');
    return out;
}

// Hands the response of a request's run to its connection as it arrives.
class ReplySink : public ResponseSink {
public:
    explicit ReplySink(std::shared_ptr<ResponseChannel> reply) : reply_(std::move(reply)) {}
    void responseStarted(std::int32_t status, const std::string &headers) override
    {
        reply_->start(status, QByteArray::fromStdString(headers));
    }
    void outputArrived(const char *bytes, std::size_t length) override
    {
        reply_->write(QByteArray(bytes, static_cast<qsizetype>(length)));
    }

private:
    std::shared_ptr<ResponseChannel> reply_;
};

} // namespace

void MainWindow::updateSite()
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
    viewer->server()->setSite(site);
}

RunRequest MainWindow::ownRunRequest()
{
    const Site site = viewer->server()->site();
    QByteArray query;
    const ScriptVariables &variables = runner.variables();
    for (int i = 0; i < variables.count(); ++i) {
        if (!query.isEmpty())
            query += '&';
        query += formEncoded(variables.variableAt(i).name) + '=' + formEncoded(variables.variableAt(i).value);
    }
    const QByteArray path = QUrl::toPercentEncoding(QString::fromUtf8(site.editorScriptPath), "/");
    const QByteArray target = path + (query.isEmpty() ? QByteArray() : '?' + query);
    runAddress_ = viewer->serverAddress(target);
    const QByteArray cookie = viewer->cookieHeaderFor(runAddress_);
    runner.setCookieHeader(cookie.toStdString());
    RunRequest request;
    const QByteArray host = "127.0.0.1:" + QByteArray::number(viewer->server()->port());
    request.headers = ("Host: " + host + "\r\n" + (cookie.isEmpty() ? QByteArray() : "Cookie: " + cookie + "\r\n"))
                          .toStdString();
    request.requestUri = target.toStdString();
    request.scriptName = site.editorScriptPath.toStdString();
    request.documentRoot = QFile::encodeName(site.documentRoot).toStdString();
    request.workingFolder = request.documentRoot;
    request.serverName = "127.0.0.1";
    request.serverPort = viewer->server()->port();
    if (!scriptFile_.isEmpty()) {
        request.scriptFile = QFile::encodeName(scriptFile_).toStdString();
        request.textIsFile = false; // Run and Run with tags run the text as code
    }
    return request;
}

const std::string &MainWindow::runAsPage(const std::function<const std::string &()> &step, bool inBackground)
{
    RunRequest request = ownRunRequest();
    const std::unique_ptr<ViewerStream> page = viewer->streamResponse(runAddress_);
    request.sink = page.get();
    request.keepOutput = true; // the runner's output, as a run without the page gives it
    runner.setNextRequest(request);
    const std::string &output = inBackground ? runInBackground(step) : step();
    page->finish();
    viewer->showRunErrorsOf(runAddress_, QByteArray::fromStdString(runner.lastResponse().errors));
    return output;
}

void MainWindow::takeScriptRequest(const ScriptRequest &request)
{
    waitingRequests_.push_back(request);
    // A run under way (the GUI thread waits in it) takes the requests once it has ended.
    if (!servingRequests_ && !backgroundRun->isRunning())
        serveWaitingRequests();
}

void MainWindow::serveWaitingRequests()
{
    if (servingRequests_ || backgroundRun->isRunning() || waitingRequests_.empty())
        return;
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
        QTimer::singleShot(0, this, &MainWindow::serveWaitingRequests);
}

void MainWindow::serveScriptRequest(const ScriptRequest &request)
{
    ReplySink sink(request.reply);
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
    run.documentRoot = QFile::encodeName(request.documentRoot).toStdString();
    run.serverName = request.serverName.toStdString();
    run.serverPort = request.serverPort;
    run.remoteAddress = request.remoteAddress.toStdString();
    run.remotePort = request.remotePort;
    run.sink = &sink;
    // A web server runs a file in its own folder.
    run.workingFolder = request.served.file.isEmpty() ? run.documentRoot
                                                      : QFile::encodeName(QFileInfo(request.served.file).absolutePath()).toStdString();
    const bool editorScript = request.served.kind == ServedTarget::EditorScript;
    if (editorScript) {
        // The editor's current text, saved or not, as the page was made.
        std::string text = editor->textString();
        if (pageMaker_ == PageMaker::TextWithoutTags)
            text = removePhpTags(std::move(text));
        run.textIsFile = pageMaker_ == PageMaker::File;
        run.scriptFile = QFile::encodeName(request.served.file).toStdString();
        runInBackground([this, &text, &run]() -> const std::string & { return runner.runPageText(text, run); });
    } else {
        const std::string path = QFile::encodeName(request.served.file).toStdString();
        runInBackground([this, &path, &run]() -> const std::string & { return runner.runPageFile(path, run); });
    }
    request.reply->finish();
    if (editorScript)
        markRunDiagnostics(scriptFile_);
}

} // namespace zelto
