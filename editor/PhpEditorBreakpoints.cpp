// The breakpoints and the paused line of a debug run: Scintilla markers, so that they
// follow their lines through edits, their conditions held beside them by marker handle.
#include "editor/PhpEditor.h"

#include <QImage>
#include <QInputDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace zelto {

using Sci = QsciScintillaBase;

namespace {

// Marker numbers: 0..9 the bookmarks, 20 and 21 the diagnostics' marks, 25..31 are
// Scintilla's folding markers. A higher number is drawn over a lower one: the paused
// arrow over a breakpoint's disc.
constexpr int PausedBackgroundMarker = 17;
constexpr int BreakpointMarker = 18;
constexpr int ConditionalBreakpointMarker = 19;
constexpr int DisabledBreakpointMarker = 22;
constexpr int LogPointMarker = 23;
constexpr int PausedArrowMarker = 24;
constexpr int BreakpointMargin = 2;
constexpr int BreakpointMarginWidth = 16;
constexpr int BreakpointMask = (1 << BreakpointMarker) | (1 << ConditionalBreakpointMarker) |
                               (1 << DisabledBreakpointMarker) | (1 << LogPointMarker) | (1 << PausedArrowMarker);

const QColor BreakpointRed(0xd0, 0x10, 0x10);
const QColor PausedLineBackground(0xff, 0xee, 0x80);

// A conditional breakpoint: the same red disc with a white bar across it, so that it
// differs from a plain one without its colour (and from an error mark's cross).
QImage conditionalBreakpointImage()
{
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(BreakpointRed.darker(140));
    p.setBrush(BreakpointRed);
    p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(3, 6), QPointF(9, 6));
    return image;
}

// The marker a breakpoint shows: a disabled one a hollow grey disc, a log point a
// diamond, one with a condition or a hit count the barred disc.
int markerOf(const LineBreakpoint &b)
{
    if (!b.enabled)
        return DisabledBreakpointMarker;
    if (b.isLogPoint())
        return LogPointMarker;
    return b.condition.isEmpty() && !b.hasHitCount() ? BreakpointMarker : ConditionalBreakpointMarker;
}

} // namespace

QKeyCombination PhpEditor::toggleBreakpointKey()
{
    return QKeyCombination(Qt::NoModifier, Qt::Key_F5);
}

void PhpEditor::setUpBreakpoints()
{
    markerDefine(QsciScintilla::Circle, BreakpointMarker);
    setMarkerBackgroundColor(BreakpointRed, BreakpointMarker);
    setMarkerForegroundColor(BreakpointRed.darker(140), BreakpointMarker);
    markerDefine(conditionalBreakpointImage(), ConditionalBreakpointMarker);
    markerDefine(QsciScintilla::Circle, DisabledBreakpointMarker);
    setMarkerBackgroundColor(Qt::white, DisabledBreakpointMarker);
    setMarkerForegroundColor(QColor(0x80, 0x80, 0x80), DisabledBreakpointMarker);
    markerDefine(QsciScintilla::Rectangle, LogPointMarker);
    setMarkerBackgroundColor(QColor(0xd0, 0x80, 0x10), LogPointMarker);
    setMarkerForegroundColor(QColor(0x80, 0x40, 0x00), LogPointMarker);
    markerDefine(QsciScintilla::RightArrow, PausedArrowMarker);
    setMarkerBackgroundColor(QColor(0xf0, 0xc0, 0x00), PausedArrowMarker);
    setMarkerForegroundColor(Qt::black, PausedArrowMarker);
    markerDefine(QsciScintilla::Background, PausedBackgroundMarker);
    setMarkerBackgroundColor(PausedLineBackground, PausedBackgroundMarker);

    setMarginType(BreakpointMargin, SymbolMargin);
    setMarginMarkerMask(BreakpointMargin, BreakpointMask);
    setMarginWidth(BreakpointMargin, BreakpointMarginWidth);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int modification, const char *, int length, int, int, int, int, int, int) {
                if ((modification & Sci::SC_MOD_BEFOREDELETE) && length > 0 &&
                    (!breakpoints_.isEmpty() || pausedHandle_ >= 0))
                    dropDeletedBreakpoints(position, length);
            });
}

QVector<LineBreakpoint> PhpEditor::breakpoints() const
{
    QVector<LineBreakpoint> found;
    for (const HeldBreakpoint &held : breakpoints_) {
        const int line = static_cast<int>(send(Sci::SCI_MARKERLINEFROMHANDLE, held.handle)) + 1;
        if (line <= 0)
            continue;
        // Lines joined by an edit gather their markers on one line: the first set wins.
        const bool taken = std::any_of(found.cbegin(), found.cend(),
                                       [&](const LineBreakpoint &b) { return b.line == line; });
        if (!taken) {
            LineBreakpoint b = held.breakpoint;
            b.line = line;
            found.append(b);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const LineBreakpoint &a, const LineBreakpoint &b) { return a.line < b.line; });
    return found;
}

