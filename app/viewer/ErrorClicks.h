#pragma once
// Clicks on PHP's error messages in the viewer's page: a script in a script world of
// its own watches the page's clicks (the page's own scripts neither see it nor reach
// it, and it changes nothing in the page) and tells, through a web channel open only
// to that world, the file and line a clicked message names. The message is PHP's HTML
// error frame, "<b>Warning</b>:  ... in <b>FILE</b> on line <b>N</b>" between two line
// breaks, an uncaught exception's "... thrown in <b>FILE</b> on line <b>N</b>" among
// them; without html_errors, the line of text "Warning: ... in FILE on line N" or
// "thrown in FILE on line N"; or Xdebug's error table, its headings ("( ! ) Warning: ...
// in FILE on line N") and the file:line cells of its call stack (FILE their title).
//
// Only the user's own clicks count (not events a page's script makes), only in a page
// of the origin the watcher is given, and only a plain click: a click that ends a
// selection made by dragging, or one of a double-click that selects a word, reports
// nothing, so that the selected message can be copied. A click is reported once the
// double-click time has passed without a second one.

#include <QObject>
#include <QString>
#include <QUrl>

class QWebEnginePage;

namespace zelto {

class ErrorClicks : public QObject {
    Q_OBJECT
public:
    // The script world of the watching script.
    static constexpr unsigned WorldId = 15;

    // Watches every document `page` loads from now on; the page's web channel becomes
    // this watcher's (for its world).
    // Only clicks in pages of `origin`'s scheme, host and port are reported.
    ErrorClicks(QWebEnginePage *page, const QUrl &origin, QObject *parent = nullptr);

signals:
    // A click on a message naming line `line` (from 1) of `file`, as PHP wrote them.
    void errorClicked(const QString &file, int line);
};

} // namespace zelto
