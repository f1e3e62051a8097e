// The DBGp messages as a table: each command the session sends, byte for byte, and each
// kind of reply the engine's debugger sends, read back into its fields. The replies are
// Xdebug's own (3.2), as it sent them to this client.
#include "debugger/DbgpMessages.h"

#include <gtest/gtest.h>

#include <functional>

namespace debugger {
namespace {

const QByteArray Head = R"(<?xml version="1.0" encoding="iso-8859-1"?>
)";
const QByteArray Ns = R"(xmlns="urn:debugger_protocol_v1" xmlns:xdebug="https://xdebug.org/dbgp/xdebug")";

QByteArray response(const QByteArray &attributes, const QByteArray &body = {})
{
    return Head + "<response " + Ns + ' ' + attributes + '>' + body + "</response>";
}

// A command as it goes on the socket: its line and a zero byte.
QByteArray withZero(const char *line)
{
    return QByteArray(line) + '\0';
}

TEST(DbgpCommand, EachCommandIsOneLineWithItsTransactionAndItsZeroByte)
{
    const struct {
        const char *what;
        DbgpCommand command;
        QByteArray sent;
    } cases[] = {
        {"run", {"run", 7, {}, {}}, withZero("run -i 7")},
        {"step_into", {"step_into", 8, {}, {}}, withZero("step_into -i 8")},
        {"step_over", {"step_over", 9, {}, {}}, withZero("step_over -i 9")},
        {"step_out", {"step_out", 10, {}, {}}, withZero("step_out -i 10")},
        {"stop", {"stop", 11, {}, {}}, withZero("stop -i 11")},
        {"feature_set",
         {"feature_set", 1, {{'n', "max_children"}, {'v', "100"}}, {}},
         withZero("feature_set -i 1 -n max_children -v 100")},
        {"line breakpoint",
         {"breakpoint_set", 2, {{'t', "line"}, {'f', "file:///tmp/a.php"}, {'n', "3"}}, {}},
         withZero("breakpoint_set -i 2 -t line -f file:///tmp/a.php -n 3")},
        {"conditional breakpoint: the condition base64 after --",
         {"breakpoint_set", 3, {{'t', "conditional"}, {'f', "file:///tmp/a.php"}, {'n', "2"}}, "$i % 4 == 3"},
         withZero("breakpoint_set -i 3 -t conditional -f file:///tmp/a.php -n 2 -- JGkgJSA0ID09IDM=")},
        {"temporary breakpoint",
         {"breakpoint_set", 4, {{'t', "line"}, {'f', "file:///a"}, {'n', "9"}, {'r', "1"}}, {}},
         withZero("breakpoint_set -i 4 -t line -f file:///a -n 9 -r 1")},
        {"hit condition: the count after -h, the condition after -o as Xdebug takes them",
         {"breakpoint_set", 6, {{'t', "line"}, {'f', "file:///tmp/lib.php"}, {'n', "7"}, {'h', "3"}, {'o', ">="}}, {}},
         withZero("breakpoint_set -i 6 -t line -f file:///tmp/lib.php -n 7 -h 3 -o >=")},
        {"hit condition of a multiple",
         {"breakpoint_set", 7, {{'t', "line"}, {'f', "file:///tmp/lib.php"}, {'n', "2"}, {'h', "2"}, {'o', "%"}}, {}},
         withZero("breakpoint_set -i 7 -t line -f file:///tmp/lib.php -n 2 -h 2 -o %")},
        {"breakpoint_remove",
         {"breakpoint_remove", 5, {{'d', "189390001"}}, {}},
         withZero("breakpoint_remove -i 5 -d 189390001")},
        {"stack_get", {"stack_get", 12, {}, {}}, withZero("stack_get -i 12")},
        {"context_names", {"context_names", 13, {}, {}}, withZero("context_names -i 13")},
        {"context_get of a frame",
         {"context_get", 14, {{'d', "1"}, {'c', "0"}}, {}},
         withZero("context_get -i 14 -d 1 -c 0")},
        {"property_get, a page",
         {"property_get", 15, {{'d', "0"}, {'n', "$big"}, {'p', "999"}}, {}},
         withZero("property_get -i 15 -d 0 -n $big -p 999")},
        {"property_get: a name with quotes and spaces is quoted, its quotes escaped",
         {"property_get", 16, {{'n', R"($a["my key"])"}}, {}},
         withZero(R"(property_get -i 16 -n "$a[\"my key\"]")")},
        {"a value with a backslash",
         {"property_get", 17, {{'n', R"($o->{'a\b'})"}}, {}},
         withZero(R"(property_get -i 17 -n "$o->{'a\\b'}")")},
        {"an empty value is quoted", {"property_get", 18, {{'n', ""}}, {}}, withZero("property_get -i 18 -n \"\"")},
        {"property_set of an int: its type, the data base64",
         {"property_set", 20, {{'d', "1"}, {'n', "$x"}, {'t', "int"}}, "7"},
         withZero("property_set -i 20 -d 1 -n $x -t int -- Nw==")},
        {"property_set of a string: PHP's literal, no type",
         {"property_set", 21, {{'d', "0"}, {'n', "$arr['k']"}}, "'h\xc3\xa9'"},
         withZero("property_set -i 21 -d 0 -n $arr['k'] -- J2jDqSc=")},
        {"exception breakpoint, uncaught ones: the name quoted for its space",
         {"breakpoint_set", 22, {{'t', "exception"}, {'x', "Fatal error"}}, {}},
         withZero("breakpoint_set -i 22 -t exception -x \"Fatal error\"")},
        {"exception breakpoint, every one",
         {"breakpoint_set", 23, {{'t', "exception"}, {'x', "*"}}, {}},
         withZero("breakpoint_set -i 23 -t exception -x *")},
        {"eval: the expression base64",
         {"eval", 19, {}, "strtoupper('é')"},
         withZero("eval -i 19 -- c3RydG91cHBlcignw6knKQ==")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.command.encoded(), c.sent) << c.what;
}

TEST(DbgpMessage, EachReplyIsReadIntoItsFields)
{
    using Kind = DbgpMessage::Kind;
    const struct {
        const char *what;
        QByteArray xml;
        std::function<void(const DbgpMessage &)> check;
    } cases[] =
        {
            {"init",
             Head + "<init " + Ns +
                 R"( fileuri="file:///tmp/dbg28/s.php" language="PHP" xdebug:language_version="8.2.37" protocol_version="1.0" appid="18939" idekey="KEY1"><engine version="3.2.0"><![CDATA[Xdebug]]></engine><author><![CDATA[Derick Rethans]]></author></init>)",
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.kind, Kind::Init);
                 EXPECT_EQ(m.ideKey, "KEY1");
                 EXPECT_EQ(m.fileUri, "file:///tmp/dbg28/s.php");
                 EXPECT_EQ(m.appId, "18939");
                 EXPECT_EQ(m.engineVersion, "3.2.0");
             }},
            {"breakpoint_set", response(R"(command="breakpoint_set" transaction_id="2" id="189390001")"),
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.kind, Kind::Response);
                 EXPECT_EQ(m.command, "breakpoint_set");
                 EXPECT_EQ(m.transactionId, 2);
                 EXPECT_EQ(m.breakpointId, "189390001");
                 EXPECT_FALSE(m.isError());
             }},
            {"run to a break",
             response(R"(command="run" transaction_id="3" status="break" reason="ok")",
                      R"(<xdebug:message filename="file:///tmp/dbg28/s.php" lineno="2"></xdebug:message>)"),
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.command, "run");
                 EXPECT_EQ(m.status, "break");
                 EXPECT_EQ(m.reason, "ok");
                 EXPECT_EQ(m.fileUri, "file:///tmp/dbg28/s.php");
                 EXPECT_EQ(m.line, 2);
             }},
            {"step_into, step_over, step_out answer alike",
             response(R"(command="step_over" transaction_id="6" status="break" reason="ok")",
                      R"(<xdebug:message filename="file:///tmp/x.php" lineno="3"></xdebug:message>)"),
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.command, "step_over");
                 EXPECT_EQ(m.transactionId, 6);
                 EXPECT_EQ(m.line, 3);
             }},
            {"status stopping: the script is over",
             response(R"(command="run" transaction_id="7" status="stopping" reason="ok")"),
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.status, "stopping");
                 EXPECT_EQ(m.line, 0);
             }},
            {"stop", response(R"(command="stop" transaction_id="9" status="stopped" reason="ok")"),
             [](const DbgpMessage &m) { EXPECT_EQ(m.status, "stopped"); }},
            {"an error",
             response(R"(command="context_get" transaction_id="4")",
                      R"(<error code="5"><message><![CDATA[command is not available]]></message></error>)"),
             [](const DbgpMessage &m) {
                 EXPECT_TRUE(m.isError());
                 EXPECT_EQ(m.errorCode, 5);
                 EXPECT_EQ(m.errorMessage, "command is not available");
             }},
            {"stack_get of two nested calls",
             response(
                 R"(command="stack_get" transaction_id="5")",
                 R"(<stack where="inner" level="0" type="file" filename="file:///tmp/a%20b.php" lineno="5"></stack><stack where="outer" level="1" type="file" filename="file:///tmp/a%20b.php" lineno="2"></stack><stack where="{main}" level="2" type="file" filename="file:///tmp/a%20b.php" lineno="7"></stack>)"),
             [](const DbgpMessage &m) {
                 ASSERT_EQ(m.stack.size(), 3);
                 EXPECT_EQ(m.stack[0].where, "inner");
                 EXPECT_EQ(m.stack[1].level, 1);
                 EXPECT_EQ(m.stack[1].line, 2);
                 EXPECT_EQ(m.stack[2].where, "{main}");
                 EXPECT_EQ(m.stack[2].fileUri, "file:///tmp/a%20b.php");
             }},
            {"context_names",
             response(
                 R"(command="context_names" transaction_id="44")",
                 R"(<context name="Locals" id="0"></context><context name="Superglobals" id="1"></context><context name="User defined constants" id="2"></context>)"),
             [](const DbgpMessage &m) {
                 ASSERT_EQ(m.contexts.size(), 3);
                 EXPECT_EQ(m.contexts[1], (QPair<int, QString>(1, "Superglobals")));
             }},
            {"context_get: scalars, an unset one, a string in base64",
             response(
                 R"(command="context_get" transaction_id="4" context="0")",
                 R"(<property name="$a" fullname="$a" type="int"><![CDATA[41]]></property><property name="$b" fullname="$b" type="uninitialized"></property><property name="$s" fullname="$s" type="string" size="4" encoding="base64"><![CDATA[bm9uZQ==]]></property>)"),
             [](const DbgpMessage &m) {
                 ASSERT_EQ(m.properties.size(), 3);
                 EXPECT_EQ(m.properties[0].name, "$a");
                 EXPECT_EQ(m.properties[0].type, "int");
                 EXPECT_EQ(m.properties[0].value, "41");
                 EXPECT_EQ(m.properties[1].type, "uninitialized");
                 EXPECT_EQ(m.properties[2].value, "none");
                 EXPECT_EQ(m.properties[2].size, 4);
             }},
            {"property_get with paging: the page's children inside their parent",
             response(
                 R"(command="property_get" transaction_id="15")",
                 R"(<property name="$big" fullname="$big" type="array" children="1" numchildren="100000" page="999" pagesize="100"><property name="99900" fullname="$big[99900]" type="int"><![CDATA[99900]]></property><property name="k" fullname="$big[&quot;k&quot;]" type="array" children="1" numchildren="2"></property></property>)"),
             [](const DbgpMessage &m) {
                 ASSERT_EQ(m.properties.size(), 1);
                 const DbgpProperty &big = m.properties[0];
                 EXPECT_EQ(big.childCount, 100000);
                 EXPECT_EQ(big.page, 999);
                 EXPECT_EQ(big.pageSize, 100);
                 ASSERT_EQ(big.children.size(), 2);
                 EXPECT_EQ(big.children[0].name, "99900");
                 EXPECT_EQ(big.children[1].fullName, "$big[\"k\"]");
                 EXPECT_EQ(big.children[1].childCount, 2);
             }},
            {"an object's class; a name in the script's UTF-8",
             response(R"(command="property_get" transaction_id="16")",
                      "<property name=\"$\xc3\xa9t\xc3\xa9\" fullname=\"$\xc3\xa9t\xc3\xa9\" type=\"object\" "
                      "classname=\"Point\" children=\"1\" numchildren=\"2\"></property>"),
             [](const DbgpMessage &m) {
                 ASSERT_EQ(m.properties.size(), 1);
                 EXPECT_EQ(m.properties[0].className, "Point");
                 EXPECT_EQ(m.properties[0].name, QString::fromUtf8("$été"));
             }},
            {"eval",
             response(R"(command="eval" transaction_id="4")",
                      R"(<property type="string" size="4" encoding="base64"><![CDATA[bm9uZQ==]]></property>)"),
             [](const DbgpMessage &m) {
                 ASSERT_EQ(m.properties.size(), 1);
                 EXPECT_TRUE(m.properties[0].name.isEmpty());
                 EXPECT_EQ(m.properties[0].value, "none");
             }},
            {"property_set done", response(R"(command="property_set" transaction_id="14" success="1")"),
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.command, "property_set");
                 EXPECT_TRUE(m.success);
                 EXPECT_FALSE(m.isError());
             }},
            {"property_set refused (a string typed -t string, or a value that is not PHP)",
             response(R"(command="property_set" transaction_id="18" success="0")"),
             [](const DbgpMessage &m) {
                 EXPECT_FALSE(m.success);
                 EXPECT_FALSE(m.isError());
             }},
            {"property_set without a value's option",
             response(R"(command="property_set" transaction_id="19" status="break" reason="ok")",
                      R"(<error code="3"><message><![CDATA[invalid or missing options]]></message></error>)"),
             [](const DbgpMessage &m) {
                 EXPECT_TRUE(m.isError());
                 EXPECT_EQ(m.errorCode, 3);
             }},
            {"exception breakpoint set", response(R"(command="breakpoint_set" transaction_id="3" id="301920002")"),
             [](const DbgpMessage &m) { EXPECT_EQ(m.breakpointId, "301920002"); }},
            {"a break at an exception thrown: its class and message, in the script's UTF-8",
             response(R"(command="run" transaction_id="23" status="break" reason="ok")",
                      "<xdebug:message filename=\"file:///tmp/dbgv/s.php\" lineno=\"15\" "
                      "exception=\"RuntimeException\"><![CDATA[boom <&> \xc3\xa9]]></xdebug:message>"),
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.status, "break");
                 EXPECT_EQ(m.line, 15);
                 EXPECT_EQ(m.exceptionName, "RuntimeException");
                 EXPECT_EQ(m.breakText, QString::fromUtf8("boom <&> é"));
             }},
            {"a break at an uncaught exception: \"Fatal error\" and PHP's whole text",
             response(
                 R"(command="run" transaction_id="27" status="break" reason="ok")",
                 R"(<xdebug:message filename="file:///tmp/dbgv/s.php" lineno="15" exception="Fatal error" code="1"><![CDATA[Uncaught RuntimeException: boom in /tmp/dbgv/s.php:15)"
                 "\nStack trace:\n#0 {main}\n  thrown]]></xdebug:message>"),
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.exceptionName, "Fatal error");
                 EXPECT_TRUE(
                     m.breakText.startsWith("Uncaught RuntimeException: boom in /tmp/dbgv/s.php:15\nStack trace:"));
                 EXPECT_EQ(m.fileUri, "file:///tmp/dbgv/s.php");
             }},
            {"an ordinary break has no exception",
             response(R"(command="run" transaction_id="4" status="break" reason="ok")",
                      R"(<xdebug:message filename="file:///tmp/dbgv/s.php" lineno="4"></xdebug:message>)"),
             [](const DbgpMessage &m) {
                 EXPECT_TRUE(m.exceptionName.isEmpty());
                 EXPECT_TRUE(m.breakText.isEmpty());
             }},
            {"the error notify before an uncaught exception's pause",
             Head + "<notify " + Ns +
                 R"( name="error"><xdebug:message filename="file:///tmp/dbgv/s.php" lineno="15" type="Fatal error"><![CDATA[Uncaught RuntimeException: boom]]></xdebug:message></notify>)",
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.kind, Kind::Notify);
                 EXPECT_EQ(m.notifyName, "error");
                 EXPECT_EQ(m.errorType, "Fatal error");
                 EXPECT_EQ(m.line, 15);
                 EXPECT_EQ(m.breakText, "Uncaught RuntimeException: boom");
             }},
            {"eval of code that throws: Xdebug 3.2 says no more than this",
             response(R"(command="eval" transaction_id="9" status="break" reason="ok")",
                      R"(<error code="206"><message><![CDATA[error evaluating code]]></message></error>)"),
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.errorCode, 206);
                 EXPECT_TRUE(m.properties.isEmpty());
             }},
            {"property_get of a name the frame has not",
             response(R"(command="property_get" transaction_id="7" status="break" reason="ok")",
                      R"(<error code="300"><message><![CDATA[can not get property]]></message></error>)"),
             [](const DbgpMessage &m) { EXPECT_EQ(m.errorCode, 300); }},
            {"feature_set", response(R"(command="feature_set" transaction_id="1" feature="max_children" success="1")"),
             [](const DbgpMessage &m) { EXPECT_TRUE(m.success); }},
            {"stream output", Head + "<stream " + Ns + R"( type="stdout" encoding="base64"><![CDATA[NDI=]]></stream>)",
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.kind, Kind::Stream);
                 EXPECT_EQ(m.streamType, "stdout");
                 EXPECT_EQ(m.streamData, "42");
             }},
            {"notify", Head + "<notify " + Ns + R"( name="breakpoint_resolved"><breakpoint id="1"/></notify>)",
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.kind, Kind::Notify);
                 EXPECT_EQ(m.notifyName, "breakpoint_resolved");
             }},
            {"feature_set resolved_breakpoints",
             response(R"(command="feature_set" transaction_id="1" feature="resolved_breakpoints" success="1")"),
             [](const DbgpMessage &m) { EXPECT_TRUE(m.success); }},
            {"breakpoint_set in a file not yet compiled",
             response(R"(command="breakpoint_set" transaction_id="3" id="272400001" resolved="unresolved")"),
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.breakpointId, "272400001");
                 EXPECT_EQ(m.resolved, "unresolved");
             }},
            {"breakpoint_set in a compiled file",
             response(R"(command="breakpoint_set" transaction_id="4" id="272400002" resolved="resolved")"),
             [](const DbgpMessage &m) { EXPECT_EQ(m.resolved, "resolved"); }},
            {"breakpoint_resolved: a comment line's to the next that runs",
             Head + "<notify " + Ns +
                 R"( name="breakpoint_resolved"><breakpoint type="line" resolved="resolved" filename="file:///tmp/dbgfiles_rec/main.php" lineno="5" state="enabled" hit_count="0" hit_value="0" id="272400002"></breakpoint></notify>)",
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.kind, Kind::Notify);
                 EXPECT_EQ(m.notifyName, "breakpoint_resolved");
                 ASSERT_EQ(m.breakpoints.size(), 1);
                 EXPECT_EQ(m.breakpoints[0].id, "272400002");
                 EXPECT_EQ(m.breakpoints[0].fileUri, "file:///tmp/dbgfiles_rec/main.php");
                 EXPECT_EQ(m.breakpoints[0].line, 5);
                 EXPECT_TRUE(m.breakpoints[0].resolved);
             }},
            {"breakpoint_resolved of a hit condition",
             Head + "<notify " + Ns +
                 R"( name="breakpoint_resolved"><breakpoint type="line" resolved="resolved" filename="file:///tmp/dbgfiles_rec/lib.php" lineno="7" state="enabled" hit_count="0" hit_condition="&gt;=" hit_value="3" id="272400004"></breakpoint></notify>)",
             [](const DbgpMessage &m) {
                 ASSERT_EQ(m.breakpoints.size(), 1);
                 EXPECT_EQ(m.breakpoints[0].hitCondition, ">=");
                 EXPECT_EQ(m.breakpoints[0].hitValue, 3);
                 EXPECT_EQ(m.breakpoints[0].line, 7);
             }},
            {"breakpoint_list: hits counted, a conditional one's expression skipped",
             response(
                 R"(command="breakpoint_list" transaction_id="15")",
                 R"(<breakpoint type="line" resolved="resolved" filename="file:///tmp/dbgfiles_rec/lib.php" lineno="7" state="enabled" hit_count="2" hit_condition="&gt;=" hit_value="3" id="304810004"></breakpoint><breakpoint type="conditional" resolved="resolved" filename="file:///tmp/dbgfiles_rec/lib.php" lineno="6" state="enabled" hit_count="0" hit_condition="==" hit_value="2" id="304810005"><expression encoding="base64"><![CDATA[JGEgPiAw]]></expression></breakpoint><breakpoint type="line" resolved="resolved" filename="file:///tmp/dbgfiles_rec/lib.php" lineno="6" state="enabled" hit_count="0" hit_condition="%" hit_value="2" id="304810006"></breakpoint>)"),
             [](const DbgpMessage &m) {
                 ASSERT_EQ(m.breakpoints.size(), 3);
                 EXPECT_EQ(m.breakpoints[0].hitCount, 2);
                 EXPECT_EQ(m.breakpoints[0].hitCondition, ">=");
                 EXPECT_EQ(m.breakpoints[1].type, "conditional");
                 EXPECT_EQ(m.breakpoints[1].hitCondition, "==");
                 EXPECT_EQ(m.breakpoints[2].hitCondition, "%");
                 EXPECT_EQ(m.breakpoints[2].hitValue, 2);
                 EXPECT_EQ(m.breakpoints[2].state, "enabled");
             }},
            {"not well-formed: nothing of it is taken", response(R"(command="run" transaction_id="3")", "<property>"),
             [](const DbgpMessage &m) {
                 EXPECT_EQ(m.kind, Kind::Unknown);
                 EXPECT_EQ(m.transactionId, -1);
                 EXPECT_FALSE(m.errorMessage.isEmpty());
             }},
            {"empty", QByteArray(), [](const DbgpMessage &m) { EXPECT_EQ(m.kind, Kind::Unknown); }},
        };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.check(parseDbgpMessage(c.xml));
    }
}

