#include "debugger/DebugSession.h"

#include "debugger/DebugValueText.h"

#include <QDir>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>

namespace debugger {

namespace {

// Locals and superglobals are Xdebug's contexts 0 and 1 (context_names).
constexpr int LocalsContext = 0;
constexpr int SuperglobalsContext = 1;

QString newIdeKey()
{
    // 128 random bits: no other program guesses it, and an ini line holds it as it is.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString key = QStringLiteral("zelto-");
    // Each word is padded to eight hex digits (0x1f gives 0000001f), so 32 digits follow the
    // prefix whatever the values are.
    for (quint32 w : words)
        key += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return key;
}

QVector<DebugValue> valuesOf(const QVector<DbgpProperty> &properties)
{
    QVector<DebugValue> values;
    values.reserve(properties.size());
    for (const DbgpProperty &p : properties)
        values.append(debugValueOf(p));
    return values;
}

// Where an expression evaluated in an outer frame leaves its value for the innermost
// frame's eval to take (the engine evaluates code only there; a value set in a frame runs
// in that frame), and the code that takes it and leaves no trace.
const QString HeldValue = QStringLiteral("$GLOBALS['zeltoEvaluated']");
const QByteArray TakeHeldValue = "(function () { $value = $GLOBALS['zeltoEvaluated'] ?? null;"
                                 " unset($GLOBALS['zeltoEvaluated']); return $value; })()";

// The engine's error for eval's code that did not compile (or threw uncaught).
constexpr int EvalFailedCode = 206;
// The engine's error for a name property_get cannot reach.
constexpr int NoSuchPropertyCode = 300;

WatchResult failedResult(const QString &expression, WatchResult::Failure failure, const QString &text)
{
    WatchResult result{expression, {}, true, failure};
    result.value.text = text;
    return result;
}

WatchResult valueResult(const QString &expression, const DbgpProperty &property)
{
    WatchResult result{expression, debugValueOf(property), false};
    result.value.name = expression;
    result.value.expression = expression;
    return result;
}

// What catchingEvaluation gave: [the value], or the exception's text.
WatchResult caughtResult(const QString &expression, const DbgpMessage &reply)
{
    if (reply.isError() && reply.errorCode != EvalFailedCode)
        return failedResult(expression, WatchResult::Failure::Other, reply.errorMessage);
    const DbgpProperty *property = reply.properties.isEmpty() ? nullptr : &reply.properties.first();
    if (property && property->type == u"array" && !property->children.isEmpty())
        return valueResult(expression, property->children.first());
    if (property && property->type == u"string")
        return failedResult(expression, WatchResult::Failure::Thrown, QString::fromUtf8(property->value));
    return failedResult(expression, WatchResult::Failure::NotPhp, {});
}

// The bytes of a stranger's that are read at most: its init's frame.
constexpr qsizetype MaxInitFrameBytes = DbgpFrameReader::MaxLengthDigits + 1 + DebugSession::MaxInitBytes + 1;

// A server whose connections read no more than an init ahead, from their first moment:
// one that waits to be taken, or is taken and not yet heard, leaves the rest of what its
// sender sends in the system.
class BoundedServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setReadBufferSize(MaxInitFrameBytes);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        addPendingConnection(socket);
    }
};

// Closes a connection not heard, with what it sent. One that had hung up already says no
// disconnected() any more, so it is let go here.
void closeStranger(QTcpSocket *socket)
{
    socket->abort();
    socket->deleteLater();
}

} // namespace

// A connection that has not yet said who it is: what it sent of its init so far.
class DebugSession::Stranger : public QObject {
public:
    explicit Stranger(QTcpSocket *socket) : QObject(socket) {}
    DbgpFrameReader reader{MaxInitBytes};
    qsizetype received = 0;
};

DebugSession::DebugSession(QObject *parent) : QObject(parent), server_(new BoundedServer(this))
{
    // The server accepts one connection ahead of those taken and then stops accepting
    // until it is taken: strangers past the bound wait in the system's queue, holding
    // none of the program's descriptors.
    server_->setMaxPendingConnections(1);
    connect(server_, &QTcpServer::newConnection, this, &DebugSession::takeConnections);
}

DebugSession::~DebugSession()
{
    // Aborting here, while the members still exist, lets connectionGone run on them and end the
    // session in the usual way.
    if (connection_)
        connection_->abort();
}

