#pragma once
// The program's side of a step-debugged run: a DBGp listener on loopback and the session
// of the run that connects to it. It listens only from a debug run's start to its end, on
// a port free then and under a key made then; the run names port() and ideKey(). Until a
// connection has shown the run's key it is a stranger: at most MaxUnheardConnections of
// them are held at once (the rest wait in the system's queue), no more than one init of
// MaxInitBytes is read from each, and one that sends no whole init in InitTimeoutMs, sends
// something else or names another key is closed. Once the run's connection is taken,
// nothing listens any more: a run has one connection, and no stranger can come between.
// The window drives the session (breakpoints, steps, frames, children pages, watches) and
// shows what its signals carry; the run itself goes through the engine, which also stops
// it.

#include "debugger/DbgpMessages.h"
#include "debugger/DebugExpressions.h"
#include "debugger/DebugTypes.h"
#include "marks/LineBreakpoint.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace debugger {

class DebugSession : public QObject {
    Q_OBJECT
public:
    // Idle: no run connected. Starting: a run connected, its breakpoints are being set.
    // Running: the run goes on (after a step or continue). Paused: stopped at a line,
    // taking commands. Ending: the script is over or being stopped; nothing more is sent.
    enum class State { Idle, Starting, Running, Paused, Ending };

    // Children of an array or object come in pages of this many.
    static constexpr int PageSize = 100;
    // The most of a string's bytes a value shows (the rest is cut, its text ends with " …").
    static constexpr int MaxStringBytes = 64 * 1024;

    // A connection that has not yet shown the run's key: the most of it that is read (its
    // init), how long it may take to send that, and how many such are held at once.
    static constexpr qsizetype MaxInitBytes = 64 * 1024;
    static constexpr int InitTimeoutMs = 5000;
    static constexpr int MaxUnheardConnections = 8;

    // Listens on nothing until startListening().
    explicit DebugSession(QObject *parent = nullptr);
    ~DebugSession() override;

    // At a debug run's start: listens on 127.0.0.1 at a port free now, under a key made
    // now from the system's random source, which no earlier run had. Listening already, it
    // starts afresh (stopListening() first). False, with listenError() saying why, when
    // it cannot.
    bool startListening();
    // At the run's end: nothing listens any more and the key is spent; the connections not
    // yet heard are closed, and the run's, when it is still up, too (sessionEnded).
    void stopListening();

    bool isListening() const;
    QString listenError() const;
    // The port listened on; 0 when not listening.
    quint16 port() const;
    // The key the debug run's engine names its session by (xdebug.idekey); empty when not
    // listening.
    const QString &ideKey() const { return ideKey_; }

    State state() const { return state_; }
    bool isPaused() const { return state_ == State::Paused; }

    // The file the debug run's script runs under (an absolute path): the breakpoints are
    // on its lines, and its frames are the editor's text.
    void setScriptFile(const QString &path);
    const QString &scriptFile() const { return scriptFile_; }
    // The breakpoints of the script's lines (a condition as "conditional", else "line");
    // set when a run connects, and during a pause once the calls of the moment are done
    // (before the run goes on at the latest).
    void setBreakpoints(const QVector<zelto::LineBreakpoint> &breakpoints);
    // The breakpoints of the other files the run may include, by absolute path (the
    // script file's own and the key "" are not taken from here), set with file: URIs as
    // the script's are. A disabled breakpoint is not set; a hit count goes as the
    // engine's hit_value and hit_condition; a log point stops nothing the user sees: its
    // hit is answered with logWritten and the run goes on.
    void setOtherFilesBreakpoints(const zelto::FileBreakpoints &breakpoints);
    // Before a debug run: it stops first at this line (a temporary breakpoint, besides
    // the others); 0 for none. Used up by the next run that connects.
    void setRunToLine(int line);
    // The watch expressions, evaluated (as evaluate() does) in the selected frame at each
    // pause, at once during one, and again when another frame is selected.
    void setWatches(const QStringList &expressions);

