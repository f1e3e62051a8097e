#pragma once
// The work area's column, from top to bottom: the upper bar, the viewer, the bar above
// the editor, the note over the editor (while it shows), the editor. The editor is docked at the bottom with the height
// it is given; the viewer takes the rest. When the area is too low for both, the viewer shrinks to nothing first, then
// the editor gets what is left. The editor's height is no minimum of the area (nor of the window): the column asks only
// for its bars and margins, so the window keeps the height it is given.

#include <QLayout>
#include <QList>

namespace zelto {

class WorkAreaLayout : public QLayout {
public:
    // The parts, each taken as a child of area; the bars and the note keep their own
    // heights, the note none while hidden (null: no note).
    WorkAreaLayout(QWidget *area, QWidget *topBar, QWidget *viewer, QWidget *editorBar, QWidget *editor,
                   QWidget *editorNote = nullptr);
    ~WorkAreaLayout() override;

    // The height the editor is given (it is shown lower when the area has no room).
    int editorHeight() const { return editorHeight_; }
    void setEditorHeight(int height);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override;

private:
    int barsHeight() const;

    QList<QLayoutItem *> items_; // top bar, viewer, editor bar, editor note, editor
    int editorHeight_ = 0;
};

} // namespace zelto
