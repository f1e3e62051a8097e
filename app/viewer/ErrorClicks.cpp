/*
 * Puts two scripts into a separate script world of a page and turns what they report into a
 * signal. The constructor sets up a web channel with a ClickReceiver on it, then inserts Qt's
 * channel client and the watching script, which start in that order of need. For a click, the
 * watching script tries PHP's HTML frame, then a plain text line, then Xdebug's table, waits out
 * the double-click time and calls clicked(), queueing the report if the channel is not connected
 * yet. clicked() checks the values and the page's origin before the watcher emits errorClicked.
 * The scripts and the channel must share one world id.
 */
#include "app/viewer/ErrorClicks.h"

#include <QFile>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace zelto {

namespace {

// The one thing the script world can call. An object of its own, so that the
// channel shows it nothing else.
class ClickReceiver : public QObject {
    Q_OBJECT
public:
    // The owner is also the QObject parent, so the receiver is deleted along with the watcher
    // whose signal it emits.
    ClickReceiver(ErrorClicks *owner, QWebEnginePage *page, const QUrl &origin)
        : QObject(owner), owner_(owner), page_(page), origin_(origin)
    {
    }

    Q_INVOKABLE void clicked(const QString &file, int line)
    {
        // What comes over the channel is checked like any input, and the page that
        // holds the message must be one of the program's own.
        if (file.isEmpty() || file.size() > 4096 || line < 1)
            return;
        // The address is asked of the page itself and not taken from the message. It is the
        // address at the time of the report, which comes at least the double-click time after the
        // click, so a page that has moved to another origin by then reports nothing.
        if (!isSameOrigin(page_->url(), origin_))
            return;
        // The name goes out as the page showed it: nothing here checks that the file exists or has
        // that many lines.
        emit owner_->errorClicked(file, line);
    }

private:
    static bool isSameOrigin(const QUrl &a, const QUrl &b)
    {
        // The validity test keeps an empty address from matching an equally empty origin. port()
        // gives -1 where a URL names no port, so an http address without one and the same address
        // with :80 count as different. Path and query play no part.
        return a.isValid() && a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
    }

