// Every file's breakpoints in the settings file: written and read back whole, a shorter
// list leaving none of the longer one behind, bad entries skipped.
#include "settings/StoredBreakpoints.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

using namespace zelto;

namespace {

class StoredBreakpoints : public settings_test::WithSettingsFile {};

LineBreakpoint full()
{
    LineBreakpoint b{12, QStringLiteral("$a[\"k\"] == 'x=y; [z]'")};
    b.enabled = false;
    b.hitCondition = QStringLiteral("%");
    b.hitValue = 4;
    b.logMessage = QStringLiteral("  a = {$a[\"k\"]}  ");
    return b;
}

TEST_F(StoredBreakpoints, EveryFilesBreakpointsComeBackWholeBesideTheOtherSettings)
{
    folder.write(name, "[FORM]\r\nTop=5\r\n[RECENT]\r\nFile1=\"/a.php\"\r\n");
    const FileBreakpoints stored{{QStringLiteral("/home/u/Мои файлы/lib.php"), {{3, {}}, full()}},
                                 {QStringLiteral("/srv/main.php"), {{1, {}}}},
                                 {QString(), {{7, QStringLiteral("$i > 2")}}}};
    writeBreakpoints(settingsFile, stored);
    EXPECT_EQ(readBreakpoints(settingsFile), stored);
    EXPECT_EQ(settingsFile.readInt("FORM", "Top"), 5);
    EXPECT_EQ(settingsFile.readText("RECENT", "File1"), "/a.php");
    EXPECT_EQ(settingsFile.readText("BREAKPOINTS", "Count"), "4");

    // Fewer: what was stored past them is gone.
    writeBreakpoints(settingsFile, {{QStringLiteral("/srv/main.php"), {{2, {}}}}});
    EXPECT_EQ(readBreakpoints(settingsFile), (FileBreakpoints{{QStringLiteral("/srv/main.php"), {{2, {}}}}}));
    EXPECT_EQ(settingsFile.readText("BREAKPOINTS", "File2"), "");
    writeBreakpoints(settingsFile, {});
    EXPECT_TRUE(readBreakpoints(settingsFile).isEmpty());
}

TEST_F(StoredBreakpoints, BadEntriesAreSkippedAndNothingThrows)
{
    folder.write(name, "[BREAKPOINTS]\r\nCount=6\r\n"
                       "File1=/a.php\r\nLine1=x\r\n"                                    // no line
                       "File2=/a.php\r\nLine2=-3\r\n"                                   // no line
                       "File3=/a.php\r\nLine3=4\r\nHitCondition3=<\r\nHitValue3=2\r\n"  // no such hit condition
                       "File4=/a.php\r\nLine4=4\r\n"                                    // a second on line 4
                       "File5=/a.php\r\nLine5=2\r\nHitCondition5=>=\r\nHitValue5=0\r\n" // no count
                       "File6=/b.php\r\nLine6=1\r\nEnabled6=0\r\n");
    EXPECT_EQ(readBreakpoints(settingsFile),
              (FileBreakpoints{{QStringLiteral("/a.php"), {{2, {}}, {4, {}}}},
                               {QStringLiteral("/b.php"), {LineBreakpoint{1, {}, false}}}}));
    folder.write(name, "[BREAKPOINTS]\r\nCount=99999999999\r\n");
    EXPECT_TRUE(readBreakpoints(settingsFile).isEmpty());
}

TEST_F(StoredBreakpoints, OneTheFileCannotHoldIsLeftOutAndTheRestWritten)
{
    LineBreakpoint broken{5, QStringLiteral("$a\n== 1")};
    writeBreakpoints(settingsFile,
                     {{QStringLiteral("/a.php"), {{1, {}}, broken}}, {QStringLiteral("/b\n.php"), {{2, {}}}}});
    EXPECT_EQ(readBreakpoints(settingsFile), (FileBreakpoints{{QStringLiteral("/a.php"), {{1, {}}}}}));
}

} // namespace
