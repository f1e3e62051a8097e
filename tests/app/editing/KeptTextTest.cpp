// The editor's text kept in the state folder: kept while it differs from what was saved
// or opened, brought back as one undo step, the earlier session's text not lost to the
// next one's, and a folder that takes no file said, never half-written. Copies on one
// folder each keep their own text; a running copy's is never offered, an ended (or
// crashed) one's is, the newest first; the earlier version's files count as an ended
// copy's; the ended copies' texts are bounded, a running copy's never removed.
#include "app/editing/KeptText.h"
#include "app/support/WorkingFolder.h"
#include "editor/PhpEditor.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace zelto;

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Waits until the keeper's interval has passed `count` times: each time it looked at the
// text (its timer's ticks, which the keeping follows first). False after 5 s without.
bool intervalsPass(KeptText &kept, int count)
{
    auto *timer = kept.findChild<QTimer *>();
    if (!timer)
        return false;
    QSignalSpy ticks(timer, &QTimer::timeout);
    while (ticks.size() < count)
        if (!ticks.wait(5000))
            return false;
    return true;
}

// The file's number in its file system: a file written again (QSaveFile) is a new one.
ino_t fileNumber(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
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

    // A copy that kept `text` and ended; its kept file, dated `when`.
    QString endedCopy(const QByteArray &text, const QDateTime &when)
    {
        PhpEditor in;
        auto copy = session(in, "start");
        in.setTextBytes(text);
        copy->keepAtExit();
        dateFile(copy->keptFile(), when);
        return copy->keptFile();
    }

    static void dateFile(const QString &path, const QDateTime &when)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.setFileTime(when, QFileDevice::FileModificationTime))
            ADD_FAILURE() << "cannot date " << path.toStdString();
    }

    static QStringList offeredFiles(const KeptText &kept)
    {
        QStringList files;
        for (const KeptText::Offer &offer : kept.offers())
            files.append(offer.file);
        return files;
    }

    static QList<QByteArray> offeredTexts(const KeptText &kept)
    {
        QList<QByteArray> texts;
        for (const QString &file : offeredFiles(kept))
            texts.append(contentsOf(file));
        return texts;
    }

    WorkingFolder folder;
    QString state = folder.file("state/zeltophp");
    PhpEditor editor;
    const QDateTime now = QDateTime::currentDateTime();
};

TEST_F(KeptTextTest, KeptEveryIntervalOnlyWhileTheTextDiffersFromWhatWasOpened)
{
    KeptText kept(editor, state);
    kept.setInterval(10);
    ASSERT_TRUE(intervalsPass(kept, 2));
    EXPECT_FALSE(QFileInfo::exists(kept.keptFile())) << "the opened text is in its file already";

    editor.replaceSelectedBytes("typed ");
    EXPECT_TRUE(QTest::qWaitFor([&] { return contentsOf(kept.keptFile()) == "typed opened\r\n"; }, 2000));
    const ino_t written = fileNumber(kept.keptFile());

    // Typed over with the same text: nothing is written over what was kept.
    editor.setSelection(0, 0, 0, 1);
    editor.replaceSelectedBytes("t");
    ASSERT_TRUE(intervalsPass(kept, 2));
    EXPECT_EQ(fileNumber(kept.keptFile()), written) << "the kept file is not written again";

    // Back to what was opened: the last kept text stays, nothing is written over it.
    editor.undoStep();
    editor.undoStep();
    ASSERT_EQ(editor.textBytes(), "opened\r\n");
    ASSERT_TRUE(intervalsPass(kept, 2));
    EXPECT_EQ(contentsOf(kept.keptFile()), "typed opened\r\n");
    EXPECT_EQ(fileNumber(kept.keptFile()), written);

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
        QString blocker; // made before keeping; "%kept" stands for the copy's kept file
    };
    const Case cases[] = {
        {"the state folder is a file", "state"},
        {"the kept file is a folder", "%kept/x"},
    };
    for (const Case &c : cases) {
        WorkingFolder scratch;
        const QString place = scratch.file("state/zeltophp");
        PhpEditor typed;
        typed.setTextBytes("opened");
        KeptText kept(typed, place);
        ASSERT_TRUE(kept.keptFile().startsWith(place + "/kept-")) << kept.keptFile().toStdString();
        QString blocker = c.blocker.startsWith("%kept") ? kept.keptFile() + c.blocker.mid(5) : scratch.file(c.blocker);
        QDir().mkpath(QFileInfo(blocker).absolutePath());
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("x") == 1) << c.name;
        f.close();
        QSignalSpy failures(&kept, &KeptText::keepFailed);
        typed.replaceSelectedBytes("precious ");
        EXPECT_FALSE(kept.keepNow()) << c.name;
        ASSERT_EQ(failures.size(), 1) << c.name;
        const QString message = failures.first().first().toString();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Текст редактора не сохранён в «") + kept.keptFile() + "»: "))
            << c.name << ": " << message.toStdString();
        EXPECT_EQ(contentsOf(blocker), "x") << c.name;
        EXPECT_EQ(typed.textBytes(), "precious opened\r\n") << c.name;
        EXPECT_TRUE(QDir(place).entryList({"*.tmp", "kept-*.php.*"}, QDir::Files).isEmpty()) << "no half-written file";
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
    const QList<KeptText::Offer> offered = second->offers();
    ASSERT_EQ(offered.size(), 1);
    QFile::remove(offered.first().file);
    ASSERT_EQ(::mkfifo(QFile::encodeName(offered.first().file).constData(), 0600), 0);
    EXPECT_THROW(second->restore(), FileOpenError);
    EXPECT_EQ(next.textBytes(), "mine\r\n");
}

