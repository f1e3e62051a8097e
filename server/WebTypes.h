#pragma once
// The Content-Type a file is sent with, by its name's extension, as a PHP development
// server sends it: text types with "; charset=UTF-8", application/octet-stream for a
// name it does not know.

#include <QByteArray>
#include <QString>

namespace zelto {

QByteArray contentTypeOfFile(const QString &fileName);

} // namespace zelto
