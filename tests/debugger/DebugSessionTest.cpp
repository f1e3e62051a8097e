// The session against a socket that plays the engine's debugger: when it listens, who may
// connect and what a stranger can cost it, what the session sends a run that connects,
// and what it makes of a pause.
#include "debugger/DebugSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace debugger {
namespace {

constexpr int ClosingMs = DebugSession::InitTimeoutMs + 10000;

QByteArray framed(const QByteArray &document)
{
    return QByteArray::number(document.size()) + '\0' + document + '\0';
}

// An init naming `key`, padded to `size` bytes of XML when that is more than it needs.
QByteArray initDocument(const QString &key, qsizetype size = 0)
{
    const QByteArray head =
        R"(<?xml version="1.0" encoding="iso-8859-1"?>)"
        "\n"
        R"(<init xmlns="urn:debugger_protocol_v1" fileuri="file:///tmp/x.php" language="PHP" appid="1" idekey=")" +
        key.toLatin1() + R"(" pad=")";
    const QByteArray tail = R"("><engine version="3.2.0">Xdebug</engine></init>)";
    const qsizetype padding = std::max<qsizetype>(0, size - head.size() - tail.size());
    return head + QByteArray(padding, 'p') + tail;
}

// A process on this machine that connects to the session's port and sends what it likes.
class Stranger {
public:
    explicit Stranger(quint16 port, const QByteArray &bytes = {})
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        connected = socket.waitForConnected(5000);
        if (connected && !bytes.isEmpty())
            socket.write(bytes);
    }

    bool isClosed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    // Whether the session closed the connection within `ms`; what it sent meanwhile is in
    // received.
    bool waitClosed(int ms = ClosingMs)
    {
        QDeadlineTimer deadline(ms);
        while (!isClosed() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
            received += socket.readAll();
        }
        received += socket.readAll();
        return isClosed();
    }

    QTcpSocket socket;
    bool connected = false;
    QByteArray received;
};

// A debugger engine of our making: connects, says its init, reads commands, answers.
class FakeEngine {
public:
    explicit FakeEngine(const DebugSession &session)
    {
        // The kernel completes the connection to a listening socket by itself.
        socket.connectToHost(QHostAddress::LocalHost, session.port());
        EXPECT_TRUE(socket.waitForConnected(5000));
    }

    void say(const QByteArray &xml)
    {
        socket.write(framed("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n" + xml));
        socket.flush();
    }
    void sayInit(const QString &key)
    {
        socket.write(framed(initDocument(key)));
        socket.flush();
    }
    // The next `count` commands the session sent, without their zero bytes.
    QList<QByteArray> commands(int count)
    {
        QDeadlineTimer deadline(5000);
        while (received.count('\0') < count && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            received += socket.readAll();
        }
        QList<QByteArray> lines = received.split('\0');
        received = lines.mid(count).join('\0');
        return lines.mid(0, count);
    }
    bool waitClosed()
    {
        QDeadlineTimer deadline(5000);
        while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return socket.state() == QAbstractSocket::UnconnectedState;
    }

    QTcpSocket socket;
    QByteArray received;
};

QByteArray transactionOf(const QByteArray &command)
{
    const QList<QByteArray> words = command.split(' ');
    const qsizetype at = words.indexOf("-i");
    return at >= 0 && at + 1 < words.size() ? words.at(at + 1) : QByteArray();
}

// The descriptors the process holds.
int openDescriptors()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// The process's resident memory in bytes (VmRSS).
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

