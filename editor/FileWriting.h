#pragma once
// Reading and writing the editor's files so that neither a file that is no file nor a
// full disk costs the user anything.

#include <QByteArray>
#include <QString>

namespace zelto {

// Throws FileOpenError ("Not a regular file") when path names something that is there
// but is no regular file (a FIFO, a device, a socket, a folder; a link counts as what
// it leads to). A name that cannot be looked at passes: reading it says why. Looks
// without opening: a FIFO or a device is never waited on.
void refuseNonRegularFile(const QString &path);

// Writes data as the whole new content of the file at path. The new content goes to a
// temporary file in the same folder that is then renamed over the old one, so that a
// failure leaves an existing file as it was. Where the folder takes no new file but the
// file itself may be written, the file is written in place, but only once the space
// for all of data is reserved (and within the process's file size limit): a full disk
// refuses the save with the old file untouched. Throws FileCreateError with the
// system's reason; a thrown save has left the old file byte for byte as it was, except
// when the disk failed in the middle of an in-place write.
void writeFileSafely(const QString &path, const QByteArray &data);

} // namespace zelto
