// A file dropped on the window opens as Open opens it; the editor's text kept at the end
// of one window comes back in the next with "Восстановить текст", and of several ended
// windows' texts the user picks one.
#include "app/editing/KeptText.h"
#include "app/support/AppTestSupport.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/FileDrops.h"
#include "app/window/MainWindow.h"
#include "editor/PhpEditor.h"
#include "fakes/FakeBridge.h"

#include <QAction>
#include <QDialog>
#include <QDropEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zelto;

namespace {

std::unique_ptr<QMimeData> urls(const QList<QUrl> &list)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(list);
    return data;
}

// Drags the data onto the widget's middle and drops it, as a file manager does; whether
// the drop was taken.
bool dropOn(QWidget *widget, const QMimeData *data)
{
    const QPointF middle(widget->width() / 2.0, widget->height() / 2.0);
    QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(middle, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

TEST(DroppedFile, TheFirstLocalFileOfTheDataIsOpened)
{
    struct Case {
        const char *name;
        QList<QUrl> urls;
        QString expected;
    };
    const Case cases[] = {
        {"one file", {QUrl::fromLocalFile("/tmp/a.php")}, "/tmp/a.php"},
        {"several files", {QUrl::fromLocalFile("/tmp/a.php"), QUrl::fromLocalFile("/tmp/b.php")}, "/tmp/a.php"},
        {"a web address first", {QUrl("http://example.com/x.php"), QUrl::fromLocalFile("/tmp/b.php")}, "/tmp/b.php"},
        {"a web address alone", {QUrl("https://example.com/x.php")}, ""},
        {"no addresses", {}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(droppedFileToOpen(urls(c.urls).get()), c.expected) << c.name;
    QMimeData text;
    text.setText("/tmp/a.php");
    EXPECT_EQ(droppedFileToOpen(&text), "") << "a text is no file";
    EXPECT_EQ(droppedFileToOpen(nullptr), "");
}

class Drops : public testing::Test {
protected:
    Drops() : fake("full"), form(nullptr, folder.file("ZeltoPHP.INI"), QString(), folder.file("state")) {}

    FolderWithLists folder;
    FakeBridge fake;
    MessageBoxRecorder boxes;
    MainWindow form;
};

TEST_F(Drops, AFileDroppedOnTheEditorOrTheViewerOpensAsOpenDoes)
{
    folder.write("first.php", "<?php echo 'first';\n");
    folder.write("second.php", "<?php echo 'second';\n");
    form.editor()->setTextBytes("unsaved text");
    const auto data = urls({QUrl::fromLocalFile(folder.file("first.php")), QUrl::fromLocalFile(folder.file("x.php"))});
    ASSERT_TRUE(dropOn(form.editor()->viewport(), data.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.statusText() == folder.file("first.php"); }, 5000));
    EXPECT_EQ(form.runner().lastOutput(), "file:" + folder.file("first.php").toStdString()) << "run as Open runs it";
    EXPECT_EQ(form.editor()->textBytes(), "<?php echo 'first';\r\n");
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();

    // The text the file replaced is kept, as at Open.
    form.menuItem(QStringLiteral("RestoreTextItem"))->trigger();
    EXPECT_EQ(form.editor()->textBytes(), "unsaved text\r\n");

    ASSERT_TRUE(dropOn(form.viewer(), urls({QUrl::fromLocalFile(folder.file("second.php"))}).get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.statusText() == folder.file("second.php"); }, 5000));
    EXPECT_EQ(form.editor()->textBytes(), "<?php echo 'second';\r\n");
}

TEST_F(Drops, AWebAddressIsLeftAloneAndAMissingFileIsReportedAsOpenReportsIt)
{
    // A web address is the widget's own business (the editor takes it as text): it
    // opens and runs nothing.
    const std::string startUpRun = form.runner().lastOutput();
    dropOn(form.editor()->viewport(), urls({QUrl("http://example.com/page.php")}).get());
    QTest::qWait(50);
    EXPECT_EQ(form.runner().lastOutput(), startUpRun);
    EXPECT_EQ(form.statusText(), "");

    form.editor()->setTextBytes("kept");

    const QString missing = folder.file("gone.php");
    ASSERT_TRUE(dropOn(form.editor()->viewport(), urls({QUrl::fromLocalFile(missing)}).get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
    EXPECT_EQ(boxes.texts.value(0), "Cannot open file \"" + missing + "\". No such file or directory.");
    EXPECT_EQ(form.editor()->textBytes(), "kept\r\n");
    EXPECT_EQ(form.statusText(), "");
}

TEST_F(Drops, TheTextKeptAtExitComesBackInTheNextWindowAsOneUndoStep)
{
    QAction *restore = form.menuItem(QStringLiteral("RestoreTextItem"));
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), QStringLiteral("&Восстановить текст"));
    EXPECT_EQ(restore->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    EXPECT_EQ(restore->parent(), form.menuBar()->findChild<QMenu *>(QStringLiteral("FileMenu")));

    QByteArray typed;
    {
        MainWindow ended(nullptr, folder.file("ZeltoPHP.INI"), QString(), folder.file("state"));
        ended.editor()->replaceSelectedBytes("typed, never saved; ");
        typed = ended.editor()->textBytes();
        ended.exitNow(); // Esc: nothing is asked
    }

    MainWindow next(nullptr, folder.file("ZeltoPHP.INI"), QString(), folder.file("state"));
    const QByteArray start = next.editor()->textBytes();
    ASSERT_NE(start, typed);
    next.menuItem(QStringLiteral("RestoreTextItem"))->trigger();
    EXPECT_EQ(next.editor()->textBytes(), typed);
    next.menuItem(QStringLiteral("UndoItem"))->trigger();
    EXPECT_EQ(next.editor()->textBytes(), start) << "one undo gives back what was there";
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
}

// Answers the next choice among kept texts once it shows: takes the given row with Enter,
// or with -1 closes it with Esc; records the rows it showed.
void answerKeptTextChoice(int row, QStringList &shown)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, row, &shown] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QStringLiteral("KeptTextChoice"))
            return;
        poll->deleteLater();
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("KeptTexts"));
        for (int i = 0; i < list->count(); ++i)
            shown.append(list->item(i)->text());
        if (row < 0) {
            QTest::keyClick(list, Qt::Key_Escape);
            return;
        }
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Return);
    });
    poll->start(20);
}