QByteArray frame(const QByteArray &xml)
{
    return QByteArray::number(xml.size()) + '\0' + xml + '\0';
}

TEST(DbgpFrameReader, MessagesComeWholeHoweverTheBytesArePieced)
{
    const QByteArray first = response(R"(command="run" transaction_id="1" status="break")");
    const QByteArray second = response(R"(command="stack_get" transaction_id="2")");
    const QByteArray stream = frame(first) + frame(second);
    for (qsizetype piece : {qsizetype(1), qsizetype(7), stream.size()}) {
        DbgpFrameReader reader;
        QList<QByteArray> got;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            reader.append(stream.mid(at, piece));
            while (std::optional<QByteArray> xml = reader.next())
                got.append(*xml);
        }
        EXPECT_EQ(got, (QList<QByteArray>{first, second})) << "pieces of " << piece;
        EXPECT_FALSE(reader.failed());
    }
}

TEST(DbgpFrameReader, ABrokenFrameFailsAndGivesNothingMore)
{
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"a length that is no number", QByteArray("12x\0<a/>\0", 9)},
        {"a signed length", QByteArray("+4\0<a/>\0", 8)},
        {"no zero after the document", QByteArray("2\0<a/>\0", 7)},
        {"a length past the limit", QByteArray("999999999999\0", 13)},
        {"no zero after many digits", QByteArray(40, '1')},
    };
    for (const auto &c : cases) {
        DbgpFrameReader reader;
        reader.append(c.bytes);
        EXPECT_FALSE(reader.next()) << c.what;
        EXPECT_TRUE(reader.failed()) << c.what;
        reader.append(frame("<a/>"));
        EXPECT_FALSE(reader.next()) << c.what;
    }
}

