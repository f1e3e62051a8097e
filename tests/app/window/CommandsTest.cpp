// The commands of the main window, from their buttons and keys, against a fake bridge
// that prints back the script it is given.
#include "app/support/AppTestSupport.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/MainWindow.h"
#include "editor/PhpEditor.h"
#include "fakes/FakeBridge.h"
#include "settings/OuterBounds.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPrinterInfo>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zelto;

namespace {
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

class Commands : public testing::Test {
protected:
    Commands() : fake("full"), form(nullptr, folder.file("ZeltoPHP.INI")) {}

    // A strip's button by its accessor (&MainWindow::runButton ...), and its click.
    using Button = QToolButton *(MainWindow::*)() const;
    void press(Button button) { (form.*button)()->click(); }

    // Chooses `path` in the next file dialog (or cancels it when empty).
    std::unique_ptr<DialogAnswer<QFileDialog>> answerFileDialog(const QString &path)
    {
        return std::make_unique<DialogAnswer<QFileDialog>>([path](QFileDialog *dialog) {
            // As a user does: the name typed into the dialog's name field, then Enter.
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            if (path.isEmpty() || !name) {
                dialog->reject();
                return;
            }
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        });
    }

    FolderWithLists folder;
    FakeBridge fake;
    MessageBoxRecorder boxes;
    MainWindow form;
};
} // namespace

TEST_F(Commands, RunHandsTheWholeTextAndRunWithTagsTheTextWithoutTags)
{
    form.editor()->setTextBytes("<?php echo 1; ?>");
    press(&MainWindow::runButton);
    EXPECT_EQ(form.runner().lastOutput(), "<?php echo 1; ?>\r\n");
    press(&MainWindow::runWithTagsButton);
    EXPECT_EQ(form.runner().lastOutput(), " echo 1; \r\n");
    EXPECT_EQ(form.editor()->textBytes(), "<?php echo 1; ?>\r\n") << "the editor's text is not changed";
    EXPECT_FALSE(form.editor()->canUndo());
    ASSERT_TRUE(waitForLoad(form.viewer()));
    EXPECT_EQ(evaluate(form.viewer(), "document.body.textContent").toString().trimmed(), "echo 1;");
}

TEST_F(Commands, OpenOfAMissingNameRunsItReportsItAndKeepsTheEditor)
{
    form.editor()->setTextBytes("kept");
    const QString missing = folder.file("missing.php");
    auto answer = answerFileDialog(missing);
    press(&MainWindow::openButton);
    EXPECT_EQ(form.runner().lastOutput(), "file:" + missing.toStdString()) << "the run is attempted";
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], "Cannot open file \"" + missing + "\". No such file or directory.");
    EXPECT_EQ(form.editor()->textBytes(), "kept\r\n");
    EXPECT_EQ(form.statusText(), "");
}

TEST_F(Commands, OpenThenSaveKeepsTheLineBreaksAndTheStatusBarFollowsTheRules)
{
    const QString in = folder.file("lf.php");
    folder.write("lf.php", "a\nb \xcf\xf0\n");
    {
        auto answer = answerFileDialog(in);
        press(&MainWindow::openButton);
    }
    EXPECT_EQ(form.statusText(), in);
    EXPECT_EQ(form.runner().fileName(), in.toStdString());
    EXPECT_FALSE(form.editor()->canUndo());
    {
        auto cancel = answerFileDialog(QString());
        press(&MainWindow::saveButton);
    }
    EXPECT_EQ(form.statusText(), "") << "a cancel before any save empties the status bar";

    const QString out = folder.file("out.php");
    {
        auto answer = answerFileDialog(out);
        press(&MainWindow::saveButton);
    }
    EXPECT_EQ(readFile(out), "a\nb \xcf\xf0\n");
    EXPECT_EQ(form.statusText(), out);
    {
        auto cancel = answerFileDialog(QString());
        press(&MainWindow::saveButton);
    }
    EXPECT_EQ(form.statusText(), out) << "a later cancel shows the name last chosen";
}

