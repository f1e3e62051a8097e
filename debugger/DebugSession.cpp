#include "debugger/DebugSession.h"

#include "debugger/DebugValueText.h"

#include <QDir>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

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
    scriptFile_ = path.isEmpty() ? QString() : QDir::cleanPath(path);
}

void DebugSession::setBreakpoints(const QVector<zelto::LineBreakpoint> &breakpoints)
{
    breakpoints_ = breakpoints;
    // A running script reads no commands: the new ones are set at its next pause.
    breakpointsChanged_ = true;
    if (state_ == State::Paused)
        applyBreakpointChanges();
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
    sendTemporaryBreakpoint(line);
    resume(QStringLiteral("run"));
}

void DebugSession::selectFrame(int depth)
{
    if (state_ != State::Paused || depth < 0 || depth >= stack_.size())
        return;
    selectedFrame_ = depth;
    askVariables(depth);
}

void DebugSession::requestChildren(const QString &expression, int page)
{
    if (state_ != State::Paused || expression.isEmpty() || page < 0)
        return;
    Pending pending{Purpose::Children, expression, page};
    send(QStringLiteral("property_get"),
         {{'d', QString::number(selectedFrame_)}, {'n', expression}, {'p', QString::number(page)}}, pending);
}

void DebugSession::abandon()
{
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
        if (!connection_)
            return;
    }
    if (reader_.failed())
        connection_->abort();
}

void DebugSession::handle(const DbgpMessage &message)
{
    if (message.kind == DbgpMessage::Kind::Response)
        handleResponse(message);
    // Streams (the output goes to the page anyway) and notifications need no answer.
}

void DebugSession::handleInit(const DbgpMessage &)
{
    state_ = State::Starting;
    stack_.clear();
    selectedFrame_ = 0;
    breakpointIds_.clear();
    emit sessionStarted();
    // All of it at once: the engine answers in order, the first pause waits for no
    // round trip but its own.
    send(QStringLiteral("feature_set"), {{'n', QStringLiteral("max_children")}, {'v', QString::number(PageSize)}},
         {Purpose::Setup});
    send(QStringLiteral("feature_set"), {{'n', QStringLiteral("max_data")}, {'v', QString::number(MaxStringBytes)}},
         {Purpose::Setup});
    send(QStringLiteral("feature_set"), {{'n', QStringLiteral("max_depth")}, {'v', QStringLiteral("1")}},
         {Purpose::Setup});
    breakpointsChanged_ = false;
    sendBreakpoints();
    if (runToLine_ > 0)
        sendTemporaryBreakpoint(std::exchange(runToLine_, 0));
    resume(QStringLiteral("run"));
}

void DebugSession::handleResponse(const DbgpMessage &message)
{
    const auto found = pending_.constFind(message.transactionId);
    if (found == pending_.constEnd())
        return;
    const Pending pending = *found;
    pending_.erase(found);
    const bool current = pending.generation == generation_;
    switch (pending.purpose) {
    case Purpose::Setup:
    case Purpose::Finish: break;
    case Purpose::Breakpoint:
        if (!message.isError() && !message.breakpointId.isEmpty())
            breakpointIds_.append(message.breakpointId);
        break;
    case Purpose::Resume: handleResumeReply(message); break;
    case Purpose::Stack:
        if (!current || message.isError())
            break;
        stack_.clear();
        for (const DbgpStackEntry &entry : message.stack)
            stack_.append(frameOf(entry));
        emit paused(stack_);
        break;
    case Purpose::Locals:
        if (current)
            locals_ = message.isError() ? QVector<DebugValue>() : valuesOf(message.properties);
        break;
    case Purpose::Superglobals:
        if (current)
            emit variablesShown(pending.index, locals_,
                                message.isError() ? QVector<DebugValue>() : valuesOf(message.properties));
        break;
    case Purpose::Children: {
        if (!current)
            break;
        if (message.isError() || message.properties.isEmpty()) {
            emit childrenShown(pending.expression, pending.page, {}, 0);
            break;
        }
        const DbgpProperty &parent = message.properties.first();
        emit childrenShown(pending.expression, pending.page, valuesOf(parent.children), parent.childCount);
        break;
    }
    case Purpose::Watch: {
        if (!current || pending.index >= watchResults_.size())
            break;
        WatchResult &result = watchResults_[pending.index];
        if (message.isError() || message.properties.isEmpty()) {
            result.failed = true;
            result.value.text = message.errorMessage.isEmpty() ? QStringLiteral("выражение не дало значения")
                                                               : message.errorMessage;
        } else {
            result.value = debugValueOf(message.properties.first());
            result.value.name = result.expression;
            result.value.expression = result.expression;
        }
        if (--watchesLeft_ == 0)
            emit watchesShown(watchResults_);
        break;
    }
    }
}

