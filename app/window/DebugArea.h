#pragma once
// The work area (the viewer above the editor) with the debug panel to its right, apart
// by a bar the user can drag. The panel is shown only during a debug run; the viewer and
// the editor keep their places beside it. The area holds the debug run, which the menu's
// debug items drive. Below the work area, a read-only source view shows the file of a
// pause in another file than the editor's (its name above it), from that pause until
// the run goes on in the editor's text or ends.

#include "app/debugrun/DebugRunActions.h"

#include <QSplitter>

class QLabel;

namespace zelto {

class DebugPanel;
class DebugRunController;
class OutputViewer;
class PhpEditor;
class RunSession;
class WorkArea;

class DebugArea : public QSplitter {
    Q_OBJECT
public:
    // The panel's width when it first comes up.
    static constexpr int PanelWidth = 300;

    // Takes workArea as its left part; the panel, hidden, is its right part.
    DebugArea(QWidget *parent, WorkArea *workArea);

    DebugPanel *panel() const { return panel_; }
    // The source view (objectName "DebugSourceView") and the label naming its file.
    PhpEditor *sourceView() const { return sourceView_; }
    // Null before connectRuns.
    DebugRunController *controller() const { return controller_; }

    // Makes the debug run of the session's runs, driven by the menu's debug items
    // (DebugRunController says how); the panel is shown from its start to its end, and at
    // each pause the viewer shows what the run has printed so far.
    void connectRuns(RunSession &run, PhpEditor &editor, OutputViewer &viewer, const DebugRunActions &actions);

private:
    void showPanel(bool shown);
    void showSource(const QString &file);

    WorkArea *workArea_;
    DebugPanel *panel_;
    QWidget *sourceBox_;
    PhpEditor *sourceView_;
    QLabel *sourceLabel_;
    DebugRunController *controller_ = nullptr;
    bool panelPlaced_ = false;
};

} // namespace zelto