TEST(DebugSession, ListensOnlyBetweenStartAndStopUnderANewKeyEachTime)
{
    DebugSession one, two;
    EXPECT_FALSE(one.isListening());
    EXPECT_EQ(one.port(), 0);
    EXPECT_TRUE(one.ideKey().isEmpty());

    ASSERT_TRUE(one.startListening()) << one.listenError().toStdString();
    ASSERT_TRUE(two.startListening());
    EXPECT_NE(one.port(), 0);
    EXPECT_NE(one.port(), two.port());
    EXPECT_NE(one.ideKey(), two.ideKey());
    EXPECT_GE(one.ideKey().size(), 32);
    EXPECT_EQ(one.state(), DebugSession::State::Idle);

    const QString firstKey = one.ideKey();
    const quint16 firstPort = one.port();
    one.stopListening();
    EXPECT_FALSE(one.isListening());
    EXPECT_EQ(one.port(), 0);
    EXPECT_TRUE(one.ideKey().isEmpty());
    // Between runs nothing listens: a stranger with the last run's key and an init is
    // not let in at all.
    QSignalSpy started(&one, &DebugSession::sessionStarted);
    Stranger between(firstPort, framed(initDocument(firstKey)));
    EXPECT_FALSE(between.connected);
    EXPECT_EQ(between.socket.error(), QAbstractSocket::ConnectionRefusedError);

    // The next run's key is another: one a script read in an earlier run is refused.
    ASSERT_TRUE(one.startListening());
    EXPECT_NE(one.ideKey(), firstKey);
    QSignalSpy refused(&one, &DebugSession::connectionRefused);
    Stranger earlier(one.port(), framed(initDocument(firstKey)));
    ASSERT_TRUE(earlier.connected);
    EXPECT_TRUE(earlier.waitClosed());
    EXPECT_TRUE(earlier.received.isEmpty());
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.first().first().toString(), QStringLiteral("another IDE key"));
    EXPECT_EQ(started.size(), 0);

    // A connection still unheard when the run ends is closed with it.
    Stranger late(one.port());
    ASSERT_TRUE(late.connected);
    QCoreApplication::processEvents();
    one.stopListening();
    EXPECT_TRUE(late.waitClosed());
}

TEST(DebugSession, AConnectionThatHasNotShownTheRunsKeyIsReadNoFurtherThanAnInitAndClosed)
{
    DebugSession session;
    ASSERT_TRUE(session.startListening());
    const QString key = session.ideKey();
    const qsizetype bound = DebugSession::MaxInitBytes;
    const struct {
        const char *what;
        QByteArray sent;
        const char *why;
    } cases[] = {
        {"a length over the bound, and more", "262144000" + QByteArray(1, '\0') + QByteArray(bound, 'x'),
         "not a debugger's init"},
        {"a length that never ends", QByteArray(bound + 100, '1'), "not a debugger's init"},
        {"an init one byte over the bound with the run's key", framed(initDocument(key, bound + 1)),
         "not a debugger's init"},
        {"an init of the bound with another key", framed(initDocument(QStringLiteral("another"), bound)),
         "another IDE key"},
        {"not an init", framed(R"(<response command="run" transaction_id="1" status="break"/>)"),
         "not a debugger's init"},
        {"no XML", framed("<init idekey=\"" + key.toLatin1() + "\""), "not a debugger's init"},
        {"a length and no end", "40" + QByteArray(1, '\0') + "<init", "no init in time"},
        {"nothing", {}, "no init in time"},
        {"half an init of the run's key", framed(initDocument(key)).left(60), "no init in time"},
    };
    QSignalSpy refused(&session, &DebugSession::connectionRefused);
    QSignalSpy started(&session, &DebugSession::sessionStarted);
    std::vector<std::unique_ptr<Stranger>> strangers;
    for (const auto &c : cases) {
        strangers.push_back(std::make_unique<Stranger>(session.port(), c.sent));
        ASSERT_TRUE(strangers.back()->connected) << c.what;
    }
    QStringList expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(strangers[i]->waitClosed()) << cases[i].what;
        EXPECT_TRUE(strangers[i]->received.isEmpty()) << cases[i].what;
        expected << QString::fromLatin1(cases[i].why);
    }
    QStringList reasons;
    for (const QList<QVariant> &signal : std::as_const(refused))
        reasons << signal.first().toString();
    reasons.sort();
    expected.sort();
    EXPECT_EQ(reasons, expected);
    EXPECT_EQ(started.size(), 0);
    EXPECT_EQ(session.state(), DebugSession::State::Idle);

    // An init of the bound is read whole: with the run's key, it is the run's.
    FakeEngine engine(session);
    engine.socket.write(framed(initDocument(key, bound)));
    EXPECT_FALSE(engine.commands(1).isEmpty());
    EXPECT_EQ(started.size(), 1);
}