void PhpEditor::placeBreakpoints(const QVector<LineBreakpoint> &breakpoints)
{
    send(Sci::SCI_MARKERDELETEALL, BreakpointMarker);
    send(Sci::SCI_MARKERDELETEALL, ConditionalBreakpointMarker);
    send(Sci::SCI_MARKERDELETEALL, DisabledBreakpointMarker);
    send(Sci::SCI_MARKERDELETEALL, LogPointMarker);
    breakpoints_.clear();
    for (const LineBreakpoint &b : breakpoints) {
        if (b.line < 1 || b.line > lineCount())
            continue;
        removeBreakpointsAt(b.line - 1);
        addBreakpoint(b.line - 1, b);
    }
}

void PhpEditor::setBreakpoints(const QVector<LineBreakpoint> &breakpoints)
{
    const QVector<LineBreakpoint> before = this->breakpoints();
    placeBreakpoints(breakpoints);
    if (this->breakpoints() != before)
        emit breakpointsChanged();
}

int PhpEditor::breakpointAt(int line) const
{
    for (int i = 0; i < breakpoints_.size(); ++i) {
        if (send(Sci::SCI_MARKERLINEFROMHANDLE, breakpoints_[i].handle) == line)
            return i;
    }
    return -1;
}

void PhpEditor::removeBreakpointsAt(int line)
{
    for (int i = breakpoints_.size() - 1; i >= 0; --i) {
        if (send(Sci::SCI_MARKERLINEFROMHANDLE, breakpoints_[i].handle) == line) {
            send(Sci::SCI_MARKERDELETEHANDLE, breakpoints_[i].handle);
            breakpoints_.removeAt(i);
        }
    }
}

void PhpEditor::addBreakpoint(int line, const LineBreakpoint &breakpoint)
{
    LineBreakpoint held = breakpoint;
    held.condition = held.condition.trimmed();
    const int handle = static_cast<int>(send(Sci::SCI_MARKERADD, line, markerOf(held)));
    if (handle >= 0)
        breakpoints_.append({handle, held});
}

void PhpEditor::toggleBreakpoint(int line)
{
    if (line < 1 || line > lineCount())
        return;
    if (breakpointAt(line - 1) >= 0)
        removeBreakpointsAt(line - 1);
    else
        addBreakpoint(line - 1, LineBreakpoint{});
    emit breakpointsChanged();
}

void PhpEditor::toggleBreakpointAtCaret()
{
    toggleBreakpoint(static_cast<int>(send(Sci::SCI_LINEFROMPOSITION, caret())) + 1);
}

void PhpEditor::setBreakpointCondition(int line, const QString &condition)
{
    if (line < 1 || line > lineCount())
        return;
    const int at = breakpointAt(line - 1);
    if (at >= 0 && breakpoints_[at].breakpoint.condition == condition.trimmed())
        return;
    // The rest of what it is (enabled, its hit count, a log message) stays.
    LineBreakpoint changed = at >= 0 ? breakpoints_[at].breakpoint : LineBreakpoint{};
    changed.condition = condition;
    removeBreakpointsAt(line - 1);
    addBreakpoint(line - 1, changed);
    emit breakpointsChanged();
}

bool PhpEditor::askBreakpointCondition(int line)
{
    if (line < 1 || line > lineCount())
        return false;
    const int at = breakpointAt(line - 1);
    QInputDialog box(this);
    box.setObjectName(QStringLiteral("BreakpointConditionBox"));
    box.setWindowTitle(QStringLiteral("Условие"));
    box.setLabelText(QStringLiteral("Условие"));
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(at >= 0 ? breakpoints_[at].breakpoint.condition : QString());
    if (box.exec() != QDialog::Accepted)
        return false;
    setBreakpointCondition(line, box.textValue());
    return true;
}

QString PhpEditor::breakpointToolTip(int line) const
{
    const int at = breakpointAt(line);
    if (at < 0)
        return {};
    const LineBreakpoint &b = breakpoints_[at].breakpoint;
    QStringList lines;
    if (!b.enabled)
        lines << QStringLiteral("Отключена");
    if (!b.condition.isEmpty())
        lines << QStringLiteral("Условие: ") + b.condition;
    if (b.hasHitCount())
        lines << QStringLiteral("Число проходов %1 %2").arg(b.hitCondition).arg(b.hitValue);
    if (b.isLogPoint())
        lines << QStringLiteral("Сообщение: ") + b.logMessage;
    return lines.join(QLatin1Char('\n'));
}

