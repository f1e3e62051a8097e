// The settings file component: the reading rule, writes that keep the rest of the file,
// refused writes, the file's place beside the program.
#include "settings/IniFile.h"

#include "SettingsTestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zelto;

using settings_test::ScratchFolder;

namespace {

class IniFileTest : public settings_test::WithSettingsFile {};

TEST_F(IniFileTest, ValuesReadByTheRule)
{
    struct Case {
        const char *text;
        int expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"   42", 42},
        {"42   ", 42},
        {"+7", 7},
        {"-16777208", -16777208},
        {"$FF", 255},
        {"$ff", 255},
        {"0xFF", 255},
        {"-$10", -16},
        {"$FF000008", -16777208}, // all 32 bits in hexadecimal: a system colour
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"\"12\"", 12},    // one pair of enclosing quotes goes, as with the profile functions
        {"\"  12\"", 12},  // blanks inside the quotes are leading blanks
        {"2147483648", 0}, // out of range
        {"$100000000", 0},
        {"12abc", 0},
        {"1.5", 0},
        {"1 2", 0},
        {"", 0},
        {"-", 0},
        {"$", 0},
        {"0x", 0},
        {"$G1", 0},
        {"abc", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        folder.write(name, QByteArray("[ATTRIBUTES]\nComments=") + c.text + "\n");
        EXPECT_EQ(settingsFile.readInt("ATTRIBUTES", "Comments"), c.expected);
        EXPECT_TRUE(settingsFile.valueExists("ATTRIBUTES", "Comments"));
    }
}

TEST_F(IniFileTest, NamesMatchWithoutRegardToCase)
{
    folder.write(name, "[form]\ntop=5\n  [ Editor ]  \n HEIGHT = 120\n");
    EXPECT_EQ(settingsFile.readInt("FORM", "Top"), 5);
    EXPECT_EQ(settingsFile.readInt("EDITOR", "Height"), 120);

    settingsFile.writeInt("FORM", "Top", 6);
    settingsFile.writeInt("EDITOR", "Height", 121);
    EXPECT_EQ(folder.read(name), "[form]\ntop=6\n  [ Editor ]  \n HEIGHT =121\n");
}

TEST_F(IniFileTest, MissingFileSectionOrKeyReadsZero)
{
    EXPECT_EQ(settingsFile.readInt("FORM", "Top"), 0);
    EXPECT_FALSE(settingsFile.valueExists("FORM", "Top"));
    EXPECT_FALSE(folder.exists(name)); // reading creates nothing
    folder.write(name, "[FORM]\nLeft=3\n[OTHER]\nTop=9\n");
    EXPECT_EQ(settingsFile.readInt("FORM", "Top"), 0); // "Top" of another section does not count
    EXPECT_FALSE(settingsFile.valueExists("FORM", "Top"));
    EXPECT_FALSE(settingsFile.valueExists("EDITOR", "Left"));
}

TEST_F(IniFileTest, FirstWriteCreatesTheFile)
{
    settingsFile.writeInt("FORM", "Top", 149);
    settingsFile.writeInt("FORM", "Left", -5);
    settingsFile.writeInt("ATTRIBUTES", "Symbols", -16777208);
    EXPECT_EQ(folder.read(name), "[FORM]\nTop=149\nLeft=-5\n[ATTRIBUTES]\nSymbols=-16777208\n");
}

TEST_F(IniFileTest, WriteKeepsEveryOtherLine)
{
    const QByteArray before = "; written by hand\r\n"
                              "[FORM]\r\n"
                              "Top=1\r\n"
                              "Maximised=yes   ; not ours\r\n"
                              "\r\n"
                              "[Plugins]\r\n"
                              "path=/opt/x=y\r\n"
                              "Top=77\r\n"
                              "[EDITOR]\r\n"
                              "Height=150";
    folder.write(name, before);

    settingsFile.writeInt("FORM", "Top", 200);     // replaced in place
    settingsFile.writeInt("FORM", "Width", 640);   // added after the section's last setting
    settingsFile.writeInt("EDITOR", "Height", 90); // last line without a break
    settingsFile.writeInt("EDITOR", "Font", 10);   // added after a last line that had no break
    settingsFile.writeInt("NEW", "Key", 1);        // a new section at the end

    EXPECT_EQ(folder.read(name), "; written by hand\r\n"
                                 "[FORM]\r\n"
                                 "Top=200\r\n"
                                 "Maximised=yes   ; not ours\r\n"
                                 "Width=640\r\n"
                                 "\r\n"
                                 "[Plugins]\r\n"
                                 "path=/opt/x=y\r\n"
                                 "Top=77\r\n"
                                 "[EDITOR]\r\n"
                                 "Height=90\r\n"
                                 "Font=10\r\n"
                                 "[NEW]\r\n"
                                 "Key=1\r\n");
    EXPECT_EQ(settingsFile.readInt("Plugins", "Top"), 77);
}

