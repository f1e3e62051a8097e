// Where the settings file and the reference lists are: beside a program whose folder can
// be written, in the user's configuration folder otherwise; the lists of an installed
// copy found from the program's own folder, the working folder's for any other copy.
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
