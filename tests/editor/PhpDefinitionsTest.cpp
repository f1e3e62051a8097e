// Going to a definition: which name a place names, where the text defines it, and the
// editor's caret taken there by the key's command and by a Ctrl+click.

#include "EditorTestSupport.h"

#include "editor/PhpDefinitions.h"
#include "editor/PhpEditor.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace zelto;

namespace {

struct DefinitionCase {
    const char *name;
    const char *text; // "|" marks the place asked; "^" where the definition's name starts
};

class DefinitionOfTest : public ::testing::TestWithParam<DefinitionCase> {};

TEST_P(DefinitionOfTest, FindsTheDefinitionsName)
{
    QByteArray text = GetParam().text;
    const qsizetype at = text.indexOf('|');
    ASSERT_GE(at, 0);
    text.remove(at, 1);
    qsizetype expected = text.indexOf('^');
    if (expected >= 0)
        text.remove(expected, 1);
    const qsizetype asked = expected >= 0 && expected < at ? at - 1 : at;
    EXPECT_EQ(definitionOf(text, asked), expected) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefinitionOfTest,
    ::testing::Values(DefinitionCase{"AFunctionCalled", "function ^greet($who) {}\necho gr|eet('you');\n"},
                      DefinitionCase{"AFunctionWhateverItsCase", "function ^Greet() {}\nGREET|();\n"},
                      DefinitionCase{"AFunctionDefinedBelow", "gr|eet();\nfunction &^greet() {}\n"},
                      DefinitionCase{"ACaretRightAfterTheName", "function ^f() {}\nf|();\n"},
                      DefinitionCase{"AClassMadeWithNew", "class ^Point {}\n$p = new Po|int();\n"},
                      DefinitionCase{"AnInterfaceImplemented", "interface ^Shape {}\nclass Box implements Sha|pe {}\n"},
                      DefinitionCase{"ATraitUsed", "trait ^Named {}\nclass A { use Na|med; }\n"},
                      DefinitionCase{"AnEnumsCase", "enum ^Suit { case Hearts; }\n$s = Su|it::Hearts;\n"},
                      DefinitionCase{"AQualifiedName", "namespace App;\nclass ^User {}\n$u = new \\App\\Us|er();\n"},
                      DefinitionCase{"AConstant", "const ^LIMIT = 10;\necho LIM|IT;\n"},
                      DefinitionCase{"AClassConstant", "class A { const ^MAX = 3; }\necho A::MA|X;\n"},
                      DefinitionCase{"ADefinedConstant", "define('^GREETING', 'hi');\necho GREET|ING;\n"},
                      DefinitionCase{"AConstantOnlyInItsOwnCase", "const LIMIT = 10;\necho lim|it;\n"},
                      DefinitionCase{"AnInternalFunction", "echo str|len('x');\n"},
                      DefinitionCase{"ANameInAComment", "function f() {}\n// call f|\n"},
                      DefinitionCase{"ANameInAString", "function f() {}\necho 'f|';\n"},
                      DefinitionCase{"AClassConstantOfTheKeyword", "class A {}\necho A::cla|ss;\n"},
                      DefinitionCase{"AVariable", "function a() {}\n$|a = 1;\n"},
                      DefinitionCase{"NothingThere", "function f() {}\n  |  \n"},
                      DefinitionCase{"TheDefinitionItself", "function ^sh|out() {}\n"},
                      DefinitionCase{"AClosureDefinesNothing", "$f = function () {};\nfunct|ion_exists('f');\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GoToDefinition, TheCaretGoesToTheNameItsKeyOrACtrlClickIsOn)
{
    PhpEditor editor;
    editor.resize(400, 300);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.setTextBytes("echo total(1, 2);\r\n\r\nfunction total($a, $b)\r\n{\r\n    return $a + $b;\r\n}\r\n");
    editor.setCursorPosition(0, 7);
    ASSERT_TRUE(editor.goToDefinition());
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(index, 9);
    EXPECT_EQ(editor.selectedText().toStdString(), "total") << "the name selected";

    editor.setCursorPosition(4, 5);
    EXPECT_FALSE(editor.goToDefinition()) << "return is no name";
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 4) << "nothing moves";
    EXPECT_EQ(index, 5);

    // A Ctrl+click on the call's name.
    const long at = editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 0) + 7;
    const QPoint point(static_cast<int>(editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, at)),
                       static_cast<int>(editor.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, at)) + 3);
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::ControlModifier, point);
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(index, 9);
    // A plain click there puts the caret there, as ever.
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, point);
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0);
}

} // namespace