bool DebugSession::startListening()
{
    stopListening();
    ideKey_ = newIdeKey();
    if (server_->listen(QHostAddress::LocalHost, 0))
        return true;
    ideKey_.clear();
    return false;
}

void DebugSession::stopListening()
{
    server_->close();
    closeUnheard(QStringLiteral("the debug run is over"));
    ideKey_.clear();
    if (connection_) {
        connection_->abort();
        if (connection_)
            connectionGone();
    }
}

bool DebugSession::isListening() const
{
    return server_->isListening();
}

QString DebugSession::listenError() const
{
    return server_->errorString();
}

quint16 DebugSession::port() const
{
    return server_->isListening() ? server_->serverPort() : 0;
}

void DebugSession::setScriptFile(const QString &path)
{
    // frameOf compares paths as strings, so both sides are cleaned: "/srv/x/../a.php" is kept as
    // "/srv/a.php". With an empty path no breakpoints are sent and no frame counts as the editor's
    // text.
    scriptFile_ = path.isEmpty() ? QString() : QDir::cleanPath(path);
}

void DebugSession::setBreakpoints(const QVector<zelto::LineBreakpoint> &breakpoints)
{
    // The same again (the window answering a resolution the session made already) sets
    // nothing anew: a breakpoint set again would count its hits from 0.
    if (breakpoints == breakpoints_)
        return;
    breakpoints_ = breakpoints;
    // A running script reads no commands: the new ones are set at its next pause.
    breakpointsChanged_ = true;
    if (state_ == State::Paused)
        scheduleBreakpointChanges();
}

void DebugSession::setOtherFilesBreakpoints(const zelto::FileBreakpoints &breakpoints)
{
    zelto::FileBreakpoints others;
    for (auto it = breakpoints.cbegin(); it != breakpoints.cend(); ++it) {
        if (!it.key().isEmpty() && !it.value().isEmpty())
            others.insert(QDir::cleanPath(it.key()), it.value());
    }
    if (others == otherBreakpoints_)
        return;
    otherBreakpoints_ = others;
    breakpointsChanged_ = true;
    if (state_ == State::Paused)
        scheduleBreakpointChanges();
}

void DebugSession::setRunToLine(int line)
{
    runToLine_ = line > 0 ? line : 0;
}

void DebugSession::setWatches(const QStringList &expressions)
{
    watches_ = expressions;
    if (state_ == State::Paused)
        askWatches();
}

void DebugSession::setExceptionBreaks(ExceptionBreaks breaks)
{
    if (breaks == exceptionBreaks_)
        return;
    exceptionBreaks_ = breaks;
    exceptionBreaksChanged_ = true;
    if (state_ == State::Paused)
        applyExceptionBreakChange();
}

void DebugSession::evaluate(const QString &expression, Evaluated done)
{
    if (state_ != State::Paused || !done)
        return;
    const QString trimmed = expression.trimmed();
    const QString depth = QString::number(selectedFrame_);
    if (isVariablePath(trimmed)) {
        send(QStringLiteral("property_get"), {{'d', depth}, {'n', trimmed}},
             forThisPause([trimmed, done](const DbgpMessage &reply) {
                 if (reply.isError() || reply.properties.isEmpty())
                     done(failedResult(trimmed,
                                       reply.errorCode == NoSuchPropertyCode ? WatchResult::Failure::Undefined
                                                                             : WatchResult::Failure::Other,
                                       reply.errorMessage));
                 else
                     done(valueResult(trimmed, reply.properties.first()));
             }));
        return;
    }
    const QByteArray code = catchingEvaluation(trimmed);
    Reply taken = forThisPause([trimmed, done](const DbgpMessage &reply) { done(caughtResult(trimmed, reply)); });
    if (selectedFrame_ == 0) {
        send(QStringLiteral("eval"), {}, std::move(taken), code);
        return;
    }
    // eval runs in the innermost frame only; the value a property_set gives runs in the
    // frame it is told. Code that does not compile sets nothing, and nothing is taken.
    send(QStringLiteral("property_set"), {{'d', depth}, {'n', HeldValue}}, {}, code);
    send(QStringLiteral("eval"), {}, std::move(taken), TakeHeldValue);
}