TEST_F(KeptTextTest, CopiesTypingInTurnEachKeepTheirOwnText)
{
    // Three copies typing within one interval: each keeping leaves the others' alone.
    PhpEditor inA, inB, inC;
    auto a = session(inA, "");
    auto b = session(inB, "");
    auto c = session(inC, "");
    inA.replaceSelectedBytes("A first; ");
    ASSERT_TRUE(a->keepNow());
    inB.replaceSelectedBytes("B typed; ");
    ASSERT_TRUE(b->keepNow());
    inC.replaceSelectedBytes("C typed; ");
    ASSERT_TRUE(c->keepNow());
    inA.replaceSelectedBytes("A again; ");
    ASSERT_TRUE(a->keepNow());
    EXPECT_EQ(contentsOf(b->keptFile()), "B typed; \r\n");
    EXPECT_EQ(contentsOf(c->keptFile()), "C typed; \r\n");
    EXPECT_EQ(QSet<QString>({a->keptFile(), b->keptFile(), c->keptFile()}).size(), 3) << "a file of its own each";
    for (auto *copy : {a.get(), b.get(), c.get()})
        EXPECT_TRUE(copy->keepAtExit());
    a.reset();
    b.reset();
    c.reset();

    PhpEditor next;
    auto d = session(next, "new");
    QList<QByteArray> texts = offeredTexts(*d);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, QList<QByteArray>({"A first; A again; \r\n", "B typed; \r\n", "C typed; \r\n"}));
    for (const KeptText::Offer &offer : d->offers()) {
        d->restore(offer);
        EXPECT_EQ(next.textBytes(), contentsOf(offer.file));
        next.undoStep();
        EXPECT_EQ(next.textBytes(), "new\r\n") << "one undo step each";
    }
}

TEST_F(KeptTextTest, ARunningCopysTextIsNeverOfferedAnEndedOnesIs)
{
    PhpEditor inA, inB;
    auto a = session(inA, "");
    inA.replaceSelectedBytes("before the file");
    ASSERT_TRUE(a->keepNow());
    inA.setTextBytes("file");
    a->markSavedOrOpened();
    inA.replaceSelectedBytes("edited ");
    ASSERT_TRUE(a->keepNow());
    ASSERT_TRUE(QFileInfo::exists(a->lockFile())) << "held while it runs";
    // The copy's own text from before the file is its to restore.
    const QList<KeptText::Offer> own = a->offers();
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(contentsOf(own.first().file), "before the file\r\n");
    EXPECT_TRUE(own.first().ownBefore);

    auto b = session(inB, "B's own");
    // However long a copy has been running.
    dateFile(a->lockFile(), now.addDays(-1));
    EXPECT_TRUE(b->offers().isEmpty());
    EXPECT_FALSE(b->restore());
    EXPECT_EQ(inB.textBytes(), "B's own\r\n");

    dateFile(a->keptBeforeFile(), now.addSecs(-60));
    dateFile(a->keptFile(), now.addSecs(-30));
    const QStringList files{a->keptFile(), a->keptBeforeFile()};
    a.reset();
    EXPECT_EQ(offeredFiles(*b), files) << "both, the newest first";
    EXPECT_FALSE(b->offers().first().ownBefore);
    ASSERT_TRUE(b->restore());
    EXPECT_EQ(inB.textBytes(), "edited file\r\n");
}

