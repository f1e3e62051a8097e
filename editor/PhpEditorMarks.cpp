// The marks of a run's diagnostics: Scintilla markers in a margin of their own, their
// tool tips held beside them by marker handle.
#include "editor/PhpEditor.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace zelto {

using Sci = QsciScintillaBase;

namespace {

// Marker numbers 0..9 are the bookmarks of the first margin.
constexpr int WarningMarker = 20;
constexpr int ErrorMarker = 21;
constexpr int MarkMargin = 1;
constexpr int MarkMarginWidth = 14;
constexpr int MarkMask = (1 << WarningMarker) | (1 << ErrorMarker);

int markerOf(LineMarkKind kind)
{
    return kind == LineMarkKind::Error ? ErrorMarker : WarningMarker;
}

// A red disc for an error, an amber triangle for the rest; each with a white sign, so
// that the two differ without their colours too.
QImage markImage(bool error)
{
    QImage image(11, 11, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (error) {
        p.setPen(QColor(0x8b, 0, 0));
        p.setBrush(QColor(0xe0, 0x20, 0x20));
        p.drawEllipse(QRectF(0.5, 0.5, 10, 10));
        p.setPen(QPen(Qt::white, 1.6));
        p.drawLine(QPointF(3.5, 3.5), QPointF(7.5, 7.5));
        p.drawLine(QPointF(7.5, 3.5), QPointF(3.5, 7.5));
    } else {
        QPainterPath triangle;
        triangle.moveTo(5.5, 0.5);
        triangle.lineTo(10.5, 10.5);
        triangle.lineTo(0.5, 10.5);
        triangle.closeSubpath();
        p.setPen(QColor(0x8a, 0x5a, 0));
        p.setBrush(QColor(0xf5, 0xb0, 0x10));
        p.drawPath(triangle);
        p.setPen(QPen(Qt::black, 1.4));
        p.drawLine(QPointF(5.5, 3.8), QPointF(5.5, 7));
        p.drawPoint(QPointF(5.5, 8.8));
    }
    return image;
}

} // namespace

void PhpEditor::setUpLineMarks()
{
    markerDefine(markImage(false), WarningMarker);
    markerDefine(markImage(true), ErrorMarker);
    setMarginType(MarkMargin, SymbolMargin);
    setMarginMarkerMask(MarkMargin, MarkMask);
    setMarginWidth(MarkMargin, 0);
    viewport()->setMouseTracking(true);
    // The edits are told before they happen (the only notifications the editor asks
    // for): the lines they touch are still where they were.
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int modification, const char *, int length, int, int, int, int, int, int) {
                if (!lineMarks_.isEmpty())
                    dropEditedLineMarks(position, modification, length);
            });
}

void PhpEditor::setLineMarks(const QList<LineMark> &marks)
{
    send(Sci::SCI_MARKERDELETEALL, WarningMarker);
    send(Sci::SCI_MARKERDELETEALL, ErrorMarker);
    lineMarks_.clear();
    const int lines = lineCount();
    QList<LineMark> merged;
    for (LineMark mark : marks) {
        if (mark.line < 0 || lines < 1)
            continue;
        // PHP names the line after the text's last one for what the text leaves open
        // (an unclosed brace): that is the last line's.
        mark.line = std::min(mark.line, lines - 1);
        auto same = std::find_if(merged.begin(), merged.end(), [&](const LineMark &m) { return m.line == mark.line; });
        if (same == merged.end()) {
            merged.append(mark);
            continue;
        }
        if (mark.kind == LineMarkKind::Error)
            same->kind = LineMarkKind::Error;
        if (!mark.toolTip.isEmpty())
            same->toolTip += (same->toolTip.isEmpty() ? QString() : QStringLiteral("\n")) + mark.toolTip;
    }
    for (const LineMark &mark : merged) {
        const int handle = static_cast<int>(send(Sci::SCI_MARKERADD, mark.line, markerOf(mark.kind)));
        if (handle >= 0)
            lineMarks_.append({handle, mark.kind, mark.toolTip});
    }
    setMarginWidth(MarkMargin, lineMarks_.isEmpty() ? 0 : MarkMarginWidth);
    viewport()->setToolTip(QString());
}

QList<LineMark> PhpEditor::lineMarks() const
{
    QList<LineMark> marks;
    for (const HeldLineMark &held : lineMarks_) {
        const int line = static_cast<int>(send(Sci::SCI_MARKERLINEFROMHANDLE, held.handle));
        if (line >= 0)
            marks.append({line, held.kind, held.toolTip});
    }
    std::sort(marks.begin(), marks.end(), [](const LineMark &a, const LineMark &b) { return a.line < b.line; });
    return marks;
}

int PhpEditor::lineMarkAt(int line) const
{
    for (int i = 0; i < lineMarks_.size(); ++i) {
        if (send(Sci::SCI_MARKERLINEFROMHANDLE, lineMarks_[i].handle) == line)
            return i;
    }
    return -1;
}

