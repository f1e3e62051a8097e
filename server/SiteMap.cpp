#include "server/SiteMap.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QUrl>

namespace zelto {

namespace {

bool isPhpScript(const QString &path)
{
    return path.endsWith(QLatin1String(".php"), Qt::CaseSensitive);
}

ServedTarget scriptTarget(const Site &site, const QString &file, const QByteArray &scriptName,
                          const QByteArray &pathInfo)
{
    ServedTarget target;
    target.kind = scriptName == site.editorScriptPath ? ServedTarget::EditorScript : ServedTarget::PhpFile;
    target.file = file;
    target.scriptName = scriptName;
    target.pathInfo = pathInfo;
    return target;
}

} // namespace

ServedTarget mapRequestPath(const Site &site, const QByteArray &encodedPath)
{
    if (!encodedPath.startsWith('/'))
        return {};
    // A separator or a zero byte written encoded would name what the path's own
    // segments do not.
    const QByteArray lower = encodedPath.toLower();
    if (lower.contains("%2f") || lower.contains("%5c") || lower.contains("%00") || encodedPath.contains('\\'))
        return {};
    const QByteArray decoded = QByteArray::fromPercentEncoding(encodedPath);
    QList<QByteArray> segments;
    for (const QByteArray &segment : decoded.split('/')) {
        if (segment == "..")
            return {};
        if (!segment.isEmpty() && segment != ".")
            segments.append(segment);
    }
    if (site.documentRoot.isEmpty() || !QFileInfo(site.documentRoot).isDir())
        return {};
    // The editor's own path answers before the disk is asked: its text may not be saved.
    QByteArray path;
    for (const QByteArray &segment : segments)
        path += '/' + segment;
    if (path.isEmpty())
        path = "/";
    if (path == site.editorScriptPath || (site.editorScriptPath == "/" && path == "/"))
        return scriptTarget(site,
                            site.editorScriptPath == "/"
                                ? QString()
                                : QDir(site.documentRoot).filePath(QString::fromUtf8(site.editorScriptPath.mid(1))),
                            site.editorScriptPath, QByteArray());
    QString file = site.documentRoot;
    QByteArray scriptName;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        file = QDir(file).filePath(QString::fromUtf8(segments[i]));
        scriptName += '/' + segments[i];
        const QFileInfo info(file);
        if (info.isDir())
            continue;
        QByteArray pathInfo;
        for (qsizetype j = i + 1; j < segments.size(); ++j)
            pathInfo += '/' + segments[j];
        if (decoded.endsWith('/') && !pathInfo.isEmpty())
            pathInfo += '/';
        if (scriptName == site.editorScriptPath)
            return scriptTarget(site, file, scriptName, pathInfo);
        // A symbolic link is followed wherever it leads, as the development server
        // follows it: a link in the root is its owner's choice. The path itself
        // names nothing above the root, which was checked above.
        if (!info.isFile())
            return {};
        if (isPhpScript(file))
            return scriptTarget(site, file, scriptName, pathInfo);
        if (!pathInfo.isEmpty())
            return {};
        ServedTarget target;
        target.kind = ServedTarget::StaticFile;
        target.file = file;
        return target;
    }
    // A folder: its index, as the development server looks for it.
    for (const char *index : {"index.php", "index.html"}) {
        const QByteArray name = (scriptName.isEmpty() ? QByteArray() : scriptName) + '/' + index;
        const QString indexFile = QDir(file).filePath(QLatin1String(index));
        if (name == site.editorScriptPath)
            return scriptTarget(site, indexFile, name, QByteArray());
        if (QFileInfo(indexFile).isFile()) {
            if (isPhpScript(indexFile))
                return scriptTarget(site, indexFile, name, QByteArray());
            ServedTarget target;
            target.kind = ServedTarget::StaticFile;
            target.file = indexFile;
            return target;
        }
    }
    return {};
}

} // namespace zelto
