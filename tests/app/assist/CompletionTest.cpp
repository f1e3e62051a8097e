// What the editor offers at the caret, over a small engine of the test's own: the names
// that fit, the call being typed, the context help; and the text's own declarations.
#include "app/assist/Completion.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace zelto;

namespace {

// "@@" marks the caret in the texts below.
struct AtCaret {
    QByteArray text;
    int caret;
};
AtCaret atCaret(const char *marked)
{
    QByteArray text(marked);
    const int caret = static_cast<int>(text.indexOf("@@"));
    EXPECT_GE(caret, 0) << marked;
    text.remove(caret, 2);
    return {text, caret};
}

const EngineNames &engine()
{
    static const EngineNames names = *EngineNames::fromJson(R"json({"functions":[
        ["strlen","(string $string): int","Core"],
        ["str_replace","(array|string $search, array|string $replace, string|array $subject, &$count = null): array|string","standard"],
        ["sprintf","(string $format, mixed ...$values): string","standard"],
        ["cal_days_in_month","(int $calendar, int $month, int $year): int","calendar"]],
      "classes":[
        ["PDO","class","PDO",[["m","prepare","(string $query, array $options = []): PDOStatement|false"],
                              ["s","getAvailableDrivers","(): array"],["k","ATTR_ERRMODE",""]]],
        ["Countable","interface","Core",[["m","count","(): int"]]],
        ["Exception","class","Core",[["m","getMessage","(): string"],["m","__construct","(string $message = '', int $code = 0, ?Throwable $previous = null)"]]]],
      "constants":[["E_ALL","Core"],["PHP_EOL","Core"],["CAL_GREGORIAN","calendar"]]})json");
    return names;
}

QStringList offered(const char *marked)
{
    const AtCaret at = atCaret(marked);
    const CompletionQuery query = completionQueryAt(at.text, at.caret);
    QStringList names;
    for (const NameEntry &entry : completionsFor(query, at.caret, &engine(), TextNames::of(at.text)))
        names << entry.name;
    return names;
}

} // namespace

