// Where the settings file and the reference lists are: an installed copy's settings always
// in the user's configuration folder; any other copy's beside a program whose folder can
// be written, in the configuration folder otherwise; the lists of an installed copy found
// from the program's own folder, the working folder's for any other copy (a build's
// sources' lists when the working folder has none); the kept text
// in the user's state folder.
#include "settings/ProgramPlaces.h"
#include "settings/IniFile.h"

#include "SettingsTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zelto;

using settings_test::ScratchFolder;

namespace {

QProcessEnvironment environment(std::initializer_list<std::pair<const char *, QString>> values)
{
    QProcessEnvironment env;
    for (const auto &[name, value] : values)
        env.insert(QString::fromLatin1(name), value);
    return env;
}

class ProgramPlacesTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    QString home = folder.path(QStringLiteral("home"));
    QProcessEnvironment user = environment(
        {{"HOME", home}, {"XDG_CONFIG_HOME", folder.path(QStringLiteral("config"))}});
    QString userSettings = folder.path(QStringLiteral("config/zeltophp/ZeltoPHP.INI"));

    QString programIn(const QString &subfolder) const
    {
        QDir().mkpath(folder.path(subfolder));
        return folder.path(subfolder + QStringLiteral("/ZeltoPHP"));
    }
};

TEST_F(ProgramPlacesTest, SettingsBesideAProgramWhoseFolderCanBeWritten)
{
    const QString program = programIn(QStringLiteral("build/bin"));
    EXPECT_EQ(programPlaces(program, QString(), user).settingsFile,
              folder.path(QStringLiteral("build/bin/ZeltoPHP.INI")));
}

TEST_F(ProgramPlacesTest, SettingsInTheConfigurationFolderWhenTheProgramsFolderCannotBeWritten)
{
    // A folder that is a file, or is missing, refuses writes even to root.
    folder.write(QStringLiteral("a-file"), "x");
    for (const QString &program :
         {folder.path(QStringLiteral("a-file/ZeltoPHP")), folder.path(QStringLiteral("missing/ZeltoPHP"))})
        EXPECT_EQ(programPlaces(program, QString(), user).settingsFile, userSettings) << program.toStdString();
}

TEST_F(ProgramPlacesTest, SettingsInTheConfigurationFolderWhenTheProgramsFolderIsReadOnly)
{
    if (settings_test::ranAsOrdinaryUser())
        return;
    const QString program = programIn(QStringLiteral("usr/libexec/zeltophp"));
    const QByteArray programFolder = QFile::encodeName(folder.path(QStringLiteral("usr/libexec/zeltophp")));
    ASSERT_EQ(::chmod(programFolder.constData(), 0555), 0);
    EXPECT_EQ(programPlaces(program, QString(), user).settingsFile, userSettings);
    ::chmod(programFolder.constData(), 0755);
}

TEST_F(ProgramPlacesTest, AnInstalledCopyKeepsItsSettingsInTheConfigurationFolderEvenWhenItCouldWriteBesideItself)
{
    // Root, or a user who owns the prefix (~/.local): the program's folder can be written.
    const QString program = programIn(QStringLiteral("usr/libexec/zeltophp"));
    QDir().mkpath(folder.path(QStringLiteral("usr/share/zeltophp")));
    const ProgramPlaces places = programPlaces(program, QStringLiteral("../../share/zeltophp"), user);
    EXPECT_TRUE(places.installed);
    EXPECT_EQ(places.settingsFile, userSettings);
    EXPECT_EQ(places.earlierSettingsFile, folder.path(QStringLiteral("usr/libexec/zeltophp/ZeltoPHP.INI")));

    // The same layout without its lists' folder is a copy unpacked elsewhere.
    const QString unpacked = programIn(QStringLiteral("opt/libexec/zeltophp"));
    const ProgramPlaces portable = programPlaces(unpacked, QStringLiteral("../../share/zeltophp"), user);
    EXPECT_FALSE(portable.installed);
    EXPECT_EQ(portable.settingsFile, folder.path(QStringLiteral("opt/libexec/zeltophp/ZeltoPHP.INI")));
    EXPECT_TRUE(portable.earlierSettingsFile.isEmpty());
}

