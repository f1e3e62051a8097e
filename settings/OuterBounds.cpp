#include "settings/OuterBounds.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace zelto {

namespace {

// The frame around the window's client area as Qt knows it now; none before the window
// has been shown under a window manager.
QMargins frameOf(const QWidget &window)
{
    const QRect f = window.frameGeometry();
    const QRect g = window.geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// The frame the window manager gives windows here, taken from a window already shown
// with one; none when there is no such window.
QMargins likelyFrame(const QWidget &window)
{
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        if (other == &window || !other->isVisible() || other->windowType() != Qt::Window &&
                                                           other->windowType() != Qt::Dialog)
            continue;
        const QMargins m = frameOf(*other);
        if (!m.isNull())
            return m;
    }
    return {};
}

void place(QWidget &window, const QRect &outer, const QMargins &frame)
{
    window.resize(std::max(0, outer.width() - frame.left() - frame.right()),
                  std::max(0, outer.height() - frame.top() - frame.bottom()));
    // A top-level window's move() places its frame's top-left corner.
    window.move(outer.topLeft());
}

// Waits beside a window placed before its frame was known. When the window manager's
// frame turns out to differ from the one assumed, it places the window again with the
// real one and leaves.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget &window, const QRect &outer, const QMargins &assumed)
        : QObject(&window), window_(window), outer_(outer), assumed_(assumed)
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

    QRect outer() const { return outer_; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                    event->type() == QEvent::Show)) {
            const QMargins frame = frameOf(window_);
            // A frame of nothing means "not known yet" (or no window manager at all).
            if (!frame.isNull() && frame != assumed_) {
                window_.removeEventFilter(this);
                setObjectName(QString()); // of() no longer finds it
                place(window_, outer_, frame);
                deleteLater();
            }
        }
        return false;
    }

private:
    static QString name() { return QStringLiteral("zelto_frame_watch"); }

    QWidget &window_;
    QRect outer_;
    QMargins assumed_;
};

} // namespace

QRect OuterBounds(const QWidget &window)
{
    const FrameWatch *watch = FrameWatch::of(window);
    if (watch && !window.isVisible())
        return watch->outer();
    return window.frameGeometry();
}

void SetOuterBounds(QWidget &window, const QRect &outer)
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