    // Which exceptions pause the run (an exception breakpoint): none (the default), those
    // no code catches (the pause comes once the script ends with one: its stack has
    // unwound, the pause's one frame is where it was thrown), or every one as it is
    // thrown (caught or not). Set when a run connects, at once during a pause, at the
    // next pause while running.
    enum class ExceptionBreaks { None, Uncaught, All };
    void setExceptionBreaks(ExceptionBreaks breaks);
    ExceptionBreaks exceptionBreaks() const { return exceptionBreaks_; }
    // The exception the last pause stopped at; empty when it stopped for another reason
    // or the run goes on.
    const ThrownException &pauseException() const { return pauseException_; }

    // What an evaluation gave, called only while the pause it was asked in lasts.
    using Evaluated = std::function<void(const WatchResult &result)>;
    // During a pause: `expression` evaluated in the selected frame, given to `done`. A
    // variable's path ("$a", "$o->p", "$a['k']") is read as the variables are, in any
    // frame; another expression is run by PHP with the frame's variables and $this (a
    // copy of them: what it assigns stays in it). An expression that throws fails with
    // the exception's "Class: message" (Failure::Thrown), one that is not PHP with
    // Failure::NotPhp, a path the frame has not with Failure::Undefined. Not paused:
    // nothing is called.
    void evaluate(const QString &expression, Evaluated done);
    // During a pause: the variable, element or property reached by `expression` in the
    // selected frame takes `value` (a scalar); valueSet tells how it went, and the
    // variables and watches are asked for again when it was set.
    void setValue(const QString &expression, const ValueLiteral &value);

    // During a pause (ignored otherwise): the run goes on until the next line (into a
    // call), the next line of this frame, the frame's return, the next breakpoint, or
    // `line` of the script (a temporary breakpoint).
    void stepInto();
    void stepOver();
    void stepOut();
    void continueRun();
    void runToLine(int line);
    // The variables of another frame of the pause's stack (0: the innermost), given by
    // variablesShown; the watches are evaluated in it again (watchesShown).
    void selectFrame(int depth);
    int selectedFrame() const { return selectedFrame_; }
    // Page `page` (from 0) of the children of the value reached by `expression` in the
    // selected frame, given by childrenShown.
    void requestChildren(const QString &expression, int page);
    // The run is being ended by the engine (Stop): nothing more is sent; the session
    // ends when the run's connection goes.
    void abandon();

    // The stack at the last pause, the innermost frame first.
    const QVector<StackFrame> &stack() const { return stack_; }

signals:
    // A run with our key connected.
    void sessionStarted();
    // The run stopped at stack.first()'s line.
    void paused(const QVector<StackFrame> &stack);
    // The variables of frame `depth`: its locals, then the superglobals.
    void variablesShown(int depth, const QVector<DebugValue> &locals, const QVector<DebugValue> &superglobals);
    // A page of children; totalCount: how many the value holds in all. A value that
    // cannot be reached gives no children.
    void childrenShown(const QString &expression, int page, const QVector<DebugValue> &children, int totalCount);
    // The watches' values at the pause, in their order; a failed one's text is the
    // engine's message, empty when it gave none.
    void watchesShown(const QVector<WatchResult> &results);
    // The answer to setValue: the engine set the value (ok) or refused it.
    void valueSet(const QString &expression, bool ok);
    // A step or continue was sent: the run goes on.
    void resumed();
    // The run's connection is over: the script ended, or was stopped.
    void sessionEnded();
    // The engine resolved the breakpoint at `line` of `file` (an absolute path) to the
    // line it stops at, `resolvedLine` (a blank or comment line's to the next one that
    // runs); said only when the two differ. The session's own lists have it there already.
    void breakpointResolved(const QString &file, int line, int resolvedLine);
    // A log point at `line` of `file` was hit: its message as the engine evaluated it (or
    // the engine's error message), and the run went on.
    void logWritten(const QString &file, int line, const QString &text);
    // A connection was closed unheard: why ("another IDE key", "not a debugger's init",
    // "no init in time", "a run is connected", "the debug run is over").
    void connectionRefused(const QString &why);

private:
    // What is done with the reply to a command sent: each command has its own.
    using Reply = std::function<void(const DbgpMessage &reply)>;

