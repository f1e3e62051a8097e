#pragma once
// How the window and its page viewer paint, chosen at start from what the machine has.
// Without a graphics card, OpenGL is Mesa's software renderer in the window's own
// process: every frame of the page would be drawn twice on the processor and wait for
// the display's next frame. There the browser engine composes its pages in software
// and Qt Quick draws them with its own software renderer, which shows them at once.
// With a card the default (OpenGL) path stays.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace zelto {

// The graphics devices of the machine as the kernel shows them.
struct GraphicsDevices {
    // The drivers of the render nodes (/dev/dri/renderD*): "i915", "amdgpu",
    // "virtio_gpu", "vgem" ...; empty when there are none.
    QStringList renderNodeDrivers;
    bool nvidiaDevice = false; // /dev/nvidia0: the maker's own driver
};

// The environment variables to set before the application object exists, and their values.
struct PaintPath {
    QByteArray quickBackend;  // QT_QUICK_BACKEND; empty: Qt's default
    QByteArray chromiumFlags; // QTWEBENGINE_CHROMIUM_FLAGS; empty: the browser's default
};

// The graphics devices of this machine, read from /dev and /sys (a few directory reads,
// no graphics context is made). devRoot and sysRoot stand for "/dev" and "/sys".
GraphicsDevices graphicsDevicesOf(const QString &devRoot = QStringLiteral("/dev"),
                                  const QString &sysRoot = QStringLiteral("/sys"));

// True when one of the devices draws in hardware: a render node of any driver but the
// kernel's memory-only ones (vgem, vkms), or the maker's own driver.
bool hasGraphicsCard(const GraphicsDevices &devices);

// The paint path for a machine with these devices: software compositing in the browser
// engine and Qt Quick's software renderer without a graphics card, Qt's and the
// browser's defaults with one. A variable the user has set himself (even empty) is his
// choice: it is left as it is, and nothing is added to it. Without a card,
// LIBGL_ALWAYS_SOFTWARE or a display that is not X11 changes nothing of this.
PaintPath paintPathFor(const GraphicsDevices &devices, const QProcessEnvironment &environment);

// Sets the variables of the path that are not empty (before the application object).
void usePaintPath(const PaintPath &path);

} // namespace zelto