void DebugSession::handleResumeReply(const DbgpMessage &message)
{
    if (state_ == State::Ending)
        return;
    if (message.status == u"break") {
        state_ = State::Paused;
        selectedFrame_ = 0;
        if (breakpointsChanged_)
            applyBreakpointChanges();
        askPauseDetails();
    } else if (message.status == u"stopping") {
        // The script is over and its request ending: the engine waits for a word to
        // finish it (shutdown functions, destructors, the last output).
        state_ = State::Ending;
        send(QStringLiteral("run"), {}, {Purpose::Finish});
    } else {
        state_ = State::Ending;
    }
}

void DebugSession::connectionGone()
{
    connection_ = nullptr;
    state_ = State::Idle;
    pending_.clear();
    ++generation_;
    stack_.clear();
    locals_.clear();
    emit sessionEnded();
}

int DebugSession::send(const QString &command, const QList<QPair<char, QString>> &arguments, Pending pending,
                       const QByteArray &data)
{
    if (!connection_)
        return 0;
    const int id = nextTransaction_++;
    pending.generation = generation_;
    pending_.insert(id, pending);
    connection_->write(DbgpCommand{command, id, arguments, data}.encoded());
    return id;
}

void DebugSession::sendBreakpoints()
{
    if (scriptFile_.isEmpty())
        return;
    for (const zelto::LineBreakpoint &b : breakpoints_) {
        if (b.line <= 0)
            continue;
        const bool conditional = !b.condition.trimmed().isEmpty();
        send(QStringLiteral("breakpoint_set"),
             {{'t', conditional ? QStringLiteral("conditional") : QStringLiteral("line")},
              {'f', scriptUri()},
              {'n', QString::number(b.line)}},
             {Purpose::Breakpoint}, conditional ? b.condition.toUtf8() : QByteArray());
    }
}

void DebugSession::sendTemporaryBreakpoint(int line)
{
    if (scriptFile_.isEmpty())
        return;
    send(QStringLiteral("breakpoint_set"),
         {{'t', QStringLiteral("line")}, {'f', scriptUri()}, {'n', QString::number(line)}, {'r', QStringLiteral("1")}},
         {Purpose::Setup});
}

void DebugSession::applyBreakpointChanges()
{
    breakpointsChanged_ = false;
    for (const QString &id : std::as_const(breakpointIds_))
        send(QStringLiteral("breakpoint_remove"), {{'d', id}}, {Purpose::Setup});
    breakpointIds_.clear();
    sendBreakpoints();
}

void DebugSession::resume(const QString &command)
{
    if (state_ != State::Paused && state_ != State::Starting)
        return;
    const bool wasPaused = state_ == State::Paused;
    state_ = State::Running;
    ++generation_;
    send(command, {}, {Purpose::Resume});
    if (wasPaused)
        emit resumed();
}

void DebugSession::askPauseDetails()
{
    send(QStringLiteral("stack_get"), {}, {Purpose::Stack});
    askVariables(0);
    askWatches();
}

void DebugSession::askVariables(int depth)
{
    const QString d = QString::number(depth);
    send(QStringLiteral("context_get"), {{'d', d}, {'c', QString::number(LocalsContext)}},
         {Purpose::Locals, {}, 0, depth});
    send(QStringLiteral("context_get"), {{'d', d}, {'c', QString::number(SuperglobalsContext)}},
         {Purpose::Superglobals, {}, 0, depth});
}

void DebugSession::askWatches()
{
    watchResults_.clear();
    watchesLeft_ = static_cast<int>(watches_.size());
    for (int i = 0; i < watches_.size(); ++i) {
        WatchResult result;
        result.expression = watches_.at(i);
        watchResults_.append(result);
        send(QStringLiteral("eval"), {}, {Purpose::Watch, {}, 0, i}, watches_.at(i).toUtf8());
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
    const QUrl url(entry.fileUri);
    frame.file = url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : entry.fileUri;
    frame.line = entry.line;
    frame.inEditorText = !scriptFile_.isEmpty() && frame.file == scriptFile_;
    return frame;
}

} // namespace debugger