void DebugSession::setValue(const QString &expression, const ValueLiteral &value)
{
    if (state_ != State::Paused || !value.ok() || expression.isEmpty())
        return;
    QList<QPair<char, QString>> arguments{{'d', QString::number(selectedFrame_)}, {'n', expression}};
    QByteArray data = value.data;
    // The engine converts the data to an int, a float or a bool itself; it refuses
    // "string" (Xdebug 3.2 answers success="0"), so a string, and null, which has no
    // type of its own there, go as PHP it assigns.
    if (value.type == u"int" || value.type == u"float" || value.type == u"bool")
        arguments.append({'t', value.type});
    else
        data = value.type == u"string" ? phpStringLiteral(value.data) : QByteArray("null");
    send(QStringLiteral("property_set"), arguments, forThisPause([this, expression](const DbgpMessage &reply) {
             const bool ok = !reply.isError() && reply.success;
             emit valueSet(expression, ok);
             if (!ok)
                 return;
             askVariables(selectedFrame_);
             askWatches();
         }),
         data);
}

void DebugSession::stepInto()
{
    resume(QStringLiteral("step_into"));
}

void DebugSession::stepOver()
{
    resume(QStringLiteral("step_over"));
}

void DebugSession::stepOut()
{
    resume(QStringLiteral("step_out"));
}

void DebugSession::continueRun()
{
    resume(QStringLiteral("run"));
}

void DebugSession::runToLine(int line)
{
    if (state_ != State::Paused || line <= 0)
        return;
    // The breakpoint must go out before the run command: the engine takes commands in order, and
    // once running it would not read this one in time.
    sendTemporaryBreakpoint(line);
    resume(QStringLiteral("run"));
}

void DebugSession::selectFrame(int depth)
{
    if (state_ != State::Paused || depth < 0 || depth >= stack_.size())
        return;
    selectedFrame_ = depth;
    askVariables(depth);
    askWatches();
}

void DebugSession::requestChildren(const QString &expression, int page)
{
    if (state_ != State::Paused || expression.isEmpty() || page < 0)
        return;
    send(QStringLiteral("property_get"),
         {{'d', QString::number(selectedFrame_)}, {'n', expression}, {'p', QString::number(page)}},
         forThisPause([this, expression, page](const DbgpMessage &reply) {
             // A value that cannot be reached gives no children.
             if (reply.isError() || reply.properties.isEmpty()) {
                 emit childrenShown(expression, page, {}, 0);
                 return;
             }
             const DbgpProperty &parent = reply.properties.first();
             emit childrenShown(expression, page, valuesOf(parent.children), parent.childCount);
         }));
}

void DebugSession::abandon()
{
    // An idle session stays idle, since no connection is there whose end would bring it back from
    // Ending. The new generation makes answers still on their way to the last pause's questions go
    // unused.
    if (state_ != State::Idle)
        state_ = State::Ending;
    ++generation_;
}

void DebugSession::takeConnections()
{
    while (unheard_.size() < MaxUnheardConnections) {
        QTcpSocket *socket = server_->nextPendingConnection();
        if (!socket)
            return;
        unheard_.append(socket);
        auto *stranger = new Stranger(socket);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket == connection_)
                connectionGone();
            else if (unheard_.removeOne(socket))
                takeConnections();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, stranger] {
            if (socket == connection_)
                readMessages();
            else
                hear(socket, *stranger);
        });
        QTimer::singleShot(InitTimeoutMs, stranger, [this, socket, stranger] {
            if (!unheard_.contains(socket))
                return;
            // An init the event loop has not yet been told of still counts.
            socket->waitForReadyRead(0);
            if (unheard_.contains(socket))
                refuse(socket, QStringLiteral("no init in time"));
        });
        // What it sent, or that it hung up, while it waited to be taken was told of before.
        if (socket->bytesAvailable() > 0)
            hear(socket, *stranger);
        if (unheard_.contains(socket) && socket->state() != QAbstractSocket::ConnectedState) {
            unheard_.removeOne(socket);
            closeStranger(socket);
        }
    }
}