// Connects to 127.0.0.1:port and sends a message announced as `announced` bytes, and then
// that many, from `chunk`, until all are sent or the connection is closed; the bytes sent
// after the length.
qint64 sendAnnouncedMessage(quint16 port, qint64 announced, const std::vector<char> &chunk)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval limit{60, 0}; // a session that neither reads nor closes fails the test, not hangs it
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    qint64 sent = -1;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        const std::string length = std::to_string(announced) + '\0';
        if (send(fd, length.data(), length.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(length.size())) {
            sent = 0;
            while (sent < announced) {
                const auto part = static_cast<std::size_t>(std::min<qint64>(announced - sent, chunk.size()));
                const ssize_t n = send(fd, chunk.data(), part, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
        }
    }
    close(fd);
    return sent;
}

TEST(DebugSession, StrangersSendingAQuarterGigabyteEachLeaveTheProcessWithinAFewMegabytes)
{
    DebugSession session;
    ASSERT_TRUE(session.startListening());
    const quint16 port = session.port();
    constexpr int Connections = 12;
    constexpr qint64 Announced = 250'000'000;
    const std::vector<char> chunk(1 << 20, '<');
    std::vector<qint64> sent(Connections, -2);
    std::atomic<int> finished{0};
    // Strangers that say nothing hold the session's places first: the senders wait, the
    // one taken ahead among them too.
    std::vector<std::unique_ptr<Stranger>> silent;
    for (int i = 0; i < DebugSession::MaxUnheardConnections; ++i)
        silent.push_back(std::make_unique<Stranger>(port));
    QCoreApplication::processEvents();
    const qint64 before = residentBytes();
    ASSERT_GT(before, 0);

    std::vector<std::thread> senders;
    for (int i = 0; i < Connections; ++i)
        senders.emplace_back([&, i] {
            sent[i] = sendAnnouncedMessage(port, Announced, chunk);
            ++finished;
        });
    QDeadlineTimer deadline(120000);
    while (finished < Connections && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    for (std::thread &t : senders)
        t.join();
    QCoreApplication::processEvents();
    const qint64 after = residentBytes();

    for (int i = 0; i < Connections; ++i) {
        EXPECT_GE(sent[i], 0) << "connection " << i << " was not let in to say its length";
        EXPECT_LT(sent[i], Announced / 10) << "connection " << i << " was not closed";
    }
    EXPECT_LT(after - before, 20 * 1024 * 1024) << before << " bytes before, " << after << " after";
}

TEST(DebugSession, StrangersHoldNoMoreThanTheBoundOfConnectionsAndTheRunStillGetsIn)
{
    DebugSession session;
    ASSERT_TRUE(session.startListening());
    QSignalSpy refused(&session, &DebugSession::connectionRefused);
    QSignalSpy started(&session, &DebugSession::sessionStarted);
    const int before = openDescriptors();
    constexpr int Strangers = 2 * DebugSession::MaxUnheardConnections;
    std::vector<std::unique_ptr<Stranger>> strangers;
    for (int i = 0; i < Strangers; ++i) {
        strangers.push_back(std::make_unique<Stranger>(session.port()));
        ASSERT_TRUE(strangers.back()->connected) << i;
    }
    // Until the first of them is out of time, all the session takes of them is held.
    int most = 0;
    QDeadlineTimer deadline(ClosingMs);
    while (refused.isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        most = std::max(most, openDescriptors());
    }
    ASSERT_FALSE(refused.isEmpty());
    EXPECT_EQ(refused.first().first().toString(), QStringLiteral("no init in time"));
    // Each stranger's own end, and the session's ends of at most the bound and the one
    // the server takes ahead (and a descriptor or two of Qt's own).
    EXPECT_LE(most - before, Strangers + DebugSession::MaxUnheardConnections + 1 + 2) << most << " at most";

    // Strangers that say nothing hold the run back, each for its time, but cannot keep it
    // out: it waits in the system's queue behind them, and is heard when its turn comes.
    FakeEngine engine(session);
    engine.sayInit(session.ideKey());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 2 * ClosingMs));
    EXPECT_FALSE(engine.commands(1).isEmpty());
    for (int i = 0; i < Strangers; ++i) {
        EXPECT_TRUE(strangers[i]->waitClosed()) << i;
        EXPECT_TRUE(strangers[i]->received.isEmpty()) << i;
    }
}

