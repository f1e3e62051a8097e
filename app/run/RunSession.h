#pragma once
// A run of the editor's script from the request to the shown page, and the runs of the
// requests the page makes of the program's server. The window asks it to run and shows
// what it gives: the page (through the RunPage it was given), the editor's line marks,
// the status bar's figures. No widget of its own besides the running window.

#include "app/run/RunningWindow.h"
#include "bridge/ScriptRunner.h"
#include "marks/LineMark.h"
#include "server/ScriptRequest.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QAction;
class QWidget;

namespace zelto {

class PageServer;

// What the engine needs for a debug run: the port on 127.0.0.1 a DBGp client listens on,
// and the key the run names its session by (the client's own, made for this run).
struct DebugClient {
    quint16 port = 0;
    std::string key;
};

// What a run needs of the browser that shows its page.
class RunPage {
public:
    virtual ~RunPage() = default;
    // The full address of a target ("/a.php?x=1") on the program's server.
    virtual QUrl addressOf(const QByteArray &target) const = 0;
    // The browser's cookies for that address, as a Cookie header's value (empty: none).
    virtual QByteArray cookieHeaderFor(const QUrl &address) const = 0;
    // Starts loading the page at address; it shows the response written to the returned
    // channel (from the run's thread) as it arrives. The run finishes it once it has ended.
    virtual std::shared_ptr<ResponseChannel> load(const QUrl &address) = 0;
    // What the run at address wrote to its standard error, shown beside its page.
    virtual void showRunErrors(const QUrl &address, const QByteArray &errors) = 0;
};

class RunSession : public QObject {
    Q_OBJECT
public:
    // How the editor's text was run for the page shown: as code (Run, the start-up run),
    // as code once its PHP tags are removed (Run with tags), or as a file is (Open). A
    // request of the page for the editor's own script runs the text the same way.
    enum class PageMaker { Text, TextWithoutTags, File };

    // over: the window the running window comes up over. server: the program's server,
    // whose script requests this session runs. page: the browser of that server.
    // editorText: the editor's current text.
    RunSession(QWidget *over, PageServer &server, RunPage &page, std::function<std::string()> editorText,
               QObject *parent = nullptr);
    ~RunSession() override;

    // The runner of every run, with the variables carried from run to run.
    ScriptRunner &runner() { return runner_; }
    // Runs tasks off the GUI thread with the running window; idle between runs.
    BackgroundRun &background() { return *background_; }

    // The start-up run of the editor's text, on the GUI thread (the window is not up).
    void runAtStartUp();
    // Run (Text) or Run with tags (TextWithoutTags) of the editor's text, off the GUI
    // thread. Silent: whatever fails while reading, running or showing is dropped.
    void runEditorText(PageMaker maker);
    // How the debug run runs `text`, decided from the text alone as F9's page shows it:
    // text that starts (after blanks) with markup or a PHP tag ('<', but not a heredoc's
    // "<<<") is read as a file is (F9 would stop at its tag), any other text runs as code,
    // as F9 runs it. Never TextWithoutTags: a file's tags are not removed.
    static PageMaker debugPageMaker(std::string_view text);
    // The debug run: the editor's text run as debugPageMaker says, under debugScriptFile(), with
    // the engine's debugger connecting to `client` (which the caller listens on, and
    // drives: breakpoints, steps, frames). Off the GUI thread; returns once the run has
    // ended. Its end is that of any run: the page, the marks, scriptRan, the figures.
    // Nothing when a run is under way.
    void debugEditorText(const DebugClient &client);
    // During the debug run: held (paused at a line), the running window stays down (the
    // debug panel is the run's window then), the wait cursor is off and input reaches only
    // the widgets and actions of setDebugControls; let go (the run goes on), all is as in
    // any run. Nothing outside a debug run, or when it is held so already.
    void holdDebugRun(bool held);
    // Stops the debug run under way (held or not) as Stop does.
    void stopDebugRun();
    // The widgets that take input while a debug run is held (the debug panel, the editor),
    // and the actions whose keys work then (the debug run's menu items).
    void setDebugControls(const QList<QWidget *> &widgets, const QList<QAction *> &actions = {});
    // The file the debug run's text runs under: the script's file, or, for text never
    // saved, "Command line code" in the working folder (the debugger's breakpoints need a
    // file's name; PHP names the text so in its messages).
    QString debugScriptFile() const;

    // Open: runs the file (an absolute path) as the page at its own address, off the GUI
    // thread. The file becomes the site's script; its marks are given by scriptMarks()
    // once the editor holds it.
    void runFile(const QString &path);

    // The file the editor holds (opened or saved; empty: never saved): it and its folder
    // are the server's site from now on.
    void setScriptFile(const QString &path);
    const QString &scriptFile() const { return scriptFile_; }

    // The address of the page the program's last run of the editor's script made (empty
    // before the first).
    const QUrl &lastAddress() const { return runAddress_; }
    // The marks of the last run of the editor's script, for the editor's lines.
    const QList<LineMark> &scriptMarks() const { return marks_; }
    // Whether PHP names the editor's script so in that run's messages.
    bool isScriptName(const QString &file) const { return scriptNames_.contains(file); }
    // Whether that run's diagnostics hold one of the script's own on line `line` (from
    // 1) of `file`, as PHP named them: the only places a click on an error frame may
    // take the caret to.
    bool isReportedPlace(const QString &file, int line) const;

signals:
    // A run of the editor's script ended (not Open's: its marks wait for the load).
    void scriptRan();
    // Any run ended: the status bar's figures of it ("12.4 ms · 2.0 MiB").
    void costChanged(const QString &text);

private:
    RunRequest ownRunRequest();
    // step runs the script with the request it is handed (the page's own). pageEnd: what
    // the page gets after the run's own output (the run keeps its own).
    const std::string &runAsPage(const std::function<const std::string &(RunRequest)> &step, bool inBackground,
                                 const std::function<std::string()> &pageEnd = {});
    // turn: whether the run gives way to the user's run commands (a page's request does).
    const std::string &runInBackground(const std::function<const std::string &()> &step,
                                       BackgroundRun::Turn turn = BackgroundRun::Turn::Kept);
    // The editor's text, as `maker` made it, run as the page; the script's run noted.
    void runTextAsPage(const std::string &text, PageMaker maker);
    void noteScriptRun();
    void updateSite();
    void takeScriptRequest(const ScriptRequest &request);
    void serveWaitingRequests();
    void serveScriptRequest(const ScriptRequest &request);
    // A run's request of its own site, run at once beside the run in progress. Any thread
    // for a file's request; the window's thread for the editor's script.
    void serveAlongside(const ScriptRequest &request);
    // What the engine is asked to answer `request` with, without its sink.
    static RunRequest pageRunRequest(const ScriptRequest &request);
    // The editor's text as the page of its script is made of it.
    std::string editorPageText() const;

    // The debug run's client, while one is under way.
    std::optional<DebugClient> debugClient_;
    PageServer &server_;
    RunPage &page_;
    std::function<std::string()> editorText_;
    BackgroundRun *background_;
    ScriptRunner runner_;
    PageMaker pageMaker_ = PageMaker::Text;
    QString scriptFile_;
    QUrl runAddress_;
    QList<LineMark> marks_;
    QStringList scriptNames_;
    QList<QPair<QString, int>> reportedPlaces_;
    std::deque<ScriptRequest> waitingRequests_;
    bool servingRequests_ = false;
    // The threads of the runs beside the one in progress (serveAlongside).
    QThreadPool alongside_;
};

} // namespace zelto