void DebugSession::hear(QTcpSocket *socket, Stranger &stranger)
{
    if (!unheard_.contains(socket))
        return;
    // No more than an init's frame is read: a reader that has that much has either an
    // init or failed.
    const QByteArray bytes = socket->read(stranger.reader.maxFrameBytes() - stranger.received);
    stranger.received += bytes.size();
    stranger.reader.append(bytes);
    const std::optional<QByteArray> first = stranger.reader.next();
    if (!first) {
        if (stranger.reader.failed())
            refuse(socket, QStringLiteral("not a debugger's init"));
        return;
    }
    const DbgpMessage init = parseDbgpMessage(*first);
    if (init.kind != DbgpMessage::Kind::Init)
        refuse(socket, QStringLiteral("not a debugger's init"));
    else if (init.ideKey != ideKey_)
        refuse(socket, QStringLiteral("another IDE key"));
    else
        takeRun(socket, stranger.reader.unread(), init);
}

void DebugSession::refuse(QTcpSocket *socket, const QString &why)
{
    unheard_.removeOne(socket);
    closeStranger(socket);
    emit connectionRefused(why);
    // Its place goes to the next waiting, once this reading is done.
    QMetaObject::invokeMethod(this, &DebugSession::takeConnections, Qt::QueuedConnection);
}

void DebugSession::closeUnheard(const QString &why)
{
    const QList<QTcpSocket *> strangers = std::exchange(unheard_, {});
    for (QTcpSocket *socket : strangers) {
        closeStranger(socket);
        emit connectionRefused(why);
    }
}

void DebugSession::takeRun(QTcpSocket *socket, const QByteArray &rest, const DbgpMessage &init)
{
    unheard_.removeOne(socket);
    // A run has one connection: from now on no other is heard, nor let in.
    server_->close();
    closeUnheard(QStringLiteral("a run is connected"));
    connection_ = socket;
    socket->setReadBufferSize(0); // the run's own messages may be long
    reader_ = DbgpFrameReader();
    reader_.append(rest);
    handleInit(init);
    readMessages();
}

void DebugSession::readMessages()
{
    if (!connection_)
        return;
    reader_.append(connection_->readAll());
    while (std::optional<QByteArray> xml = reader_.next()) {
        handle(parseDbgpMessage(*xml));
        // Handling a message emits signals, and the connection may be gone when they return; the
        // messages left then belong to a run that is over.
        if (!connection_)
            return;
    }
    if (reader_.failed())
        connection_->abort();
}

void DebugSession::handle(const DbgpMessage &message)
{
    if (message.kind == DbgpMessage::Kind::Response) {
        // Taken out first: a reply may end the connection, and with it what waits.
        const Reply reply = pending_.take(message.transactionId);
        if (reply)
            reply(message);
    } else if (message.kind == DbgpMessage::Kind::Notify && message.notifyName == u"breakpoint_resolved") {
        for (const DbgpBreakpoint &b : message.breakpoints)
            noteResolved(b.id, b.line);
    }
    // Streams (the output goes to the page anyway) and other notifications need no answer.
}

void DebugSession::handleInit(const DbgpMessage &)
{
    state_ = State::Starting;
    stack_.clear();
    selectedFrame_ = 0;
    sent_.clear();
    earlyResolutions_.clear();
    emit sessionStarted();
    // All of it at once: the engine answers in order, the first pause waits for no
    // round trip but its own.
    send(QStringLiteral("feature_set"), {{'n', QStringLiteral("max_children")}, {'v', QString::number(PageSize)}});
    send(QStringLiteral("feature_set"), {{'n', QStringLiteral("max_data")}, {'v', QString::number(MaxStringBytes)}});
    send(QStringLiteral("feature_set"), {{'n', QStringLiteral("max_depth")}, {'v', QStringLiteral("1")}});
    // Where each breakpoint stops, told as the engine compiles its file (an engine that
    // knows neither feature says so and stops where it stops).
    send(QStringLiteral("feature_set"), {{'n', QStringLiteral("resolved_breakpoints")}, {'v', QStringLiteral("1")}});
    send(QStringLiteral("feature_set"), {{'n', QStringLiteral("notify_ok")}, {'v', QStringLiteral("1")}});
    breakpointsChanged_ = false;
    sendBreakpoints();
    exceptionBreakpointId_.clear();
    exceptionBreaksChanged_ = false;
    sendExceptionBreakpoint();
    if (runToLine_ > 0)
        sendTemporaryBreakpoint(std::exchange(runToLine_, 0));
    resume(QStringLiteral("run"));
}

