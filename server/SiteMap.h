#pragma once
// What an address of the page server maps to, as a PHP development server maps it with
// the document root of the script: the editor's own script at its own path, another
// PHP file under the root (a path below it is its PATH_INFO), a folder's index.php or
// index.html, any other file as itself. A path never names anything above the document
// root: ".." segments, encoded separators and zero bytes map to nothing. Symbolic links
// in the root are followed wherever they lead, as the development server follows them.

#include <QByteArray>
#include <QString>

namespace zelto {

// The site the server serves: a document root and the editor's own script in it.
struct Site {
    QString documentRoot;                                 // an absolute folder
    QByteArray editorScriptPath = QByteArrayLiteral("/"); // "/name.php", or "/" for text never saved
};

struct ServedTarget {
    enum Kind {
        NotFound,     // nothing under the root answers the path
        EditorScript, // the editor's text answers it
        PhpFile,      // the PHP file `file` runs as the request
        StaticFile,   // the file `file` is sent as it is
    };
    Kind kind = NotFound;
    QString file;          // the absolute path of the file (the editor's own: its path, if saved)
    QByteArray scriptName; // the script's path from the root ("/app.php"), for PHP
    QByteArray pathInfo;   // what follows the script's name in the path ("/hello/World")
};

// Maps the path of a request (as sent: URL-encoded, without the query) onto the site.
ServedTarget mapRequestPath(const Site &site, const QByteArray &encodedPath);

} // namespace zelto