TEST_F(IniFileTest, HeightUnderFormAndUnderEditorAreTwoKeys)
{
    settingsFile.writeInt("FORM", "Height", 480);
    settingsFile.writeInt("EDITOR", "Height", 150);
    settingsFile.writeInt("FORM", "Height", 500);
    EXPECT_EQ(settingsFile.readInt("FORM", "Height"), 500);
    EXPECT_EQ(settingsFile.readInt("EDITOR", "Height"), 150);
}

TEST_F(IniFileTest, EveryCallSeesTheFileAsItIsNow)
{
    IniFile other(nullptr, folder.path(name));
    settingsFile.writeInt("FORM", "Top", 10);
    EXPECT_EQ(other.readInt("FORM", "Top"), 10);
    folder.write(name, "[FORM]\nTop=11\n"); // changed behind both instances' backs
    EXPECT_EQ(settingsFile.readInt("FORM", "Top"), 11);
    other.writeInt("FORM", "Left", 3);
    EXPECT_EQ(folder.read(name), "[FORM]\nTop=11\nLeft=3\n");
}

TEST_F(IniFileTest, RefusedWriteNamesTheFile)
{
    const QString path = folder.unwritableIniPath();
    IniFile refused(nullptr, path);
    try {
        refused.writeInt("FORM", "Top", 1);
        FAIL() << "the write went through";
    } catch (const IniFileError &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "Unable to write to " + path);
    }
    EXPECT_EQ(refused.readInt("FORM", "Top"), 0);
}

TEST_F(IniFileTest, FileThatCannotBeReadIsNeverReplaced)
{
    // A folder where the file should be: nothing can be read from it, so writing would
    // lose whatever it holds.
    ASSERT_TRUE(QDir(folder.path({})).mkdir(name));
    EXPECT_THROW(settingsFile.writeInt("FORM", "Top", 1), IniFileError);
    EXPECT_TRUE(QFileInfo(folder.path(name)).isDir());
    EXPECT_EQ(settingsFile.readInt("FORM", "Top"), 0);
}

TEST_F(IniFileTest, ReadOnlyFolderRefusesAndKeepsTheFile)
{
    if (settings_test::ranAsOrdinaryUser())
        return;
    folder.write(name, "[FORM]\nTop=1\n");
    const QString dir = folder.path({});
    ASSERT_EQ(::chmod(dir.toUtf8().constData(), 0555), 0);
    EXPECT_THROW(settingsFile.writeInt("FORM", "Top", 2), IniFileError);
    ::chmod(dir.toUtf8().constData(), 0755);
    EXPECT_EQ(folder.read(name), "[FORM]\nTop=1\n");
}

TEST_F(IniFileTest, ReadOnlyFileRefuses)
{
    if (settings_test::ranAsOrdinaryUser())
        return;
    folder.write(name, "[FORM]\nTop=1\n");
    ASSERT_EQ(::chmod(folder.path(name).toUtf8().constData(), 0444), 0);
    EXPECT_THROW(settingsFile.writeInt("FORM", "Top", 2), IniFileError);
    EXPECT_EQ(folder.read(name), "[FORM]\nTop=1\n");
}

