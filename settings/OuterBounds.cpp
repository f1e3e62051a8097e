#include "settings/OuterBounds.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace zelto {

namespace {

// The frame around the window's client area as Qt knows it now; none before the window
// has been shown under a window manager. The native window is asked first: the widget's
// copy of the frame is refreshed only by the window's next move or resize, so when the
// window manager publishes the frame after the last of those, the widget's copy stays
// empty while the native window has the real one.
QMargins frameOf(const QWidget &window)
{
    if (const QWindow *native = window.windowHandle(); native && window.isVisible())
        return native->frameMargins();
    const QRect f = window.frameGeometry();
    const QRect g = window.geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// The frame the window manager gives windows here, taken from a window already shown
// with one; none when there is no such window.
QMargins likelyFrame(const QWidget &window)
{
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        const bool framed = other->windowType() == Qt::Window || other->windowType() == Qt::Dialog;
        if (other == &window || !other->isVisible() || !framed)
            continue;
        const QMargins m = frameOf(*other);
        if (!m.isNull())
            return m;
    }
    return {};
}

void place(QWidget &window, const QRect &outer, const QMargins &frame)
{
    const QSize client(std::max(0, outer.width() - frame.left() - frame.right()),
                       std::max(0, outer.height() - frame.top() - frame.bottom()));
    if (!window.testAttribute(Qt::WA_WState_Created)) {
        // Until the window exists, move() asks the window manager to put the frame's
        // top-left corner there, whatever the frame turns out to be.
        window.resize(client);
        window.move(outer.topLeft());
        return;
    }
    // Once it exists, Qt turns a frame position into a client one with the frame it
    // knows, none while the window is not on screen; so the client area is placed
    // inside the frame assumed.
    window.setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), client));
}

// Waits beside a window placed before its frame was known. When the window manager's
// frame turns up and differs from the one assumed, it places the window again with the
// real one. It leaves once the frame is known, or when the window is hidden again
// (without a window manager no frame ever turns up).
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget &window, const QRect &outer, const QMargins &assumed)
        : QObject(&window), window_(window), outer_(outer), assumed_(assumed),
          shown_(window.isVisible()) // placed from within its own show event
    {
        setObjectName(name());
        window.installEventFilter(this);
    }

    // The watch waiting beside the window, if any.
    static FrameWatch *of(const QWidget &window)
    {
        return dynamic_cast<FrameWatch *>(window.findChild<QObject *>(name(), Qt::FindDirectChildrenOnly));
    }

    void retarget(const QRect &outer, const QMargins &assumed)
    {
        outer_ = outer;
        assumed_ = assumed;
    }

    // The outer bounds the window is to get, while it has not been shown yet.
    std::optional<QRect> pending() const { return shown_ ? std::nullopt : std::optional<QRect>(outer_); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &window_)
            return false;
        switch (event->type()) {
        case QEvent::Show: shown_ = true; Q_FALLTHROUGH();
        case QEvent::Move:
        case QEvent::Resize: checkFrame(); break;
        case QEvent::Hide:
            if (shown_)
                leave();
            break;
        default: break;
        }
        return false;
    }

private:
    static QString name() { return QStringLiteral("zelto_frame_watch"); }

    void checkFrame()
    {
        const QMargins frame = frameOf(window_);
        if (frame.isNull())
            return; // not known yet, or no window manager at all
        leave();
        if (frame != assumed_)
            place(window_, outer_, frame);
    }

    void leave()
    {
        window_.removeEventFilter(this);
        setObjectName(QString()); // of() no longer finds it
        deleteLater();
    }

    QWidget &window_;
    QRect outer_;
    QMargins assumed_;
    bool shown_;
};

} // namespace

QRect outerBounds(const QWidget &window)
{
    if (const FrameWatch *watch = FrameWatch::of(window)) {
        if (const std::optional<QRect> outer = watch->pending())
            return *outer;
    }
    if (const QWindow *native = window.windowHandle(); native && window.isVisible())
        return native->frameGeometry(); // fresh where the widget's copy may be stale
    return window.frameGeometry();
}

void setOuterBounds(QWidget &window, const QRect &outer)
{
    // A window shown before remembers its frame; one never shown takes that of others.
    QMargins frame = frameOf(window);
    const bool known = window.isVisible() && !frame.isNull();
    if (frame.isNull())
        frame = likelyFrame(window);
    place(window, outer, frame);

    FrameWatch *watch = FrameWatch::of(window);
    if (known) {
        if (watch) {
            window.removeEventFilter(watch);
            delete watch;
        }
        return;
    }
    if (watch)
        watch->retarget(outer, frame);
    else
        new FrameWatch(window, outer, frame);
}

} // namespace zelto