    class Stranger;

    void takeConnections();
    void hear(QTcpSocket *socket, Stranger &stranger);
    void refuse(QTcpSocket *socket, const QString &why);
    void closeUnheard(const QString &why);
    void takeRun(QTcpSocket *socket, const QByteArray &rest, const DbgpMessage &init);
    void readMessages();
    void handle(const DbgpMessage &message);
    void handleInit(const DbgpMessage &message);
    void handleResumeReply(const DbgpMessage &message);
    void connectionGone();
    // Sends the command; `reply` is called with its reply when it comes (none: the reply
    // is read and dropped).
    void send(const QString &command, const QList<QPair<char, QString>> &arguments, Reply reply = {},
              const QByteArray &data = {});
    // `reply`, called only while the pause it is asked in lasts: a reply that comes after
    // a step, a stop or the run's end is for a pause no longer shown.
    Reply forThisPause(Reply reply) const;
    void sendBreakpoints();
    void sendExceptionBreakpoint();
    void applyExceptionBreakChange();
    void sendBreakpoint(const QString &file, const zelto::LineBreakpoint &breakpoint);
    void noteResolved(const QString &id, int resolvedLine);
    bool moveBreakpoint(const QString &file, int line, int resolvedLine);
    bool isLogPointAt(const QString &file, int line) const;
    void writeLogAndRunOn(const QString &file, int line);
    QString localPath(const QString &fileUri) const;
    void sendTemporaryBreakpoint(int line);
    void scheduleBreakpointChanges();
    void applyBreakpointChanges();
    void resume(const QString &command);
    void askPauseDetails();
    void askVariables(int depth);
    void askWatches();
    QString scriptUri() const;
    StackFrame frameOf(const DbgpStackEntry &entry) const;

    QTcpServer *server_;
    QList<QTcpSocket *> unheard_; // connected, no init heard yet
    QPointer<QTcpSocket> connection_;
    DbgpFrameReader reader_;
    QString ideKey_;
    State state_ = State::Idle;
    QString scriptFile_;
    QVector<zelto::LineBreakpoint> breakpoints_;
    zelto::FileBreakpoints otherBreakpoints_;
    // A breakpoint set in the connected run, by the engine's id: where it was asked for
    // and the line it was resolved to (0: not yet).
    struct SentBreakpoint {
        QString file;
        zelto::LineBreakpoint breakpoint;
        int resolvedLine = 0;
    };
    QHash<QString, SentBreakpoint> sent_;
    // Resolutions the engine told of before its reply named the breakpoint's id.
    QHash<QString, int> earlyResolutions_;
    QString lastResume_;              // the command the run went on with last
    int breakpointRound_ = 0;         // the breakpoints' setting in the run: one more at each change
    bool breakpointsChanged_ = false; // since they were last set in the run
    int runToLine_ = 0;
    ExceptionBreaks exceptionBreaks_ = ExceptionBreaks::None;
    QString exceptionBreakpointId_;       // of the connected run
    bool exceptionBreaksChanged_ = false; // since it was last set in the run
    ThrownException pauseException_;
    StackFrame breakPlace_; // where the engine said the last pause is (an unwound stack has no frame)
    QStringList watches_;
    QVector<StackFrame> stack_;
    int selectedFrame_ = 0;
    int nextTransaction_ = 1;
    int generation_ = 0;        // of the pause: a step, a stop or the run's end starts the next
    QHash<int, Reply> pending_; // by transaction
};

} // namespace debugger
