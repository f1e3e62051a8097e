#include "settings/ProgramPlaces.h"

#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace zelto {

namespace {

// Replacing the settings file means making a temporary file beside it and renaming it
// over the old one: the folder must be writable and searchable, not only the file.
bool folderWritable(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

} // namespace

QString userConfigFolder(const QProcessEnvironment &environment)
{
    // Relative values are to be ignored, as the base directory rules say.
    const QString configHome = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!configHome.isEmpty() && QDir::isAbsolutePath(configHome))
        return QDir::cleanPath(configHome);
    QString home = environment.value(QStringLiteral("HOME"));
    if (home.isEmpty())
        home = QDir::homePath();
    return QDir::cleanPath(home + QStringLiteral("/.config"));
}

ProgramPlaces programPlaces(const QString &executablePath, const QString &listsFromProgram,
                            const QProcessEnvironment &environment)
{
    ProgramPlaces places;
    const QString programFolder = QFileInfo(executablePath).absolutePath();
    if (folderWritable(programFolder))
        places.settingsFile = iniFileNameFor(QFileInfo(executablePath).absoluteFilePath());
    else
        places.settingsFile = userConfigFolder(environment) + QStringLiteral("/zeltophp/ZeltoPHP.INI");

    if (!listsFromProgram.isEmpty()) {
        const QString lists = QDir::cleanPath(QDir(programFolder).absoluteFilePath(listsFromProgram));
        if (QFileInfo(lists).isDir())
            places.listsFolder = lists;
    }
    return places;
}

} // namespace zelto
