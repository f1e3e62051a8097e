#include "settings/IniFile.h"

#include "platform/Exceptions.h"
#include "platform/FileReading.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

namespace zelto {

QString iniFileNameFor(const QString &executablePath)
{
    const qsizetype slash = executablePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = executablePath.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name is no extension of the file's name.
    if (dot > slash)
        return executablePath.left(dot) + QStringLiteral(".INI");
    return executablePath + QStringLiteral(".INI");
}

namespace {

// One line of the file as it stands: its text and the line break that ended it (empty
// for a last line without one). Keeping the break lets untouched lines be written back
// byte for byte.
struct Line {
    QByteArray text;
    QByteArray end;
};

QList<Line> splitLines(const QByteArray &data)
{
    QList<Line> lines;
    qsizetype start = 0;
    const qsizetype n = data.size();
    while (start < n) {
        qsizetype i = start;
        while (i < n && data[i] != '\n' && data[i] != '\r')
            ++i;
        qsizetype after = i;
        if (i < n)
            after = (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') ? i + 2 : i + 1;
        lines.append({data.mid(start, i - start), data.mid(i, after - i)});
        start = after;
    }
    return lines;
}

QByteArray joinLines(const QList<Line> &lines)
{
    QByteArray out;
    for (const Line &line : lines)
        out += line.text + line.end;
    return out;
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// "[name]" with blanks allowed around; the name is what lies between the first "[" and
// the last "]", trimmed.
std::optional<QByteArray> sectionOf(const QByteArray &text)
{
    const QByteArray t = text.trimmed();
    if (!t.startsWith('['))
        return std::nullopt;
    const qsizetype close = t.lastIndexOf(']');
    if (close < 0)
        return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

// The key of a setting line (the text before the first "=", trimmed; a line without "="
// is a key without a value, as the profile functions take it). Blank lines hold none.
std::optional<QByteArray> keyOf(const QByteArray &text)
{
    const QByteArray t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const qsizetype eq = t.indexOf('=');
    return (eq < 0 ? t : t.left(eq)).trimmed();
}

// The value of a setting line, trimmed, one pair of enclosing quotes removed as the
// profile functions do.
QByteArray valueOf(const QByteArray &text)
{
    const qsizetype eq = text.indexOf('=');
    if (eq < 0)
        return {};
    QByteArray v = text.mid(eq + 1).trimmed();
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// Where a section and a key lie among the lines; -1 for what is not there. When the
// section occurs more than once, the first one counts, as with the profile functions.
struct Place {
    qsizetype header = -1;   // the section's header line
    qsizetype key = -1;      // the key's line within the section
    qsizetype lastUsed = -1; // the section's last non-blank line (the header at least)
};

Place find(const QList<Line> &lines, QByteArrayView section, QByteArrayView key)
{
    Place place;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<QByteArray> name = sectionOf(lines[i].text);
        if (name) {
            if (place.header >= 0)
                break; // the section has ended
            if (sameName(*name, section))
                place.header = place.lastUsed = i;
            continue;
        }
        if (place.header < 0)
            continue;
        const std::optional<QByteArray> k = keyOf(lines[i].text);
        if (!k)
            continue;
        place.lastUsed = i;
        if (place.key < 0 && sameName(*k, key))
            place.key = i;
    }
    return place;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The reading rule of a value: leading blanks, a sign, decimal digits or hexadecimal
// ones after "$" or "0x", nothing after them; 32 bits at most.
bool parseInt(QByteArrayView text, int &value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == n)
        return false;
    // Decimal must fit the signed range; hexadecimal may use all 32 bits, so that the
    // colour number of a system colour can be written as $FF000008.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0 || d >= base)
            return false;
        magnitude = magnitude * base + d;
        if (magnitude > limit)
            return false;
    }
    const auto bits = static_cast<std::uint32_t>(magnitude);
    value = static_cast<int>(negative ? 0u - bits : bits);
    return true;
}

} // namespace

IniFile::IniFile(QObject *owner, const QString &fileName)
    : QObject(owner),
      fileName_(QFileInfo(fileName.isEmpty() ? iniFileNameFor(QCoreApplication::applicationFilePath()) : fileName)
                    .absoluteFilePath())
{
}

namespace {

// The file's lines, or nothing when it cannot be read (missing, a folder, no access),
// is no regular file or is larger than MaxSettingsFileSize. The file is opened without
// waiting (a FIFO would block the open until some writer came) and looked at before
// anything is read from it: a FIFO or a link to a device would hang or never end.
std::optional<QList<Line>> readLines(const QString &fileName)
{
    try {
        return splitLines(readRegularFile(fileName, MaxSettingsFileSize));
    } catch (const FileOpenError &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> lookup(const QString &fileName, const QString &section, const QString &key)
{
    const std::optional<QList<Line>> lines = readLines(fileName);
    if (!lines)
        return std::nullopt;
    const Place place = find(*lines, section.toUtf8(), key.toUtf8());
    if (place.key < 0)
        return std::nullopt;
    return valueOf((*lines)[place.key].text);
}

} // namespace

int IniFile::readInt(const QString &section, const QString &key) const
{
    const std::optional<QByteArray> text = lookup(fileName_, section, key);
    int value = 0;
    if (text && parseInt(*text, value))
        return value;
    return 0;
}

QString IniFile::readText(const QString &section, const QString &key) const
{
    return QString::fromUtf8(lookup(fileName_, section, key).value_or(QByteArray()));
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return lookup(fileName_, section, key).has_value();
}

namespace {

// The line break new lines get: the file's own, LF for a file that has none yet.
QByteArray lineBreakOf(const QList<Line> &lines)
{
    for (const Line &line : lines) {
        if (!line.end.isEmpty())
            return line.end;
    }
    return QByteArrayLiteral("\n");
}

void setValue(QList<Line> &lines, const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    const QByteArray lb = lineBreakOf(lines);
    const Place place = find(lines, section, key);
    if (place.key >= 0) {
        // Only the value changes; the key keeps its spelling and the blanks before "=".
        QByteArray &text = lines[place.key].text;
        const qsizetype eq = text.indexOf('=');
        text = eq < 0 ? text.trimmed() + '=' + value : text.left(eq + 1) + value;
        return;
    }
    qsizetype at = place.lastUsed + 1; // after the section's last setting
    QList<Line> added;
    if (place.header < 0) {
        at = lines.size();
        added.append({'[' + section + ']', lb});
    }
    added.append({key + '=' + value, lb});
    if (at > 0 && lines[at - 1].end.isEmpty())
        lines[at - 1].end = lb; // a last line without a break must not run into ours
    for (qsizetype i = 0; i < added.size(); ++i)
        lines.insert(at + i, added[i]);
}

} // namespace

namespace {

// Whether name is that of a temporary file a write of the settings file makes beside
// it (QSaveFile's "<name>.XXXXXX": six letters or digits).
bool isTemporaryNameOf(const QString &name, const QString &settingsName)
{
    if (name.size() != settingsName.size() + 7 || !name.startsWith(settingsName) || name[settingsName.size()] != u'.')
        return false;
    for (qsizetype i = settingsName.size() + 1; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

// Removes temporary files that writes of the settings file left beside it when they
// were cut short (a crash, a kill, a power cut between writing and renaming). One that
// is younger than this may be another running copy's write in progress.
void removeLeftOverTemporaries(const QString &fileName)
{
    constexpr qint64 inProgressSeconds = 10;
    const QFileInfo settings(fileName);
    const QDir folder = settings.absoluteDir();
    const QString settingsName = settings.fileName();
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList names = folder.entryList({settingsName + QStringLiteral(".??????")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QFileInfo info(folder.filePath(name));
        if (!isTemporaryNameOf(name, settingsName) || info.isSymLink() || !info.isFile() ||
            info.ownerId() != ::geteuid())
            continue;
        if (info.lastModified().secsTo(now) < inProgressSeconds)
            continue;
        QFile::remove(info.filePath());
    }
}

} // namespace

void IniFile::writeInt(const QString &section, const QString &key, int value)
{
    writeValues(section, {{key.toUtf8(), QByteArray::number(value)}});
}

void IniFile::writeTexts(const QString &section, const QList<std::pair<QString, QString>> &values)
{
    QList<std::pair<QByteArray, QByteArray>> quoted;
    for (const auto &[key, text] : values) {
        // A break would end the line and start a setting of its own.
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0)))
            refuseWrite();
        quoted.append({key.toUtf8(), '"' + text.toUtf8() + '"'});
    }
    writeValues(section, quoted);
}

void IniFile::refuseWrite() const
{
    throw IniFileError("Unable to write to " + fileName_.toStdString());
}

void IniFile::writeValues(const QString &section, const QList<std::pair<QByteArray, QByteArray>> &values)
{
    // A file that exists but cannot be read whole is never replaced: its other lines
    // would be lost.
    QList<Line> lines;
    if (QFileInfo::exists(fileName_)) {
        std::optional<QList<Line>> read = readLines(fileName_);
        if (!read)
            refuseWrite();
        lines = std::move(*read);
    }
    for (const auto &[key, value] : values)
        setValue(lines, section.toUtf8(), key, value);
    removeLeftOverTemporaries(fileName_);

    // The new content goes to a temporary file beside the old one, is flushed to disk
    // and then renamed over it: a crash or a full disk leaves the old file as it was.
    // A settings file in the user's configuration folder gets its folder on first write.
    QDir().mkpath(QFileInfo(fileName_).absolutePath());
    QSaveFile out(fileName_);
    if (!out.open(QIODevice::WriteOnly))
        refuseWrite();
    const QByteArray data = joinLines(lines);
    if (out.write(data) != data.size()) {
        out.cancelWriting();
        refuseWrite();
    }
    if (!out.commit())
        refuseWrite();
}

} // namespace zelto
