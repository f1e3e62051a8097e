// The session against a socket that plays the engine's debugger: who may connect, what
// the session sends a run that connects, and what it makes of a pause.
#include "debugger/DebugSession.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace debugger {
namespace {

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
        const QByteArray document = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n" + xml;
        socket.write(QByteArray::number(document.size()) + '\0' + document + '\0');
        socket.flush();
    }
    void sayInit(const QString &key)
    {
        say(R"(<init xmlns="urn:debugger_protocol_v1" fileuri="file:///tmp/x.php" language="PHP" appid="1" idekey=")" +
            key.toLatin1() + R"("><engine version="3.2.0">Xdebug</engine></init>)");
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

TEST(DebugSession, ListensOnLoopbackWithAKeyOfItsOwn)
{
    DebugSession one, two;
    ASSERT_TRUE(one.isListening());
    EXPECT_NE(one.port(), 0);
    EXPECT_NE(one.port(), two.port());
    EXPECT_NE(one.ideKey(), two.ideKey());
    EXPECT_GE(one.ideKey().size(), 32);
    EXPECT_EQ(one.state(), DebugSession::State::Idle);
}

TEST(DebugSession, AConnectionThatIsNotOurRunIsClosedUnheard)
{
    const struct {
        const char *what;
        QByteArray first;
        const char *why;
    } cases[] = {
        {"another program's key", "another-key", "another IDE key"},
        {"not an init", "", "not a debugger's init"},
    };
    for (const auto &c : cases) {
        DebugSession session;
        QSignalSpy refused(&session, &DebugSession::connectionRefused);
        QSignalSpy started(&session, &DebugSession::sessionStarted);
        FakeEngine engine(session);
        if (c.first.isEmpty())
            engine.say("<response command=\"run\" transaction_id=\"1\" status=\"break\"/>");
        else
            engine.sayInit(QString::fromLatin1(c.first));
        ASSERT_TRUE(refused.wait(5000)) << c.what;
        EXPECT_EQ(refused.first().first().toString(), QString::fromLatin1(c.why)) << c.what;
        EXPECT_TRUE(engine.waitClosed()) << c.what;
        EXPECT_TRUE(engine.received.isEmpty()) << c.what;
        EXPECT_EQ(started.size(), 0) << c.what;
        EXPECT_EQ(session.state(), DebugSession::State::Idle) << c.what;
    }
}

TEST(DebugSession, OurRunGetsItsBreakpointsThenRunsAndItsPauseIsShown)
{
    DebugSession session;
    session.setScriptFile(QStringLiteral("/tmp/my dir/script.php"));
    session.setBreakpoints({{3, {}}, {7, QStringLiteral("$i > 2")}});
    QSignalSpy started(&session, &DebugSession::sessionStarted);
    QSignalSpy paused(&session, &DebugSession::paused);
    QSignalSpy variables(&session, &DebugSession::variablesShown);
    FakeEngine engine(session);
    engine.sayInit(session.ideKey());
    const QList<QByteArray> setup = engine.commands(6);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(session.state(), DebugSession::State::Running);
    ASSERT_EQ(setup.size(), 6);
    EXPECT_TRUE(setup[0].startsWith("feature_set -i 1 -n max_children -v 100"));
    EXPECT_TRUE(setup[1].startsWith("feature_set -i 2 -n max_data -v "));
    EXPECT_TRUE(setup[2].startsWith("feature_set -i 3 -n max_depth -v 1"));
    EXPECT_EQ(setup[3], "breakpoint_set -i 4 -t line -f file:///tmp/my%20dir/script.php -n 3");
    EXPECT_EQ(setup[4], "breakpoint_set -i 5 -t conditional -f file:///tmp/my%20dir/script.php -n 7 -- " +
                            QByteArray("$i > 2").toBase64());
    EXPECT_EQ(setup[5], "run -i 6");

    // A second run that connects meanwhile is not taken.
    QSignalSpy refused(&session, &DebugSession::connectionRefused);
    FakeEngine second(session);
    second.sayInit(session.ideKey());
    ASSERT_TRUE(refused.wait(5000));
    EXPECT_EQ(refused.first().first().toString(), QStringLiteral("a run is connected"));

    engine.say(R"(<response command="run" transaction_id="6" status="break" reason="ok"/>)");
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

} // namespace
} // namespace debugger

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