void DebugSession::handleResumeReply(const DbgpMessage &message)
{
    if (state_ == State::Ending)
        return;
    if (message.status == u"break" && lastResume_ == u"run" && isLogPointAt(localPath(message.fileUri), message.line)) {
        writeLogAndRunOn(localPath(message.fileUri), message.line);
    } else if (message.status == u"break") {
        state_ = State::Paused;
        selectedFrame_ = 0;
        pauseException_ = message.exceptionName.isEmpty() ? ThrownException()
                                                          : thrownException(message.exceptionName, message.breakText);
        breakPlace_ = frameOf({0, {}, message.fileUri, message.line});
        if (breakpointsChanged_)
            applyBreakpointChanges();
        if (exceptionBreaksChanged_)
            applyExceptionBreakChange();
        askPauseDetails();
    } else if (message.status == u"stopping") {
        // The script is over and its request ending: the engine waits for a word to
        // finish it (shutdown functions, destructors, the last output).
        state_ = State::Ending;
        send(QStringLiteral("run"), {});
    } else {
        state_ = State::Ending;
    }
}

void DebugSession::connectionGone()
{
    connection_ = nullptr;
    pauseException_ = {};
    state_ = State::Idle;
    pending_.clear();
    ++generation_;
    stack_.clear();
    emit sessionEnded();
}

void DebugSession::send(const QString &command, const QList<QPair<char, QString>> &arguments, Reply reply,
                        const QByteArray &data)
{
    if (!connection_)
        return;
    const int id = nextTransaction_++;
    if (reply)
        pending_.emplace(id, std::move(reply));
    connection_->write(DbgpCommand{command, id, arguments, data}.encoded());
}

DebugSession::Reply DebugSession::forThisPause(Reply reply) const
{
    return [this, generation = generation_, reply = std::move(reply)](const DbgpMessage &message) {
        if (generation == generation_)
            reply(message);
    };
}

void DebugSession::sendBreakpoints()
{
    if (!scriptFile_.isEmpty()) {
        for (const zelto::LineBreakpoint &b : std::as_const(breakpoints_))
            sendBreakpoint(scriptFile_, b);
    }
    for (auto it = otherBreakpoints_.cbegin(); it != otherBreakpoints_.cend(); ++it) {
        if (it.key() == scriptFile_)
            continue; // the script's own are the editor's
        for (const zelto::LineBreakpoint &b : it.value())
            sendBreakpoint(it.key(), b);
    }
}

void DebugSession::sendBreakpoint(const QString &file, const zelto::LineBreakpoint &b)
{
    if (b.line <= 0 || !b.enabled)
        return;
    const bool conditional = !b.condition.trimmed().isEmpty();
    QList<QPair<char, QString>> arguments{{'t', conditional ? QStringLiteral("conditional") : QStringLiteral("line")},
                                          {'f', QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)},
                                          {'n', QString::number(b.line)}};
    // The engine knows these three hit conditions; anything else would be refused whole.
    static const QStringList hitConditions{QStringLiteral(">="), QStringLiteral("=="), QStringLiteral("%")};
    if (b.hasHitCount() && hitConditions.contains(b.hitCondition))
        arguments << QPair<char, QString>{'h', QString::number(b.hitValue)}
                  << QPair<char, QString>{'o', b.hitCondition};
    send(
        QStringLiteral("breakpoint_set"), arguments,
        [this, file, b, round = breakpointRound_](const DbgpMessage &reply) {
            // Its id, to remove it when the breakpoints change, and to know it by when
            // the engine resolves it.
            if (reply.isError() || reply.breakpointId.isEmpty())
                return;
            // The breakpoints changed again before this one was set: it is no longer one.
            if (round != breakpointRound_) {
                send(QStringLiteral("breakpoint_remove"), {{'d', reply.breakpointId}});
                return;
            }
            sent_.insert(reply.breakpointId, SentBreakpoint{file, b, 0});
            if (earlyResolutions_.contains(reply.breakpointId))
                noteResolved(reply.breakpointId, earlyResolutions_.take(reply.breakpointId));
        },
        conditional ? b.condition.toUtf8() : QByteArray());
}

