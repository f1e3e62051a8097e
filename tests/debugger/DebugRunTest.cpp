// Debug runs on the real engine with the real Xdebug, loaded by the debug run alone.
#include "DebugRunFixture.h"

#include "bridge/BridgeLibrary.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>

namespace debugger {
namespace {

using State = DebugSession::State;

// The five-line script of the first case: line 3 reads what lines 1 and 2 made.
const QStringList FiveLines{QStringLiteral("$a = 41;"), QStringLiteral("$b = $a + 1;"), QStringLiteral("$c = $a + $b;"),
                            QStringLiteral("$d = 'done';"), QStringLiteral("echo $c, ' ', $d;")};

TEST_F(DebugRunFixture, ABreakpointOnLineThreePausesThereWithTheLocalsOfLineThree)
{
    session_.setBreakpoints({{3, {}}});
    start(script(FiveLines));
    ASSERT_TRUE(waitForPause());
    const QVector<StackFrame> stack = session_.stack();
    ASSERT_EQ(stack.size(), 1);
    EXPECT_EQ(stack[0].line, 3);
    EXPECT_EQ(stack[0].function, QStringLiteral("{main}"));
    EXPECT_TRUE(stack[0].inEditorText);
    EXPECT_EQ(stack[0].file, scriptPath_);

    if (variables_->isEmpty()) {
        ASSERT_TRUE(variables_->wait(10000));
    }
    const QList<QVariant> shown = variables_->takeLast();
    EXPECT_EQ(shown[0].toInt(), 0);
    const auto locals = shown[1].value<QVector<DebugValue>>();
    const auto superglobals = shown[2].value<QVector<DebugValue>>();
    // Line 3 has not run: $c and $d are not set yet.
    QMap<QString, DebugValue> byName;
    for (const DebugValue &v : locals)
        byName.insert(v.name, v);
    ASSERT_TRUE(byName.contains(QStringLiteral("$a")));
    EXPECT_EQ(byName["$a"].type, QStringLiteral("int"));
    EXPECT_EQ(byName["$a"].text, QStringLiteral("41"));
    EXPECT_EQ(byName["$b"].text, QStringLiteral("42"));
    EXPECT_EQ(byName["$c"].type, QStringLiteral("uninitialized"));
    EXPECT_EQ(byName["$d"].type, QStringLiteral("uninitialized"));
    QStringList superglobalNames;
    for (const DebugValue &v : superglobals)
        superglobalNames << v.name;
    EXPECT_TRUE(superglobalNames.contains(QStringLiteral("$_GET")));
    EXPECT_TRUE(superglobalNames.contains(QStringLiteral("$_SERVER")));

    session_.continueRun();
    EXPECT_FALSE(waitForPause());
    EXPECT_EQ(finish(), "83 done");
    EXPECT_EQ(resultCode(), 0);
}

TEST_F(DebugRunFixture, StepOverStepIntoAndStepOutLandOnTheirLines)
{
    session_.setBreakpoints({{5, {}}});
    start(script({QStringLiteral("function twice($n) {"), QStringLiteral("    $m = $n * 2;"),
                  QStringLiteral("    return $m;"), QStringLiteral("}"), QStringLiteral("$x = 1;"),
                  QStringLiteral("$y = twice($x);"), QStringLiteral("$z = $y + 1;"), QStringLiteral("echo $z;")}));
    ASSERT_TRUE(waitForPause());
    EXPECT_EQ(session_.stack()[0].line, 5);

    const struct {
        void (DebugSession::*step)();
        const char *what;
        int line;
        const char *function;
    } steps[] = {
        {&DebugSession::stepOver, "over line 5", 6, "{main}"},
        {&DebugSession::stepInto, "into twice()", 2, "twice"},
        {&DebugSession::stepOver, "over line 2", 3, "twice"},
        // Back in the caller once the call has returned: line 6 has nothing left to
        // start, its next statement is line 7.
        {&DebugSession::stepOut, "out of twice()", 7, "{main}"},
        {&DebugSession::stepOver, "over line 7", 8, "{main}"},
    };
    for (const auto &s : steps) {
        (session_.*s.step)();
        ASSERT_TRUE(waitForPause()) << s.what;
        EXPECT_EQ(session_.stack()[0].line, s.line) << s.what;
        EXPECT_EQ(session_.stack()[0].function, QString::fromLatin1(s.function)) << s.what;
    }
    session_.continueRun();
    EXPECT_EQ(finish(), "3");
}

TEST_F(DebugRunFixture, AConditionalBreakpointInALoopPausesOnlyWhenItsConditionHolds)
{
    session_.setBreakpoints({{2, QStringLiteral("$i % 4 == 3")}});
    start(script({QStringLiteral("for ($i = 0; $i < 10; $i++) {"), QStringLiteral("    $square = $i * $i;"),
                  QStringLiteral("}"), QStringLiteral("echo $square;")}));
    QStringList seen;
    while (waitForPause()) {
        seen << variable(QStringLiteral("$i")).text;
        session_.continueRun();
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("3"), QStringLiteral("7")}));
    EXPECT_EQ(finish(), "81");
}

