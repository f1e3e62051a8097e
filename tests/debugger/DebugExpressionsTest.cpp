// The PHP the debugger client reads and writes beyond the protocol: the variable under
// the pointer, variable paths, typed values, exception texts.
#include "debugger/DebugExpressions.h"

#include <gtest/gtest.h>

namespace debugger {
namespace {

// The column comes from searching the line for the second field, so that text must first occur at
// the spot meant. "a +" stands for the $a in "$total = $a + 1;" because a bare "a" would be found
// at column 4, inside "$total", while "a +" is found at column 10.
TEST(VariablePathAt, ThePathUnderTheColumnUpToThePartItIsOn)
{
    const struct {
        const char *line;
        const char *under; // the column is that of the first character of this text
        const char *path;
    } cases[] = {
        {"$total = $a + 1;", "total", "$total"},
        {"$total = $a + 1;", "$total", "$total"},
        {"$total = $a + 1;", "a +", "$a"},
        {"echo $user->name->first;", "name", "$user->name"},
        {"echo $user->name->first;", "first", "$user->name->first"},
        {"echo $user->name->first;", "->name", "$user->name"},
        {"$x = $arr['key'][2];", "key", "$arr['key']"},
        {"$x = $arr['key'][2];", "2]", "$arr['key'][2]"},
        {"$x = $arr[\"k\"];", "k\"", "$arr[\"k\"]"},
        {"$this->items[0]", "items", "$this->items"},
        {"$émoji = 1;", "moji", "$émoji"},
        // Not on a variable: a keyword, an operator, a call's name, a lone "$".
        {"echo $a;", "echo", ""},
        {"$a = strlen($s);", "strlen", ""},
        {"$a = 1;", "= 1", ""},
        {"echo '$';", "$", ""},
        // An element by a variable key is no path the debugger reaches: the array is.
        {"$a[$i]", "$i]", "$i"},
        {"$a[$i]", "[", ""},
    };
    for (const auto &c : cases) {
        // Columns count QString characters, not UTF-8 bytes: in "$émoji" the text "moji" starts at
        // column 2, though its byte offset is 3.
        const QString line = QString::fromUtf8(c.line);
        // A text missing from the line gives -1, which the assertion below turns into a failure of
        // the table itself before the column is used.
        const auto column = static_cast<int>(line.indexOf(QString::fromUtf8(c.under)));
        ASSERT_GE(column, 0) << c.line;
        EXPECT_EQ(variablePathAt(line, column), QString::fromUtf8(c.path)) << c.line << " at " << c.under;
    }
    // A column past the end (5 in a line of two characters) and an empty line both give an empty
    // path.
    EXPECT_TRUE(variablePathAt(QStringLiteral("$a"), 5).isEmpty());
    EXPECT_TRUE(variablePathAt(QString(), 0).isEmpty());
}

// Keys must be literals, a quoted string or an integer that may be negative. Blanks around the
// path are accepted, while calls, operators and interpolated keys are refused.
TEST(IsVariablePath, PathsTheDebuggerReachesInAnyFrameAndNothingElse)
{
    for (const char *path : {"$a", "$a->b", "$a['k']", "$a[\"k\"]", "$a[3]", "$a[-1]", "$this->x['y']->z", " $a "})
        EXPECT_TRUE(isVariablePath(QString::fromUtf8(path))) << path;
    for (const char *other :
         {"$a + 1", "count($a)", "$a->b()", "$a[$i]", "\"$a\"", "$$a", "$", "a", "$a[\"$b\"]", "$a['k'] ?? 0", ""})
        EXPECT_FALSE(isVariablePath(QString::fromUtf8(other))) << other;
}

// The result's type follows from what was typed, not from the type the value had: "2.5" over an
// int gives a float. The old type decides just the unquoted words, which are a string over a
// string and an error over an int.
TEST(ParseValueLiteral, TypedValuesAsPhpReadsThem)
{
    using Error = ValueLiteral::Error;
    // The data is kept as text: a bool becomes "1" or "0", and a float stays as typed, so "1e3" is
    // not rewritten as 1000. In single quotes \n remains a backslash and an n, and in double
    // quotes the unknown escape \q keeps its backslash.
    const struct {
        const char *typed;
        const char *currentType;
        Error error;
        const char *type;
        QByteArray data;
    } cases[] = {
        {"42", "int", Error::None, "int", "42"},
        {" -7 ", "string", Error::None, "int", "-7"},
        {"2.5", "int", Error::None, "float", "2.5"},
        {"1e3", "int", Error::None, "float", "1e3"},
        {".5", "int", Error::None, "float", ".5"},
        // Past PHP_INT_MAX PHP reads a float.
        {"99999999999999999999", "int", Error::None, "float", "99999999999999999999"},
        {"true", "int", Error::None, "bool", "1"},
        {"FALSE", "bool", Error::None, "bool", "0"},
        {"Null", "int", Error::None, "null", ""},
        {"'it\\'s \\\\ \\n'", "int", Error::None, "string", "it's \\ \\n"},
        {"\"tab\\there \\$ \\q\"", "int", Error::None, "string", "tab\there $ \\q"},
        {"''", "string", Error::None, "string", ""},
        {"'é'", "null", Error::None, "string", "\xc3\xa9"},
        // Plain words are a string when the value was one, and no value otherwise.
        {"plain words", "string", Error::None, "string", "plain words"},
        {"plain words", "int", Error::NotAValue, "", ""},
        {"12abc", "int", Error::NotAValue, "", ""},
        {"'unclosed", "float", Error::NotAValue, "", ""},
        {"", "string", Error::Empty, "", ""},
        {"   ", "int", Error::Empty, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const ValueLiteral value = parseValueLiteral(QString::fromUtf8(c.typed), QString::fromLatin1(c.currentType));
        EXPECT_EQ(value.error, c.error);
        // Where an error is expected, the type and the data must be empty too.
        EXPECT_EQ(value.type, QString::fromLatin1(c.type));
        EXPECT_EQ(value.data, c.data);
    }
}

TEST(PhpStringLiteral, AnyBytesInSingleQuotes)
{
    EXPECT_EQ(phpStringLiteral("plain"), "'plain'");
    // Without its own escape the last backslash would escape the closing quote and leave the
    // literal open.
    EXPECT_EQ(phpStringLiteral("it's a \\"), R"('it\'s a \\')");
    // The length is passed because a plain char pointer would end at the NUL. Single quotes have
    // no escape for that byte, so it is joined on as a double-quoted piece.
    EXPECT_EQ(phpStringLiteral(QByteArray("a\0b", 3)), R"('a' . "\0" . 'b')");
    EXPECT_EQ(phpStringLiteral({}), "''");
}

// A thrown exception arrives with its class as the name. An uncaught one arrives as "Fatal error",
// and its class and message are cut out of the text. The cut cannot be made at the first " in ",
// as "found in here" shows, and the file's path may hold a blank. A fatal error without an
// exception keeps its name and text, and still has true as its last field.
TEST(ThrownException, TheClassAndTheMessageOfAnExceptionBreak)
{
    const struct {
        const char *what;
        const char *name;
        const char *text;
        ThrownException thrown;
    } cases[] = {
        {"thrown", "RuntimeException", "boom", {"RuntimeException", "boom", false}},
        {"uncaught: PHP's text",
         "Fatal error",
         "Uncaught RuntimeException: boom <&> é in /tmp/dbgv/s.php:15\nStack trace:\n#0 {main}\n  thrown",
         {"RuntimeException", "boom <&> é", true}},
        {"uncaught in a namespace, a message with \" in \" and lines of its own",
         "Fatal error",
         "Uncaught App\\Error: found in here\nsecond line in /tmp/a b.php:3\nStack trace:\n#0 {main}",
         {"App\\Error", "found in here\nsecond line", true}},
        {"a fatal error that is no exception",
         "Fatal error",
         "Allowed memory size of 134217728 bytes exhausted (tried to allocate 20480 bytes)",
         {"Fatal error", "Allowed memory size of 134217728 bytes exhausted (tried to allocate 20480 bytes)", true}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(thrownException(QString::fromUtf8(c.name), QString::fromUtf8(c.text)), c.thrown) << c.what;
}

} // namespace
} // namespace debugger