TEST_F(Commands, FailedSaveReportsAndLeavesTheStatusBar)
{
    const QString good = folder.file("good.php");
    {
        auto answer = answerFileDialog(good);
        press(&MainWindow::saveButton);
    }
    const QString bad = folder.file("no-such-folder/x.php");
    {
        auto answer = answerFileDialog(bad);
        press(&MainWindow::saveButton);
    }
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith("Cannot create file \"" + bad + "\". ")) << boxes.texts[0].toStdString();
    EXPECT_EQ(form.statusText(), good);
}

TEST_F(Commands, ReplaceAllWithBothBoxesCancelledEmptiesUndoOnly)
{
    form.editor()->setTextBytes("echo 1;");
    form.editor()->replaceSelectedBytes("x");
    ASSERT_TRUE(form.editor()->canUndo());
    DialogAnswer<QInputDialog> cancel([](QInputDialog *box) { box->reject(); });
    press(&MainWindow::replaceAllButton);
    EXPECT_EQ(cancel.answered, 2) << "the second box is shown whatever happened to the first";
    EXPECT_FALSE(form.editor()->canUndo());
    EXPECT_EQ(form.editor()->textBytes(), "xecho 1;\r\n");
}

TEST_F(Commands, ReplaceAllsBoxesAreCentredOnTheScreenNotOverTheWindow)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    zelto::setOuterBounds(form, QRect(0, 0, 300, 200)); // in a corner, far from the middle
    QTest::qWait(50);
    QList<QPoint> centres;
    DialogAnswer<QInputDialog> cancel([&](QInputDialog *box) {
        centres << box->frameGeometry().center();
        box->reject();
    });
    press(&MainWindow::replaceAllButton);
    ASSERT_EQ(centres.size(), 2);
    const QPoint middle = form.screen()->geometry().center();
    for (const QPoint &centre : centres) {
        EXPECT_LE(std::abs(centre.x() - middle.x()), 1) << centre.x() << " vs " << middle.x();
        EXPECT_LE(std::abs(centre.y() - middle.y()), 1) << centre.y() << " vs " << middle.y();
    }
}

TEST_F(Commands, ReplaceAllAsksTwiceAndReplacesWithoutRegardToCase)
{
    form.editor()->setTextBytes("Echo 1;\r\necho 2;");
    QStringList prompts;
    const QStringList answers{"ECHO", "print"};
    DialogAnswer<QInputDialog> answer([&](QInputDialog *box) {
        prompts << box->windowTitle() + "/" + box->labelText();
        auto *edit = box->findChild<QLineEdit *>();
        EXPECT_EQ(edit ? edit->maxLength() : 0, 255);
        box->setTextValue(answers.value(prompts.size() - 1));
        box->accept();
    });
    press(&MainWindow::replaceAllButton);
    EXPECT_EQ(prompts, (QStringList{"Замена/Заменить:", "Замена/На:"}));
    EXPECT_EQ(form.editor()->textBytes(), "print 1;\r\nprint 2;\r\n");
}

TEST_F(Commands, NumberLinesIsOneUndoStep)
{
    form.editor()->setTextBytes("a\r\n\r\nb");
    press(&MainWindow::numberLinesButton);
    EXPECT_EQ(form.editor()->textBytes(), "0   a\r\n1   \r\n2   b\r\n");
    press(&MainWindow::numberLinesButton);
    EXPECT_EQ(form.editor()->lineBytes(0), "0   0   a");
    press(&MainWindow::undoButton);
    EXPECT_EQ(form.editor()->textBytes(), "0   a\r\n1   \r\n2   b\r\n");
    press(&MainWindow::undoButton);
    EXPECT_EQ(form.editor()->textBytes(), "a\r\n\r\nb\r\n");
}

TEST_F(Commands, TemplateReplacesTheSelectionAndUndoBringsItBack)
{
    form.editor()->setTextBytes("abc");
    form.editor()->setSelection(0, 1, 0, 2);
    QAction *item = form.templatesMenu()->findChild<QAction *>("ScriptTagTemplate");
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(form.editor()->textBytes(), "a<script language=\"php\"></script>c\r\n");
    press(&MainWindow::undoButton);
    EXPECT_EQ(form.editor()->textBytes(), "abc\r\n");
}