TEST(Completion, OffersWhatFitsWhereTheCaretIs)
{
    struct Case {
        const char *text;
        QStringList present;
        QStringList absent;
    };
    const Case cases[] = {
        // A prefix: the engine's functions, classes and constants, and the text's own.
        {"<?php\nfunction strong_tea() {}\nstr@@", {"strlen", "str_replace", "strong_tea"}, {"sprintf", "PDO"}},
        {"<?php\nSTR@@", {"strlen", "str_replace"}, {}},
        {"<?php\nE_@@", {"E_ALL"}, {"PHP_EOL"}},
        {"<?php\nconst MY_LIMIT = 3;\ndefine('MY_OTHER', 1);\nMY_@@", {"MY_LIMIT", "MY_OTHER"}, {}},
        {"<?php\necho \\str@@", {"strlen"}, {}},
        // After `$`: the text's variables and PHP's own.
        {"<?php\n$count = 1; $colour = 2;\necho $co@@", {"$count", "$colour"}, {"$_GET"}},
        {"<?php\n$count = 1;\necho $@@", {"$count", "$_GET", "$_SERVER"}, {"$this"}},
        // A class's static members and constants after `Name::`.
        {"<?php\nPDO::@@", {"getAvailableDrivers", "ATTR_ERRMODE", "class"}, {"prepare"}},
        {"<?php\nclass Box { const SIZE = 1; public static $made = 0; static function make() {} function open() {} }\n"
         "Box::@@",
         {"SIZE", "$made", "make"},
         {"open"}},
        {"<?php\nclass Box { const SIZE = 1; function open() { return self::@@ } }", {"SIZE"}, {}},
        // The class's own members after `$this->` inside it.
        {"<?php\nclass Box { private $lid; public static $made; function open() {} function shut() { $this->@@ } }",
         {"lid", "open", "shut"},
         {"$made", "made"}},
        {"<?php\nclass Box { function open() {} function shut() { $this->op@@ } }", {"open"}, {"shut"}},
        // A class after `new `: classes only, not interfaces.
        {"<?php\nclass Box {}\n$b = new @@", {"Box", "PDO", "Exception"}, {"Countable", "strlen"}},
        {"<?php\n$b = new Ex@@", {"Exception"}, {"PDO"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QStringList names = offered(c.text);
        for (const QString &name : c.present)
            EXPECT_TRUE(names.contains(name))
                << name.toStdString() << " not offered in: " << names.join(u' ').toStdString();
        for (const QString &name : c.absent)
            EXPECT_FALSE(names.contains(name)) << name.toStdString() << " offered";
    }
}

TEST(Completion, OffersNothingInStringsCommentsOrANewName)
{
    for (const char *text : {"<?php\necho 'str@@", "<?php\n// str@@", "<?php\n/* str@@", "<?php\nfunction str@@",
                             "<?php\nclass Str@@", "<?php\n$object->str@@", "<?php\necho 12@@"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(offered(text).isEmpty()) << offered(text).join(u' ').toStdString();
    }
}

TEST(Completion, EachNameOnceSortedWithoutRegardToCase)
{
    const QStringList names = offered("<?php\nfunction Strlen_mine() {}\nfunction strlen_mine() {}\nst@@");
    EXPECT_EQ(names.count(QStringLiteral("Strlen_mine")) + names.count(QStringLiteral("strlen_mine")), 1);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);
}

TEST(CallSignature, FollowsTheArgumentsAsCommasAreTyped)
{
    struct Case {
        const char *text;
        QString shown;     // the signature shown, empty for none
        QString parameter; // the parameter marked
    };
    const Case cases[] = {
        {"<?php\necho strlen(@@", "strlen(string $string): int", "string $string"},
        {"<?php\nstr_replace('a', @@", "", "array|string $replace"},
        {"<?php\nstr_replace('a', 'b', $s, @@", "", "&$count = null"},
        {"<?php\nstr_replace('a,b', [1, 2], @@", "", "string|array $subject"},
        {"<?php\nstr_replace(f(1, 2), @@", "", "array|string $replace"},
        {"<?php\nsprintf('%d %d', 1, 2, @@", "", "mixed ...$values"},
        {"<?php\nstrlen(strlen(@@", "strlen(string $string): int", "string $string"},
        {"<?php\nfunction add(int $a, int $b = 2): int { return $a + $b; }\nadd(1, @@", "add(int $a, int $b = 2): int",
         "int $b = 2"},
        {"<?php\n$e = new Exception('m', @@", "", "int $code = 0"},
        {"<?php\nPDO::getAvailableDrivers(@@", "getAvailableDrivers(): array", ""},
        {"<?php\nclass Box { function put(string $what, int $times) {} function f() { $this->put('x', @@ } }", "",
         "int $times"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const AtCaret at = atCaret(c.text);
        const std::optional<CallAt> call = callAt(at.text, at.caret);
        ASSERT_TRUE(call);
        const std::optional<NameEntry> entry = calledEntry(*call, at.caret, &engine(), TextNames::of(at.text));
        ASSERT_TRUE(entry);
        const QString shown = nameWithSignature(*entry);
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(shown, c.shown);
        }
        const QPair<int, int> span = parameterSpan(*entry, call->argument);
        EXPECT_EQ(shown.mid(span.first, span.second - span.first), c.parameter) << shown.toStdString();
    }
}

TEST(CallSignature, NoneOutsideACallOrForAnUnknownName)
{
    for (const char *text : {"<?php\nstrlen($a); @@", "<?php\nif (@@", "<?php\nfunction f(@@", "<?php\n$o->run(@@",
                             "<?php\narray(@@", "<?php\necho 'strlen(@@"}) {
        SCOPED_TRACE(text);
        const AtCaret at = atCaret(text);
        const std::optional<CallAt> call = callAt(at.text, at.caret);
        EXPECT_TRUE(!call || !calledEntry(*call, at.caret, &engine(), TextNames::of(at.text)));
    }
}

TEST(ContextHelp, NamesSignatureKindAndWhereFrom)
{
    struct Case {
        const char *text;
        QStringList lines; // empty: no help
    };
    const Case cases[] = {
        {"<?php\necho str@@len($a);", {"strlen(string $string): int", "функция, расширение Core"}},
        {"<?php\necho cal_days_in_month@@(1, 2, 3);",
         {"cal_days_in_month(int $calendar, int $month, int $year): int", "функция, расширение calendar"}},
        {"<?php\n/**\n * Adds two numbers.\n */\nfunction add($a, $b) { return $a + $b; }\necho a@@dd(1, 2);",
         {"add($a, $b)", "функция этого текста", "Adds two numbers."}},
        {"<?php\n$p = PDO::ATTR_ERR@@MODE;", {"PDO::ATTR_ERRMODE", "константа класса, расширение PDO"}},
        {"<?php\necho E_A@@LL;", {"E_ALL", "константа, расширение Core"}},
        {"<?php\necho nothing_known@@();", {}},
        {"<?php\necho 1 + @@ 2;", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const AtCaret at = atCaret(c.text);
        const QString help = contextHelpAt(at.text, at.caret, 0, at.caret, &engine(), TextNames::of(at.text));
        EXPECT_EQ(help, c.lines.join(u'\n'));
    }
}

TEST(TextNames, ReadsTheTextsOwnDeclarations)
{
    const QByteArray text =
        "<?php\n"
        "namespace App;\n"
        "/** A box. */\n"
        "final class Box implements \\Countable {\n"
        "    public const SIZE = 3;\n"
        "    private static int $made = 0;\n"
        "    protected ?string $label = null;\n"
        "    public function __construct(private int $depth = 1) {}\n"
        "    public static function make(array $items = [], ...$more): static { return new static(); }\n"
        "    public function count(): int { $inside = 1; return 0; }\n"
        "}\n"
        "enum Suit: string { case Hearts = 'H'; case Spades = 'S'; }\n"
        "interface Shape {}\n"
        "function helper(int|string $a, &$b): void {}\n"
        "$callback = function ($x) { return $x; };\n"
        "$anonymous = new class { function inner() {} };\n"
        "echo Box::class, $callback, \"$made\";\n";
    const TextNames names = TextNames::of(text);
    auto namesOf = [](const QVector<NameEntry> &entries) {
        QStringList list;
        for (const NameEntry &entry : entries)
            list << entry.name;
        return list;
    };
    EXPECT_EQ(namesOf(names.functions()), QStringList{QStringLiteral("helper")});
    EXPECT_EQ(names.functions().at(0).signature, QStringLiteral("(int|string $a, &$b): void"));
    EXPECT_EQ(namesOf(names.classes()), (QStringList{"Box", "Suit", "Shape"}));
    EXPECT_EQ(names.classes().at(0).doc, QStringLiteral("/** A box. */"));
    EXPECT_EQ(names.classes().at(1).kind, NameKind::Enum);
    EXPECT_EQ(names.classes().at(2).kind, NameKind::Interface);
    EXPECT_EQ(namesOf(names.membersOf(QStringLiteral("box"))),
              (QStringList{"SIZE", "$made", "label", "__construct", "make", "count"}));
    const QVector<NameEntry> members = names.membersOf(QStringLiteral("Box"));
    EXPECT_EQ(members.at(1).kind, NameKind::StaticProperty);
    EXPECT_EQ(members.at(4).kind, NameKind::StaticMethod);
    EXPECT_EQ(members.at(4).signature, QStringLiteral("(array $items = [], ...$more): static"));
    EXPECT_EQ(namesOf(names.membersOf(QStringLiteral("Suit"))), (QStringList{"Hearts", "Spades"}));
    EXPECT_EQ(namesOf(names.variables()), (QStringList{"$made", "$label", "$depth", "$items", "$more", "$inside", "$a",
                                                       "$b", "$callback", "$x", "$anonymous"}));
    EXPECT_EQ(names.classAt(static_cast<int>(text.indexOf("$inside"))), QStringLiteral("Box"));
    EXPECT_EQ(names.classAt(static_cast<int>(text.indexOf("function helper"))), QString());
    ASSERT_TRUE(names.declaration(QStringLiteral("HELPER")));
    EXPECT_EQ(names.declaration(QStringLiteral("HELPER"))->position, text.indexOf("helper"));
    EXPECT_FALSE(names.declaration(QStringLiteral("inner")));
}

TEST(EngineNames, RefusesOutputWithoutTheList)
{
    QString error;
    EXPECT_FALSE(EngineNames::fromJson("Fatal error: out of memory", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(EngineNames::fromJson("{\"functions\": [broken", &error));
    // A notice before the list is skipped.
    const auto names = EngineNames::fromJson("Deprecated: x\n{\"functions\":[[\"f\",\"()\",\"Core\"]]}");
    ASSERT_TRUE(names);
    ASSERT_TRUE(names->function(QStringLiteral("\\F")));
}
