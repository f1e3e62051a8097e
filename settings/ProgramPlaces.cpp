#include "settings/ProgramPlaces.h"

#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace zelto {

namespace {

// Replacing the settings file means making a temporary file beside it and renaming it
// over the old one: the folder must be writable and searchable, not only the file.
bool folderWritable(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// An XDG base folder: the variable when it is an absolute path (relative values are to
// be ignored, as the base directory rules say), else the fallback below the home folder.
QString baseFolder(const QProcessEnvironment &environment, const QString &variable, const QString &belowHome)
{
    const QString value = environment.value(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    QString home = environment.value(QStringLiteral("HOME"));
    if (home.isEmpty())
        home = QDir::homePath();
    return QDir::cleanPath(home + QLatin1Char('/') + belowHome);
}

// The settings file is small; a larger "earlier" file is not ours to copy.
constexpr qint64 EarlierSettingsMaxBytes = 1 << 20;

} // namespace

QString userConfigFolder(const QProcessEnvironment &environment)
{
    return baseFolder(environment, QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral(".config"));
}

QString userStateFolder(const QProcessEnvironment &environment)
{
    return baseFolder(environment, QStringLiteral("XDG_STATE_HOME"), QStringLiteral(".local/state"));
}

ProgramPlaces programPlaces(const QString &executablePath, const QString &listsFromProgram,
                            const QProcessEnvironment &environment)
{
    ProgramPlaces places;
    const QString programFolder = QFileInfo(executablePath).absolutePath();
    if (!listsFromProgram.isEmpty()) {
        const QString lists = QDir::cleanPath(QDir(programFolder).absoluteFilePath(listsFromProgram));
        if (QFileInfo(lists).isDir()) {
            places.listsFolder = lists;
            places.installed = true;
        }
    }

    const QString besideProgram = iniFileNameFor(QFileInfo(executablePath).absoluteFilePath());
    const QString inConfiguration = userConfigFolder(environment) + QStringLiteral("/zeltophp/ZeltoPHP.INI");
    if (places.installed) {
        places.settingsFile = inConfiguration;
        places.earlierSettingsFile = besideProgram;
    } else {
        places.settingsFile = folderWritable(programFolder) ? besideProgram : inConfiguration;
    }
    places.stateFolder = userStateFolder(environment) + QStringLiteral("/zeltophp");
    return places;
}

QString listsFolderOfBuild(const QString &executablePath, const QString &builtListsFromProgram,
                           const QString &workingFolder)
{
    const QDir working(workingFolder);
    for (const char *list : {"functions.lst", "consts.lst", "vars.lst"}) {
        if (QFileInfo::exists(working.filePath(QString::fromLatin1(list))))
            return {};
    }
    if (builtListsFromProgram.isEmpty())
        return {};
    const QString programFolder = QFileInfo(executablePath).absolutePath();
    const QString built = QDir::cleanPath(QDir(programFolder).absoluteFilePath(builtListsFromProgram));
    return QFileInfo(QDir(built).filePath(QStringLiteral("functions.lst"))).isFile() ? built : QString();
}

bool adoptEarlierSettings(const ProgramPlaces &places)
{
    if (places.earlierSettingsFile.isEmpty() || places.settingsFile.isEmpty() || QFileInfo::exists(places.settingsFile))
        return false;
    const QFileInfo earlier(places.earlierSettingsFile);
    if (!earlier.isFile() || earlier.size() > EarlierSettingsMaxBytes)
        return false;
    QFile source(places.earlierSettingsFile);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray contents = source.read(EarlierSettingsMaxBytes + 1);
    if (contents.size() > EarlierSettingsMaxBytes)
        return false;
    if (!QDir().mkpath(QFileInfo(places.settingsFile).absolutePath()))
        return false;
    QSaveFile target(places.settingsFile);
    if (!target.open(QIODevice::WriteOnly) || target.write(contents) != contents.size())
        return false;
    return target.commit();
}

} // namespace zelto
