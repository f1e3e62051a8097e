// The editor's text kept in the state folder: kept while it differs from what was saved
// or opened, brought back as one undo step, the earlier session's text not lost to the
// next one's, and a folder that takes no file said, never half-written.
#include "app/editing/KeptText.h"
#include "app/support/WorkingFolder.h"
#include "editor/PhpEditor.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace zelto;

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

class KeptTextTest : public testing::Test {
protected:
    KeptTextTest() { editor.setTextBytes("opened"); }

    // A keeper as a new session of the program makes it, its editor holding `text`.
    std::unique_ptr<KeptText> session(PhpEditor &in, const QByteArray &text)
    {
        in.setTextBytes(text);
        return std::make_unique<KeptText>(in, state, nullptr);
    }

    WorkingFolder folder;
    QString state = folder.file("state/zeltophp");
    PhpEditor editor;
};

TEST_F(KeptTextTest, KeptEveryIntervalOnlyWhileTheTextDiffersFromWhatWasOpened)
{
    KeptText kept(editor, state);
    kept.setInterval(10);
    QTest::qWait(60);
    EXPECT_FALSE(QFileInfo::exists(kept.keptFile())) << "the opened text is in its file already";

    editor.replaceSelectedBytes("typed ");
    EXPECT_TRUE(QTest::qWaitFor([&] { return contentsOf(kept.keptFile()) == "typed opened\r\n"; }, 2000));

    // Back to what was opened: the last kept text stays, nothing is written over it.
    editor.undoStep();
    QTest::qWait(60);
    EXPECT_EQ(contentsOf(kept.keptFile()), "typed opened\r\n");

    editor.replaceSelectedBytes("again ");
    EXPECT_TRUE(QTest::qWaitFor([&] { return contentsOf(kept.keptFile()) == "again opened\r\n"; }, 2000));
    EXPECT_EQ(QFileInfo(state).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0)
        << "the folder is the user's alone";
}

TEST_F(KeptTextTest, TheTextKeptAtTheEndComesBackInTheNextSessionAsOneUndoStep)
{
    {
        auto first = session(editor, "first session's text");
        editor.replaceSelectedBytes("unsaved ");
        EXPECT_TRUE(first->keepAtExit());
    }
    PhpEditor next;
    auto second = session(next, "<?php\necho 1;\n");
    ASSERT_TRUE(second->restore());
    EXPECT_EQ(next.textBytes(), "unsaved first session's text\r\n");
    next.undoStep();
    EXPECT_EQ(next.textBytes(), "<?php\r\necho 1;\r\n") << "one undo gives back what was there";
    EXPECT_FALSE(next.canUndo());
}

TEST_F(KeptTextTest, TheEarlierSessionsTextOutlivesWhatTheNextSessionKeeps)
{
    {
        auto first = session(editor, "");
        editor.replaceSelectedBytes("from the first session");
        first->keepAtExit();
    }
    PhpEditor next;
    auto second = session(next, "start");
    next.replaceSelectedBytes("typed in the second ");
    ASSERT_TRUE(second->keepNow());
    EXPECT_EQ(contentsOf(second->keptFile()), "typed in the second start\r\n");
    ASSERT_TRUE(second->restore());
    EXPECT_EQ(next.textBytes(), "from the first session\r\n");
    next.undoStep();
    EXPECT_EQ(next.textBytes(), "typed in the second start\r\n");
}

TEST_F(KeptTextTest, TheTextAFileReplacedComesBack)
{
    // What the window does around Open: the text kept, the file loaded, marked opened.
    KeptText kept(editor, state);
    editor.replaceSelectedBytes("not saved, ");
    ASSERT_TRUE(kept.keepNow());
    folder.write("other.php", "<?php echo 2;\n");
    editor.loadFromFile(folder.file("other.php"));
    kept.markSavedOrOpened();
    ASSERT_TRUE(kept.restore());
    EXPECT_EQ(editor.textBytes(), "not saved, opened\r\n");

    // Typed in the opened file afterwards: that is kept, the text before the file stays.
    editor.undoStep();
    editor.replaceSelectedBytes("// edit\n");
    ASSERT_TRUE(kept.keepNow());
    ASSERT_TRUE(kept.restore());
    EXPECT_EQ(editor.textBytes(), "not saved, opened\r\n");
}

TEST_F(KeptTextTest, NothingKeptNothingRestored)
{
    KeptText kept(editor, state);
    EXPECT_FALSE(kept.restore());
    EXPECT_EQ(editor.textBytes(), "opened\r\n");
    EXPECT_FALSE(editor.canUndo());
    EXPECT_TRUE(kept.keepAtExit()) << "the opened text needs no keeping";
    EXPECT_FALSE(QFileInfo::exists(state)) << "nor a folder";

    // Without a folder nothing is kept at all.
    KeptText nowhere(editor, QString());
    editor.replaceSelectedBytes("x");
    EXPECT_TRUE(nowhere.keepNow());
    EXPECT_FALSE(nowhere.restore());
    EXPECT_FALSE(QFileInfo::exists(state));
}

TEST_F(KeptTextTest, AFolderThatTakesNoFileIsSaidAndLeavesWhatWasKept)
{
    struct Case {
        const char *name;
        const char *blocker; // made before keeping
    };
    const Case cases[] = {
        {"the state folder is a file", "state"},
        {"kept.php is a folder", "state/zeltophp/kept.php/x"},
    };
    for (const Case &c : cases) {
        WorkingFolder scratch;
        const QString place = scratch.file("state/zeltophp");
        const QString blocker = scratch.file(QString::fromLatin1(c.blocker));
        QDir().mkpath(QFileInfo(blocker).absolutePath());
        scratch.write(QString::fromLatin1(c.blocker), "x");
        QFile::copy(blocker, scratch.file("before"));
        PhpEditor typed;
        typed.setTextBytes("opened");
        KeptText kept(typed, place);
        QSignalSpy failures(&kept, &KeptText::keepFailed);
        typed.replaceSelectedBytes("precious ");
        EXPECT_FALSE(kept.keepNow()) << c.name;
        ASSERT_EQ(failures.size(), 1) << c.name;
        const QString message = failures.first().first().toString();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Текст редактора не сохранён в «") + place + "/kept.php»: "))
            << c.name << ": " << message.toStdString();
        EXPECT_EQ(contentsOf(blocker), "x") << c.name;
        EXPECT_EQ(typed.textBytes(), "precious opened\r\n") << c.name;
        EXPECT_TRUE(QDir(place).entryList({"*.tmp", "kept.php.*"}, QDir::Files).isEmpty()) << "no half-written file";
        // At the end the same is said on standard error as well.
        EXPECT_FALSE(kept.keepAtExit()) << c.name;
    }
}

TEST_F(KeptTextTest, AKeptFileThatCannotBeReadIsAnError)
{
    {
        auto first = session(editor, "");
        editor.replaceSelectedBytes("kept");
        first->keepAtExit();
    }
    // A FIFO where the kept text was: the restore says so and waits on nothing.
    PhpEditor next;
    auto second = session(next, "mine");
    QFile::remove(second->keptFile());
    ASSERT_EQ(::mkfifo(QFile::encodeName(second->keptFile()).constData(), 0600), 0);
    EXPECT_THROW(second->restore(), FileOpenError);
    EXPECT_EQ(next.textBytes(), "mine\r\n");
}

} // namespace