QString PhpEditor::lineMarkToolTip(int line) const
{
    const int at = lineMarkAt(line);
    return at < 0 ? QString() : lineMarks_[at].toolTip;
}

void PhpEditor::dropEditedLineMarks(int position, int modification, int length)
{
    const bool inserting = modification & Sci::SC_MOD_BEFOREINSERT;
    if (!inserting && !(modification & Sci::SC_MOD_BEFOREDELETE))
        return;
    const int first = static_cast<int>(send(Sci::SCI_LINEFROMPOSITION, position));
    int last = first;
    if (!inserting && length > 0) {
        // Whole lines deleted (from a line's start to another's) leave the line after
        // them as it was: it only moves up. Otherwise that line is joined to the
        // first, and so is edited.
        const int end = position + length;
        last = static_cast<int>(send(Sci::SCI_LINEFROMPOSITION, end));
        if (last > first && send(Sci::SCI_POSITIONFROMLINE, last) == end &&
            send(Sci::SCI_POSITIONFROMLINE, first) == position)
            --last;
    }
    for (int i = lineMarks_.size() - 1; i >= 0; --i) {
        const int line = static_cast<int>(send(Sci::SCI_MARKERLINEFROMHANDLE, lineMarks_[i].handle));
        if (line < 0 || (line >= first && line <= last)) {
            send(Sci::SCI_MARKERDELETEHANDLE, lineMarks_[i].handle);
            lineMarks_.removeAt(i);
            viewport()->setToolTip(QString());
        }
    }
}

bool PhpEditor::goToNextLineMark()
{
    if (lineMarks_.isEmpty())
        return false;
    const int here = static_cast<int>(send(Sci::SCI_LINEFROMPOSITION, caret()));
    int line = static_cast<int>(send(Sci::SCI_MARKERNEXT, here + 1, MarkMask));
    if (line < 0)
        line = static_cast<int>(send(Sci::SCI_MARKERNEXT, 0, MarkMask));
    if (line < 0)
        return false;
    send(Sci::SCI_GOTOLINE, line);
    return true;
}

bool PhpEditor::goToPreviousLineMark()
{
    if (lineMarks_.isEmpty())
        return false;
    const int here = static_cast<int>(send(Sci::SCI_LINEFROMPOSITION, caret()));
    int line = here > 0 ? static_cast<int>(send(Sci::SCI_MARKERPREVIOUS, here - 1, MarkMask)) : -1;
    if (line < 0)
        line = static_cast<int>(send(Sci::SCI_MARKERPREVIOUS, send(Sci::SCI_GETLINECOUNT) - 1, MarkMask));
    if (line < 0)
        return false;
    send(Sci::SCI_GOTOLINE, line);
    return true;
}

void PhpEditor::goToLine(int line)
{
    const int last = std::max(0, lineCount() - 1);
    // Scintilla's own: caret to the line's start, selection gone, the line brought
    // into view.
    send(Sci::SCI_GOTOLINE, std::clamp(line, 0, last));
    setFocus(Qt::OtherFocusReason);
}

int PhpEditor::marginLineAt(const QPoint &point) const
{
    int margins = 0;
    for (int margin = 0; margin < 5; ++margin) // Scintilla's five margins
        margins += marginWidth(margin);
    if (point.x() < 0 || point.x() >= margins)
        return -1;
    if (point.y() < 0)
        return -1;
    const int height = std::max(1, static_cast<int>(send(Sci::SCI_TEXTHEIGHT, 0)));
    const int display = static_cast<int>(send(Sci::SCI_GETFIRSTVISIBLELINE)) + point.y() / height;
    // Below the text is no line (Scintilla would give the last one).
    const long lastLine = send(Sci::SCI_GETLINECOUNT) - 1;
    const long lastDisplay = send(Sci::SCI_VISIBLEFROMDOCLINE, lastLine) + send(Sci::SCI_WRAPCOUNT, lastLine) - 1;
    if (display > lastDisplay)
        return -1;
    return static_cast<int>(send(Sci::SCI_DOCLINEFROMVISIBLE, display));
}

bool PhpEditor::viewportEvent(QEvent *e)
{
    // The application shows every hint from the tool tip of the control under the
    // pointer: over a mark, the text area's tool tip is that mark's.
    // A press in the breakpoint margin is the breakpoint's (Scintilla would select
    // the line); a double click there presses twice.
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) &&
        breakpointMarginPressed(static_cast<QMouseEvent *>(e)))
        return true;
    if (e->type() == QEvent::MouseMove) {
        const QPoint point = static_cast<QMouseEvent *>(e)->position().toPoint();
        const int line = marginLineAt(point);
        const QString tip = inBreakpointMargin(point) ? breakpointToolTip(line) : lineMarkToolTip(line);
        if (tip != viewport()->toolTip()) {
            QToolTip::hideText();
            viewport()->setToolTip(tip);
        }
    }
    return QsciScintilla::viewportEvent(e);
}

} // namespace zelto
