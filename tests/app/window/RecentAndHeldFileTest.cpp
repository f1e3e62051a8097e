// The file the editor holds: Save's dialog opens in its folder, the files last opened or
// saved come back in "Последние файлы" of the next window, and a change another program
// makes to the file on disk reloads an unedited text at once and is only offered over
// an edited one.
#include "app/support/AppTestSupport.h"
#include "app/window/DiskChangeBar.h"
#include "app/window/HeldFile.h"
#include "app/window/MainWindow.h"
#include "app/window/WorkArea.h"
#include "editor/PhpEditor.h"
#include "fakes/FakeBridge.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelto;

namespace {

class HeldFiles : public testing::Test {
protected:
    HeldFiles() : fake("full"), form(nullptr, settingsFile(), QString(), folder.file("state"))
    {
        form.heldFile().setSettleTime(20);
    }

    QString settingsFile() const { return folder.file("ZeltoPHP.INI"); }

    // A file of its own folder, away from the working folder.
    QString elsewhere(const QString &name, const QByteArray &bytes)
    {
        const QString path = others.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write test fixture");
        return path;
    }

    // What the Save dialog shows when it comes up (its folder, its name field); cancels.
    std::pair<QString, QString> saveDialogShown()
    {
        std::pair<QString, QString> shown{"<no dialog>", "<no dialog>"};
        DialogAnswer<QFileDialog> look([&shown](QFileDialog *dialog) {
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            shown = {dialog->directory().absolutePath(), name ? name->text() : "<no name field>"};
            dialog->reject();
        });
        form.saveButton()->click();
        return shown;
    }

    void saveAs(const QString &path)
    {
        DialogAnswer<QFileDialog> answer([path](QFileDialog *dialog) {
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        });
        form.saveButton()->click();
        ASSERT_EQ(answer.answered, 1);
    }

    // The paths "Последние файлы" offers once "Файл" opens, as the user sees them.
    static QStringList recentFilesShown(MainWindow &window)
    {
        auto *fileMenu = window.menuBar()->findChild<QMenu *>("FileMenu");
        auto *recent = window.menuBar()->findChild<QMenu *>("RecentFilesMenu");
        if (!fileMenu || !recent)
            return {"<no menu>"};
        fileMenu->popup(window.mapToGlobal(QPoint(0, 0)));
        QCoreApplication::processEvents();
        QStringList shown;
        for (QAction *item : recent->actions())
            shown << item->data().toString();
        fileMenu->hide();
        if (shown.isEmpty() == recent->isEnabled())
            shown << "<enabled without files, or disabled with some>";
        return shown;
    }

    // Another program writes the file: a new file renamed over it, as most editors save.
    static void writeBehindTheBack(const QString &path, const QByteArray &bytes)
    {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ASSERT_TRUE(file.commit());
    }

    DiskChangeBar *bar() const { return form.workArea().diskChangeBar(); }