TEST_F(ProgramPlacesTest, TheSettingsAnEarlierVersionKeptBesideTheInstalledProgramAreTakenOverOnce)
{
    const QString program = programIn(QStringLiteral("usr/libexec/zeltophp"));
    QDir().mkpath(folder.path(QStringLiteral("usr/share/zeltophp")));
    const ProgramPlaces places = programPlaces(program, QStringLiteral("../../share/zeltophp"), user);
    const QByteArray earlier = "[FORM]\nLeft=120\n";
    folder.write(QStringLiteral("usr/libexec/zeltophp/ZeltoPHP.INI"), earlier);

    EXPECT_TRUE(adoptEarlierSettings(places));
    EXPECT_EQ(folder.read(QStringLiteral("config/zeltophp/ZeltoPHP.INI")), earlier);
    EXPECT_EQ(folder.read(QStringLiteral("usr/libexec/zeltophp/ZeltoPHP.INI")), earlier) << "left where it was";

    // Once there, the user's own file is never replaced.
    folder.write(QStringLiteral("config/zeltophp/ZeltoPHP.INI"), "[FORM]\nLeft=7\n");
    EXPECT_FALSE(adoptEarlierSettings(places));
    EXPECT_EQ(folder.read(QStringLiteral("config/zeltophp/ZeltoPHP.INI")), "[FORM]\nLeft=7\n");
}

TEST_F(ProgramPlacesTest, NothingIsTakenOverWithoutAnEarlierRegularFile)
{
    const QString program = programIn(QStringLiteral("usr/libexec/zeltophp"));
    QDir().mkpath(folder.path(QStringLiteral("usr/share/zeltophp")));
    const ProgramPlaces installed = programPlaces(program, QStringLiteral("../../share/zeltophp"), user);
    EXPECT_FALSE(adoptEarlierSettings(installed)) << "no earlier file";
    QDir().mkpath(folder.path(QStringLiteral("usr/libexec/zeltophp/ZeltoPHP.INI")));
    EXPECT_FALSE(adoptEarlierSettings(installed)) << "a folder of that name";
    EXPECT_FALSE(QFileInfo::exists(userSettings));

    // A build folder's copy has no earlier place: its file is where it always was.
    const QString built = programIn(QStringLiteral("build/bin"));
    folder.write(QStringLiteral("build/bin/ZeltoPHP.INI"), "[FORM]\nTop=1\n");
    EXPECT_FALSE(adoptEarlierSettings(programPlaces(built, QString(), user)));
    EXPECT_FALSE(QFileInfo::exists(userSettings));
}