TEST_F(IniFileTest, NewContentReplacesTheOldFileWhole)
{
    // The old content stays whole under a second name of the same file: the new one was
    // written elsewhere and renamed over it, never written into the old file.
    folder.write(name, "[FORM]\nTop=1\n");
    const QByteArray path = folder.path(name).toUtf8();
    ASSERT_EQ(::chmod(path.constData(), 0640), 0);
    const QByteArray link = folder.path("old").toUtf8();
    ASSERT_EQ(::link(path.constData(), link.constData()), 0);

    settingsFile.writeInt("FORM", "Top", 2);

    EXPECT_EQ(folder.read("old"), "[FORM]\nTop=1\n");
    EXPECT_EQ(folder.read(name), "[FORM]\nTop=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);                               // the file keeps its permissions
    EXPECT_EQ(QDir(folder.path({})).entryList(QDir::Files).size(), 2); // no temporary left
}

TEST_F(IniFileTest, SymbolicLinkStaysALink)
{
    folder.write("real.INI", "[FORM]\nTop=1\n");
    ASSERT_TRUE(QFile::link(folder.path("real.INI"), folder.path(name)));
    settingsFile.writeInt("FORM", "Top", 2);
    EXPECT_TRUE(QFileInfo(folder.path(name)).isSymLink());
    EXPECT_EQ(folder.read("real.INI"), "[FORM]\nTop=2\n");
}

TEST(IniFileName, BesideTheExecutable)
{
    struct Case {
        const char *executable;
        const char *settingsFile;
    };
    const Case cases[] = {
        {"/opt/zelto/ZeltoPHP", "/opt/zelto/ZeltoPHP.INI"},
        {"/a/editor.exe", "/a/editor.INI"},
        {"/a/x.tar.gz", "/a/x.tar.INI"},
        {"/a.b/prog", "/a.b/prog.INI"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zelto::iniFileNameFor(c.executable), c.settingsFile) << c.executable;

    EXPECT_EQ(IniFile().fileName(), QCoreApplication::applicationFilePath() + ".INI");
}

} // namespace

namespace {

// Settings files that are no file to read: each is unreadable at once, and refused
// at a write that leaves it as it was.
struct UnreadableCase {
    const char *what;
    std::function<void(const ScratchFolder &, const QString &)> make;
};

class UnreadableSettingsFile : public ::testing::TestWithParam<UnreadableCase> {};

QByteArray settingsOfSize(qint64 size)
{
    QByteArray bytes = "[FORM]\nTop=5\n";
    bytes.append(QByteArray(size - bytes.size(), ';'));
    return bytes;
}

} // namespace

TEST_P(UnreadableSettingsFile, ReadsAsNothingAndRefusesWrites)
{
    ScratchFolder folder;
    const QString name = QStringLiteral("ZeltoPHP.INI");
    GetParam().make(folder, folder.path(name));
    const QFileInfo before(folder.path(name));
    IniFile settingsFile(nullptr, folder.path(name));
    EXPECT_EQ(settingsFile.readInt("FORM", "Top"), 0);
    EXPECT_FALSE(settingsFile.valueExists("FORM", "Top"));
    EXPECT_THROW(settingsFile.writeInt("FORM", "Top", 1), IniFileError);
    const QFileInfo after(folder.path(name));
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.isFile(), before.isFile());
    EXPECT_EQ(after.size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(NoFileToRead, UnreadableSettingsFile,
                         testing::Values(UnreadableCase{"a FIFO with no writer",
                                                        [](const ScratchFolder &, const QString &path) {
                                                            ASSERT_EQ(::mkfifo(path.toUtf8().constData(), 0600), 0);
                                                        }},
                                         UnreadableCase{"a link to an endless device",
                                                        [](const ScratchFolder &, const QString &path) {
                                                            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
                                                        }},
                                         UnreadableCase{"a file of 20 MiB",
                                                        [](const ScratchFolder &folder, const QString &path) {
                                                            folder.write(QFileInfo(path).fileName(),
                                                                         settingsOfSize(20 << 20));
                                                        }},
                                         UnreadableCase{"one byte past the largest size",
                                                        [](const ScratchFolder &folder, const QString &path) {
                                                            folder.write(QFileInfo(path).fileName(),
                                                                         settingsOfSize(MaxSettingsFileSize + 1));
                                                        }}),
                         [](const testing::TestParamInfo<UnreadableCase> &info) { return std::to_string(info.index); });

TEST_F(IniFileTest, AFileOfTheLargestSizeIsRead)
{
    folder.write(name, settingsOfSize(MaxSettingsFileSize));
    EXPECT_EQ(settingsFile.readInt("FORM", "Top"), 5);
}

TEST_F(IniFileTest, AWriteRemovesTheTemporariesThatCutShortWritesLeft)
{
    const auto make = [this](const QString &file, qint64 secondsOld) {
        folder.write(file, "[FORM]\nTop=9\n");
        QFile f(folder.path(file));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime::currentDateTime().addSecs(-secondsOld), QFileDevice::FileModificationTime));
    };
    folder.write(name, "[FORM]\nTop=1\n");
    const QStringList leftOvers = {"ZeltoPHP.INI.Ab12Cd", "ZeltoPHP.INI.zzzzzz"};
    // Another running copy's write in progress, and files that are none of ours.
    const QStringList kept = {"ZeltoPHP.INI.Fresh1", "ZeltoPHP.INI.bak", "ZeltoPHP.INI.Ab12Cde",
                              "ZeltoPHP.INI.Ab-2Cd", "Other.INI.Ab12Cd", "ZeltoPHP.INI.Link12"};
    for (const QString &file : leftOvers)
        make(file, 3600);
    for (const QString &file : kept.mid(1, 4))
        make(file, 3600);
    make(kept[0], 0);
    ASSERT_TRUE(QFile::link(folder.path(kept[1]), folder.path(kept[5])));

    settingsFile.writeInt("FORM", "Top", 2);

    EXPECT_EQ(folder.read(name), "[FORM]\nTop=2\n");
    for (const QString &file : leftOvers)
        EXPECT_FALSE(QFileInfo::exists(folder.path(file))) << file.toStdString();
    for (const QString &file : kept)
        EXPECT_TRUE(QFileInfo(folder.path(file)).exists() || QFileInfo(folder.path(file)).isSymLink())
            << file.toStdString();
}
