#include "app/window/DebugArea.h"

#include "app/debug/DebugPanel.h"
#include "app/debugrun/DebugRunController.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/WorkArea.h"

namespace zelto {

DebugArea::DebugArea(QWidget *parent, WorkArea *workArea)
    : QSplitter(Qt::Horizontal, parent), workArea_(workArea), panel_(new DebugPanel)
{
    setObjectName(QStringLiteral("DebugArea"));
    setChildrenCollapsible(false);
    setHandleWidth(3);
    addWidget(workArea_);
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
    connect(controller_, &DebugRunController::debugRunStarted, this, [this] { showPanel(true); });
    connect(controller_, &DebugRunController::debugRunEnded, this, [this] { showPanel(false); });
    // The page shows the output so far at each pause: the viewer would keep a page it
    // loads hidden, or the page before, until the run's end.
    connect(controller_, &DebugRunController::pausedShown, &viewer, &OutputViewer::showPageSoFar);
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
