#pragma once
// Who takes a key that is also one of the main menu's shortcuts. The menu's shortcuts
// are matched before the focused control handles a key, so they reach neither the
// editor nor a list; the one exception is the viewer's page, which is offered its own
// keys first (selecting, copying, deleting, undoing in its fields, Esc for its dialogs, F5
// to load it again), so that those act on the page and never on the editor. And the
// menu's Esc only ends the program when no pop-up (a menu, a list's drop-down, the
// editor's template menu) takes it first.
//
// Each piece is an event filter that knows nothing of the main window.

#include <QKeyCombination>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QMenuBar;
class QWebEngineView;
class QWidget;

namespace zelto {

class PhpEditor;

// The keys the viewer's page keeps for itself, though the main menu has them too: its
// selection, clipboard, deletion and undo keys (Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V, Del,
// Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z, and the Insert forms of the clipboard keys), Esc (which
// closes the page's dialogs) and F5 (which loads the page again, see pageLeftKey). Every
// other key of the menu (F9, F2, Ctrl+O, Ctrl+R, Shift+F5 ...) is left to the menu.
bool pageKeepsKey(QKeyCombination key);

// Settles, for the widgets it watches, each key that a shortcut of their window may
// want: a key `keeps` says yes to goes to the widget as a key press (as the widget itself
// would decide for it), and every other key is offered to the window's shortcuts first,
// even where the widget would claim it. watch() takes the widget and its children, and
// the children it gets later (the browser makes its input widget when a page comes).
class ShortcutGate : public QObject {
public:
    explicit ShortcutGate(std::function<bool(QKeyCombination)> keeps, QObject *parent = nullptr);
    void watch(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool(QKeyCombination)> keeps_;
    bool forwarding_ = false;
};

// The keys the viewer's page hands back, those its page did not use: the browser sends
// each, once its renderer has answered (which may be seconds later), to the viewer's
// parent widget, where it would run the window's shortcut for it on whatever has the
// focus by then. Watching that parent (which must hold the viewer alone: nothing else's
// keys reach it), a key `keeps` says yes to runs no shortcut: its press is given to
// `leftByPage` (when set), as a browser's own key the page has let pass; any other runs
// only while the viewer (or a widget in it) still has the focus.
class HandedBackKeys : public QObject {
public:
    using KeyHandler = std::function<void(QKeyCombination)>;
    HandedBackKeys(QWidget *viewer, std::function<bool(QKeyCombination)> keeps, KeyHandler leftByPage = {},
                   QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> viewer_;
    std::function<bool(QKeyCombination)> keeps_;
    KeyHandler leftByPage_;
};

// Keeps a shortcut's action from running while a pop-up is open: its key then closes
// the pop-up instead, as the key does on the rest of the desktop. Meant for the menu's
// Esc. Clicking the action's menu item still runs it. closeOther, when given, closes a
// pop-up that is no window of its own (the editor's list of names, its tips) and says
// whether there was one.
class PopupFirst : public QObject {
public:
    explicit PopupFirst(QAction *action, std::function<bool()> closeOther = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool()> closeOther_;
};

// The window's keys set up with the pieces above: the menu's keys win over the editor's
// own bindings for the same keys; the viewer's page is offered its own keys first, and an
// F5 it lets pass loads it again, as a browser does; the lists keep none of the menu's;
// the menu's Esc (exitItem) closes an open pop-up before it ends the program. The filters
// belong to owner.
void routeMenuKeys(QMenuBar *menu, PhpEditor &editor, QWebEngineView *viewer, const QList<QWidget *> &lists,
                   QAction *exitItem, QObject *owner);

} // namespace zelto
