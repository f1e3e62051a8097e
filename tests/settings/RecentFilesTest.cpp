// The texts of the settings file and the files last opened or saved kept in it: written
// back whole, newest first, ten at most, the files that are gone dropped.
#include "settings/RecentFiles.h"
#include "settings/IniFile.h"

#include "SettingsTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace zelto;

using settings_test::ScratchFolder;

namespace {

// Checks texts kept in the settings file and the list of recent files built on them. The Texts
// tests go through the fixture's settingsFile and compare either what is read back or the exact
// bytes on disk. The RecentList test works on plain string lists without a file. The last two join
// both: lists are written as numbered keys under RECENT, read back in order, and filtered by what
// still exists.
class Texts : public settings_test::WithSettingsFile {};

TEST_F(Texts, ATextComesBackWholeWhateverItHolds)
{
    const QString values[] = {
        "/home/u/a.php",        "  blanks at both ends  ", "\"quoted\"", "a \"quote\" inside",
        "key=value; [section]", "Файл с пробелами.php",    "",
    };
    for (const QString &value : values) {
        // Every value overwrites the same key, so nothing of a longer or quoted value before it
        // may remain.
        settingsFile.writeTexts("RECENT", {{"File1", value}});
        EXPECT_EQ(settingsFile.readText("RECENT", "File1"), value) << value.toStdString();
    }
    EXPECT_EQ(settingsFile.readText("RECENT", "Missing"), "");
    EXPECT_EQ(settingsFile.readText("NOSECTION", "File1"), "");
}

TEST_F(Texts, SeveralTextsAreWrittenAtOnceBesideTheOtherLines)
{
    folder.write(name, "[FORM]\r\nTop=5\r\n[RECENT]\r\nFile2=old\r\n");
    settingsFile.writeTexts("RECENT", {{"File1", "a"}, {"File2", "b"}});
    // Texts are stored in quotes, which is what keeps blanks at their ends. File2 is replaced
    // where it stands, and File1 is added after it although it was passed first.
    EXPECT_EQ(folder.read(name), "[FORM]\r\nTop=5\r\n[RECENT]\r\nFile2=\"b\"\r\nFile1=\"a\"\r\n");
    EXPECT_EQ(settingsFile.readInt("FORM", "Top"), 5);
}

TEST_F(Texts, ATextNoLineCanHoldIsRefusedAndNothingIsWritten)
{
    folder.write(name, "[RECENT]\nFile1=\"kept\"\n");
    for (const QString &value : {QString("two\nlines"), QString("a\rb"), QString("zero") + QChar(0)}) {
        // The bad text comes second, after one that could be written, so all texts must be checked
        // before the file is touched.
        EXPECT_THROW(settingsFile.writeTexts("RECENT", {{"File1", "new"}, {"File2", value}}), IniFileError);
        EXPECT_EQ(folder.read(name), "[RECENT]\nFile1=\"kept\"\n");
    }
}

TEST_F(Texts, ARefusedWriteLeavesTheFile)
{
    IniFile refused(nullptr, folder.unwritableIniPath());
    EXPECT_THROW(refused.writeTexts("RECENT", {{"File1", "a"}}), IniFileError);
    EXPECT_EQ(refused.readText("RECENT", "File1"), "");
}

TEST(RecentList, AFileGoesFirstOnceAndTheListHoldsTen)
{
    QStringList list;
    for (int i = 1; i <= 12; ++i)
        list = withRecentFile(list, QStringLiteral("/f/%1.php").arg(i));
    ASSERT_EQ(list.size(), RecentFilesKept);
    EXPECT_EQ(list.first(), "/f/12.php");
    // Twelve files go in and ten stay: /f/12.php down to /f/3.php, with the two oldest pushed off
    // the end.
    EXPECT_EQ(list.last(), "/f/3.php");

    list = withRecentFile(list, "/f/7.php");
    EXPECT_EQ(list.size(), RecentFilesKept);
    // A file already in the list moves to the front instead of being added twice, and the others
    // keep their order.
    EXPECT_EQ(list.mid(0, 3), QStringList({"/f/7.php", "/f/12.php", "/f/11.php"}));
    EXPECT_EQ(list.count("/f/7.php"), 1);

    EXPECT_EQ(withRecentFile({"/a.php"}, "/x/../b.php"), QStringList({"/b.php", "/a.php"})) << "a clean path";
    EXPECT_EQ(withRecentFile({"/a.php"}, QDir::current().filePath("c.php")).first(), QDir::current().filePath("c.php"));
    // A path with a line break could not be stored in one line, so the list comes back unchanged,
    // as it does for an empty path.
    EXPECT_EQ(withRecentFile({"/a.php"}, "/two\nlines.php"), QStringList({"/a.php"}));
    EXPECT_EQ(withRecentFile({"/a.php"}, ""), QStringList({"/a.php"}));
}

TEST_F(Texts, TheStoredListIsReadBackInItsOrderAndShorterListsEmptyTheRest)
{
    QStringList ten;
    for (int i = 0; i < RecentFilesKept; ++i)
        ten << QStringLiteral("/f/%1.php").arg(i);
    writeRecentFiles(settingsFile, ten);
    EXPECT_EQ(readRecentFiles(settingsFile), ten);
    // The eight keys beyond the new list must be emptied, or /f/2.php and those after it would
    // still be read back.
    writeRecentFiles(settingsFile, {"/f/new.php", "/f/0.php"});
    EXPECT_EQ(readRecentFiles(settingsFile), QStringList({"/f/new.php", "/f/0.php"}));

    // A file edited by hand: gaps and repeats are read past.
    folder.write(name, "[RECENT]\nFile3=/c.php\nFile1=/a.php\nFile2=\nFile4=/a.php\nFile11=/far.php\n");
    // File2 is empty, File4 repeats File1 and File11 lies past the tenth key, so only File1 and
    // File3 remain, in the order of their numbers and not of their lines.
    EXPECT_EQ(readRecentFiles(settingsFile), QStringList({"/a.php", "/c.php"}));
}

TEST_F(Texts, ANotedFileGoesFirstAndTheFilesThatAreGoneAreDropped)
{
    folder.write("a.php", "a");
    folder.write("b.php", "b");
    ASSERT_TRUE(QDir(folder.path({})).mkdir("folder.php"));
    writeRecentFiles(settingsFile, {folder.path("gone.php"), folder.path("a.php"), folder.path("folder.php")});
    // A folder does not count as an existing file, even with a fitting name.
    EXPECT_EQ(existingRecentFiles(readRecentFiles(settingsFile)), QStringList({folder.path("a.php")}));

    noteRecentFile(settingsFile, folder.path("b.php"));
    // Noting a file also cleans the stored list: gone.php and folder.php are no longer in the file
    // itself, not just hidden on reading.
    EXPECT_EQ(readRecentFiles(settingsFile), QStringList({folder.path("b.php"), folder.path("a.php")}));
}

} // namespace
