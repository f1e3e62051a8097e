#include "app/window/KeyRouting.h"

#include "editor/KeyMap.h"
#include "editor/PhpEditor.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWebEngineView>
#include <QWidget>

#include <array>

namespace zelto {

namespace {

// The key as the menu's shortcuts see it: only the four modifiers count, and a letter
// typed with a layout without Latin letters is the Latin key at its place.
QKeyCombination keyOfEvent(const QKeyEvent *event)
{
    int key = event->key();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (command && key >= 0x80) {
        if (const int latin = latinKeyAtScanCode(event->nativeScanCode()))
            key = latin;
    }
    return normalizedKey(key, event->modifiers());
}

} // namespace

bool pageKeepsKey(QKeyCombination key)
{
    static const std::array<QKeyCombination, 13> pageKeys = {
        QKeyCombination(Qt::ControlModifier, Qt::Key_A),
        QKeyCombination(Qt::ControlModifier, Qt::Key_C),
        QKeyCombination(Qt::ControlModifier, Qt::Key_Insert),
        QKeyCombination(Qt::ControlModifier, Qt::Key_X),
        QKeyCombination(Qt::ShiftModifier, Qt::Key_Delete),
        QKeyCombination(Qt::ControlModifier, Qt::Key_V),
        QKeyCombination(Qt::ShiftModifier, Qt::Key_Insert),
        QKeyCombination(Qt::NoModifier, Qt::Key_Delete),
        QKeyCombination(Qt::ControlModifier, Qt::Key_Z),
        QKeyCombination(Qt::ControlModifier, Qt::Key_Y),
        QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z),
        QKeyCombination(Qt::NoModifier, Qt::Key_Escape),
        QKeyCombination(Qt::NoModifier, Qt::Key_F5),
    };
    const QKeyCombination normal = normalizedKey(key.key(), key.keyboardModifiers());
    return std::find(pageKeys.begin(), pageKeys.end(), normal) != pageKeys.end();
}

ShortcutGate::ShortcutGate(std::function<bool(QKeyCombination)> keeps, QObject *parent)
    : QObject(parent), keeps_(std::move(keeps))
{
}

void ShortcutGate::watch(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool ShortcutGate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType()) {
            child->removeEventFilter(this); // installed once, whatever the order of events
            child->installEventFilter(this);
        }
        return false;
    }
    if (event->type() != QEvent::ShortcutOverride || forwarding_)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (keeps_ && keeps_(keyOfEvent(key))) {
        // The widget sees the key as it would have (the browser takes note of its own
        // editing keys here), and keeps it whatever it answered.
        forwarding_ = true;
        QCoreApplication::sendEvent(watched, event);
        forwarding_ = false;
        key->accept();
        return true;
    }
    // Ignored: the window's shortcuts are asked; a key that none of them has still
    // reaches the widget as a key press.
    key->ignore();
    return true;
}

HandedBackKeys::HandedBackKeys(QWidget *viewer, std::function<bool(QKeyCombination)> keeps, KeyHandler leftByPage,
                               QObject *parent)
    : QObject(parent), viewer_(viewer), keeps_(std::move(keeps)), leftByPage_(std::move(leftByPage))
{
    if (QWidget *frame = viewer->parentWidget())
        frame->installEventFilter(this);
}

bool HandedBackKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    if (!viewer_ || watched != viewer_->parentWidget())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const QWidget *focused = QApplication::focusWidget();
    const bool viewerFocused = focused && (focused == viewer_ || viewer_->isAncestorOf(focused));
    const QKeyCombination combination = keyOfEvent(key);
    const bool kept = keeps_ && keeps_(combination);
    if (viewerFocused && !kept)
        return false; // the window's shortcuts are asked, as for a key pressed now
    // The press alone: the browser hands back its release too, and the shortcut override
    // that comes before the press is the same key again.
    if (kept && type == QEvent::KeyPress && leftByPage_)
        leftByPage_(combination);
    // Accepted as a shortcut override, the key runs no shortcut; as a key press, it
    // goes no further.
    key->accept();
    return true;
}

PopupFirst::PopupFirst(QAction *action, std::function<bool()> closeOther)
    : QObject(action), closeOther_(std::move(closeOther))
{
    action->installEventFilter(this);
}

bool PopupFirst::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Shortcut) {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
            return true;
        }
        if (closeOther_ && closeOther_())
            return true;
    }
    return QObject::eventFilter(watched, event);
}

void routeMenuKeys(QMenuBar *menu, PhpEditor &editor, QWebEngineView *viewer, const QList<QWidget *> &lists,
                   QAction *exitItem, QObject *owner)
{
    QList<QKeySequence> menuKeys;
    for (QAction *item : menu->findChildren<QAction *>()) {
        if (!item->shortcut().isEmpty())
            menuKeys << item->shortcut();
    }
    editor.releaseKeys(menuKeys);

    auto *pageGate = new ShortcutGate(pageKeepsKey, owner);
    pageGate->watch(viewer);
    // The page's keydown handlers see F5 first, and one that calls preventDefault() keeps
    // the page from loading again, as in a browser.
    const QPointer<QWebEngineView> page(viewer);
    new HandedBackKeys(
        viewer, pageKeepsKey,
        [page](QKeyCombination key) {
            if (page && key == QKeyCombination(Qt::NoModifier, Qt::Key_F5))
                page->reload();
        },
        owner);
    auto *listGate = new ShortcutGate(nullptr, owner);
    for (QWidget *list : lists)
        listGate->watch(list);
    new PopupFirst(exitItem, [shown = QPointer<PhpEditor>(&editor)] { return shown && shown->closeHints(); });
}

} // namespace zelto
