#pragma once
// Where the running program keeps its settings file and finds its three reference lists.
// Decided once at start from the program's own path, so that the portable copy in a
// build folder and an installed copy (program in <prefix>/libexec/zeltophp, lists in
// <prefix>/share/zeltophp) both work wherever they are started from.

#include <QProcessEnvironment>
#include <QString>

namespace zelto {

struct ProgramPlaces {
    // The settings file's full path.
    QString settingsFile;
    // The folder of "functions.lst", "consts.lst" and "vars.lst", full path; empty means
    // the working folder.
    QString listsFolder;
};

// executablePath: the running program's full path, links resolved.
// listsFromProgram: where an installed copy's lists lie, relative to the program's folder
// ("../../share/zeltophp"); empty when there is no such place.
// environment: read for XDG_CONFIG_HOME and HOME.
//
// The settings file is iniFileNameFor(executablePath) (ZeltoPHP.INI beside the program)
// whenever the program's folder can be written and entered by this process; otherwise
// it is "ZeltoPHP.INI" in the folder "zeltophp" of the user's configuration folder
// (userConfigFolder). The lists folder is listsFromProgram made absolute when that folder
// exists (an installed copy), else empty (the working folder, as in a build folder).
// Never throws; touches nothing on disk.
ProgramPlaces programPlaces(const QString &executablePath, const QString &listsFromProgram,
                            const QProcessEnvironment &environment);

// The user's configuration folder: XDG_CONFIG_HOME when it is an absolute path, else
// "$HOME/.config" (the home folder from the system when HOME is unset or empty).
QString userConfigFolder(const QProcessEnvironment &environment);

} // namespace zelto