TEST_F(DebugRunFixture, ThePauseInsideTwoNestedCallsShowsTheirStack)
{
    session_.setBreakpoints({{5, {}}});
    start(script({QStringLiteral("function outer($v) {"), QStringLiteral("    return inner($v + 1);"),
                  QStringLiteral("}"), QStringLiteral("function inner($w) {"), QStringLiteral("    return $w * 10;"),
                  QStringLiteral("}"), QStringLiteral("echo outer(1);")}));
    ASSERT_TRUE(waitForPause());
    const QVector<StackFrame> stack = session_.stack();
    ASSERT_EQ(stack.size(), 3);
    const struct {
        const char *function;
        int line;
    } expected[] = {{"inner", 5}, {"outer", 2}, {"{main}", 7}};
    for (int depth = 0; depth < 3; ++depth) {
        EXPECT_EQ(stack[depth].depth, depth);
        EXPECT_EQ(stack[depth].function, QString::fromLatin1(expected[depth].function)) << depth;
        EXPECT_EQ(stack[depth].line, expected[depth].line) << depth;
        EXPECT_TRUE(stack[depth].inEditorText) << depth;
    }
    EXPECT_EQ(variable(QStringLiteral("$w")).text, QStringLiteral("2"));
    // The caller's frame has its own variables.
    session_.selectFrame(1);
    EXPECT_EQ(variable(QStringLiteral("$v")).text, QStringLiteral("1"));
    session_.continueRun();
    EXPECT_EQ(finish(), "20");
}

TEST_F(DebugRunFixture, AHundredThousandElementArrayOpensItsFirstPageAtOnce)
{
    session_.setBreakpoints({{2, {}}});
    start(script({QStringLiteral("$big = range(0, 99999);"), QStringLiteral("echo count($big);")}));
    ASSERT_TRUE(waitForPause());
    const DebugValue big = variable(QStringLiteral("$big"));
    EXPECT_EQ(big.type, QStringLiteral("array"));
    EXPECT_EQ(big.childCount, 100000);
    EXPECT_EQ(big.text, QStringLiteral("array (100000)"));

    QSignalSpy pages(&session_, &DebugSession::childrenShown);
    session_.requestChildren(big.expression, 0);
    session_.requestChildren(big.expression, 999);
    while (pages.size() < 2)
        ASSERT_TRUE(pages.wait(10000));
    const struct {
        int page;
        const char *firstName, *firstText;
    } expected[] = {{0, "0", "0"}, {999, "99900", "99900"}};
    for (int i = 0; i < 2; ++i) {
        const QList<QVariant> page = pages.at(i);
        EXPECT_EQ(page[0].toString(), big.expression);
        EXPECT_EQ(page[1].toInt(), expected[i].page);
        const auto children = page[2].value<QVector<DebugValue>>();
        ASSERT_EQ(children.size(), DebugSession::PageSize);
        EXPECT_EQ(children[0].name, QString::fromLatin1(expected[i].firstName));
        EXPECT_EQ(children[0].text, QString::fromLatin1(expected[i].firstText));
        EXPECT_EQ(children[0].type, QStringLiteral("int"));
        EXPECT_EQ(page[3].toInt(), 100000);
    }
    session_.continueRun();
    EXPECT_EQ(finish(), "100000");
}