TEST(DebugSession, OurRunGetsItsBreakpointsThenRunsAndItsPauseIsShown)
{
    DebugSession session;
    ASSERT_TRUE(session.startListening());
    const quint16 port = session.port();
    // Connected before the run, a stranger is not heard once the run is.
    Stranger early(port);
    ASSERT_TRUE(early.connected);
    session.setScriptFile(QStringLiteral("/tmp/my dir/script.php"));
    session.setBreakpoints({{3, {}}, {7, QStringLiteral("$i > 2")}});
    QSignalSpy started(&session, &DebugSession::sessionStarted);
    QSignalSpy paused(&session, &DebugSession::paused);
    QSignalSpy variables(&session, &DebugSession::variablesShown);
    FakeEngine engine(session);
    engine.sayInit(session.ideKey());
    const QList<QByteArray> setup = engine.commands(8);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(session.state(), DebugSession::State::Running);
    ASSERT_EQ(setup.size(), 8);
    EXPECT_TRUE(setup[0].startsWith("feature_set -i 1 -n max_children -v 100"));
    EXPECT_TRUE(setup[1].startsWith("feature_set -i 2 -n max_data -v "));
    EXPECT_TRUE(setup[2].startsWith("feature_set -i 3 -n max_depth -v 1"));
    EXPECT_EQ(setup[3], "feature_set -i 4 -n resolved_breakpoints -v 1");
    EXPECT_EQ(setup[4], "feature_set -i 5 -n notify_ok -v 1");
    EXPECT_EQ(setup[5], "breakpoint_set -i 6 -t line -f file:///tmp/my%20dir/script.php -n 3");
    EXPECT_EQ(setup[6], "breakpoint_set -i 7 -t conditional -f file:///tmp/my%20dir/script.php -n 7 -- " +
                            QByteArray("$i > 2").toBase64());
    EXPECT_EQ(setup[7], "run -i 8");

    // A run has one connection: once it is taken nothing listens, and the stranger that
    // came before it is closed unheard.
    EXPECT_TRUE(early.waitClosed());
    EXPECT_TRUE(early.received.isEmpty());
    EXPECT_FALSE(session.isListening());
    Stranger second(port, framed(initDocument(session.ideKey())));
    EXPECT_FALSE(second.connected);

    engine.say(R"(<response command="run" transaction_id="8" status="break" reason="ok"/>)");
    const QList<QByteArray> asked = engine.commands(3);
    ASSERT_EQ(asked.size(), 3);
    EXPECT_TRUE(asked[0].startsWith("stack_get"));
    EXPECT_TRUE(asked[1].startsWith("context_get") && asked[1].endsWith("-d 0 -c 0"));
    EXPECT_TRUE(asked[2].startsWith("context_get") && asked[2].endsWith("-d 0 -c 1"));
    EXPECT_TRUE(session.isPaused());
    engine.say(R"(<response command="stack_get" transaction_id=")" + transactionOf(asked[0]) +
               R"("><stack where="f" level="0" filename="file:///tmp/my%20dir/script.php" lineno="7"/>)"
               R"(<stack where="{main}" level="1" filename="file:///tmp/lib.php" lineno="2"/></response>)");
    ASSERT_TRUE(paused.wait(5000));
    const auto stack = paused.first().first().value<QVector<StackFrame>>();
    ASSERT_EQ(stack.size(), 2);
    EXPECT_EQ(stack[0], (StackFrame{0, QStringLiteral("f"), QStringLiteral("/tmp/my dir/script.php"), 7, true}));
    EXPECT_EQ(stack[1], (StackFrame{1, QStringLiteral("{main}"), QStringLiteral("/tmp/lib.php"), 2, false}));
    engine.say(R"(<response command="context_get" transaction_id=")" + transactionOf(asked[1]) +
               R"("><property name="$i" fullname="$i" type="int"><![CDATA[3]]></property></response>)");
    engine.say(R"(<response command="context_get" transaction_id=")" + transactionOf(asked[2]) +
               R"("><property name="$_GET" fullname="$_GET" type="array" numchildren="0"/></response>)");
    ASSERT_TRUE(variables.wait(5000));
    const auto locals = variables.first().at(1).value<QVector<DebugValue>>();
    const auto superglobals = variables.first().at(2).value<QVector<DebugValue>>();
    ASSERT_EQ(locals.size(), 1);
    EXPECT_EQ(locals[0].text, QStringLiteral("3"));
    ASSERT_EQ(superglobals.size(), 1);
    EXPECT_EQ(superglobals[0].name, QStringLiteral("$_GET"));

    // The end: the engine says the script is over and waits to be let go.
    QSignalSpy ended(&session, &DebugSession::sessionEnded);
    session.continueRun();
    const QList<QByteArray> resumed = engine.commands(1);
    ASSERT_EQ(resumed.size(), 1);
    EXPECT_TRUE(resumed[0].startsWith("run -i "));
    engine.say(R"(<response command="run" transaction_id=")" + transactionOf(resumed[0]) +
               R"(" status="stopping" reason="ok"/>)");
    const QList<QByteArray> finish = engine.commands(1);
    ASSERT_EQ(finish.size(), 1);
    EXPECT_TRUE(finish[0].startsWith("run -i "));
    engine.socket.disconnectFromHost();
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(session.state(), DebugSession::State::Idle);
}

