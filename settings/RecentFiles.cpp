#include "settings/RecentFiles.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace zelto {

namespace {
const QString recentSection = QStringLiteral("RECENT");

QString keyOf(int index)
{
    return QStringLiteral("File%1").arg(index + 1);
}
} // namespace

QStringList readRecentFiles(const IniFile &settingsFile)
{
    QStringList files;
    for (int i = 0; i < RecentFilesKept; ++i) {
        const QString file = settingsFile.readText(recentSection, keyOf(i));
        if (!file.isEmpty() && !files.contains(file))
            files.append(file);
    }
    return files;
}

QStringList withRecentFile(const QStringList &files, const QString &file)
{
    if (file.isEmpty() || file.contains(QLatin1Char('\n')) || file.contains(QLatin1Char('\r')))
        return files;
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    QStringList list = files;
    list.removeAll(path);
    list.prepend(path);
    return list.mid(0, RecentFilesKept);
}

QStringList existingRecentFiles(const QStringList &files)
{
    QStringList existing;
    for (const QString &file : files) {
        if (QFileInfo(file).isFile())
            existing.append(file);
    }
    return existing;
}

void writeRecentFiles(IniFile &settingsFile, const QStringList &files)
{
    QList<std::pair<QString, QString>> values;
    for (int i = 0; i < RecentFilesKept; ++i)
        values.append({keyOf(i), files.value(i)});
    settingsFile.writeTexts(recentSection, values);
}

void noteRecentFile(IniFile &settingsFile, const QString &file)
{
    writeRecentFiles(settingsFile, withRecentFile(existingRecentFiles(readRecentFiles(settingsFile)), file));
}

} // namespace zelto