TEST_F(KeptTextTest, ACopyWhoseProcessIsGoneCountsAsEnded)
{
    // The process number of a process that has ended.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 gone = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    ASSERT_EQ(::kill(pid_t(gone), 0), -1);

    struct Case {
        const char *name;
        qint64 pid; // in the lock a copy left
        bool offered;
    };
    const Case cases[] = {
        {"crashed: its process is gone", gone, true},
        {"its process still runs", QCoreApplication::applicationPid(), false},
    };
    for (const Case &c : cases) {
        WorkingFolder scratch;
        const QString place = scratch.file("state");
        PhpEditor inA;
        auto a = std::make_unique<KeptText>(inA, place);
        inA.replaceSelectedBytes("typed before the end");
        ASSERT_TRUE(a->keepNow());
        const QString lock = a->lockFile();
        const QByteArray held = contentsOf(lock);
        a.reset();
        // What a crash leaves: the lock as it was while the copy ran, naming its process.
        QFile left(lock);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write(QByteArray::number(c.pid) + held.mid(held.indexOf('\n')));
        left.close();

        PhpEditor next;
        KeptText b(next, place);
        EXPECT_EQ(b.offers().size(), c.offered ? 1 : 0) << c.name;
        EXPECT_EQ(b.restore(), c.offered) << c.name;
        EXPECT_EQ(next.textBytes(), c.offered ? "typed before the end\r\n" : "") << c.name;
    }
}

TEST_F(KeptTextTest, EndedCopiesAndTheEarlierVersionsFilesAreOfferedNewestFirst)
{
    QDir().mkpath(state);
    folder.write("state/zeltophp/kept.php", "earlier version's last\r\n");
    folder.write("state/zeltophp/kept-before.php", "earlier version's before\r\n");
    dateFile(state + "/kept.php", now.addSecs(-1800));
    dateFile(state + "/kept-before.php", now.addSecs(-4 * 3600));
    const QString third = endedCopy("3 h ago", now.addSecs(-3 * 3600));
    const QString first = endedCopy("1 h ago", now.addSecs(-3600));
    const QString second = endedCopy("2 h ago", now.addSecs(-2 * 3600));

    auto next = session(editor, "");
    const QStringList newestFirst{state + "/kept.php", first, second, third, state + "/kept-before.php"};
    EXPECT_EQ(offeredFiles(*next), newestFirst);
    ASSERT_TRUE(next->restore());
    EXPECT_EQ(editor.textBytes(), "earlier version's last\r\n");

    // What the copy keeps is its own: the earlier version's files stay as they were.
    editor.replaceSelectedBytes("new ");
    ASSERT_TRUE(next->keepNow());
    EXPECT_EQ(contentsOf(state + "/kept.php"), "earlier version's last\r\n");
    EXPECT_EQ(contentsOf(state + "/kept-before.php"), "earlier version's before\r\n");
    EXPECT_EQ(offeredFiles(*next), newestFirst);
}

TEST_F(KeptTextTest, TheNewestEndedCopiesTextsStayARunningCopysAlways)
{
    PhpEditor inRunning;
    auto running = session(inRunning, "");
    inRunning.replaceSelectedBytes("still running");
    ASSERT_TRUE(running->keepNow());
    dateFile(running->keptFile(), now.addDays(-30));
    folder.write("state/zeltophp/kept.php", "earlier version's\r\n");
    dateFile(state + "/kept.php", now.addDays(-20));
    QStringList ended;
    for (int i = 0; i < KeptText::KeptCopies; ++i)
        ended.append(endedCopy("copy " + QByteArray::number(i), now.addSecs(-3600 * (i + 1))));
    // No ended copy's text goes before there are KeptCopies newer ones.
    EXPECT_TRUE(QFileInfo::exists(state + "/kept.php"));

    auto fresh = session(editor, "");
    editor.replaceSelectedBytes("new");
    ASSERT_TRUE(fresh->keepNow());
    EXPECT_FALSE(QFileInfo::exists(state + "/kept.php")) << "older than KeptCopies ended copies' texts";
    for (const QString &file : ended)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_EQ(contentsOf(running->keptFile()), "still running\r\n") << "a running copy's text stays, however old";
    EXPECT_EQ(contentsOf(fresh->keptFile()), "new\r\n");

    const QString older = endedCopy("older than all", now.addDays(-40));
    fresh.reset();
    PhpEditor last;
    auto after = session(last, "");
    last.replaceSelectedBytes("x");
    ASSERT_TRUE(after->keepNow());
    // The copy that ended last pushes the oldest ended copy's text out.
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_FALSE(QFileInfo::exists(ended.last()));
    EXPECT_TRUE(QFileInfo::exists(running->keptFile()));
    EXPECT_EQ(after->offers().size(), KeptText::KeptCopies);
}

} // namespace
