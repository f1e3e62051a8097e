#include "app/window/WorkAreaLayout.h"

#include <QWidget>

#include <algorithm>

namespace zelto {

namespace {
enum Part { TopBar, Viewer, EditorBar, EditorNote, Editor, PartCount };
}

WorkAreaLayout::WorkAreaLayout(QWidget *area, QWidget *topBar, QWidget *viewer, QWidget *editorBar, QWidget *editor,
                               QWidget *editorNote)
    : QLayout(area)
{
    for (QWidget *part : {topBar, viewer, editorBar, editorNote, editor}) {
        if (!part) {
            items_.append(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
            continue;
        }
        addChildWidget(part);
        items_.append(new QWidgetItem(part));
    }
}

WorkAreaLayout::~WorkAreaLayout()
{
    qDeleteAll(items_);
}

void WorkAreaLayout::setEditorHeight(int height)
{
    editorHeight_ = std::max(0, height);
    invalidate();
    activate(); // at once: callers read the parts' heights right after
}

void WorkAreaLayout::addItem(QLayoutItem *item)
{
    // Only the five parts are laid out; anything added later stays where it is put.
    items_.append(item);
}

int WorkAreaLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem *WorkAreaLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem *WorkAreaLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int WorkAreaLayout::barsHeight() const
{
    const QMargins m = contentsMargins();
    int height = m.top() + m.bottom();
    if (items_.size() >= PartCount)
        height += items_[TopBar]->sizeHint().height() + items_[EditorBar]->sizeHint().height() +
                  items_[EditorNote]->sizeHint().height(); // a hidden note's hint is empty
    return height;
}

QSize WorkAreaLayout::sizeHint() const
{
    int width = 0;
    for (const QLayoutItem *item : items_)
        width = std::max(width, item->sizeHint().width());
    const int viewerHint = items_.size() > Viewer ? std::max(0, items_[Viewer]->sizeHint().height()) : 0;
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), barsHeight() + viewerHint + editorHeight_};
}

QSize WorkAreaLayout::minimumSize() const
{
    int width = 0;
    for (const QLayoutItem *item : items_)
        width = std::max(width, item->minimumSize().width());
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), barsHeight()};
}

void WorkAreaLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (items_.size() < PartCount)
        return;
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const int topBar = items_[TopBar]->sizeHint().height();
    const int editorBar = items_[EditorBar]->sizeHint().height();
    const int editorNote = items_[EditorNote]->sizeHint().height();
    const int room = std::max(0, inner.height() - topBar - editorBar - editorNote);
    const int editor = std::min(editorHeight_, room);
    const int viewer = room - editor;

    int y = inner.top();
    auto place = [&](Part part, int height) {
        items_[part]->setGeometry(QRect(inner.left(), y, inner.width(), height));
        y += height;
    };
    place(TopBar, topBar);
    place(Viewer, viewer);
    place(EditorBar, editorBar);
    place(EditorNote, editorNote);
    place(Editor, editor);
}

Qt::Orientations WorkAreaLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

} // namespace zelto
