#pragma once
// The files last opened or saved, newest first, as the settings file keeps them: section
// "RECENT", keys "File1" (the newest) to "File10", each a full path. Every read and
// write goes to the file, so that the list is the same for every running copy.

#include "settings/IniFile.h"

#include <QString>
#include <QStringList>

namespace zelto {

// How many files the list holds.
inline constexpr int RecentFilesKept = 10;

// The stored list, newest first: empty keys skipped, a repeated path only once, at most
// RecentFilesKept. Whether the files still exist is not looked at. Never throws.
QStringList readRecentFiles(const IniFile &settingsFile);

// The list with file (made absolute and clean) first, its older place removed, cut to
// RecentFilesKept. A path holding a line break, which the settings file cannot hold,
// leaves the list as it is.
QStringList withRecentFile(const QStringList &files, const QString &file);

// The files of the list that exist now (as a file: a folder that took a name's place
// does not count), in its order.
QStringList existingRecentFiles(const QStringList &files);

// Writes the list as it is (the first RecentFilesKept), the keys it does not fill
// emptied, in one write. Throws IniFileError when the settings file refuses it; the
// stored list is then as it was.
void writeRecentFiles(IniFile &settingsFile, const QStringList &files);

// A file opened or saved: the stored list with it first and the files that are gone
// dropped, written back. Throws IniFileError as writeRecentFiles.
void noteRecentFile(IniFile &settingsFile, const QString &file);

} // namespace zelto