    FolderWithLists folder;
    QTemporaryDir othersFolder;
    QDir others{othersFolder.path()};
    FakeBridge fake;
    MessageBoxRecorder boxes;
    MainWindow form;
};

TEST_F(HeldFiles, SavesDialogOpensInTheFolderOfTheFileTheEditorHolds)
{
    EXPECT_EQ(saveDialogShown(), std::make_pair(QDir::currentPath(), QString())) << "nothing held: the working folder";

    const QString opened = elsewhere("opened.php", "echo 1;\n");
    form.openFile(opened);
    EXPECT_EQ(saveDialogShown(), std::make_pair(others.absolutePath(), QString())) << "after Open";

    // A name chosen in the dialog: its folder is the saved file's, which the editor then holds.
    QDir(folder.path()).mkdir("saved");
    saveAs(folder.file("saved/copy.php"));
    EXPECT_EQ(saveDialogShown(), std::make_pair(folder.file("saved"), QString("copy.php")));

    // Open of a file elsewhere again: its folder, the name field as it was.
    form.openFile(opened);
    EXPECT_EQ(saveDialogShown(), std::make_pair(others.absolutePath(), QString("copy.php")));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

TEST_F(HeldFiles, TheFilesOpenedComeBackInTheNextWindowNewestFirstTheMissingDropped)
{
    EXPECT_EQ(recentFilesShown(form), QStringList()) << "a first start offers none";
    const QString a = elsewhere("a.php", "a\n"), b = elsewhere("b.php", "b\n"), c = elsewhere("c & d.php", "c\n");
    for (const QString &file : {a, b, c, a})
        form.openFile(file);
    form.close();

    MainWindow next(nullptr, settingsFile(), QString(), folder.file("state2"));
    EXPECT_EQ(recentFilesShown(next), QStringList({a, c, b}));
    auto *recent = next.menuBar()->findChild<QMenu *>("RecentFilesMenu");
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->title(), "Пос&ледние файлы");
    const QList<QAction *> fileItems = next.menuBar()->findChild<QMenu *>("FileMenu")->actions();
    const qsizetype place = fileItems.indexOf(recent->menuAction());
    ASSERT_GE(place, 0) << "under Файл";
    EXPECT_EQ(fileItems.value(place + 1)->objectName(), "PrintSeparator") << "before the print items";
    EXPECT_EQ(recent->actions().value(1)->text(), "&2 " + others.filePath("c && d.php")) << "a & of the path shown";

    QFile::remove(b);
    EXPECT_EQ(recentFilesShown(next), QStringList({a, c})) << "a file gone is not offered";

    // A click opens it as Open does: run, loaded, held, first in the list.
    recent->actions().value(1)->trigger();
    EXPECT_EQ(next.editor()->textBytes(), "c\r\n");
    EXPECT_EQ(next.statusText(), c);
    EXPECT_EQ(next.runner().lastOutput(), "file:" + c.toStdString());
    EXPECT_EQ(next.heldFile().file(), c);
    EXPECT_EQ(recentFilesShown(next), QStringList({c, a}));

    // A save counts as well.
    const QString saved = folder.file("saved.php");
    next.editor()->setTextBytes("saved");
    DialogAnswer<QFileDialog> answer([saved](QFileDialog *dialog) {
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        name->setText(saved);
        QTest::keyClick(name, Qt::Key_Return);
    });
    next.saveButton()->click();
    EXPECT_EQ(recentFilesShown(next), QStringList({saved, c, a}));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

TEST_F(HeldFiles, AFileChangedOnDiskUnderAnUneditedTextIsReloadedAtOnceAsOneUndoStep)
{
    const QString file = elsewhere("page.php", "first\n");
    form.openFile(file);
    QSignalSpy changes(&form.heldFile(), &HeldFile::changedOnDisk);

    // Written in place, then replaced by a rename: both are followed.
    {
        QFile inPlace(file);
        ASSERT_TRUE(inPlace.open(QIODevice::WriteOnly | QIODevice::Truncate));
        inPlace.write("second\n");
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.editor()->textBytes() == "second\r\n"; }, 10000));
    writeBehindTheBack(file, "third\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.editor()->textBytes() == "third\r\n"; }, 10000));
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_FALSE(bar()->isVisibleTo(&form));
    for (const QList<QVariant> &change : changes)
        EXPECT_EQ(change.value(0).value<HeldFile::Change>(), HeldFile::Change::Reloaded);

    form.menuItem("UndoItem")->trigger();
    EXPECT_EQ(form.editor()->textBytes(), "second\r\n") << "one undo gives back the text before the reload";

    // The program's own save is no change of another program's.
    form.editor()->setTextBytes("mine");
    saveAs(file);
    const qsizetype seen = changes.size();
    QTest::qWait(300);
    EXPECT_EQ(changes.size(), seen) << "a save of its own is no change on disk";
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

TEST_F(HeldFiles, AChangeUnderAnEditedTextIsOfferedByTheBarAndNothingIsLost)
{
    const QString file = elsewhere("page.php", "on disk\n");
    form.openFile(file);
    form.editor()->replaceSelectedBytes("typed ");
    const QByteArray edited = form.editor()->textBytes();

    writeBehindTheBack(file, "changed elsewhere\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->isVisibleTo(&form); }, 10000));
    EXPECT_EQ(bar()->message(), "Файл изменён на диске другой программой.");
    EXPECT_EQ(form.editor()->textBytes(), edited) << "untouched until the user says";

    // "Оставить": the edits stay, the bar goes.
    bar()->findChild<QPushButton *>("KeepButton")->click();
    EXPECT_FALSE(bar()->isVisibleTo(&form));
    EXPECT_EQ(form.editor()->textBytes(), edited);

    // Another change: offered again; "Перезагрузить" takes the file's text, the edits one undo away.
    writeBehindTheBack(file, "changed again\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->isVisibleTo(&form); }, 10000));
    auto *reload = bar()->findChild<QPushButton *>("ReloadButton");
    ASSERT_TRUE(reload->isVisibleTo(bar()));
    EXPECT_EQ(reload->text(), "Перезагрузить");
    reload->click();
    EXPECT_EQ(form.editor()->textBytes(), "changed again\r\n");
    EXPECT_FALSE(bar()->isVisibleTo(&form));
    form.menuItem("UndoItem")->trigger();
    EXPECT_EQ(form.editor()->textBytes(), edited);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

TEST_F(HeldFiles, AFileRemovedIsSaidAndTheTextStaysAndItsReturnIsReloaded)
{
    const QString file = elsewhere("page.php", "kept\n");
    form.openFile(file);
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->isVisibleTo(&form); }, 10000));
    EXPECT_EQ(bar()->message(), "Файл удалён с диска другой программой.");
    EXPECT_FALSE(bar()->findChild<QPushButton *>("ReloadButton")->isVisibleTo(bar())) << "nothing to reload";
    EXPECT_EQ(form.editor()->textBytes(), "kept\r\n");

    // Back (the text still as opened): reloaded, the bar gone.
    writeBehindTheBack(file, "back\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.editor()->textBytes() == "back\r\n"; }, 10000));
    EXPECT_FALSE(bar()->isVisibleTo(&form));

    // Opening another file hides what the bar said of the one before.
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->isVisibleTo(&form); }, 10000));
    form.openFile(elsewhere("other.php", "other\n"));
    EXPECT_FALSE(bar()->isVisibleTo(&form));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

} // namespace
