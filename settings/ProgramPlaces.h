#pragma once
// Where the running program keeps its settings file, the text it keeps for the user, and
// finds its three reference lists. Decided once at start from the program's own path, so
// that the portable copy in a build folder and an installed copy (program in
// <prefix>/libexec/zeltophp, lists in <prefix>/share/zeltophp) both work wherever they
// are started from, and an installed copy never writes under its own prefix.

#include <QProcessEnvironment>
#include <QString>

namespace zelto {

struct ProgramPlaces {
    // The settings file's full path.
    QString settingsFile;
    // Installed copy only: the settings file an earlier version kept beside the program
    // (taken over by adoptEarlierSettings); empty for any other copy.
    QString earlierSettingsFile;
    // The folder of "functions.lst", "consts.lst" and "vars.lst", full path; empty means
    // the working folder.
    QString listsFolder;
    // The folder where the editor's text is kept between sessions ("zeltophp" in the
    // user's state folder), full path; made when first written.
    QString stateFolder;
    // True for an installed copy (its lists lie where the install puts them).
    bool installed = false;
};

// executablePath: the running program's full path, links resolved.
// listsFromProgram: where an installed copy's lists lie, relative to the program's folder
// ("../../share/zeltophp"); empty when there is no such place.
// environment: read for XDG_CONFIG_HOME, XDG_STATE_HOME and HOME.
//
// A copy is installed when listsFromProgram, made absolute from the program's folder,
// is a folder: the install lays the program and its lists out that way, a build folder
// or a copy unpacked anywhere else has no such folder. The lists folder is that folder
// for an installed copy, else empty (the working folder).
// The settings file of an installed copy is always "ZeltoPHP.INI" in the folder
// "zeltophp" of the user's configuration folder (userConfigFolder), whoever runs it,
// root too. Any other copy keeps it beside the program (iniFileNameFor(executablePath))
// whenever the program's folder can be written and entered by this process, and in the
// configuration folder otherwise.
// Never throws; touches nothing on disk.
ProgramPlaces programPlaces(const QString &executablePath, const QString &listsFromProgram,
                            const QProcessEnvironment &environment);

// The lists folder of a copy that is not installed, started in workingFolder: empty (the
// working folder) when it holds any of "functions.lst", "consts.lst" and "vars.lst", as a
// copy unpacked anywhere reads them; else builtListsFromProgram (the lists of the sources
// the copy was built from, "../../data"), made absolute from the program's folder of
// executablePath, when that folder holds "functions.lst"; else empty, so that the working
// folder's missing list is reported. Reads the folders, writes nothing; never throws.
QString listsFolderOfBuild(const QString &executablePath, const QString &builtListsFromProgram,
                           const QString &workingFolder);

// The user's configuration folder: XDG_CONFIG_HOME when it is an absolute path, else
// "$HOME/.config" (the home folder from the system when HOME is unset or empty).
QString userConfigFolder(const QProcessEnvironment &environment);

// The user's state folder: XDG_STATE_HOME when it is an absolute path, else
// "$HOME/.local/state" (the home folder from the system when HOME is unset or empty).
QString userStateFolder(const QProcessEnvironment &environment);

// Once, for a user coming from an earlier version: when the settings file does not exist
// yet and earlierSettingsFile is a readable regular file, its contents become the
// settings file (the folder made, the file written whole or not at all). The earlier
// file is left where it is: nothing under the prefix is written. True when it was taken
// over; any failure leaves the settings file as it was and returns false. Never throws.
bool adoptEarlierSettings(const ProgramPlaces &places);

} // namespace zelto