TEST(DebugSession, EveryFilesBreakpointsGoWithTheirHitCountsAndTheEnginesResolutionsMoveThem)
{
    DebugSession session;
    ASSERT_TRUE(session.startListening());
    session.setScriptFile(QStringLiteral("/tmp/main.php"));
    zelto::LineBreakpoint hit{7, {}};
    hit.hitCondition = QStringLiteral(">=");
    hit.hitValue = 3;
    zelto::LineBreakpoint off{9, {}};
    off.enabled = false;
    session.setBreakpoints({{4, {}}});
    // The script's own key and the editor's "" are not other files: they are left out.
    session.setOtherFilesBreakpoints({{QStringLiteral("/tmp/my lib/../lib.php"), {{3, {}}, hit, off}},
                                      {QStringLiteral("/tmp/main.php"), {{1, {}}}},
                                      {QString(), {{2, {}}}}});
    QSignalSpy resolved(&session, &DebugSession::breakpointResolved);
    FakeEngine engine(session);
    engine.sayInit(session.ideKey());
    const QList<QByteArray> setup = engine.commands(9);
    ASSERT_EQ(setup.size(), 9);
    EXPECT_EQ(setup[5], "breakpoint_set -i 6 -t line -f file:///tmp/main.php -n 4");
    EXPECT_EQ(setup[6], "breakpoint_set -i 7 -t line -f file:///tmp/lib.php -n 3");
    EXPECT_EQ(setup[7], "breakpoint_set -i 8 -t line -f file:///tmp/lib.php -n 7 -h 3 -o >=");
    EXPECT_TRUE(setup[8].startsWith("run -i 9"));

    // As Xdebug tells of a compiled file: the resolution before the reply naming its id.
    engine.say(
        R"(<notify name="breakpoint_resolved"><breakpoint type="line" resolved="resolved" filename="file:///tmp/main.php" lineno="5" state="enabled" hit_count="0" hit_value="0" id="11"></breakpoint></notify>)");
    engine.say(R"(<response command="breakpoint_set" transaction_id="6" id="11" resolved="resolved"/>)");
    engine.say(R"(<response command="breakpoint_set" transaction_id="7" id="12" resolved="unresolved"/>)");
    engine.say(R"(<response command="breakpoint_set" transaction_id="8" id="13" resolved="unresolved"/>)");
    // And of a file compiled later, during the run; one resolved where it was asked
    // for is no move.
    engine.say(
        R"(<notify name="breakpoint_resolved"><breakpoint type="line" resolved="resolved" filename="file:///tmp/lib.php" lineno="5" state="enabled" hit_count="0" hit_value="0" id="12"></breakpoint></notify>)");
    engine.say(
        R"(<notify name="breakpoint_resolved"><breakpoint type="line" resolved="resolved" filename="file:///tmp/lib.php" lineno="7" state="enabled" hit_count="0" hit_condition="&gt;=" hit_value="3" id="13"></breakpoint></notify>)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return resolved.size() >= 2; }, 5000));
    QTest::qWait(50);
    ASSERT_EQ(resolved.size(), 2);
    EXPECT_EQ(resolved[0], (QList<QVariant>{QStringLiteral("/tmp/main.php"), 4, 5}));
    EXPECT_EQ(resolved[1], (QList<QVariant>{QStringLiteral("/tmp/lib.php"), 3, 5}));
}

TEST(DebugSession, EachReplyGoesToItsOwnCommandAndThoseOfAPauseLeftAreDropped)
{
    DebugSession session;
    ASSERT_TRUE(session.startListening());
    session.setWatches({QStringLiteral("$a"), QStringLiteral("$a +"), QStringLiteral("$gone")});
    QSignalSpy paused(&session, &DebugSession::paused);
    QSignalSpy variables(&session, &DebugSession::variablesShown);
    QSignalSpy watches(&session, &DebugSession::watchesShown);
    FakeEngine engine(session);
    engine.sayInit(session.ideKey());
    const QList<QByteArray> setup = engine.commands(6);
    ASSERT_EQ(setup.size(), 6);
    EXPECT_TRUE(setup[5].startsWith("run -i "));
    engine.say(R"(<response command="run" transaction_id=")" + transactionOf(setup[5]) + R"(" status="break"/>)");
    // The stack, the two contexts and the three watches, asked at once: a variable's
    // path read as the variables are, another expression run by PHP, catching.
    const QList<QByteArray> asked = engine.commands(6);
    ASSERT_EQ(asked.size(), 6);
    EXPECT_TRUE(asked[3].startsWith("property_get -i ") && asked[3].endsWith(" -d 0 -n $a")) << asked[3].toStdString();
    EXPECT_EQ(asked[4], "eval -i " + transactionOf(asked[4]) + " -- " + catchingEvaluation("$a +").toBase64());
    EXPECT_TRUE(asked[5].endsWith(" -d 0 -n $gone")) << asked[5].toStdString();

    // The watches' replies out of their order still reach their own expressions; a
    // failure says why, for the panel to word.
    engine.say(
        R"(<response command="property_get" transaction_id=")" + transactionOf(asked[5]) +
        R"(" status="break" reason="ok"><error code="300"><message><![CDATA[can not get property]]></message></error></response>)");
    engine.say(R"(<response command="eval" transaction_id=")" + transactionOf(asked[4]) +
               R"("><error code="206"><message><![CDATA[error evaluating code]]></message></error></response>)");
    engine.say(R"(<response command="property_get" transaction_id=")" + transactionOf(asked[3]) +
               R"("><property name="$a" fullname="$a" type="int"><![CDATA[7]]></property></response>)");
    ASSERT_TRUE(watches.wait(5000));
    const auto results = watches.first().first().value<QVector<WatchResult>>();
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].expression, QStringLiteral("$a"));
    EXPECT_FALSE(results[0].failed);
    EXPECT_EQ(results[0].value.text, QStringLiteral("7"));
    EXPECT_TRUE(results[1].failed);
    EXPECT_EQ(results[1].failure, WatchResult::Failure::NotPhp);
    EXPECT_TRUE(results[2].failed);
    EXPECT_EQ(results[2].failure, WatchResult::Failure::Undefined);

    // Gone on before the stack and the variables came: their replies are for a pause no
    // longer shown.
    QSignalSpy resumed(&session, &DebugSession::resumed);
    session.stepOver();
    EXPECT_EQ(resumed.size(), 1);
    const QList<QByteArray> step = engine.commands(1);
    ASSERT_EQ(step.size(), 1);
    EXPECT_TRUE(step[0].startsWith("step_over -i "));
    engine.say(R"(<response command="stack_get" transaction_id=")" + transactionOf(asked[0]) +
               R"("><stack where="{main}" level="0" filename="file:///tmp/x.php" lineno="2"/></response>)");
    engine.say(R"(<response command="context_get" transaction_id=")" + transactionOf(asked[1]) + R"("/>)");
    engine.say(R"(<response command="context_get" transaction_id=")" + transactionOf(asked[2]) + R"("/>)");
    // The step's own reply is heard: the next pause asks afresh.
    engine.say(R"(<response command="step_over" transaction_id=")" + transactionOf(step[0]) + R"(" status="break"/>)");
    EXPECT_EQ(engine.commands(6).size(), 6);
    EXPECT_TRUE(session.isPaused());
    EXPECT_EQ(paused.size(), 0);
    EXPECT_EQ(variables.size(), 0);
    EXPECT_EQ(watches.size(), 1);
}

