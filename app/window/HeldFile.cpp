#include "app/window/HeldFile.h"

#include "editor/PhpEditor.h"
#include "platform/Exceptions.h"
#include "platform/FileReading.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace zelto {

namespace {
QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}
} // namespace

HeldFile::HeldFile(PhpEditor &editor, QObject *parent) : QObject(parent), editor_(editor), watcher_(this), settle_(this)
{
    settle_.setSingleShot(true);
    settle_.setInterval(150);
    connect(&settle_, &QTimer::timeout, this, &HeldFile::look);
    // Any notice, of the file or of another in its folder, is looked at once things settle.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_, qOverload<>(&QTimer::start));
}

void HeldFile::hold(const QString &path)
{
    settle_.stop();
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    file_ = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    seen_ = file_.isEmpty() ? DiskState() : diskStateNow();
    heldTextDigest_ = file_.isEmpty() ? QByteArray() : editorTextDigest();
    watch();
}

void HeldFile::reload()
{
    const QByteArray bytes = readRegularFile(file_);
    editor_.replaceTextAsOneStep(bytes);
    const QFileInfo info(file_);
    seen_ = {true, bytes.size(), info.lastModified(), digestOf(bytes)};
    heldTextDigest_ = editorTextDigest();
    watch();
}

void HeldFile::watch()
{
    if (file_.isEmpty())
        return;
    // A file removed or renamed over loses its watch: it is watched again once back.
    if (QFileInfo::exists(file_) && !watcher_.files().contains(file_))
        watcher_.addPath(file_);
    const QString folder = QFileInfo(file_).absolutePath();
    if (!watcher_.directories().contains(folder))
        watcher_.addPath(folder);
}

HeldFile::DiskState HeldFile::diskStateNow() const
{
    QFileInfo info(file_);
    info.setCaching(false);
    if (!info.isFile())
        return {};
    DiskState state{true, info.size(), info.lastModified(), {}};
    // The same size and time: the bytes are taken as unchanged, not read again.
    if (seen_.present && state.size == seen_.size && state.modified == seen_.modified) {
        state.digest = seen_.digest;
        return state;
    }
    try {
        state.digest = digestOf(readRegularFile(file_));
    } catch (const FileOpenError &) {
        return {}; // no longer readable: as good as gone for the editor
    }
    return state;
}

QByteArray HeldFile::editorTextDigest() const
{
    return digestOf(editor_.textBytes());
}

void HeldFile::look()
{
    if (file_.isEmpty())
        return;
    watch();
    const DiskState now = diskStateNow();
    const bool same = now.present == seen_.present && now.digest == seen_.digest;
    seen_ = now; // a new time alone (a touch) is no change, and is not read again
    if (same)
        return;
    if (!now.present) {
        emit changedOnDisk(Change::Removed);
        return;
    }
    if (editorTextDigest() != heldTextDigest_) {
        emit changedOnDisk(Change::ChangedUnderEdits);
        return;
    }
    try {
        reload();
    } catch (const FileOpenError &) {
        emit changedOnDisk(Change::Removed); // gone again between the look and the read
        return;
    }
    emit changedOnDisk(Change::Reloaded);
}

} // namespace zelto
