/*
 * A tool-tip window that sizes itself to its text and then places itself near a given point. Each
 * showTip call sets the text, measures it, wraps it if it is too wide, and only then moves the
 * window, because the placement depends on the final width and height.
 */
#include "app/debug/ValueTip.h"

#include <QGuiApplication>
#include <QScreen>

namespace zelto {

namespace {
// Long values wrap at this width instead of running off the screen.
constexpr int MaxTipWidth = 600;
constexpr int PointerGap = 16;
} // namespace

ValueTip::ValueTip(QWidget *parent) : QLabel(parent, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
{
    setObjectName(QStringLiteral("ValueTip"));
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setMargin(3);
    // Without this QLabel guesses the format, and a value holding HTML would be rendered instead
    // of shown as it is.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void ValueTip::showTip(const QPoint &globalPosition, const QString &text)
{
    if (text.isEmpty()) {
        hide();
        return;
    }
    setText(text);
    setWindowTitle(text);
    setAccessibleName(text);
    // One line as long as it fits the width; a longer text wraps at it.
    setWordWrap(false);
    // Undoes setFixedWidth from an earlier long text; otherwise a short one would keep that width.
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    adjustSize();
    if (width() > MaxTipWidth) {
        setWordWrap(true);
        setFixedWidth(MaxTipWidth);
        adjustSize();
    }
    QPoint at = globalPosition + QPoint(PointerGap, PointerGap);
    if (const QScreen *screen = QGuiApplication::screenAt(globalPosition)) {
        const QRect room = screen->availableGeometry();
        // With the screen's right edge at 1919, a pointer at x 1900 and a tip 300 wide, 1916 is
        // pulled back to 1619. The left edge wins when the tip is wider than the screen.
        at.setX(qMax(room.left(), qMin(at.x(), room.right() - width())));
        // No room below puts the tip above the pointer: pointer y 1000, height 100 and bottom 1039
        // give 884 instead of 1016.
        if (at.y() + height() > room.bottom())
            at.setY(globalPosition.y() - PointerGap - height());
    }
    move(at);
    show();
    raise();
}

void ValueTip::leaveEvent(QEvent *event)
{
    hide();
    QLabel::leaveEvent(event);
}

} // namespace zelto