// A run connected and paused at its first break, the pause's own questions read: the
// stack, the two contexts and `watchCount` watches.
struct PausedRun {
    explicit PausedRun(DebugSession &session, int setupCount = 6, int watchCount = 0, const QByteArray &breakBody = {})
        : engine(session)
    {
        engine.sayInit(session.ideKey());
        setup = engine.commands(setupCount);
        engine.say(R"(<response xmlns:xdebug="https://xdebug.org/dbgp/xdebug" command="run" transaction_id=")" +
                   transactionOf(setup.last()) + R"(" status="break" reason="ok">)" + breakBody + "</response>");
        asked = engine.commands(3 + watchCount);
    }
    void reply(const QByteArray &command, const QByteArray &body, const QByteArray &attributes = {})
    {
        engine.say("<response command=\"" + command.split(' ').first() + "\" transaction_id=\"" +
                   transactionOf(command) + "\" " + attributes + ">" + body + "</response>");
    }
    FakeEngine engine;
    QList<QByteArray> setup, asked;
};

TEST(DebugSession, WatchesOfAnOuterFrameAreEvaluatedInItAndAThrowShowsItsMessage)
{
    DebugSession session;
    ASSERT_TRUE(session.startListening());
    session.setWatches({QStringLiteral("$x"), QStringLiteral("$x * 10")});
    QSignalSpy watches(&session, &DebugSession::watchesShown);
    PausedRun run(session, 6, 2);
    ASSERT_EQ(run.asked.size(), 5);
    run.reply(run.asked[0], R"(<stack where="inner" level="0" filename="file:///tmp/x.php" lineno="3"/>)"
                            R"(<stack where="outer" level="1" filename="file:///tmp/x.php" lineno="9"/>)");
    QSignalSpy paused(&session, &DebugSession::paused);
    ASSERT_TRUE(paused.wait(5000));

    session.selectFrame(1);
    // The variables and the watches of frame 1: a path by property_get -d 1; another
    // expression computed in frame 1 by property_set (eval knows the innermost frame
    // only) and taken by eval.
    const QList<QByteArray> asked = run.engine.commands(5);
    ASSERT_EQ(asked.size(), 5);
    EXPECT_TRUE(asked[0].endsWith("-d 1 -c 0"));
    EXPECT_TRUE(asked[1].endsWith("-d 1 -c 1"));
    EXPECT_TRUE(asked[2].endsWith("-d 1 -n $x")) << asked[2].toStdString();
    EXPECT_EQ(asked[3], "property_set -i " + transactionOf(asked[3]) + R"( -d 1 -n $GLOBALS['zeltoEvaluated'] -- )" +
                            catchingEvaluation("$x * 10").toBase64());
    EXPECT_TRUE(asked[4].startsWith("eval -i "));
    run.reply(asked[2], R"(<property name="$x" fullname="$x" type="int"><![CDATA[5]]></property>)");
    run.reply(asked[3], {}, R"(success="1")");
    run.reply(asked[4], R"(<property type="array" children="1" numchildren="1" page="0" pagesize="32">)"
                        R"(<property name="0" type="int"><![CDATA[50]]></property></property>)");
    ASSERT_TRUE(watches.wait(5000));
    auto results = watches.takeLast().first().value<QVector<WatchResult>>();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].value.text, QStringLiteral("5"));
    EXPECT_EQ(results[1].value.text, QStringLiteral("50"));
    EXPECT_EQ(results[1].value.type, QStringLiteral("int"));
    EXPECT_EQ(results[1].value.name, QStringLiteral("$x * 10"));

    // The evaluation line: what the catching code gives for an exception, its text.
    WatchResult evaluated;
    session.evaluate(QStringLiteral("intdiv($x, 0)"), [&](const WatchResult &r) { evaluated = r; });
    const QList<QByteArray> evaluation = run.engine.commands(2);
    ASSERT_EQ(evaluation.size(), 2);
    run.reply(evaluation[0], {}, R"(success="1")");
    run.reply(evaluation[1], R"(<property type="string" size="37" encoding="base64"><![CDATA[)" +
                                 QByteArray("DivisionByZeroError: Division by zero").toBase64() + "]]></property>");
    QDeadlineTimer deadline(5000);
    while (evaluated.expression.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(evaluated.failed);
    EXPECT_EQ(evaluated.failure, WatchResult::Failure::Thrown);
    EXPECT_EQ(evaluated.value.text, QStringLiteral("DivisionByZeroError: Division by zero"));
}

