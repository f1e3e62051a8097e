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
constexpr int CompileErrorMarker = 22;
constexpr int CompileWarningMarker = 23;
constexpr int MarkMargin = 1;
constexpr int MarkMarginWidth = 14;
constexpr int RunMarkMask = (1 << WarningMarker) | (1 << ErrorMarker);
constexpr int CompileMarkMask = (1 << CompileErrorMarker) | (1 << CompileWarningMarker);
constexpr int MarkMask = RunMarkMask | CompileMarkMask;
// The wavy line under a compile mark's text; indicators 0..7 are the lexers'.
constexpr int CompileIndicator = 9;

int markerOf(LineMarkKind kind)
{
    return kind == LineMarkKind::Error ? ErrorMarker : WarningMarker;
}

int compileMarkerOf(LineMarkKind kind)
{
    return kind == LineMarkKind::Error ? CompileErrorMarker : CompileWarningMarker;
}

// Several marks for one line make one: an error mark when one of them is, their tool tips
// joined by line breaks; a line outside the text gets none, and the line after the last
// (where PHP names what the text leaves open, an unclosed brace) is the last one's.
QList<LineMark> mergedByLine(const QList<LineMark> &marks, int lines)
{
    QList<LineMark> merged;
    for (LineMark mark : marks) {
        if (mark.line < 0 || lines < 1)
            continue;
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
    return merged;
}

// A compile mark is a sign drawn hollow, a ring for an error and an outlined triangle for
// the rest, each with its sign in the colour of a run's, so that the two kinds of mark
// differ at a glance and the kinds within each as a run's do.
QImage compileMarkImage(bool error)
{
    QImage image(11, 11, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = error ? QColor(0xd0, 0x10, 0x10) : QColor(0xc0, 0x80, 0);
    p.setBrush(Qt::white);
    p.setPen(QPen(colour, 1.5));
    if (error) {
        p.drawEllipse(QRectF(1, 1, 9, 9));
    } else {
        QPainterPath triangle;
        triangle.moveTo(5.5, 1);
        triangle.lineTo(10, 10);
        triangle.lineTo(1, 10);
        triangle.closeSubpath();
        p.drawPath(triangle);
    }
    p.setPen(QPen(colour, 1.4));
    p.drawLine(QPointF(5.5, error ? 3 : 4.2), QPointF(5.5, 6.5));
    p.drawPoint(QPointF(5.5, 8.3));
    return image;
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
    markerDefine(compileMarkImage(false), CompileWarningMarker);
    markerDefine(compileMarkImage(true), CompileErrorMarker);
    send(Sci::SCI_INDICSETSTYLE, CompileIndicator, Sci::INDIC_SQUIGGLE);
    send(Sci::SCI_INDICSETFORE, CompileIndicator, 0x1010d0); // BGR: red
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
    const QList<LineMark> merged = mergedByLine(marks, lineCount());
    for (const LineMark &mark : merged) {
        const int handle = static_cast<int>(send(Sci::SCI_MARKERADD, mark.line, markerOf(mark.kind)));
        if (handle >= 0)
            lineMarks_.append({handle, mark.kind, mark.toolTip});
    }
    showMarkMargin();
}

void PhpEditor::showMarkMargin()
{
    setMarginWidth(MarkMargin, lineMarks_.isEmpty() && compileMarks_.isEmpty() ? 0 : MarkMarginWidth);
    viewport()->setToolTip(QString());
}

void PhpEditor::setCompileMarks(const QList<LineMark> &marks)
{
    // The wavy lines go from the lines their marks are on now (the marks, not the
    // whole text, so that a check of megabytes clears no more than its marks).
    send(Sci::SCI_SETINDICATORCURRENT, CompileIndicator);
    for (const HeldLineMark &held : std::as_const(compileMarks_)) {
        const long line = send(Sci::SCI_MARKERLINEFROMHANDLE, held.handle);
        if (line < 0)
            continue;
        const long from = send(Sci::SCI_POSITIONFROMLINE, line);
        send(Sci::SCI_INDICATORCLEARRANGE, from, send(Sci::SCI_GETLINEENDPOSITION, line) - from);
    }
    send(Sci::SCI_MARKERDELETEALL, CompileErrorMarker);
    send(Sci::SCI_MARKERDELETEALL, CompileWarningMarker);
    compileMarks_.clear();
    for (const LineMark &mark : mergedByLine(marks, lineCount())) {
        const int handle = static_cast<int>(send(Sci::SCI_MARKERADD, mark.line, compileMarkerOf(mark.kind)));
        if (handle < 0)
            continue;
        compileMarks_.append({handle, mark.kind, mark.toolTip});
        // The wavy line under the line's text, from its first non-blank character.
        const long from = send(Sci::SCI_GETLINEINDENTPOSITION, mark.line);
        const long to = send(Sci::SCI_GETLINEENDPOSITION, mark.line);
        if (to > from)
            send(Sci::SCI_INDICATORFILLRANGE, from, to - from);
    }
    showMarkMargin();
}

QList<LineMark> PhpEditor::compileMarks() const
{
    QList<LineMark> marks;
    for (const HeldLineMark &held : compileMarks_) {
        const int line = static_cast<int>(send(Sci::SCI_MARKERLINEFROMHANDLE, held.handle));
        if (line >= 0)
            marks.append({line, held.kind, held.toolTip});
    }
    std::sort(marks.begin(), marks.end(), [](const LineMark &a, const LineMark &b) { return a.line < b.line; });
    return marks;
}

QString PhpEditor::compileMarkToolTip(int line) const
{
    for (const HeldLineMark &held : compileMarks_) {
        if (send(Sci::SCI_MARKERLINEFROMHANDLE, held.handle) == line)
            return held.toolTip;
    }
    return {};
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
    const QString run = at < 0 ? QString() : lineMarks_[at].toolTip;
    const QString compile = compileMarks_.isEmpty() ? QString() : compileMarkToolTip(line);
    if (run.isEmpty() || compile.isEmpty())
        return run.isEmpty() ? compile : run;
    return run + QStringLiteral("\n") + compile;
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
    if (lineMarks_.isEmpty() && compileMarks_.isEmpty())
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
    if (lineMarks_.isEmpty() && compileMarks_.isEmpty())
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
    if (e->type() == QEvent::MouseButtonPress && definitionClicked(static_cast<QMouseEvent *>(e)))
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
