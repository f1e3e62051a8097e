#include "app/viewer/DownloadFiles.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

namespace zelto {

namespace {

QString bareName(const QString &name)
{
    // A name is the part after its last separator, of either system's kind: a response
    // cannot choose the folder.
    QString bare = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    bare.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    bare = bare.trimmed();
    if (bare == QLatin1String(".") || bare == QLatin1String(".."))
        return QString();
    return bare;
}

} // namespace

QString offeredDownloadName(const QString &suggested, const QUrl &url)
{
    if (QString name = bareName(suggested); !name.isEmpty())
        return name;
    if (QString name = bareName(url.fileName()); !name.isEmpty())
        return name;
    return QStringLiteral("download");
}

bool moveFinishedDownload(const QString &from, const QString &to, QString &error)
{
    // rename(2) replaces the target whole or not at all; across file systems it cannot,
    // and the bytes go through a file written aside instead.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        error = source.errorString();
        return false;
    }
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) {
        error = target.errorString();
        return false;
    }
    constexpr qint64 chunk = 1024 * 1024;
    while (!source.atEnd()) {
        const QByteArray bytes = source.read(chunk);
        if (bytes.isEmpty() && source.error() != QFileDevice::NoError) {
            error = source.errorString();
            return false;
        }
        if (target.write(bytes) != bytes.size()) {
            error = target.errorString();
            return false;
        }
    }
    if (!target.commit()) {
        error = target.errorString();
        return false;
    }
    source.remove();
    return true;
}

} // namespace zelto