TEST_F(DebugRunFixture, StopDuringAPauseEndsTheRunAsStopDoes)
{
    session_.setBreakpoints({{2, {}}});
    start(script({QStringLiteral("echo 'before';"), QStringLiteral("echo 'after';")}));
    ASSERT_TRUE(waitForPause());
    session_.abandon();
    EXPECT_TRUE(zelto::stopRun());
    const std::string output = finish();
    EXPECT_EQ(resultCode(), -6); // ZELTOPHP_STOPPED
    EXPECT_EQ(output.rfind("before", 0), 0u) << output;
    EXPECT_EQ(output.find("after"), std::string::npos) << output;
    EXPECT_NE(output.find("Скрипт остановлен пользователем"), std::string::npos) << output;
    EXPECT_GE(ended_->size(), 1);
    EXPECT_EQ(session_.state(), State::Idle);
}

TEST_F(DebugRunFixture, ADebugRunWithoutBreakpointsRunsToTheEndLikeRun)
{
    const std::string text = script({QStringLiteral("$list = [3, 1, 2];"), QStringLiteral("sort($list);"),
                                     QStringLiteral("echo implode(',', $list), \"\\n\", __FILE__;")});
    start(text, false);
    const std::string plain = finish();
    QSignalSpy started(&session_, &DebugSession::sessionStarted);
    start(text);
    EXPECT_FALSE(waitForPause());
    EXPECT_EQ(finish(), plain);
    EXPECT_EQ(resultCode(), 0);
    EXPECT_EQ(started.size(), 1); // it was a debug run all the same
    EXPECT_EQ(paused_->size(), 0);
}

TEST_F(DebugRunFixture, AnOrdinaryRunAfterADebugRunHasNoXdebugLoaded)
{
    const std::string text = "echo extension_loaded('xdebug') ? 'loaded' : 'not loaded';";
    start(text);
    EXPECT_EQ(finish(), "loaded");
    start(text, false);
    EXPECT_EQ(finish(), "not loaded");
}

TEST_F(DebugRunFixture, WatchesAreEvaluatedInTheFrameAtEachPause)
{
    session_.setBreakpoints({{2, {}}, {3, {}}});
    session_.setWatches({QStringLiteral("$n * 2"), QStringLiteral("strtoupper($s)"), QStringLiteral("$n +")});
    QSignalSpy watches(&session_, &DebugSession::watchesShown);
    start(script({QStringLiteral("$n = 20; $s = 'ab';"), QStringLiteral("$n++;"), QStringLiteral("echo $n;")}));
    const struct {
        const char *doubled;
    } pauses[] = {{"40"}, {"42"}};
    for (const auto &p : pauses) {
        ASSERT_TRUE(waitForPause());
        if (watches.isEmpty()) {
            ASSERT_TRUE(watches.wait(10000));
        }
        const auto results = watches.takeLast().at(0).value<QVector<WatchResult>>();
        ASSERT_EQ(results.size(), 3);
        EXPECT_EQ(results[0].value.text, QString::fromLatin1(p.doubled));
        EXPECT_EQ(results[0].value.type, QStringLiteral("int"));
        EXPECT_FALSE(results[0].failed);
        EXPECT_EQ(results[1].value.text, QStringLiteral("'AB'"));
        EXPECT_TRUE(results[2].failed);
        EXPECT_EQ(results[2].failure, WatchResult::Failure::NotPhp);
        session_.continueRun();
    }
    EXPECT_EQ(finish(), "21");
}

// The watches' values the session shows next (at most 10 s).
QVector<WatchResult> nextWatches(QSignalSpy &watches)
{
    if (watches.isEmpty()) {
        EXPECT_TRUE(watches.wait(10000)) << "no watches shown";
    }
    return watches.isEmpty() ? QVector<WatchResult>() : watches.takeFirst().at(0).value<QVector<WatchResult>>();
}

