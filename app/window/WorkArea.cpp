#include "app/window/WorkArea.h"

#include "app/viewer/OutputViewer.h"
#include "app/window/DiskChangeBar.h"
#include "app/window/EditorSplitter.h"
#include "app/window/WorkAreaLayout.h"
#include "editor/PhpEditor.h"
#include "editor/PhpHighlighter.h"
#include "platform/Colors.h"

#include <QVBoxLayout>

namespace zelto {

WorkArea::WorkArea(QWidget *parent, PageServer &server) : GradientPanel(parent)
{
    setObjectName(QStringLiteral("WorkArea"));
    setColorBegin(clBlack);
    setColorEnd(clWhite);
    setGradientDirection(VerticalGradient);
    setUseGradient(true);

    auto *topSplitter = new QWidget(this);
    topSplitter->setObjectName(QStringLiteral("TopSplitter"));
    topSplitter->setFixedHeight(3);
    topSplitter->setCursor(Qt::SplitVCursor); // nothing lies above it: dragging changes nothing

    // The viewer alone in a frame of its own: what reaches the frame itself is a key the
    // page handed back (see HandedBackKeys), never a key of another widget.
    auto *viewerFrame = new QWidget(this);
    viewerFrame->setObjectName(QStringLiteral("ViewerFrame"));
    viewerFrame->setMinimumHeight(0);
    auto *frameLayout = new QVBoxLayout(viewerFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    viewer_ = new OutputViewer(server, viewerFrame);
    viewer_->setObjectName(QStringLiteral("Viewer"));
    viewer_->setAccessibleName(QStringLiteral("Страница скрипта"));
    viewer_->setMinimumHeight(0);
    frameLayout->addWidget(viewer_);

    editor_ = new PhpEditor(this);
    editor_->setObjectName(QStringLiteral("Editor"));
    editor_->setAccessibleName(QStringLiteral("Редактор PHP"));
    highlighter_ = new PhpHighlighter(editor_);
    editor_->setHighlighter(highlighter_);
    editor_->setTextBytes(PhpEditor::designText());

    // Dragging starts from the height the editor shows, which is less than the one it
    // was given when the window is too low for it.
    auto *editorSplitter = new EditorSplitter(
        this, viewerFrame, [this] { return editor_->height(); }, [this](int h) { setEditorHeight(h); });
    editorSplitter->setObjectName(QStringLiteral("EditorSplitter"));

    diskChangeBar_ = new DiskChangeBar(this);
    column_ = new WorkAreaLayout(this, topSplitter, viewerFrame, editorSplitter, editor_, diskChangeBar_);
    column_->setContentsMargins(1, 1, 1, 1);
    setEditorHeight(150);
    setTabOrder(viewer_, editor_);
}

int WorkArea::editorHeight() const
{
    // The height the editor was given; it shows less while the window has no room.
    return column_->editorHeight();
}

void WorkArea::setEditorHeight(int height)
{
    column_->setEditorHeight(height);
}

} // namespace zelto
