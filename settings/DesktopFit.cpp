#include "settings/DesktopFit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zelto {

QRect sizedToDesktop(const QRect &outer)
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return outer;
    const QRect desktop = primary->availableVirtualGeometry();
    return QRect(outer.topLeft(),
                 QSize(std::clamp(outer.width(), 0, desktop.width()), std::clamp(outer.height(), 0, desktop.height())));
}

namespace {

// Distance between two rectangles along one axis (0 when they overlap on it).
std::int64_t gap(int aFrom, int aTo, int bFrom, int bTo)
{
    if (aTo < bFrom)
        return std::int64_t(bFrom) - aTo;
    if (bTo < aFrom)
        return std::int64_t(aFrom) - bTo;
    return 0;
}

// The start of a span of `length` moved the least into [from, from + room); from when
// it cannot fit.
int clampedStart(int start, int length, int from, int room)
{
    if (length >= room)
        return from;
    return std::clamp(start, from, from + room - length);
}

} // namespace

QRect placedOnDesktop(const QRect &outer, bool wholly)
{
    // A window of no width or height still takes a point on the screen.
    const QRect body(outer.topLeft(), QSize(std::max(1, outer.width()), std::max(1, outer.height())));
    const QScreen *nearest = nullptr;
    std::int64_t nearestDistance = std::numeric_limits<std::int64_t>::max();
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        if (wholly ? area.contains(body) : area.intersects(body))
            return outer;
        const std::int64_t dx = gap(body.left(), body.right(), area.left(), area.right());
        const std::int64_t dy = gap(body.top(), body.bottom(), area.top(), area.bottom());
        // Overlapping screens are all at distance 0: the first that holds most of
        // the bounds is taken among them.
        const QRect shared = area.intersected(body);
        const std::int64_t distance = dx * dx + dy * dy -
                                      (shared.isEmpty() ? 0 : std::int64_t(shared.width()) * shared.height());
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = screen;
        }
    }
    if (!nearest)
        return outer;
    const QRect area = nearest->availableGeometry();
    return QRect(QPoint(clampedStart(outer.left(), outer.width(), area.left(), area.width()),
                        clampedStart(outer.top(), outer.height(), area.top(), area.height())),
                 outer.size());
}

} // namespace zelto
