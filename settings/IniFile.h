#pragma once
// The settings component: reads and writes integers and texts in the settings file, a
// Windows-style INI file beside the program ("[SECTION]" headers, key=value lines,
// section and key names matched without regard to case).
//
// It keeps no state between calls: every call opens the file, reads or writes its values
// and closes it again, so each call sees what the previous one left there, whichever
// instance or running copy of the program made it.

#include "platform/Exceptions.h"

#include <QList>
#include <QObject>
#include <QString>

#include <utility>

namespace zelto {

// The error a refused write raises: "Unable to write to <full path of the file>".
class IniFileError : public Exception {
public:
    explicit IniFileError(const std::string &message) : Exception(message) {}
};

// The largest settings file read; a larger one counts as unreadable.
inline constexpr qint64 MaxSettingsFileSize = 16 * 1024 * 1024;

class IniFile : public QObject {
    Q_OBJECT
public:
    // owner: frees the component (QObject parent). fileName: the settings file to use;
    // empty means the running executable's full path with its extension replaced by
    // ".INI" (ZeltoPHP.INI beside the program). A non-empty name is for tests; a relative
    // one is made absolute against the working folder now.
    explicit IniFile(QObject *owner = nullptr, const QString &fileName = QString());

    // The settings file's full path.
    QString fileName() const { return fileName_; }

    // The integer stored under section/key. The value text is read as: optional leading
    // blanks, an optional "+" or "-", then decimal digits, or hexadecimal digits after
    // "$" or "0x"; the text must end there and fit 32 bits (hexadecimal up to FFFFFFFF,
    // taken as the signed number of those bits). A missing file, section or key, an
    // unreadable file (anything but a regular file, or one larger than
    // MaxSettingsFileSize, counts as one), an empty value or any other text gives 0.
    // Never throws, never waits for a writer.
    int readInt(const QString &section, const QString &key) const;

    // True when the file holds the key in the section (whatever its value reads as).
    // Never throws.
    bool valueExists(const QString &section, const QString &key) const;

    // Stores value as signed decimal text under section/key, creating the file's folder,
    // the file, the section or the key as needed; every other line of the file stays as
    // it was. The new file content replaces the old one in a single step (a temporary
    // file renamed over it), so a failed or interrupted write leaves the old file whole.
    // Throws IniFileError "Unable to write to <fileName()>" when the file cannot be
    // read back whole or the new content cannot be stored; the file is then unchanged.
    // Temporary files that earlier writes left beside it when cut short (named
    // "<file name>.XXXXXX", at least 10 s old) are removed.
    void writeInt(const QString &section, const QString &key, int value);

    // The text stored under section/key, read as UTF-8: the value trimmed, one pair of
    // enclosing quotes removed. Empty for a missing file, section or key, or an
    // unreadable file (as readInt). Never throws.
    QString readText(const QString &section, const QString &key) const;

    // Stores the texts under section, each under its key, in one replacement of the file
    // (as writeInt: all of them or none). Each value is written in double quotes, so
    // that readText gives it back whole, blanks at its ends included. Throws
    // IniFileError as writeInt does, and for a value holding a line break or a zero
    // character, which no line of the file can hold; the file is then unchanged.
    void writeTexts(const QString &section, const QList<std::pair<QString, QString>> &values);

private:
    [[noreturn]] void refuseWrite() const;
    // The values set under section in one replacement of the file, each as it is written.
    void writeValues(const QString &section, const QList<std::pair<QByteArray, QByteArray>> &values);

    QString fileName_;
};

// The settings file's name for an executable: its path with the extension of the file
// name replaced by ".INI", or ".INI" appended when the file name has none
// ("/opt/z/ZeltoPHP" -> "/opt/z/ZeltoPHP.INI", "/a/editor.exe" -> "/a/editor.INI").
QString iniFileNameFor(const QString &executablePath);

} // namespace zelto