    ErrorClicks *owner_;
    // Not owned; asked for its current address at each report.
    QWebEnginePage *page_;
    // Fixed at construction. Its path is ignored, so any address of the server will do.
    QUrl origin_;
};

// Finds the error frame around the clicked point and reports its place. It reads the
// page and writes nothing to it; the click goes on to the page as it would anyway.
const char *const WatchScript = R"JS(
(function () {
  'use strict';
  var captions = ['Fatal error', 'Warning', 'Notice', 'Deprecated', 'Parse error',
                  'Recoverable fatal error', 'Strict Standards', 'Unknown error'];
  var receiver = null, waiting = [];
  // One client of the channel for the whole world, shared by its scripts.
  var channel = window.zeltoChannel || (window.zeltoChannel = new Promise(function (resolve) {
    new QWebChannel(qt.webChannelTransport, resolve);
  }));
  channel.then(function (channel) {
    receiver = channel.objects.errorClicks;
    waiting.forEach(function (w) { receiver.clicked(w[0], w[1]); });
    waiting = [];
  });
  function report(file, line) {
    if (receiver) receiver.clicked(file, line); else waiting.push([file, line]);
  }
  function isBreak(n) { return n.nodeType === 1 && n.nodeName === 'BR'; }
  function isBold(n) { return !!n && n.nodeType === 1 && n.nodeName === 'B'; }
  function isText(n) { return !!n && n.nodeType === 3; }
  function blank(n) { return isText(n) && !n.data.trim(); }
  // <b>Caption</b>: message in <b>file</b> on line <b>N</b>, between two <br>.
  function frameAround(node) {
    while (node && node.parentNode && isBold(node.parentNode)) node = node.parentNode;
    if (!node || !node.parentNode || isBreak(node)) return null;
    var first = node, last = node;
    while (first.previousSibling && !isBreak(first.previousSibling)) first = first.previousSibling;
    while (last.nextSibling && !isBreak(last.nextSibling)) last = last.nextSibling;
    var parts = [];
    for (var n = first; ; n = n.nextSibling) { parts.push(n); if (n === last) break; }
    var i = 0, j = parts.length - 1;
    while (i < j && blank(parts[i])) i++;
    while (j > i && blank(parts[j])) j--;
    if (j - i < 4) return null;
    var caption = parts[i], lineNode = parts[j], onLine = parts[j - 1], fileNode = parts[j - 2], before = parts[j - 3];
    if (!isBold(caption) || captions.indexOf(caption.textContent) < 0) return null;
    if (!isText(parts[i + 1]) || parts[i + 1].data.charAt(0) !== ':') return null;
    if (!isBold(lineNode) || !/^[0-9]+$/.test(lineNode.textContent)) return null;
    if (!isText(onLine) || onLine.data !== ' on line ') return null;
    if (!isBold(fileNode) || !isText(before) || !/ in $/.test(before.data)) return null;
    return { first: caption, last: lineNode, file: fileNode.textContent, line: parseInt(lineNode.textContent, 10) };
  }
  function covers(frame, x, y) {
    var range = document.createRange();
    range.setStartBefore(frame.first);
    range.setEndAfter(frame.last);
    return inRects(range.getClientRects(), x, y);
  }
  // Without html_errors PHP writes its message as a line of text:
  // "Warning: ... in FILE on line N", an uncaught exception's last line "  thrown in FILE on line N".
  var plainMessage = new RegExp('^\\s*(?:PHP )?(?:' + captions.join('|') + '): .* in (.+) on line ([0-9]+)\\s*$');
  var plainThrown = /^\s*thrown in (.+) on line ([0-9]+)\s*$/;
  function plainLineAt(at) {
    if (!at || !isText(at.startContainer)) return null;
    var node = at.startContainer, text = node.data, offset = at.startOffset;
    var start = text.lastIndexOf('\n', offset - 1) + 1, end = text.indexOf('\n', offset);
    if (end < 0) end = text.length;
    var m = plainMessage.exec(text.slice(start, end)) || plainThrown.exec(text.slice(start, end));
    if (!m) return null;
    var range = document.createRange();
    range.setStart(node, start);
    range.setEnd(node, end);
    return { range: range, file: m[1], line: parseInt(m[2], 10) };
  }
  // Xdebug's error frame (its develop mode): a table of class xdebug-error, whose
  // heading rows say "( ! ) Warning: ... in FILE on line N" and whose call stack's
  // last cells say ".../name:N" with the whole FILE as their title (the text a link
  // when xdebug.file_link_format is set).
  var xdebugHeading = /^\s*\(\s*!\s*\)\s*[^:]+: .* in (.+) on line ([0-9]+)\s*$/;
  function xdebugPlaceAt(target) {
    var element = target && (target.nodeType === 1 ? target : target.parentNode);
    var cell = element && element.closest ? element.closest('th, td') : null;
    var table = cell && cell.closest('table');
    if (!table || !table.classList.contains('xdebug-error')) return null;
    if (cell.nodeName === 'TH') {
      var m = xdebugHeading.exec(cell.textContent);
      return m ? { file: m[1], line: parseInt(m[2], 10) } : null;
    }
    var row = cell.parentNode;
    if (!cell.title || cell !== row.cells[row.cells.length - 1]) return null;
    var at = /:([0-9]+)\s*$/.exec(cell.textContent);
    return at ? { file: cell.title, line: parseInt(at[1], 10) } : null;
  }
  function inRects(rects, x, y) {
    for (var k = 0; k < rects.length; k++) {
      var r = rects[k];
      if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return true;
    }
    return false;
  }
  // A click that leaves text selected (the end of a drag, a double-click's word) is the
  // user's selection, not a click on the message.
  function selecting() {
    var selection = window.getSelection();
    return !!selection && !selection.isCollapsed;
  }
  var pending = null;
  function placeAt(event) {
    var x = event.clientX, y = event.clientY;
    var at = document.caretRangeFromPoint(x, y);
    var frame = frameAround(at ? at.startContainer : event.target);
    if (frame && frame.line > 0 && covers(frame, x, y)) return frame;
    var plain = plainLineAt(at);
    if (plain && plain.line > 0 && inRects(plain.range.getClientRects(), x, y)) return plain;
    var xdebug = xdebugPlaceAt(event.target);
    if (xdebug && xdebug.line > 0) return xdebug;
    return null;
  }
  document.addEventListener('click', function (event) {
    // A page's script can make click events; only the user's own count.
    if (!event.isTrusted || event.button !== 0) return;
    if (pending !== null) { clearTimeout(pending); pending = null; }
    if (event.detail > 1 || selecting()) return;
    var place = placeAt(event);
    if (!place) return;
    // Reported once no second click has made it a double-click.
    pending = setTimeout(function () {
      pending = null;
      if (!selecting()) report(place.file, place.line);
    }, DOUBLE_CLICK_MS);
  }, true);
})();
)JS";

QWebEngineScript makeScript(const QString &name, const QString &source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    // The client script defines QWebChannel as a global of its world, and the watching script
    // finds it only if both run in the same one.
    script.setWorldId(ErrorClicks::WorldId);
    // At this point the document has no content yet. That is enough for the watching script, which
    // attaches its click listener to the document itself and looks at elements only when a click
    // comes.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // clicked() compares the address of the whole page, which says nothing about where a frame
    // inside it came from.
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace

// The page is not owned, while the channel and the receiver belong to the watcher. The channel is
// complete before any script that connects to it is inserted.
ErrorClicks::ErrorClicks(QWebEnginePage *page, const QUrl &origin, QObject *parent) : QObject(parent)
{
    auto *channel = new QWebChannel(this);
    // The watching script looks the receiver up under this same id, in channel.objects.
    // Registering does not pass ownership to the channel.
    channel->registerObject(QStringLiteral("errorClicks"), new ClickReceiver(this, page, origin));
    page->setWebChannel(channel, WorldId);

    // Qt's own client of the channel, from its resources.
    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    // Leaving here skips the watching script as well, since it needs the client's QWebChannel.
    if (!client.open(QIODevice::ReadOnly))
        return; // without it the page works as ever; clicks only report nothing
    // Goes in ahead of the watching script, which constructs a QWebChannel as soon as it runs.
    page->scripts().insert(makeScript(QStringLiteral("zelto-webchannel"), QString::fromUtf8(client.readAll())));
    // Latin-1 reads the script exactly as long as it is plain ASCII; a Cyrillic letter added to it
    // would come out as two wrong characters. The placeholder is replaced as text: with an
    // interval of 400 the timer call ends in "}, 400);". The interval is read once, so a later
    // change of the setting does not reach this watcher.
    const QString watch = QString::fromLatin1(WatchScript)
                              .replace(QStringLiteral("DOUBLE_CLICK_MS"),
                                       QString::number(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
    page->scripts().insert(makeScript(QStringLiteral("zelto-error-clicks"), watch));
}

} // namespace zelto

#include "ErrorClicks.moc"
