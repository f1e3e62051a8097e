// Values as the panel shows them: var_export()'s text of each type the debugger names,
// the key of an element as var_export writes it, and the expression that reaches it.
#include "debugger/DebugValueText.h"

#include <gtest/gtest.h>

namespace debugger {
namespace {

DbgpProperty property(const char *name, const char *fullName, const char *type, const QByteArray &value = {})
{
    DbgpProperty p;
    p.name = QString::fromUtf8(name);
    p.fullName = QString::fromUtf8(fullName);
    p.type = QString::fromLatin1(type);
    p.value = value;
    return p;
}

TEST(DebugValueText, EachTypeIsWrittenAsVarExportWritesIt)
{
    DbgpProperty longString = property("$s", "$s", "string", "abc");
    longString.size = 100000;
    DbgpProperty list = property("$list", "$list", "array");
    list.childCount = 3;
    DbgpProperty point = property("$p", "$p", "object");
    point.className = QStringLiteral("Geo\\Point");
    point.childCount = 2;
    const struct {
        const char *what;
        DbgpProperty property;
        const char *text;
        int childCount;
    } cases[] = {
        {"int", property("$a", "$a", "int", "41"), "41", 0},
        {"negative int", property("$a", "$a", "int", "-7"), "-7", 0},
        {"float with a fraction", property("$f", "$f", "float", "1.5"), "1.5", 0},
        {"whole float keeps .0", property("$f", "$f", "float", "3"), "3.0", 0},
        {"float shortest form", property("$f", "$f", "float", "0.10000000000000001"), "0.1", 0},
        {"large float", property("$f", "$f", "float", "1.0E+25"), "1.0E+25", 0},
        {"infinity", property("$f", "$f", "float", "INF"), "INF", 0},
        {"not a number", property("$f", "$f", "float", "NAN"), "NAN", 0},
        {"true", property("$t", "$t", "bool", "1"), "true", 0},
        {"false", property("$t", "$t", "bool", "0"), "false", 0},
        {"null", property("$n", "$n", "null"), "NULL", 0},
        {"string", property("$s", "$s", "string", "it's a \\ test"), "'it\\'s a \\\\ test'", 0},
        {"empty string", property("$s", "$s", "string", ""), "''", 0},
        {"string with a zero byte", property("$s", "$s", "string", QByteArray("a\0b", 3)), "'a' . \"\\0\" . 'b'", 0},
        {"UTF-8 string", property("$s", "$s", "string", "привет"), "'привет'", 0},
        {"string cut short by the debugger", longString, "'abc' …", 0},
        {"array: a summary, children by page", list, "array (3)", 3},
        {"object: its class and count", point, "\\Geo\\Point object (2)", 2},
        {"unset variable", property("$u", "$u", "uninitialized"), "", 0},
        {"resource: the debugger's words", property("$r", "$r", "resource", "resource id='5' type='stream'"),
         "resource id='5' type='stream'", 0},
    };
    for (const auto &c : cases) {
        const DebugValue v = debugValueOf(c.property);
        EXPECT_EQ(v.text, QString::fromUtf8(c.text)) << c.what;
        EXPECT_EQ(v.type, c.property.type) << c.what;
        EXPECT_EQ(v.childCount, c.childCount) << c.what;
        EXPECT_EQ(v.hasChildren(), c.childCount > 0) << c.what;
    }
    EXPECT_EQ(debugValueOf(point).className, QStringLiteral("Geo\\Point"));
}

TEST(DebugValueText, NamesAreShownAsVarExportWritesKeysAndExpressionsReachTheValue)
{
    const struct {
        const char *what;
        DbgpProperty property;
        const char *name, *expression;
    } cases[] = {
        {"a variable", property("$a", "$a", "int", "1"), "$a", "$a"},
        {"an integer key", property("0", "$list[0]", "int", "1"), "0", "$list[0]"},
        {"a text key", property("key", "$map[\"key\"]", "int", "1"), "'key'", "$map[\"key\"]"},
        {"a text key with a quote", property("it's", "$map[\"it's\"]", "int", "1"), "'it\\'s'", "$map[\"it's\"]"},
        {"a property", property("x", "$p->x", "int", "1"), "x", "$p->x"},
        {"a property of an element", property("x", "$list[0]->x", "int", "1"), "x", "$list[0]->x"},
        {"an element of a property", property("2", "$p->items[2]", "int", "1"), "2", "$p->items[2]"},
        {"eval's nameless result", property("", "", "int", "1"), "", ""},
    };
    for (const auto &c : cases) {
        const DebugValue v = debugValueOf(c.property);
        EXPECT_EQ(v.name, QString::fromUtf8(c.name)) << c.what;
        EXPECT_EQ(v.expression, QString::fromUtf8(c.expression)) << c.what;
    }
}

} // namespace
} // namespace debugger
