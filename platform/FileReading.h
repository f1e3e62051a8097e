#pragma once
// Reading a whole file the way every part of the program reads one: only a regular file,
// opened without waiting (a FIFO would block the open until some writer came) and looked
// at before anything is read from it (a FIFO or a device may never end), and no more
// than a cap when the caller sets one.

#include <QByteArray>
#include <QString>

namespace zelto {

// The whole file at `path`. Raises FileOpenError with the system's reason (a missing
// file, no access, EISDIR for a folder), "Not a regular file", or EFBIG when it holds
// more than maxBytes (negative: no cap; the size is checked as the bytes come, since it
// may change under the read).
QByteArray readRegularFile(const QString &path, qint64 maxBytes = -1);

} // namespace zelto
