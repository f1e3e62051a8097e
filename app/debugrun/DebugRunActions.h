#pragma once
// The menu's items of the debug run, handed to the debug run as they are (not looked up
// by name): the menu makes them, the debug run connects them. A null item is not offered.

class QAction;

namespace zelto {

struct DebugRunActions {
    QAction *debug = nullptr;      // "Отладка": the debug run of the editor's text
    QAction *runToCaret = nullptr; // "Выполнить до курсора"
    QAction *breakpoint = nullptr; // "Точка останова": the editor's breakpoint at the caret
    QAction *stepInto = nullptr;   // the steps, continuing and stopping: the panel's own
    QAction *stepOver = nullptr;
    QAction *stepOut = nullptr;
    QAction *continueRun = nullptr;
    QAction *stop = nullptr;
    // "Останов на всех исключениях": checkable, made so by the debug run; unchecked (the
    // default), a debug run pauses at an uncaught exception only, checked at every one.
    QAction *allExceptions = nullptr;
};

} // namespace zelto
