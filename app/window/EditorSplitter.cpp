/*
 * Turns a drag of this thin bar into a new editor height, which the press records as a start, each
 * move recomputes and the release leaves as it is.
 */
#include "app/window/EditorSplitter.h"

#include <QMouseEvent>

#include <algorithm>

namespace zelto {

EditorSplitter::EditorSplitter(QWidget *parent, QWidget *above, std::function<int()> height,
                               std::function<void(int)> setHeight)
    : QWidget(parent), above_(above), height_(std::move(height)), setHeight_(std::move(setHeight))
{
    setCursor(Qt::SplitVCursor);
    setFixedHeight(3);
}

void EditorSplitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressY_ = event->globalPosition().y();
    pressHeight_ = height_();
    room_ = pressHeight_ + above_->height();
    dragging_ = true;
}

void EditorSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging_)
        return;
    // Global coordinates, because the bar itself moves as the height changes.
    const int delta = static_cast<int>(event->globalPosition().y() - pressY_);
    // With 200 below and 300 above at the press, 50 pixels up gives 250, within 0 to 500.
    setHeight_(std::clamp(pressHeight_ - delta, 0, std::max(0, room_)));
}

void EditorSplitter::mouseReleaseEvent(QMouseEvent *)
{
    dragging_ = false;
}

} // namespace zelto
