// Runs the settings' start-up reads and close writes on a real X display, with or without
// a window manager, and reports where the X server really put the windows:
//
//   settings_frame_probe <settings file> [<left> <top>]
//
// prints "shown L T W H" for the main window after the start-up reads and showing, then,
// when a place is given, moves the window's frame there and prints "moved L T W H",
// shows the colours dialog and prints "dialog L T W H", moves the dialog's frame to
// 100,120, closes and shows it again and prints "reshown L T W H", and last writes the
// close settings. The rectangles are the outer bounds of the windows as the X server has them
// (the window manager's frame window, or the window itself without one).
#include "platform/Application.h"
#include "settings/ColoursDialog.h"
#include "settings/OuterBounds.h"
#include "settings/StoredSettings.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>

#include <cstdio>

using namespace zelto;

namespace {

Display *display()
{
    static Display *d = XOpenDisplay(nullptr);
    return d;
}

// The window's top-level ancestor on the root: its frame when a window manager framed it.
QRect xOuter(const QWidget &w)
{
    Window window = static_cast<Window>(w.winId());
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(display(), window, &root, &parent, &children, &n))
            return {};
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        window = parent;
    }
    XWindowAttributes wa;
    XGetWindowAttributes(display(), window, &wa);
    return {wa.x, wa.y, wa.width + 2 * wa.border_width, wa.height + 2 * wa.border_width};
}

// Waits until the X server and Qt agree on the window's place and it stays put.
QRect settled(const QWidget &w)
{
    QRect last;
    int same = 0;
    for (int i = 0; i < 100 && same < 4; ++i) {
        QTest::qWait(50);
        const QRect now = xOuter(w);
        same = (now == last && now == w.windowHandle()->frameGeometry()) ? same + 1 : 0;
        last = now;
    }
    return last;
}

void report(const char *what, const QRect &r)
{
    std::printf("%s %d %d %d %d\n", what, r.left(), r.top(), r.width(), r.height());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    zelto::Application app(argc, argv);
    if (argc < 2 || !display())
        return 2;
    IniFile settingsFile(nullptr, QString::fromLocal8Bit(argv[1]));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Zelto PHP 2.0"));
    zelto::setOuterBounds(window, QRect(186, 149, 696, 480)); // the design bounds
    int editorHeight = 150;
    readStartupSettings(settingsFile, HighlightAttributeSet{}, window, [&](int h) { editorHeight = h; });
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    report("shown", settled(window));

    if (argc >= 4) {
        // Moved by its frame, as a user drags it: the native window knows the frame even
        // before the widget has heard of it.
        window.windowHandle()->setFramePosition(
            QPoint(QString::fromLocal8Bit(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]).toInt()));
        report("moved", settled(window));

        ColoursDialog dialog(HighlightAttributeSet{}, &window, QString::fromLocal8Bit(argv[1]));
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return 3;
        report("dialog", settled(dialog));

        dialog.windowHandle()->setFramePosition(QPoint(100, 120)); // left there, closed, shown again
        settled(dialog);
        dialog.close();
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return 3;
        report("reshown", settled(dialog));
    }
    writeCloseSettings(settingsFile, window, editorHeight);
    return 0;
}
