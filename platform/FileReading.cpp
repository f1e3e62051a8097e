#include "platform/FileReading.h"

#include "platform/Exceptions.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelto {

QByteArray readRegularFile(const QString &path, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    const std::string shown = path.toStdString();
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw FileOpenError(shown, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw FileOpenError(shown, errno);
    if (S_ISDIR(info.st_mode))
        throw FileOpenError(shown, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw FileOpenError(shown, "Not a regular file");
    if (maxBytes >= 0 && info.st_size > maxBytes)
        throw FileOpenError(shown, EFBIG);
    QByteArray bytes;
    if (info.st_size > 0)
        bytes.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileOpenError(shown, errno);
        }
        bytes.append(buffer, got);
        if (maxBytes >= 0 && bytes.size() > maxBytes)
            throw FileOpenError(shown, EFBIG);
    }
    return bytes;
}

} // namespace zelto