TEST(DebugSession, ASetValueGoesAsPropertySetAndTheVariablesComeAgainOnlyWhenItWasSet)
{
    DebugSession session;
    ASSERT_TRUE(session.startListening());
    QSignalSpy set(&session, &DebugSession::valueSet);
    PausedRun run(session);
    const struct {
        const char *typed;
        const char *type;
        const char *expression;
        QByteArray sent; // after "property_set -i N "
        bool engineSets;
    } cases[] = {
        {"42", "int", "$a", "-d 0 -n $a -t int -- " + QByteArray("42").toBase64(), true},
        {"-2.5", "int", "$a", "-d 0 -n $a -t float -- " + QByteArray("-2.5").toBase64(), true},
        {"FALSE", "int", "$o->flag", "-d 0 -n $o->flag -t bool -- " + QByteArray("0").toBase64(), true},
        {"null", "string", "$s", "-d 0 -n $s -- " + QByteArray("null").toBase64(), true},
        // A string goes as PHP: Xdebug refuses -t string.
        {"'it\\'s'", "int", "$a['k']", R"(-d 0 -n $a['k'] -- )" + QByteArray(R"('it\'s')").toBase64(), true},
        {"plain words", "string", "$s", "-d 0 -n $s -- " + QByteArray("'plain words'").toBase64(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        set.clear();
        const ValueLiteral value = parseValueLiteral(QString::fromUtf8(c.typed), QString::fromLatin1(c.type));
        ASSERT_TRUE(value.ok());
        session.setValue(QString::fromUtf8(c.expression), value);
        const QList<QByteArray> sent = run.engine.commands(1);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0], "property_set -i " + transactionOf(sent[0]) + ' ' + c.sent);
        run.reply(sent[0], {}, c.engineSets ? R"(success="1")" : R"(success="0")");
        ASSERT_TRUE(set.wait(5000));
        EXPECT_EQ(set.first().at(0).toString(), QString::fromUtf8(c.expression));
        EXPECT_EQ(set.first().at(1).toBool(), c.engineSets);
        // Set: the frame's variables are asked for again; refused: nothing more is sent.
        const QList<QByteArray> after = run.engine.commands(c.engineSets ? 2 : 0);
        if (c.engineSets) {
            ASSERT_EQ(after.size(), 2);
            EXPECT_TRUE(after[0].startsWith("context_get") && after[0].endsWith("-d 0 -c 0"));
            for (const QByteArray &command : after)
                run.reply(command, {});
        }
    }
    // The last one refused: nothing followed it.
    QTest::qWait(200);
    EXPECT_TRUE(run.engine.socket.readAll().isEmpty());
    EXPECT_TRUE(run.engine.received.isEmpty());
}

