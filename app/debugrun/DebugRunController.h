#pragma once
// The debug run of the editor's text as the window offers it: the one object that owns
// the debugger's session and ties it, the run session, the debug panel, the editor and the
// menu's debug items together, with no widget of its own.
//   - "Отладка" (startDebugRun) runs the text under the debugger, with the editor's
//     breakpoints and the panel's watches; "Выполнить до курсора" (runToCaret) does the
//     same with a temporary breakpoint at the caret's line, or, during a pause, goes on
//     to that line;
//   - a pause highlights its line in the editor and scrolls it into view (when the
//     innermost frame runs the editor's text), fills the panel (frames, variables,
//     watches), enables its steps and says pausedShown, when the viewer shows the output
//     so far;
//   - the panel's frame click shows that frame's line and variables; its rows ask for
//     pages of children; its watches go to the session; its steps, continuing and
//     stopping go to the session and the run (Stop ends the run as the running window's
//     Stop does);
//   - while paused the run is held (the running window stays down; input reaches only the
//     panel, the editor, the menu's debug items, the pause controls added, and the boxes
//     they open);
//   - a run's stack names the editor's frames by the file when the text is a file's, as
//     "текст редактора" when it was never saved;
//   - breakpoints the user sets or clears during the run go to the session at once;
//   - a run pauses at an uncaught exception, or at every one while the menu's
//     "Останов на всех исключениях" is checked; the panel says which and its message;
//   - resting the pointer on a variable's path in the editor during a pause (the shown
//     frame running the editor's text) shows its value in the frame in a value tip;
//   - a value typed into the panel's value cell is set in the shown frame (a bad one is
//     refused with a notice, and nothing changes); the panel's "evaluate" line and its
//     watches are evaluated in the shown frame;
//   - the breakpoints are kept per file (breakpoints()): the editor's under the file it
//     holds (openInEditor, editorSavedAs; "" while it holds text saved in none), the
//     others' as they were left; every file's go to the session, so that a file the
//     run includes stops at its own; a pause in another file than the editor's shows
//     that file in the source view (setSourceView), whose margin sets breakpoints too;
//   - a breakpoint the engine resolves to another line (a blank or comment line's to
//     the next that runs) moves there, in the editor or the source view and the list;
//   - a log point's line goes to the panel's log, the run going on;
//   - the menu's items: "Отладка", "Выполнить до курсора", "Точка останова" (the editor's
//     toggleBreakpointAtCaret), and the steps, "Продолжить" and "Остановить", which are
//     the panel's (enabled as its buttons are, during the run only); each command is
//     guarded: an error it raises goes to the default error handler;
//   - the end of the run is that of any run (the run session's page, marks, figures);
//     the paused line is cleared, the panel emptied, and debugRunEnded said.

#include "app/debugrun/DebugRunActions.h"
#include "debugger/DebugSession.h"

#include "marks/LineBreakpoint.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QAction;
class QWidget;

namespace zelto {

class DebugPanel;
class PhpEditor;
class RunSession;

class DebugRunController : public QObject {
    Q_OBJECT
public:
    // The three must outlive this object; so must the actions, which are connected now
    // (none given: the debug run is driven by its methods and the panel only). The panel,
    // the editor and the actions are the run's controls while it is held.
    DebugRunController(RunSession &run, PhpEditor &editor, DebugPanel &panel, const DebugRunActions &actions = {},
                       QObject *parent = nullptr);
    ~DebugRunController() override;

    // "Отладка": the debug run of the editor's text, as RunSession::debugEditorText
    // makes it, under RunSession::debugScriptFile(); returns once the run has ended (the
    // window paints and the debug controls take input meanwhile). The session listens,
    // under a key of this run's own, from here to the run's end only. Nothing while a run
    // is under way. Throws zelto::Exception when Xdebug is not installed (see
    // setXdebugModule) or the debugger's listener could not start.
    void startDebugRun();
    // The Xdebug module the debug run's engine loads (xdebug.so in PHP's extension
    // folder unless set): when there is no file there, startDebugRun and runToCaret throw
    // zelto::Exception saying in Russian which package to install, and run nothing.
    void setXdebugModule(const QString &path) { xdebugModule_ = path; }

