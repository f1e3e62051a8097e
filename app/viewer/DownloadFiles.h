#pragma once
// The file side of a download the viewer takes: the name it offers the user, and the
// move of a finished download from where the browser wrote it to where the user said.

#include <QString>
#include <QUrl>

namespace zelto {

// The file name a save question offers for a download: the name the response gives
// itself (its Content-Disposition's, as the browser read it: `suggested`), else the last
// part of its address's path, else "download". Always a bare name: whatever names
// folders ("../x/db.sql", "C:\\db.sql") is dropped, and so are control characters.
QString offeredDownloadName(const QString &suggested, const QUrl &url);

// Moves the finished download at `from` to `to`, replacing a file there only once the
// whole of it is in place: a move within one file system, else a copy written aside and
// put in place (then `from` is removed). False, with `error` saying why, when it could
// not be done; `to` is then as it was.
bool moveFinishedDownload(const QString &from, const QString &to, QString &error);

} // namespace zelto
