// Loading and saving files byte for byte, with the line-break style of the file, and
// what a failed load or save leaves behind.

#include "EditorTestSupport.h"

#include "editor/FileWriting.h"
#include "editor/PhpEditor.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace zelto;

using namespace editortest;

namespace {

// Each test gets a fresh temporary folder and a fresh editor, so no file, undo step or line-break
// style carries over from one test to the next. The folder and what is in it go away with the
// fixture.
class FileTest : public ::testing::Test {
protected:
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The error type can't be deduced from the argument, so callers name it. An exception of
    // another type is not caught here and fails the test in GoogleTest itself, which means a
    // matching message also proves the type.
    template <class Error>
    std::string messageOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const Error &error) {
            return error.what();
        }
        // Reached when the action returned normally. The failure is recorded without stopping the
        // test, and the empty string then fails the caller's comparison as well.
        ADD_FAILURE() << "no error";
        return {};
    }

    QTemporaryDir dir;
    PhpEditor editor;
};

// One load and save: the bytes on disk, the bytes expected after saving, and the line break the
// editor should report after loading.
struct RoundTrip {
    const char *name;
    QByteArray file;
    QByteArray saved;
    QByteArray lineBreak;
};

// GoogleTest finds this by the type of its argument and prints the name in place of the raw bytes,
// which may hold zeros and invalid UTF-8.
void PrintTo(const RoundTrip &r, std::ostream *os)
{
    *os << r.name;
}

class FileRoundTrip : public FileTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(FileRoundTrip, SavesWhatWasLoaded)
{
    writeFile(path("in.php"), GetParam().file);
    editor.loadFromFile(path("in.php"));
    EXPECT_EQ(editor.lineBreak(), GetParam().lineBreak);
    // Saving under a second name keeps the input apart from the result: a save that wrote nothing
    // can't pass by leaving the loaded file as it was.
    editor.saveToFile(path("out.php"));
    EXPECT_EQ(readFile(path("out.php")), GetParam().saved);
}

// The zero-byte case states its length, since a QByteArray made from a plain literal stops at the
// first zero and would hold just "a". A file with a single kind of break keeps it; a mix, or no
// break at all, gives CR LF. A last line without a break gains one, so "x\ny" is saved as
// "x\ny\n", while an empty file stays empty.
INSTANTIATE_TEST_SUITE_P(
    Files, FileRoundTrip,
    ::testing::Values(RoundTrip{"invalid UTF-8", "a\xff\xfe b\r\n\xc3\r\n\xe2\x82\r\n",
                                "a\xff\xfe b\r\n\xc3\r\n\xe2\x82\r\n", "\r\n"},
                      RoundTrip{"CP1251", "\xcf\xf0\xe8\xe2\xe5\xf2\r\n\xec\xe8\xf0\r\n",
                                "\xcf\xf0\xe8\xe2\xe5\xf2\r\n\xec\xe8\xf0\r\n", "\r\n"},
                      RoundTrip{"zero bytes", QByteArray("a\0b\r\n\0\r\n", 8), QByteArray("a\0b\r\n\0\r\n", 8), "\r\n"},
                      RoundTrip{"LF breaks", "x\n\ny\n", "x\n\ny\n", "\n"},
                      RoundTrip{"CR breaks", "x\ry\r", "x\ry\r", "\r"},
                      RoundTrip{"no final break", "x\r\ny", "x\r\ny\r\n", "\r\n"},
                      RoundTrip{"LF without a final break", "x\ny", "x\ny\n", "\n"},
                      RoundTrip{"mixed breaks become CR LF", "a\nb\r\nc\n", "a\r\nb\r\nc\r\n", "\r\n"},
                      RoundTrip{"no break at all", "echo 1;", "echo 1;\r\n", "\r\n"},
                      RoundTrip{"empty", "", "", "\r\n"}, RoundTrip{"one empty line", "\n", "\n", "\n"}));

// The file has LF breaks and no final one, yet the text reads with CR LF and a closing break. The
// file's own style is kept beside the text, and loading leaves nothing to undo.
TEST_F(FileTest, TheLoadedTextReadsWithCrLf)
{
    writeFile(path("in.php"), "<?php\necho 1;\n?>");
    editor.loadFromFile(path("in.php"));
    EXPECT_EQ(editor.textBytes(), "<?php\r\necho 1;\r\n?>\r\n");
    EXPECT_FALSE(editor.canUndo());
}