TEST(DebugSession, ExceptionBreakpointsAreSetAtTheStartAndChangedAtAPauseAndTheUncaughtOnesPauseShowsWhere)
{
    DebugSession session;
    ASSERT_TRUE(session.startListening());
    session.setScriptFile(QStringLiteral("/tmp/x.php"));
    session.setExceptionBreaks(DebugSession::ExceptionBreaks::Uncaught);
    QSignalSpy paused(&session, &DebugSession::paused);
    // Xdebug's own break at an uncaught exception: after the stack has unwound.
    PausedRun run(
        session, 7, 0,
        R"(<xdebug:message filename="file:///tmp/x.php" lineno="15" exception="Fatal error" code="1"><![CDATA[Uncaught RuntimeException: boom in /tmp/x.php:15)"
        "\nStack trace:\n#0 {main}\n  thrown]]></xdebug:message>");
    ASSERT_EQ(run.setup.size(), 7);
    EXPECT_EQ(run.setup[5], "breakpoint_set -i 6 -t exception -x \"Fatal error\"");
    run.reply(run.setup[5], {}, R"(id="301920002")");
    ASSERT_EQ(run.asked.size(), 3);
    run.reply(run.asked[0], {});
    ASSERT_TRUE(paused.wait(5000));
    const auto stack = paused.first().first().value<QVector<StackFrame>>();
    ASSERT_EQ(stack.size(), 1);
    EXPECT_EQ(stack[0].line, 15);
    EXPECT_TRUE(stack[0].inEditorText);
    EXPECT_EQ(session.pauseException(),
              (ThrownException{QStringLiteral("RuntimeException"), QStringLiteral("boom"), true}));

    // Every exception from now on: the old breakpoint goes, "*" comes.
    session.setExceptionBreaks(DebugSession::ExceptionBreaks::All);
    const QList<QByteArray> changed = run.engine.commands(2);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_TRUE(changed[0].startsWith("breakpoint_remove -i ") && changed[0].endsWith("-d 301920002"));
    EXPECT_TRUE(changed[1].startsWith("breakpoint_set -i ") && changed[1].endsWith("-t exception -x *"));
    // The run goes on: the exception is no longer the pause's.
    session.continueRun();
    EXPECT_TRUE(session.pauseException().isEmpty());
}

} // namespace
} // namespace debugger

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
