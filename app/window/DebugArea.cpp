#include "app/window/DebugArea.h"

#include "app/debug/DebugPanel.h"
#include "app/debugrun/DebugRunController.h"
#include "app/run/RunSession.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/WorkArea.h"
#include "editor/PhpEditor.h"
#include "platform/Application.h"

#include <QAction>
#include <QMenuBar>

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

void DebugArea::connectRuns(RunSession &run, PhpEditor &editor, OutputViewer &viewer, QMenuBar *bar)
{
    controller_ = new DebugRunController(run, editor, *panel_, this);
    const auto item = [bar](const char *name) { return bar->findChild<QAction *>(QString::fromLatin1(name)); };
    const auto on = [this](QAction *action, auto command) {
        connect(action, &QAction::triggered, this, [command] { guarded(command); });
    };
    on(item("DebugItem"), [this] { controller_->startDebugRun(); });
    on(item("RunToCaretItem"), [this] { controller_->runToCaret(); });
    on(item("BreakpointItem"), [&editor] { editor.toggleBreakpointAtCaret(); });

    // The steps of the menu are the panel's: enabled while paused, as its buttons are.
    const std::pair<const char *, DebugPanel::Command> steps[] = {
        {"StepIntoItem", DebugPanel::Command::StepInto}, {"StepOverItem", DebugPanel::Command::StepOver},
        {"StepOutItem", DebugPanel::Command::StepOut},   {"ContinueItem", DebugPanel::Command::Continue},
        {"StopDebugItem", DebugPanel::Command::Stop},
    };
    QList<QAction *> openWhilePaused{item("RunToCaretItem"), item("BreakpointItem")};
    for (const auto &[name, command] : steps) {
        QAction *menuItem = item(name);
        QAction *panelAction = panel_->action(command);
        openWhilePaused << menuItem;
        on(menuItem, [panelAction] { panelAction->trigger(); });
        const auto follow = [this, menuItem, panelAction] {
            menuItem->setEnabled(panelAction->isEnabled() && controller_->isDebugging());
        };
        connect(panelAction, &QAction::changed, menuItem, follow);
        connect(controller_, &DebugRunController::debugRunStarted, menuItem, follow);
        connect(controller_, &DebugRunController::debugRunEnded, menuItem, follow);
        follow();
    }
    run.setDebugControls({panel_, &editor}, openWhilePaused);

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
