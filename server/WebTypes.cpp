#include "server/WebTypes.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace zelto {

QByteArray contentTypeOfFile(const QString &fileName)
{
    // The types of the web's own files first, as browsers expect them; the desktop's
    // database names the rest.
    static const struct {
        const char *extension;
        const char *type;
    } webTypes[] = {
        {"html", "text/html"},      {"htm", "text/html"},         {"css", "text/css"},
        {"js", "text/javascript"},  {"mjs", "text/javascript"},   {"json", "application/json"},
        {"txt", "text/plain"},      {"xml", "application/xml"},   {"svg", "image/svg+xml"},
        {"png", "image/png"},       {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},       {"webp", "image/webp"},       {"ico", "image/vnd.microsoft.icon"},
        {"woff", "font/woff"},      {"woff2", "font/woff2"},      {"ttf", "font/ttf"},
        {"otf", "font/otf"},        {"wasm", "application/wasm"}, {"pdf", "application/pdf"},
        {"zip", "application/zip"}, {"map", "application/json"},  {"mp4", "video/mp4"},
        {"webm", "video/webm"},     {"mp3", "audio/mpeg"},        {"csv", "text/csv"},
    };
    const QString extension = QFileInfo(fileName).suffix().toLower();
    QByteArray type;
    for (const auto &known : webTypes) {
        if (extension == QLatin1String(known.extension)) {
            type = known.type;
            break;
        }
    }
    if (type.isEmpty() && !extension.isEmpty()) {
        const QMimeType guessed = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
        if (guessed.isValid() && !guessed.isDefault())
            type = guessed.name().toLatin1();
    }
    if (type.isEmpty())
        return QByteArrayLiteral("application/octet-stream");
    return type.startsWith("text/") ? type + "; charset=UTF-8" : type;
}

} // namespace zelto
