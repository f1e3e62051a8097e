#include "editor/FileWriting.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zelto {

void refuseNonRegularFile(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        throw FileOpenError(path.toStdString(), "Not a regular file");
}

namespace {

int errorOr(int error, int fallback)
{
    return error != 0 ? error : fallback;
}

// Whether `size` bytes from the start of the open file fd are sure to fit: within the
// file size limit, and their blocks reserved without the file's size or bytes changing
// (or, where the file system reserves nothing, as much free space as they take). 0 when
// they fit, else the reason.
int reserve(int fd, off_t size)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(size) > limit.rlim_cur)
        return EFBIG;
    if (size == 0)
        return 0;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    struct stat info {};
    struct statvfs space {};
    if (::fstat(fd, &info) != 0 || ::fstatvfs(fd, &space) != 0)
        return errno;
    const unsigned long long held = static_cast<unsigned long long>(info.st_blocks) * 512;
    const unsigned long long free = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    return static_cast<unsigned long long>(size) <= held + free ? 0 : ENOSPC;
}

// The in-place write: the file opened without truncating it, the space reserved, then
// the new bytes over the old ones and the rest cut off.
void writeInPlace(const QString &path, const QByteArray &data)
{
    const std::string shown = path.toStdString();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw FileCreateError(shown, errno);
    struct stat info {};
    int error = ::fstat(fd, &info) != 0 ? errno : (S_ISREG(info.st_mode) ? 0 : EINVAL);
    if (error == 0)
        error = reserve(fd, data.size());
    qsizetype done = 0;
    while (error == 0 && done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.constData() + done, std::size_t(data.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = errorOr(errno, EIO);
        else
            done += n;
    }
    if (error == 0 && ::ftruncate(fd, data.size()) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error != 0)
        throw FileCreateError(shown, error);
}

} // namespace

void writeFileSafely(const QString &path, const QByteArray &data)
{
    const std::string shown = path.toStdString();
    if (QFileInfo(path).isDir())
        throw FileCreateError(shown, EISDIR);

    // No direct-write fallback of QSaveFile: it truncates the old file before it knows
    // that the new bytes fit.
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int error = errorOr(errno, EIO);
        const QFileInfo existing(path);
        if ((error == EACCES || error == EPERM || error == EROFS) && existing.exists() && existing.isFile()) {
            writeInPlace(path, data);
            return;
        }
        throw FileCreateError(shown, error);
    }
    errno = 0;
    if (file.write(data) != data.size() || !file.flush()) {
        const int error = errorOr(errno, EIO);
        file.cancelWriting();
        file.commit();
        throw FileCreateError(shown, error);
    }
    errno = 0;
    if (!file.commit())
        throw FileCreateError(shown, errorOr(errno, EIO));
}

} // namespace zelto