TEST_F(DebugRunFixture, ValuesSetAtAPauseAreWhatTheScriptUsesAfterwardsInTheSelectedFrame)
{
    session_.setBreakpoints({{3, {}}, {10, {}}});
    QSignalSpy set(&session_, &DebugSession::valueSet);
    start(script({QStringLiteral("$a = 41; $s = 'x'; $f = 1.5; $b = true; $o = new stdClass; $o->p = 1;"),
                  QStringLiteral("$arr = ['k' => 'v'];"),
                  QStringLiteral("echo $a . '|' . $s . '|' . var_export($f, true) . '|' . var_export($b, true) . "
                                 "'|' . $o->p . '|' . $arr['k'] . '|';"),
                  QStringLiteral("function outer() {"), QStringLiteral("    $x = 5;"), QStringLiteral("    inner();"),
                  QStringLiteral("    echo $x;"), QStringLiteral("}"), QStringLiteral("function inner() {"),
                  QStringLiteral("    return 0;"), QStringLiteral("}"), QStringLiteral("outer();")}));
    ASSERT_TRUE(waitForPause());
    ASSERT_EQ(session_.stack().first().line, 3);
    const struct {
        const char *expression;
        const char *typed;
        const char *type;
    } values[] = {
        {"$a", "5", "int"},      {"$s", "it's \"é\"", "string"}, {"$f", "null", "float"},
        {"$b", "false", "bool"}, {"$o->p", "2.5", "int"},        {"$arr['k']", "'w'", "string"},
    };
    for (const auto &v : values) {
        SCOPED_TRACE(v.expression);
        set.clear();
        session_.setValue(QString::fromUtf8(v.expression),
                          parseValueLiteral(QString::fromUtf8(v.typed), QString::fromLatin1(v.type)));
        ASSERT_TRUE(set.wait(10000));
        EXPECT_TRUE(set.first().at(1).toBool());
    }
    // The variables come again with the new values.
    EXPECT_EQ(variable(QStringLiteral("$arr")).type, QStringLiteral("array"));
    session_.continueRun();
    ASSERT_TRUE(waitForPause());
    // In inner(): outer's $x is set in outer's frame.
    ASSERT_EQ(session_.stack().size(), 3);
    session_.selectFrame(1);
    set.clear();
    session_.setValue(QStringLiteral("$x"), parseValueLiteral(QStringLiteral("9"), QStringLiteral("int")));
    ASSERT_TRUE(set.wait(10000));
    EXPECT_TRUE(set.first().at(1).toBool());
    session_.continueRun();
    EXPECT_FALSE(waitForPause());
    EXPECT_EQ(finish(), "5|it's \"é\"|NULL|false|2.5|w|9");
}

