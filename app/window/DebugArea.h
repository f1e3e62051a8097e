#pragma once
// The work area (the viewer above the editor) with the debug panel to its right, apart
// by a bar the user can drag. The panel is shown only during a debug run; the viewer and
// the editor keep their places beside it. The area also wires the "Запуск" menu's debug
// items to the debug run.

#include <QSplitter>

class QMenuBar;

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
    // Null before connectRuns.
    DebugRunController *controller() const { return controller_; }

    // Makes the debug run of the session's runs and wires the bar's items "Отладка",
    // "Выполнить до курсора", "Точка останова" (the editor's toggleBreakpointAtCaret), the
    // steps, "Продолжить" and "Остановить" to it (each command guarded: an error it
    // raises goes to the default error handler). While a debug run is paused those
    // items' keys, the panel and the editor take input; at each pause the viewer shows
    // what the run has printed so far.
    void connectRuns(RunSession &run, PhpEditor &editor, OutputViewer &viewer, QMenuBar *bar);

private:
    void showPanel(bool shown);

    WorkArea *workArea_;
    DebugPanel *panel_;
    DebugRunController *controller_ = nullptr;
    bool panelPlaced_ = false;
};

} // namespace zelto