TEST_F(FileTest, AFailedLoadKeepsTextAndLineBreak)
{
    writeFile(path("lf.php"), "a\nb\n");
    editor.loadFromFile(path("lf.php"));
    // Makes an edit that a load would wipe out. The caret is at the start after loading, so the
    // text becomes "typed a", and there is now an undo step to lose.
    editor.replaceSelectedBytes("typed ");

    const QString missing = path("missing.php");
    EXPECT_EQ(messageOf<zelto::FileOpenError>([&] { editor.loadFromFile(missing); }),
              "Cannot open file \"" + missing.toStdString() + "\". No such file or directory");
    // A folder exists but can't be read as a file, so the reason differs from that of a missing
    // path.
    EXPECT_EQ(messageOf<zelto::FileOpenError>([&] { editor.loadFromFile(dir.path()); }),
              "Cannot open file \"" + dir.path().toStdString() + "\". Is a directory");

    EXPECT_EQ(editor.textBytes(), "typed a\r\nb\r\n");
    EXPECT_EQ(editor.lineBreak(), "\n");
    EXPECT_TRUE(editor.canUndo());
}

TEST_F(FileTest, SavingReplacesAnExistingFileAndAnEmptyEditorSavesNothing)
{
    // The old content is 28 bytes and the new one 5 with its CR LF, so a save that overwrote
    // without cutting the file would leave old bytes at the end.
    writeFile(path("old.php"), "old content that is longer\r\n");
    editor.setTextBytes("new");
    editor.saveToFile(path("old.php"));
    EXPECT_EQ(readFile(path("old.php")), "new\r\n");

    // Empty text gets no final line break: the file must end up with zero bytes, not two.
    editor.setTextBytes("");
    editor.saveToFile(path("old.php"));
    EXPECT_EQ(readFile(path("old.php")), "");
}