TEST_F(DebugRunFixture, ExceptionsPauseTheRunAsChosenWithTheirClassAndMessage)
{
    const QStringList lines{QStringLiteral("try { throw new LogicException('caught'); } catch (Exception $e) {}"),
                            QStringLiteral("echo 'before ';"),
                            QStringLiteral("function fail($m) {"),
                            QStringLiteral("    throw new RuntimeException($m);"),
                            QStringLiteral("}"),
                            QStringLiteral("fail('boom é');")};
    const struct {
        DebugSession::ExceptionBreaks breaks;
        QVector<std::pair<int, ThrownException>> pauses;
    } cases[] = {
        {DebugSession::ExceptionBreaks::None, {}},
        // Uncaught: once the script ends with it, at the line it was thrown.
        {DebugSession::ExceptionBreaks::Uncaught, {{4, {"RuntimeException", "boom é", true}}}},
        {DebugSession::ExceptionBreaks::All,
         {{1, {"LogicException", "caught", false}},
          {4, {"RuntimeException", "boom é", false}},
          {4, {"RuntimeException", "boom é", true}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.breaks));
        session_.setExceptionBreaks(c.breaks);
        start(script(lines));
        for (const auto &[line, thrown] : c.pauses) {
            ASSERT_TRUE(waitForPause());
            ASSERT_FALSE(session_.stack().isEmpty());
            EXPECT_EQ(session_.stack().first().line, line);
            EXPECT_TRUE(session_.stack().first().inEditorText);
            EXPECT_EQ(session_.pauseException(), thrown);
            session_.continueRun();
        }
        EXPECT_FALSE(waitForPause());
        const std::string output = finish();
        EXPECT_EQ(output.rfind("before ", 0), 0u) << output;
        EXPECT_NE(output.find("Uncaught RuntimeException: boom"), std::string::npos) << output;
    }
}

TEST_F(DebugRunFixture, WatchesAndEvaluationsInASelectedOuterFrameShowThatFramesValuesAndWhatTheyThrow)
{
    session_.setBreakpoints({{3, {}}});
    session_.setWatches({QStringLiteral("$x"), QStringLiteral("$x * 10"), QStringLiteral("intdiv(1, 0)"),
                         QStringLiteral("$z"), QStringLiteral("$x +")});
    QSignalSpy watches(&session_, &DebugSession::watchesShown);
    start(script({QStringLiteral("function inner($y) {"), QStringLiteral("    $z = $y * 2;"),
                  QStringLiteral("    return $z;"), QStringLiteral("}"), QStringLiteral("function outer() {"),
                  QStringLiteral("    $x = 5;"), QStringLiteral("    return inner($x);"), QStringLiteral("}"),
                  QStringLiteral("echo outer();")}));
    ASSERT_TRUE(waitForPause());
    using Failure = WatchResult::Failure;
    QVector<WatchResult> inner = nextWatches(watches);
    ASSERT_EQ(inner.size(), 5);
    EXPECT_EQ(inner[0].failure, Failure::Undefined);
    EXPECT_TRUE(inner[0].failed);
    EXPECT_EQ(inner[3].value.text, QStringLiteral("10"));

    session_.selectFrame(1);
    const QVector<WatchResult> outer = nextWatches(watches);
    ASSERT_EQ(outer.size(), 5);
    EXPECT_FALSE(outer[0].failed);
    EXPECT_EQ(outer[0].value.text, QStringLiteral("5"));
    EXPECT_EQ(outer[1].value.text, QStringLiteral("50"));
    EXPECT_EQ(outer[1].value.type, QStringLiteral("int"));
    EXPECT_EQ(outer[2].failure, Failure::Thrown);
    EXPECT_EQ(outer[2].value.text, QStringLiteral("DivisionByZeroError: Division by zero"));
    EXPECT_EQ(outer[3].failure, Failure::Undefined);
    EXPECT_EQ(outer[4].failure, Failure::NotPhp);

    // The one-shot evaluation, in the same frame; nothing of it is left in the script.
    WatchResult evaluated;
    session_.evaluate(QStringLiteral("strtoupper('ab') . $x"), [&](const WatchResult &r) { evaluated = r; });
    session_.evaluate(QStringLiteral("array_key_exists('zeltoEvaluated', $GLOBALS)"),
                      [&](const WatchResult &r) { inner[0] = r; });
    QDeadlineTimer deadline(10000);
    while (inner[0].expression != QStringLiteral("array_key_exists('zeltoEvaluated', $GLOBALS)") &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(evaluated.value.text, QStringLiteral("'AB5'"));
    EXPECT_EQ(evaluated.value.type, QStringLiteral("string"));
    EXPECT_EQ(inner[0].value.text, QStringLiteral("false"));
    session_.continueRun();
    EXPECT_EQ(finish(), "10");
}

TEST_F(DebugRunFixture, RunToALineStopsThereOnce)
{
    session_.setRunToLine(2);
    start(script({QStringLiteral("for ($i = 0; $i < 3; $i++) {"), QStringLiteral("    $last = $i;"),
                  QStringLiteral("}"), QStringLiteral("echo $last;")}));
    ASSERT_TRUE(waitForPause());
    EXPECT_EQ(session_.stack()[0].line, 2);
    // A temporary breakpoint: the loop's next rounds do not stop.
    session_.continueRun();
    EXPECT_FALSE(waitForPause());
    EXPECT_EQ(finish(), "2");
}

// A local process that connects to `port` and says a DBGp init naming `key`, as one that
// read a run's key would: whether anything took its connection, and what it was sent
// before the connection was closed.
struct StrangerSaid {
    bool connected = false;
    QByteArray answer;
};

StrangerSaid strangerAt(quint16 port, const QString &key)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    StrangerSaid said;
    said.connected = socket.waitForConnected(5000);
    if (!said.connected)
        return said;
    const QByteArray init = R"(<?xml version="1.0" encoding="iso-8859-1"?>)"
                            R"(<init xmlns="urn:debugger_protocol_v1" fileuri="file:///tmp/s.php" idekey=")" +
                            key.toLatin1() + R"("><engine version="3.2.0">Xdebug</engine></init>)";
    socket.write(QByteArray::number(init.size()) + '\0' + init + '\0');
    QDeadlineTimer deadline(DebugSession::InitTimeoutMs + 10000);
    while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        said.answer += socket.readAll();
    }
    return said;
}

