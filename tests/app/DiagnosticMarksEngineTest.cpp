// The marks real PHP scripts leave in the editor after a run, and where a click on an
// error message in the page takes the caret.
#include "app/AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/OutputViewer.h"
#include "bridge/BridgeLibrary.h"
#include "editor/PhpEditor.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelto;

namespace {

struct RealEngine {
    RealEngine() { loadBridgeFrom(ZELTOPHP_LIBRARY); }
    ~RealEngine() { unloadBridge(); }
};

// The marks as "line:kind" words, lines from 1, kind W or E.
std::string describe(const PhpEditor &editor)
{
    QStringList words;
    for (const PhpEditor::LineMark &m : editor.lineMarks())
        words << QStringLiteral("%1:%2").arg(m.line + 1).arg(m.kind == PhpEditor::LineMarkKind::Error ? "E" : "W");
    return words.join(' ').toStdString();
}

struct WithEngineMarks : testing::Test {
    WithEngineMarks() : form(nullptr, folder.file("ZeltoPHP.INI")) {}
    RealEngine engine;
    FolderWithLists folder;
    MessageBoxRecorder boxes;
    MainWindow form;
};

TEST_F(WithEngineMarks, ScriptsAndTheMarksTheyLeave)
{
    folder.write("inc.php", "<?php\necho $in_include;\n");
    const struct {
        const char *name;
        QByteArray text;
        int button; // 4: Run, 5: Run with tags
        const char *marks;
    } cases[] = {
        {"an undefined variable on line 3", "echo 1;\r\necho 2;\r\necho $x;\r\n", 4, "3:W"},
        {"a fatal error on line 2", "echo 1;\r\nundefined_fn();\r\n", 4, "2:E"},
        {"trigger_error in a function called from line 5",
         "function f() {\r\n  trigger_error('mind', E_USER_WARNING);\r\n}\r\n\r\nf();\r\n", 4, "2:W"},
        {"an error in an included file", "echo 1;\r\ninclude 'inc.php';\r\n", 4, ""},
        {"eval()'d code", "eval('echo $y;');\r\n", 4, ""},
        {"an uncaught exception", "echo 1;\r\n\r\nthrow new Exception('boom');\r\n", 4, "3:E"},
        {"a deprecation and a warning", "strlen(null);\r\necho $a;\r\n", 4, "1:W 2:W"},
        {"Run with tags keeps the lines", "<?php\r\necho 1;\r\necho $x;\r\n?>\r\n", 5, "3:W"},
        {"a clean script", "echo 'clean';\r\n", 4, ""},
    };
    for (const auto &c : cases) {
        form.editor->setTextBytes(c.text);
        form.toolButtons[static_cast<std::size_t>(c.button)]->click();
        EXPECT_EQ(describe(*form.editor), c.marks) << c.name;
    }
    form.editor->setTextBytes("echo 1;\r\necho $x;\r\n");
    form.toolButtons[4]->click();
    EXPECT_EQ(form.editor->lineMarkToolTip(1).toStdString(), "Warning: Undefined variable $x");
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(WithEngineMarks, OpenMarksTheOpenedFile)
{
    folder.write("page.php", "<html>\n<?php\ninclude 'inc.php';\necho $x;\n?>\n</html>\n");
    folder.write("inc.php", "<?php echo $in_include;\n");
    DialogAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        name->setText(folder.file("page.php"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    form.editor->setTextBytes("echo $before;\r\n");
    form.toolButtons[4]->click();
    ASSERT_EQ(describe(*form.editor), "1:W");
    form.toolButtons[2]->click();
    EXPECT_EQ(answer.answered, 1);
    EXPECT_EQ(form.editor->lineBytes(3), "echo $x;");
    EXPECT_EQ(describe(*form.editor), "4:W") << "the file's own line, not the included file's";
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

} // namespace