TEST(DbgpFrameReader, AReaderOfABoundTakesAMessageOfItAndFailsAtTheLengthOfALongerOne)
{
    constexpr qsizetype Bound = 100;
    const struct {
        const char *what;
        qsizetype size;
        bool given;
    } cases[] = {
        {"a message of the bound", Bound, true},
        {"one byte longer", Bound + 1, false},
    };
    for (const auto &c : cases) {
        DbgpFrameReader reader(Bound);
        EXPECT_EQ(reader.maxFrameBytes(), DbgpFrameReader::MaxLengthDigits + Bound + 2) << c.what;
        const QByteArray xml = "<a>" + QByteArray(c.size - 7, 'x') + "</a>";
        // The length alone tells: nothing of the message need come for a longer one to fail.
        reader.append(QByteArray::number(xml.size()) + '\0');
        EXPECT_FALSE(reader.next()) << c.what;
        EXPECT_EQ(reader.failed(), !c.given) << c.what;
        reader.append(xml + '\0' + "7");
        const std::optional<QByteArray> got = reader.next();
        EXPECT_EQ(got.has_value(), c.given) << c.what;
        if (got) {
            EXPECT_EQ(*got, xml) << c.what;
        }
        // What follows the message is left for whoever reads on.
        EXPECT_EQ(reader.unread(), c.given ? QByteArray("7") : QByteArray()) << c.what;
    }
}

} // namespace
} // namespace debugger