TEST_F(DebugRunFixture, AStrangerWithAnEarlierRunsKeyBetweenRunsIsNotLetInAndTheNextRunPauses)
{
    // A run's script can read its key; the session listens under it while that run is on.
    start("echo ini_get('xdebug.idekey');");
    const QString earlierKey = session_.ideKey();
    const quint16 earlierPort = session_.port();
    EXPECT_EQ(finish(), earlierKey.toStdString());

    // Between runs nothing listens: the stranger is not connected, let alone taken as a
    // run's session.
    EXPECT_FALSE(session_.isListening());
    QSignalSpy started(&session_, &DebugSession::sessionStarted);
    const StrangerSaid between = strangerAt(earlierPort, earlierKey);
    EXPECT_FALSE(between.connected);
    EXPECT_EQ(started.size(), 0);

    session_.setBreakpoints({{3, {}}});
    start(script(FiveLines));
    EXPECT_NE(session_.ideKey(), earlierKey);
    ASSERT_TRUE(waitForPause());
    EXPECT_EQ(session_.stack().first().line, 3);
    EXPECT_EQ(variable(QStringLiteral("$b")).text, QStringLiteral("42"));
    session_.continueRun();
    EXPECT_FALSE(waitForPause());
    EXPECT_EQ(finish(), "83 done");
    EXPECT_EQ(resultCode(), 0);
}

TEST_F(DebugRunFixture, AConnectionWithAWrongDbgpKeyDuringADebugRunLeavesTheRunPausedAtItsBreakpoint)
{
    start("echo ini_get('xdebug.idekey');");
    const QString earlierKey = QString::fromStdString(finish());
    ASSERT_FALSE(earlierKey.isEmpty());

    session_.setBreakpoints({{3, {}}});
    start(script(FiveLines));
    ASSERT_TRUE(waitForPause());
    const QVector<StackFrame> pausedAt = session_.stack();
    QSignalSpy started(&session_, &DebugSession::sessionStarted);
    QSignalSpy ended(&session_, &DebugSession::sessionEnded);
    const struct {
        const char *what;
        QString key;
    } strangers[] = {
        {"another key", QStringLiteral("another-program")},
        {"an earlier run's key", earlierKey},
        // A script of this run can read this one: the run has its connection already.
        {"this run's key", session_.ideKey()},
    };
    for (const auto &stranger : strangers) {
        // Nothing listens at the run's port once the run is connected (were the port
        // another program's by now, that program would not answer as a debugger does).
        const StrangerSaid said = strangerAt(runPort(), stranger.key);
        EXPECT_FALSE(said.connected && !said.answer.isEmpty()) << stranger.what << ": " << said.answer.toStdString();
        EXPECT_FALSE(session_.isListening()) << stranger.what;
        EXPECT_EQ(session_.state(), State::Paused) << stranger.what;
        EXPECT_EQ(session_.stack(), pausedAt) << stranger.what;
    }
    EXPECT_EQ(started.size(), 0);
    EXPECT_EQ(ended.size(), 0);

    // The run steps on as before.
    session_.stepOver();
    ASSERT_TRUE(waitForPause());
    EXPECT_EQ(session_.stack().first().line, 4);
    EXPECT_EQ(variable(QStringLiteral("$c")).text, QStringLiteral("83"));
    session_.continueRun();
    EXPECT_FALSE(waitForPause());
    EXPECT_EQ(finish(), "83 done");
}

} // namespace
} // namespace debugger

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