TEST_F(ProgramPlacesTest, TheUsersStateFolder)
{
    struct Case {
        const char *name;
        QProcessEnvironment env;
        QString expected;
    };
    const Case cases[] = {
        {"XDG_STATE_HOME set", environment({{"HOME", home}, {"XDG_STATE_HOME", folder.path(QStringLiteral("state"))}}),
         folder.path(QStringLiteral("state"))},
        {"XDG_STATE_HOME unset", environment({{"HOME", home}}), home + QStringLiteral("/.local/state")},
        {"XDG_STATE_HOME relative", environment({{"HOME", home}, {"XDG_STATE_HOME", QStringLiteral("st")}}),
         home + QStringLiteral("/.local/state")},
        {"HOME unset", QProcessEnvironment(), QDir::homePath() + QStringLiteral("/.local/state")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(userStateFolder(c.env), QDir::cleanPath(c.expected)) << c.name;
        EXPECT_EQ(programPlaces(programIn(QStringLiteral("build/bin")), QString(), c.env).stateFolder,
                  QDir::cleanPath(c.expected) + QStringLiteral("/zeltophp"))
            << c.name;
    }
}

TEST_F(ProgramPlacesTest, TheUsersConfigurationFolder)
{
    struct Case {
        const char *name;
        QProcessEnvironment env;
        QString expected;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME set", user, folder.path(QStringLiteral("config"))},
        {"XDG_CONFIG_HOME unset", environment({{"HOME", home}}), home + QStringLiteral("/.config")},
        {"XDG_CONFIG_HOME empty", environment({{"HOME", home}, {"XDG_CONFIG_HOME", QString()}}),
         home + QStringLiteral("/.config")},
        {"XDG_CONFIG_HOME relative", environment({{"HOME", home}, {"XDG_CONFIG_HOME", QStringLiteral("conf")}}),
         home + QStringLiteral("/.config")},
        {"trailing slash", environment({{"XDG_CONFIG_HOME", folder.path(QStringLiteral("config/"))}}),
         folder.path(QStringLiteral("config"))},
        {"HOME unset", QProcessEnvironment(), QDir::homePath() + QStringLiteral("/.config")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(userConfigFolder(c.env), QDir::cleanPath(c.expected)) << c.name;
}

TEST_F(ProgramPlacesTest, ListsOfAnInstalledCopyFoundFromTheProgramsFolder)
{
    const QString program = programIn(QStringLiteral("usr/libexec/zeltophp"));
    QDir().mkpath(folder.path(QStringLiteral("usr/share/zeltophp")));
    EXPECT_EQ(programPlaces(program, QStringLiteral("../../share/zeltophp"), user).listsFolder,
              folder.path(QStringLiteral("usr/share/zeltophp")));
}

TEST_F(ProgramPlacesTest, ListsInTheWorkingFolderForAnyOtherCopy)
{
    // A build folder has no lists' folder beside it; nor has a copy given no such place.
    const QString program = programIn(QStringLiteral("build/bin"));
    EXPECT_EQ(programPlaces(program, QStringLiteral("../../share/zeltophp"), user).listsFolder, QString());
    QDir().mkpath(folder.path(QStringLiteral("share/zeltophp")));
    EXPECT_EQ(programPlaces(program, QString(), user).listsFolder, QString());
    // A file where the folder would be is no lists' folder.
    QDir().mkpath(folder.path(QStringLiteral("usr/share")));
    folder.write(QStringLiteral("usr/share/zeltophp"), "x");
    EXPECT_EQ(
        programPlaces(programIn(QStringLiteral("usr/libexec/zeltophp")), QStringLiteral("../../share/zeltophp"), user)
            .listsFolder,
        QString());
}

TEST_F(ProgramPlacesTest, ABuildStartedWithoutListsReadsThoseOfItsSources)
{
    struct Case {
        const char *name;
        QStringList inWorking;  // lists the working folder holds
        QStringList inSources;  // lists the sources' data folder holds
        const char *builtLists; // from the program's folder
        bool sourcesRead;       // else the working folder's (empty)
    };
    const QStringList all{"functions.lst", "consts.lst", "vars.lst"};
    const Case cases[] = {
        {"the working folder has them", all, all, "../../data", false},
        {"the working folder has one", {"vars.lst"}, all, "../../data", false},
        {"started where there are none", {}, all, "../../data", true},
        {"the sources have no functions", {}, {"consts.lst", "vars.lst"}, "../../data", false},
        {"no sources' folder", {}, {}, "../../data", false},
        {"no sources' folder named", {}, all, "", false},
    };
    for (const Case &c : cases) {
        ScratchFolder scratch;
        QDir().mkpath(scratch.path(QStringLiteral("working")));
        QDir().mkpath(scratch.path(QStringLiteral("build/bin")));
        for (const QString &list : c.inWorking)
            scratch.write(QStringLiteral("working/") + list, "x\n");
        if (!c.inSources.isEmpty())
            QDir().mkpath(scratch.path(QStringLiteral("data")));
        for (const QString &list : c.inSources)
            scratch.write(QStringLiteral("data/") + list, "x\n");
        const QString folder = listsFolderOfBuild(scratch.path(QStringLiteral("build/bin/ZeltoPHP")),
                                                  QString::fromLatin1(c.builtLists),
                                                  scratch.path(QStringLiteral("working")));
        EXPECT_EQ(folder, c.sourcesRead ? scratch.path(QStringLiteral("data")) : QString()) << c.name;
    }
}

TEST_F(ProgramPlacesTest, TheConfigurationFolderIsMadeWhenTheSettingsAreFirstWritten)
{
    const QString settings = programPlaces(folder.path(QStringLiteral("missing/ZeltoPHP")), QString(), user)
                                 .settingsFile;
    EXPECT_FALSE(QFileInfo::exists(folder.path(QStringLiteral("config")))) << "deciding the place touches nothing";
    IniFile settingsFile(nullptr, settings);
    EXPECT_EQ(settingsFile.readInt(QStringLiteral("FORM"), QStringLiteral("Top")), 0);
    EXPECT_FALSE(QFileInfo::exists(folder.path(QStringLiteral("config")))) << "reading makes no folder";
    settingsFile.writeInt(QStringLiteral("FORM"), QStringLiteral("Top"), 149);
    EXPECT_EQ(folder.read(QStringLiteral("config/zeltophp/ZeltoPHP.INI")), "[FORM]\nTop=149\n");
}

} // namespace