void DebugSession::noteResolved(const QString &id, int resolvedLine)
{
    const auto found = sent_.find(id);
    if (found == sent_.end()) {
        // The engine tells of a file compiled already before it replies to the set.
        earlyResolutions_.insert(id, resolvedLine);
        return;
    }
    found->resolvedLine = resolvedLine;
    const int line = found->breakpoint.line;
    if (resolvedLine <= 0 || resolvedLine == line)
        return;
    found->breakpoint.line = resolvedLine;
    if (moveBreakpoint(found->file, line, resolvedLine))
        emit breakpointResolved(found->file, line, resolvedLine);
}

bool DebugSession::moveBreakpoint(const QString &file, int line, int resolvedLine)
{
    QVector<zelto::LineBreakpoint> *list = nullptr;
    if (file == scriptFile_)
        list = &breakpoints_;
    else if (otherBreakpoints_.contains(file))
        list = &otherBreakpoints_[file];
    if (!list)
        return false;
    const auto at = [&](int l) {
        return std::find_if(list->begin(), list->end(), [l](const zelto::LineBreakpoint &b) { return b.line == l; });
    };
    const auto moved = at(line);
    if (moved == list->end())
        return false;
    // The line it moves to has one of its own already: the two are one.
    if (at(resolvedLine) != list->end())
        list->erase(moved);
    else
        moved->line = resolvedLine;
    std::sort(list->begin(), list->end(),
              [](const zelto::LineBreakpoint &a, const zelto::LineBreakpoint &b) { return a.line < b.line; });
    return true;
}

bool DebugSession::isLogPointAt(const QString &file, int line) const
{
    bool logPoint = false;
    for (const SentBreakpoint &sent : sent_) {
        const int at = sent.resolvedLine > 0 ? sent.resolvedLine : sent.breakpoint.line;
        if (sent.file != file || at != line)
            continue;
        // A breakpoint that stops shares the line: the run stops.
        if (!sent.breakpoint.isLogPoint())
            return false;
        logPoint = true;
    }
    return logPoint;
}

void DebugSession::writeLogAndRunOn(const QString &file, int line)
{
    QString message;
    for (const SentBreakpoint &sent : std::as_const(sent_)) {
        const int at = sent.resolvedLine > 0 ? sent.resolvedLine : sent.breakpoint.line;
        if (sent.file == file && at == line && sent.breakpoint.isLogPoint())
            message = sent.breakpoint.logMessage;
    }
    // The message is read as PHP reads a double-quoted string: its variables and
    // "{$...}" are replaced, and nothing in it ends the string.
    QString quoted = message;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    send(
        QStringLiteral("eval"), {},
        [this, file, line](const DbgpMessage &reply) {
            const QString text = reply.isError() || reply.properties.isEmpty()
                                     ? reply.errorMessage
                                     : QString::fromUtf8(reply.properties.first().value);
            emit logWritten(file, line, text);
        },
        (QLatin1Char('"') + quoted + QLatin1Char('"')).toUtf8());
    // The engine reads commands now: breakpoints changed since are set before it goes on.
    if (breakpointsChanged_)
        applyBreakpointChanges();
    send(lastResume_, {}, [this](const DbgpMessage &reply) { handleResumeReply(reply); });
}

QString DebugSession::localPath(const QString &fileUri) const
{
    const QUrl url(fileUri);
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : fileUri;
}

void DebugSession::sendExceptionBreakpoint()
{
    if (exceptionBreaks_ == ExceptionBreaks::None)
        return;
    // Xdebug pauses at every exception thrown for "*", and for "Fatal error" when PHP
    // ends the script with an uncaught one (an exception is only known as uncaught then).
    const QString name = exceptionBreaks_ == ExceptionBreaks::All ? QStringLiteral("*") : QStringLiteral("Fatal error");
    send(QStringLiteral("breakpoint_set"), {{'t', QStringLiteral("exception")}, {'x', name}},
         [this](const DbgpMessage &reply) {
             if (!reply.isError())
                 exceptionBreakpointId_ = reply.breakpointId;
         });
}

void DebugSession::applyExceptionBreakChange()
{
    exceptionBreaksChanged_ = false;
    if (!exceptionBreakpointId_.isEmpty())
        send(QStringLiteral("breakpoint_remove"), {{'d', std::exchange(exceptionBreakpointId_, {})}});
    sendExceptionBreakpoint();
}