TEST_F(Commands, PickingAListItemInsertsItAndKeepsTheFocusOnTheList)
{
    form.variablesList()->addItem("$_SERVER", QByteArray("$_SERVER"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.editor()->setTextBytes("x");
    form.variablesList()->setFocus();
    emit form.variablesList()->activated(form.variablesList()->count() - 1);
    EXPECT_EQ(form.editor()->textBytes(), "$_SERVERx\r\n");
    EXPECT_EQ(form.variablesList()->currentText(), "$_SERVER");
    EXPECT_TRUE(form.variablesList()->hasFocus());
}

TEST_F(Commands, MenuKeysWinOverTheEditorsOwnBindings)
{
    const QString marker = folder.file("started");
    folder.write("new-copy.sh", "#!/bin/sh\necho \"$#:$(pwd)\" > started\n");
    QFile::setPermissions(folder.file("new-copy.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    form.setNewCopyProgram(folder.file("new-copy.sh"));
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.editor()->setFocus();

    form.editor()->setTextBytes("one\r\ntwo");
    form.editor()->setCursorPosition(0, 0);
    QTest::keyClick(form.editor(), Qt::Key_Delete);
    EXPECT_EQ(form.editor()->textBytes(), "one\r\ntwo\r\n") << "Del without a selection does nothing";

    form.editor()->replaceSelectedBytes("zero ");
    QTest::keyClick(form.editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form.editor()->textBytes(), "one\r\ntwo\r\n");
    QTest::keyClick(form.editor(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(form.editor()->textBytes(), "zero one\r\ntwo\r\n") << "Ctrl+Y redoes instead of deleting the line";

    QTest::keyClick(form.editor(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(form.editor()->lineCount(), 2) << "Ctrl+N inserts no line";
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i)
        QTest::qWait(50);
    EXPECT_EQ(readFile(marker).trimmed(), "0:" + QDir(folder.path()).canonicalPath().toUtf8())
        << "a new copy starts with no arguments in the same working folder";
}

TEST_F(Commands, PrintWithoutADefaultPrinterIsReportedAndLeavesTheEditor)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer; the test would print";
    form.editor()->setTextBytes("echo 1;");
    press(&MainWindow::printButton);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], "Принтер по умолчанию не задан.");
    EXPECT_EQ(boxes.captions[0], "Zelto PHP 2.0");
    EXPECT_EQ(form.editor()->textBytes(), "echo 1;\r\n");
}

TEST_F(Commands, FileDialogsOfferTheNameLastChosenNotTheOneTypedAndCancelled)
{
    // Types `typed` into the dialog's name field, then cancels, as a user does.
    auto typeAndCancel = [](const QString &typed) {
        return std::make_unique<DialogAnswer<QFileDialog>>([typed](QFileDialog *dialog) {
            if (auto *name = dialog->findChild<QLineEdit *>("fileNameEdit"))
                QTest::keyClicks(name, typed);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    };
    // What the name field holds when the dialog comes up; cancels.
    auto offered = [this](Button button) {
        QString shown = "<no dialog>";
        {
            DialogAnswer<QFileDialog> look([&shown](QFileDialog *dialog) {
                auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
                shown = name ? name->text() : "<no name field>";
                dialog->reject();
            });
            press(button);
        }
        return shown;
    };

    const struct {
        const char *name;
        Button button;
        const char *chosenFile;
    } dialogs[] = {{"Save", &MainWindow::saveButton, "saved.php"}, {"Open", &MainWindow::openButton, "opened.php"}};
    for (const auto &[name, button, chosenFile] : dialogs) {
        SCOPED_TRACE(name);
        {
            auto cancel = typeAndCancel("typed.php");
            press(button);
            ASSERT_EQ(cancel->answered, 1);
        }
        EXPECT_EQ(offered(button), "") << "nothing chosen yet: the field is empty";

        const QString chosen = folder.file(chosenFile);
        folder.write(chosenFile, "echo 1;\n");
        {
            auto answer = answerFileDialog(chosen);
            press(button);
        }
        {
            auto cancel = typeAndCancel("other.php");
            press(button);
        }
        EXPECT_EQ(offered(button), QFileInfo(chosen).fileName()) << "the name chosen with OK";
    }
    EXPECT_EQ(form.statusText(), folder.file("opened.php"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(Commands, OpenOfSomethingThatIsNoFileIsRefusedBeforeTheRun)
{
    // A FIFO with no writer would hang the run and then the load for good.
    const QString fifo = folder.file("x.php");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    form.editor()->setTextBytes("kept");
    const std::string output = form.runner().lastOutput();
    auto answer = answerFileDialog(fifo);
    press(&MainWindow::openButton);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], "Cannot open file \"" + fifo + "\". Not a regular file.");
    EXPECT_EQ(form.runner().lastOutput(), output) << "nothing was run";
    EXPECT_EQ(form.runner().fileName(), "");
    EXPECT_EQ(form.editor()->textBytes(), "kept\r\n");
    EXPECT_EQ(form.statusText(), "");
}
TEST_F(Commands, SaveAddsPhpInLowerCaseAndOpenFindsTheScriptOfANameWithoutExtension)
{
    {
        auto answer = answerFileDialog(folder.file("noext"));
        form.editor()->setTextBytes("echo 'saved';");
        press(&MainWindow::saveButton);
        ASSERT_EQ(answer->answered, 1);
    }
    EXPECT_TRUE(QFileInfo::exists(folder.file("noext.php")));
    EXPECT_FALSE(QFileInfo::exists(folder.file("noext.PHP")));
    EXPECT_EQ(form.statusText(), folder.file("noext.php"));

    const struct {
        const char *typed;
        std::vector<const char *> files; // in the folder, each holding its own name
        const char *opened;
    } cases[] = {
        {"page", {"page.php"}, "page.php"},
        {"upper", {"upper.PHP"}, "upper.PHP"},
        {"mixed", {"mixed.Php"}, "mixed.Php"},
        {"both", {"both.PHP", "both.php"}, "both.php"},
        {"bare", {"bare"}, "bare"},
        {"named.txt", {"named.txt", "named.txt.php"}, "named.txt"},
    };
    for (const auto &c : cases) {
        for (const char *file : c.files)
            folder.write(file, QByteArray("echo '") + file + "';\n");
        auto answer = answerFileDialog(folder.file(c.typed));
        press(&MainWindow::openButton);
        ASSERT_EQ(answer->answered, 1) << c.typed;
        EXPECT_EQ(form.statusText(), folder.file(c.opened)) << c.typed;
        EXPECT_EQ(form.editor()->textBytes(), QByteArray("echo '") + c.opened + "';\r\n") << c.typed;
        EXPECT_EQ(form.runner().lastOutput(), "file:" + folder.file(c.opened).toStdString()) << c.typed;
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();

    // A name that is nowhere: the open of "name.php" is reported missing.
    auto answer = answerFileDialog(folder.file("nowhere"));
    press(&MainWindow::openButton);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], "Cannot open file \"" + folder.file("nowhere.php") + "\". No such file or directory.");
}

TEST_F(Commands, TheFileFiltersMatchTheExtensionInAnyCase)
{
    for (const char *file : {"a.php", "b.PHP", "c.Php", "d.txt", "e.pHtMl"})
        folder.write(file, "1");
    QStringList shown;
    {
        DialogAnswer<QFileDialog> look([&](QFileDialog *dialog) {
            dialog->setDirectory(folder.path());
            auto *view = dialog->findChild<QAbstractItemView *>("listView");
            for (int i = 0; i < 100 && view && view->model()->rowCount(view->rootIndex()) < 4; ++i)
                QTest::qWait(20);
            QTest::qWait(100);
            for (int row = 0; view && row < view->model()->rowCount(view->rootIndex()); ++row)
                shown << view->model()->index(row, 0, view->rootIndex()).data().toString();
            dialog->reject();
        });
        press(&MainWindow::openButton);
    }
    shown.sort();
    EXPECT_EQ(shown.join(' ').toStdString(), "a.php b.PHP c.Php e.pHtMl") << "the Open dialog's scripts";
}