TEST_F(FileTest, SavingKeepsTheFilesPermissions)
{
    writeFile(path("mode.php"), "x\r\n");
    // Mode 0640 differs from what a newly created file commonly gets, so a save that puts a new
    // file in place without copying the mode shows up.
    QFile::setPermissions(path("mode.php"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    editor.setTextBytes("y");
    editor.saveToFile(path("mode.php"));
    // Qt also reports what the current user may do, which depends on who runs the test. The mask
    // leaves the nine owner, group and other bits.
    const QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                        QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(path("mode.php")) & modeBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

TEST_F(FileTest, SaveErrorsNameThePathAndTheReason)
{
    editor.setTextBytes("x");
    const QString inMissingFolder = path("no/such/folder.php");
    EXPECT_EQ(messageOf<zelto::FileCreateError>([&] { editor.saveToFile(inMissingFolder); }),
              "Cannot create file \"" + inMissingFolder.toStdString() + "\". No such file or directory");
    EXPECT_EQ(messageOf<zelto::FileCreateError>([&] { editor.saveToFile(dir.path()); }),
              "Cannot create file \"" + dir.path().toStdString() + "\". Is a directory");
}

// Lets no file of this process grow past a limit while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process. With the signal ignored, the write that passes the
        // limit fails with EFBIG, which reads "File too large".
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Just the soft limit is lowered. A process without privileges can't raise its hard limit
        // again, so the destructor could not restore it.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the handler comes back, so there is no moment when a large
        // write could end the process.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(FileTest, ASaveThatFailsHalfwayLeavesTheOldFile)
{
    writeFile(path("kept.php"), "the old file\r\n");
    // With the final break this is 200002 bytes, far past the 4096 allowed below, so the write
    // breaks off partway.
    editor.setTextBytes(QByteArray(200000, 'x'));
    {
        // The limit holds for the whole process, so it lives in a block of its own and is gone
        // before the checks that follow.
        FileSizeLimit limit(4096);
        EXPECT_EQ(messageOf<zelto::FileCreateError>([&] { editor.saveToFile(path("kept.php")); }),
                  "Cannot create file \"" + path("kept.php").toStdString() + "\". File too large");
    }
    EXPECT_EQ(readFile(path("kept.php")), "the old file\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.php")})
        << "no temporary file left";
}

TEST_F(FileTest, ALoadOfSomethingThatIsNoFileIsRefusedAtOnce)
{
    // A FIFO without a writer would block the open, a device the read, for good.
    const QString fifo = path("x.php");
    // Without the FIFO the test would meet a missing file and a different message, so a failure
    // here ends the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    editor.setTextBytes("kept");
    for (const QString &name : {fifo, QStringLiteral("/dev/zero")}) {
        EXPECT_EQ(messageOf<zelto::FileOpenError>([&] { editor.loadFromFile(name); }),
                  "Cannot open file \"" + name.toStdString() + "\". Not a regular file");
        // The check called by itself must give the same error as the load that was refused.
        EXPECT_EQ(messageOf<zelto::FileOpenError>([&] { refuseNonRegularFile(name); }),
                  "Cannot open file \"" + name.toStdString() + "\". Not a regular file");
    }
    EXPECT_EQ(editor.textBytes(), "kept\r\n");
    writeFile(path("real.php"), "x");
    EXPECT_NO_THROW(refuseNonRegularFile(path("real.php")));
    // A missing path passes this check: the open that follows fails and gives the system's reason.
    EXPECT_NO_THROW(refuseNonRegularFile(path("missing.php"))) << "reading it says why";
}

// A folder that takes no new file (its write permission off, and for root the
// capability that overrides it dropped for this thread) while the file in it may be
// written: a save has to write the file in place.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString &folder) : folder_(QFile::encodeName(folder))
    {
        ::chmod(folder_.constData(), 0555);
        // Process id 0 means the calling thread. Version 3 of the interface passes capabilities as
        // two structures of 32 bits each, hence the arrays of two.
        head_ = {_LINUX_CAPABILITY_VERSION_3, 0};
        dropped_ = syscall(SYS_capget, &head_, saved_) == 0;
        if (dropped_) {
            __user_cap_data_struct less[2] = {saved_[0], saved_[1]};
            // All three capabilities have numbers below 32, so they sit in the first structure.
            // They are cleared from the effective set alone; staying in the permitted set is what
            // lets the destructor turn them on again.
            less[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
            // True from here on only if both calls worked, so the destructor restores just what
            // was really changed.
            dropped_ = syscall(SYS_capset, &head_, less) == 0;
        }
    }
    ~UnwritableFolder()
    {
        if (dropped_)
            syscall(SYS_capset, &head_, saved_);
        ::chmod(folder_.constData(), 0755);
    }

private:
    QByteArray folder_;
    __user_cap_header_struct head_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

TEST_F(FileTest, AnInPlaceSaveOnAFullDiskLeavesTheOldFile)
{
    QByteArray old(20000, 'o');
    old.append("\r\n");
    writeFile(path("full.php"), old);
    {
        UnwritableFolder folder(dir.path());
        ASSERT_NE(::access(QFile::encodeName(path("new.php")).constData(), F_OK), 0);
        // Proves that the folder refuses new files. If it took them, the save could go through a
        // new file and the in-place path would not be tested.
        QFile probe(path("probe.php"));
        ASSERT_FALSE(probe.open(QIODevice::WriteOnly)) << "the folder should refuse new files";

        // The disk holds 20 480 bytes of this file (the file size limit stands for it).
        FileSizeLimit limit(20480);
        // The old file has 20002 bytes and fits the limit; the new text has 30002 with its break
        // and does not. Writing it over the old file would fail after 20480 bytes, with the old
        // content already overwritten, so the save has to leave or put back the old bytes.
        editor.setTextBytes(QByteArray(30000, 'n'));
        EXPECT_EQ(messageOf<zelto::FileCreateError>([&] { editor.saveToFile(path("full.php")); }),
                  "Cannot create file \"" + path("full.php").toStdString() + "\". File too large");
        EXPECT_EQ(readFile(path("full.php")), old) << "the old file byte for byte";

        // New bytes that fit are written in place: longer and shorter ones.
        for (const QByteArray &text : {QByteArray(20200, 'a'), QByteArray("short")}) {
            // 20200 bytes plus the break make 20202: longer than the old file, still under 20480.
            // "short" makes 7, so the file must also be cut, or the tail of the longer text would
            // remain.
            editor.setTextBytes(text);
            editor.saveToFile(path("full.php"));
            EXPECT_EQ(readFile(path("full.php")), text + "\r\n");
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("full.php")});
}

} // namespace