void DebugSession::sendTemporaryBreakpoint(int line)
{
    if (scriptFile_.isEmpty())
        return;
    send(QStringLiteral("breakpoint_set"),
         {{'t', QStringLiteral("line")}, {'f', scriptUri()}, {'n', QString::number(line)}, {'r', QStringLiteral("1")}});
}

void DebugSession::scheduleBreakpointChanges()
{
    // The changes of one moment (the script's and the other files' told one after the
    // other) are set together, once: breakpoints set and at once replaced would have
    // no id yet to remove them by.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (state_ == State::Paused && breakpointsChanged_)
                applyBreakpointChanges();
        },
        Qt::QueuedConnection);
}

void DebugSession::applyBreakpointChanges()
{
    breakpointsChanged_ = false;
    for (auto it = sent_.cbegin(); it != sent_.cend(); ++it)
        send(QStringLiteral("breakpoint_remove"), {{'d', it.key()}});
    sent_.clear();
    ++breakpointRound_;
    sendBreakpoints();
}

void DebugSession::resume(const QString &command)
{
    if (state_ != State::Paused && state_ != State::Starting)
        return;
    const bool wasPaused = state_ == State::Paused;
    // Changes of this moment not yet set go before the run goes on.
    if (wasPaused && breakpointsChanged_)
        applyBreakpointChanges();
    state_ = State::Running;
    ++generation_;
    pauseException_ = {};
    lastResume_ = command;
    send(command, {}, [this](const DbgpMessage &reply) { handleResumeReply(reply); });
    if (wasPaused)
        emit resumed();
}

void DebugSession::askPauseDetails()
{
    send(QStringLiteral("stack_get"), {}, forThisPause([this](const DbgpMessage &reply) {
             if (reply.isError())
                 return;
             stack_.clear();
             for (const DbgpStackEntry &entry : reply.stack)
                 stack_.append(frameOf(entry));
             // A pause at an uncaught exception comes after the stack has unwound: its
             // place is the break's.
             if (stack_.isEmpty() && breakPlace_.line > 0)
                 stack_.append(breakPlace_);
             emit paused(stack_);
         }));
    askVariables(0);
    askWatches();
}

void DebugSession::askVariables(int depth)
{
    const QString d = QString::number(depth);
    // The engine answers in order: the locals are in when the superglobals come, and the
    // two are shown together.
    auto locals = std::make_shared<QVector<DebugValue>>();
    send(QStringLiteral("context_get"), {{'d', d}, {'c', QString::number(LocalsContext)}},
         forThisPause([locals](const DbgpMessage &reply) {
             if (!reply.isError())
                 *locals = valuesOf(reply.properties);
         }));
    send(QStringLiteral("context_get"), {{'d', d}, {'c', QString::number(SuperglobalsContext)}},
         forThisPause([this, depth, locals](const DbgpMessage &reply) {
             emit variablesShown(depth, *locals, reply.isError() ? QVector<DebugValue>() : valuesOf(reply.properties));
         }));
}

void DebugSession::askWatches()
{
    if (watches_.isEmpty())
        return;
    // The values of this asking, shown once the last of them is in.
    struct Asked {
        QVector<WatchResult> results;
        qsizetype left = 0;
    };
    auto asked = std::make_shared<Asked>();
    asked->results.resize(watches_.size());
    asked->left = watches_.size();
    for (qsizetype i = 0; i < watches_.size(); ++i) {
        evaluate(watches_.at(i), [this, asked, i, expression = watches_.at(i)](const WatchResult &result) {
            asked->results[i] = result;
            asked->results[i].expression = expression;
            asked->results[i].value.name = expression;
            if (--asked->left == 0)
                emit watchesShown(asked->results);
        });
    }
}

QString DebugSession::scriptUri() const
{
    return QUrl::fromLocalFile(scriptFile_).toString(QUrl::FullyEncoded);
}

StackFrame DebugSession::frameOf(const DbgpStackEntry &entry) const
{
    StackFrame frame;
    frame.depth = entry.level;
    frame.function = entry.where;
    frame.file = localPath(entry.fileUri);
    frame.line = entry.line;
    frame.inEditorText = !scriptFile_.isEmpty() && frame.file == scriptFile_;
    return frame;
}

} // namespace debugger
