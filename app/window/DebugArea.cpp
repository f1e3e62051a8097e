#include "app/window/DebugArea.h"

#include "app/debug/DebugPanel.h"
#include "app/debugrun/DebugRunController.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/WorkArea.h"
#include "editor/PhpEditor.h"
#include "editor/PhpHighlighter.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelto {

DebugArea::DebugArea(QWidget *parent, WorkArea *workArea)
    : QSplitter(Qt::Horizontal, parent), workArea_(workArea), panel_(new DebugPanel), sourceBox_(new QWidget),
      sourceView_(new PhpEditor), sourceLabel_(new QLabel)
{
    setObjectName(QStringLiteral("DebugArea"));
    setChildrenCollapsible(false);
    setHandleWidth(3);
    // The work area over the source view, apart by a bar of their own.
    auto *left = new QSplitter(Qt::Vertical);
    left->setObjectName(QStringLiteral("DebugSourceSplitter"));
    left->setChildrenCollapsible(false);
    left->setHandleWidth(3);
    left->addWidget(workArea_);
    sourceView_->setObjectName(QStringLiteral("DebugSourceView"));
    sourceLabel_->setObjectName(QStringLiteral("DebugSourceFile"));
    auto *column = new QVBoxLayout(sourceBox_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(sourceLabel_);
    column->addWidget(sourceView_, 1);
    left->addWidget(sourceBox_);
    left->setStretchFactor(0, 1);
    left->setStretchFactor(1, 1);
    sourceBox_->hide();
    addWidget(left);
    addWidget(panel_);
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    // Beside the viewer and the editor, the panel's lists lie above each other.
    panel_->setOrientation(Qt::Vertical);
    panel_->hide();
}

void DebugArea::connectRuns(RunSession &run, PhpEditor &editor, OutputViewer &viewer, const DebugRunActions &actions)
{
    controller_ = new DebugRunController(run, editor, *panel_, actions, this);
    // The bar between the work area and the panel widens the panel during a pause too.
    controller_->addPauseControl(handle(1));
    // A highlighter of its own: one draws the text of one editor only.
    sourceView_->setHighlighter(new PhpHighlighter(sourceView_));
    controller_->setSourceView(sourceView_);
    connect(controller_, &DebugRunController::sourceShown, this, &DebugArea::showSource);
    connect(controller_, &DebugRunController::debugRunStarted, this, [this] { showPanel(true); });
    connect(controller_, &DebugRunController::debugRunEnded, this, [this] { showPanel(false); });
    // The page shows the output so far at each pause: the viewer would keep a page it
    // loads hidden, or the page before, until the run's end.
    connect(controller_, &DebugRunController::pausedShown, &viewer, &OutputViewer::showPageSoFar);
}

void DebugArea::showSource(const QString &file)
{
    sourceLabel_->setText(file);
    const bool shown = !file.isEmpty();
    if (shown == sourceBox_->isVisible())
        return;
    sourceBox_->setVisible(shown);
    if (shown) {
        // The viewer keeps room to show the output so far above the editor.
        auto *left = static_cast<QSplitter *>(sourceBox_->parentWidget());
        const int total = left->height() - left->handleWidth();
        left->setSizes({total - total * 2 / 5, total * 2 / 5});
    }
}

void DebugArea::showPanel(bool shown)
{
    panel_->setVisible(shown);
    if (shown && !panelPlaced_) {
        // The first time it comes up it takes its width from the work area; after that
        // it keeps the width the user dragged it to.
        panelPlaced_ = true;
        const int total = width() - handleWidth();
        setSizes({qMax(0, total - PanelWidth), qMin(PanelWidth, total)});
    }
}

} // namespace zelto