    // "Выполнить до курсора": paused, the run goes on to the caret's line; with no run,
    // a debug run that first stops at the caret's line (and at the breakpoints before
    // it). Nothing while a run that is not paused goes on.
    void runToCaret();

    // A widget that takes input while the run is paused, besides the panel, the editor
    // and the actions (the bar the panel is widened by).
    void addPauseControl(QWidget *control);

    // From startDebugRun's start to its end.
    bool isDebugging() const { return debugging_; }
    bool isPaused() const { return debugging_ && session_->isPaused(); }
    // The stack of the current pause and the frame the panel shows (0: the innermost).
    const QVector<debugger::StackFrame> &stack() const { return stack_; }
    int shownFrame() const { return shownFrame_; }

    debugger::DebugSession &session() { return *session_; }

    // --- the breakpoints of every file

    // Every file's breakpoints by path, the editor's (under editorFile()) as it holds them.
    FileBreakpoints breakpoints() const;
    // Replaces every file's breakpoints (the settings' at start-up, the list's changes):
    // the editor's file's go into the editor, the source view's into it. Emits
    // breakpointsChanged when they differ.
    void setBreakpoints(const FileBreakpoints &breakpoints);
    // The key the editor's breakpoints are kept under: the file it holds, "" for none.
    const QString &editorFile() const { return editorFile_; }
    // Open: `load` replaces the editor's text by the file `path`'s (it may throw: the
    // editor then keeps its text, file and breakpoints). The breakpoints the editor had
    // stay kept under its former file; path's kept ones come into the editor.
    void openInEditor(const QString &path, const std::function<void()> &load);
    // The editor's text was saved as `path`: its breakpoints are now that file's (and
    // those the file had are replaced).
    void editorSavedAs(const QString &path);
    // The read-only editor that shows a paused file other than the editor's, with its
    // breakpoints (set by its margin as in the editor); null: none. Must outlive this
    // object. It takes input during a pause as the editor does.
    void setSourceView(PhpEditor *view);
    // The file the source view shows; empty while it shows none.
    const QString &sourceFile() const { return sourceFile_; }

signals:
    // The debug run began: the panel is to be shown.
    void debugRunStarted();
    // A pause is shown: its line and its frames (the variables and watches follow as the
    // session gives them); the page may be asked to show the output so far.
    void pausedShown();
    // The debug run has ended as any run does; the panel may go.
    void debugRunEnded();
    // Some file's breakpoints changed (set, cleared, moved by the engine, another file
    // opened): breakpoints() is what is to be kept.
    void breakpointsChanged();
    // The source view shows `file` (a pause in it), or nothing any more (empty).
    void sourceShown(const QString &file);

private:
    void connectSession();
    void connectPanel();
    void connectActions(const DebugRunActions &actions);
    void stop();
    void showPause(const QVector<debugger::StackFrame> &stack);
    void showFrame(int depth);
    void showResumed();
    void sendBreakpoints();
    void connectValues();
    void showValueAt(int position, int x, int y);
    void setValue(const QString &expression, const QString &typed, const QString &type);
    void keepEditorBreakpoints();
    void moveEditorBreakpointsToCode();
    void keepSourceBreakpoints();
    void moveResolvedBreakpoint(const QString &file, int line, int resolvedLine);
    void showSource(const QString &file, int line);
    void hideSource();
    // The key of a file the engine names: the editor's text under the run's name is
    // the editor's key.
    QString keyOf(const QString &file) const;
    void setDebugControls();

    RunSession &run_;
    PhpEditor &editor_;
    DebugPanel &panel_;
    std::unique_ptr<debugger::DebugSession> session_;
    QString xdebugModule_;
    QList<QWidget *> pauseControls_;
    QList<QAction *> pauseActions_;
    QVector<debugger::StackFrame> stack_;
    int shownFrame_ = 0;
    bool debugging_ = false;
    FileBreakpoints kept_;             // every file's, the editor's as last told
    QString editorFile_;               // the editor's key in kept_
    bool replacingEditorText_ = false; // the editor's breakpoints go with its old text
    PhpEditor *sourceView_ = nullptr;
    QString sourceFile_;
};

} // namespace zelto