TEST_F(Drops, OfTheTextsOfSeveralEndedWindowsTheUserPicksOne)
{
    // An Esc of an earlier test in this process asked its absent message loop to end,
    // which would end the choice's at once: a loop of the program's own starts afresh.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const QString ini = folder.file("ZeltoPHP.INI");
    QString keptByA, keptByB;
    {
        MainWindow a(nullptr, ini, QString(), folder.file("state"));
        MainWindow b(nullptr, ini, QString(), folder.file("state"));
        a.editor()->setTextBytes("<?php echo 'A';");
        ASSERT_TRUE(a.keptText().keepNow());
        b.editor()->setTextBytes("<?php echo 'B';");
        // Closed, not ended with Esc: that ends the message loop the choice would run.
        b.close();
        a.close();
        keptByA = a.keptText().keptFile();
        keptByB = b.keptText().keptFile();
    }
    // B's text was kept last.
    for (const auto &[file, age] : {std::pair{keptByA, -120}, std::pair{keptByB, -60}}) {
        QFile kept(file);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly) &&
                    kept.setFileTime(QDateTime::currentDateTime().addSecs(age), QFileDevice::FileModificationTime));
    }

    MainWindow next(nullptr, ini, QString(), folder.file("state"));
    const QByteArray start = next.editor()->textBytes();
    QStringList shown;
    answerKeptTextChoice(1, shown);
    next.menuItem(QStringLiteral("RestoreTextItem"))->trigger();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(" — <?php echo 'B';"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral(" — <?php echo 'A';"))) << shown[1].toStdString();
    EXPECT_EQ(next.editor()->textBytes(), "<?php echo 'A';\r\n");

    // Esc takes nothing.
    shown.clear();
    answerKeptTextChoice(-1, shown);
    next.menuItem(QStringLiteral("RestoreTextItem"))->trigger();
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(next.editor()->textBytes(), "<?php echo 'A';\r\n");
    next.menuItem(QStringLiteral("UndoItem"))->trigger();
    EXPECT_EQ(next.editor()->textBytes(), start);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
}

TEST_F(Drops, AStateFolderThatTakesNoFileIsSaidInTheStatusBar)
{
    folder.write("blocked", "a file where the folder would be");
    MainWindow blocked(nullptr, folder.file("ZeltoPHP.INI"), QString(), folder.file("blocked/zeltophp"));
    blocked.keptText().setInterval(10);
    blocked.editor()->replaceSelectedBytes("x");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return blocked.statusBar()->currentMessage().startsWith(QStringLiteral("Текст редактора не сохранён")); },
        3000));
    EXPECT_TRUE(boxes.texts.isEmpty()) << "no box";
}

} // namespace