bool PhpEditor::breakpointMarginPressed(const QMouseEvent *e)
{
    const QPoint point = e->position().toPoint();
    // Every margin is the breakpoints': the bookmarks' gutter and the marks' column too.
    if (!inMargins(point))
        return false;
    // Scintilla would name the last line for a click below the text: the margin's own
    // line finding gives none there.
    const int line = marginLineAt(point);
    if (line < 0 || line >= lineCount())
        return true;
    if (e->button() == Qt::RightButton || (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier))) {
        // The box opens after the press is done: a modal loop inside the press would
        // leave the view in the middle of it.
        QTimer::singleShot(0, this, [this, line] { askBreakpointCondition(line + 1); });
    } else if (e->button() == Qt::LeftButton) {
        toggleBreakpoint(line + 1);
    }
    return true;
}

bool PhpEditor::inMargins(const QPoint &point) const
{
    int width = 0;
    for (int margin = 0; margin < 5; ++margin) // Scintilla's five margins
        width += marginWidth(margin);
    return point.x() >= 0 && point.x() < width;
}

bool PhpEditor::inBreakpointMargin(const QPoint &point) const
{
    int left = 0;
    for (int margin = 0; margin < BreakpointMargin; ++margin)
        left += marginWidth(margin);
    return point.x() >= left && point.x() < left + marginWidth(BreakpointMargin);
}

void PhpEditor::dropDeletedBreakpoints(int position, int length)
{
    // Scintilla gathers the markers of deleted lines on the line the deletion starts
    // in. A line deleted whole, its break with it, takes its breakpoint along; the
    // line that then moves into its place keeps its own.
    const int end = position + length;
    const int first = static_cast<int>(send(Sci::SCI_LINEFROMPOSITION, position));
    const int last = static_cast<int>(send(Sci::SCI_LINEFROMPOSITION, end));
    const int lines = static_cast<int>(send(Sci::SCI_GETLINECOUNT));
    const auto deletedWhole = [&](int line) {
        const int start = static_cast<int>(send(Sci::SCI_POSITIONFROMLINE, line));
        if (line + 1 < lines)
            return position <= start && send(Sci::SCI_POSITIONFROMLINE, line + 1) <= end;
        // The last line has no break: it goes only with the break before it.
        return position < start && send(Sci::SCI_GETLENGTH) <= end;
    };
    bool dropped = false;
    for (int line = first; line <= last; ++line) {
        if (!deletedWhole(line))
            continue;
        if (breakpointAt(line) >= 0) {
            removeBreakpointsAt(line);
            dropped = true;
        }
        if (pausedHandle_ >= 0 && send(Sci::SCI_MARKERLINEFROMHANDLE, pausedHandle_) == line)
            clearPausedLine();
    }
    // Told once the deletion is done, so that breakpoints() then gives the new lines.
    if (dropped)
        QMetaObject::invokeMethod(this, &PhpEditor::breakpointsChanged, Qt::QueuedConnection);
}

void PhpEditor::showPausedLine(int line)
{
    clearPausedLine();
    if (line < 1 || line > lineCount())
        return;
    pausedHandle_ = static_cast<int>(send(Sci::SCI_MARKERADD, line - 1, PausedBackgroundMarker));
    pausedArrowHandle_ = static_cast<int>(send(Sci::SCI_MARKERADD, line - 1, PausedArrowMarker));
    // Into view without moving the caret: unfolded, and a third down the view when it
    // was outside it.
    send(Sci::SCI_ENSUREVISIBLE, line - 1);
    const int display = static_cast<int>(send(Sci::SCI_VISIBLEFROMDOCLINE, line - 1));
    const int first = static_cast<int>(send(Sci::SCI_GETFIRSTVISIBLELINE));
    const int onScreen = std::max(1, static_cast<int>(send(Sci::SCI_LINESONSCREEN)));
    if (display < first || display >= first + onScreen)
        send(Sci::SCI_SETFIRSTVISIBLELINE, std::max(0, display - onScreen / 3));
}

void PhpEditor::clearPausedLine()
{
    if (pausedHandle_ >= 0)
        send(Sci::SCI_MARKERDELETEHANDLE, pausedHandle_);
    if (pausedArrowHandle_ >= 0)
        send(Sci::SCI_MARKERDELETEHANDLE, pausedArrowHandle_);
    pausedHandle_ = pausedArrowHandle_ = -1;
}

int PhpEditor::pausedLine() const
{
    if (pausedHandle_ < 0)
        return 0;
    return static_cast<int>(send(Sci::SCI_MARKERLINEFROMHANDLE, pausedHandle_)) + 1;
}

} // namespace zelto
