// The paint path chosen at start: software where the machine has no graphics card, the
// defaults where it has one, and the user's own variables left as he set them.
#include "platform/PaintPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestEnvironment.h"

namespace {

using zelto::GraphicsDevices;

// Tests the choice of paint path in two halves that meet in GraphicsDevices. Here the device lists
// are written by hand and paintPathFor turns them, with an environment, into a Qt Quick backend
// and Chromium flags. The later tests go the other way: graphicsDevicesOf reads a folder tree into
// the same type, and hasGraphicsCard judges the result. Both folder roots are parameters, so the
// machine running the tests has no influence.
TEST(PaintPath, SoftwareWithoutACardDefaultsWithOneTheUsersVariablesKept)
{
    struct Case {
        const char *name;
        GraphicsDevices devices;
        QProcessEnvironment environment;
        // An empty string here and in chromiumFlags means that the path sets nothing; a null and
        // an empty QByteArray compare equal, so either result passes.
        const char *quickBackend;
        const char *chromiumFlags;
    };
    const GraphicsDevices none;
    // The two settings are judged apart: without a card, a user's QT_QUICK_BACKEND leaves the
    // backend alone but "--disable-gpu" is still chosen. A user's variable counts even when empty.
    // An unknown driver counts as a card, and so does the nvidia device with no render node at
    // all, while "vgem" and "vkms" alone do not.
    const Case cases[] = {
        {"no render node", none, environmentWith(nullptr, nullptr), "software", "--disable-gpu"},
        {"memory-only nodes",
         {{"vgem", "vkms"}, false},
         environmentWith(nullptr, nullptr),
         "software",
         "--disable-gpu"},
        {"an Intel card", {{"i915"}, false}, environmentWith(nullptr, nullptr), "", ""},
        {"a card beside a memory-only node", {{"vgem", "amdgpu"}, false}, environmentWith(nullptr, nullptr), "", ""},
        {"a virtual machine's card", {{"virtio_gpu"}, false}, environmentWith(nullptr, nullptr), "", ""},
        {"a node whose driver is unknown", {{""}, false}, environmentWith(nullptr, nullptr), "", ""},
        {"the maker's own driver", {{}, true}, environmentWith(nullptr, nullptr), "", ""},
        {"no card, the user's flags", none, environmentWith("QTWEBENGINE_CHROMIUM_FLAGS", "--enable-gpu"), "software",
         ""},
        {"no card, the user's flags empty", none, environmentWith("QTWEBENGINE_CHROMIUM_FLAGS", ""), "software", ""},
        {"no card, the user's backend", none, environmentWith("QT_QUICK_BACKEND", "rhi"), "", "--disable-gpu"},
        {"a card, the user's backend", {{"i915"}, false}, environmentWith("QT_QUICK_BACKEND", "software"), "", ""},
    };
    for (const Case &c : cases) {
        const zelto::PaintPath path = zelto::paintPathFor(c.devices, c.environment);
        EXPECT_EQ(path.quickBackend, QByteArray(c.quickBackend)) << c.name;
        EXPECT_EQ(path.chromiumFlags, QByteArray(c.chromiumFlags)) << c.name;
    }
}

// A /dev and /sys of a machine in a scratch folder: render nodes whose device links to
// its driver's directory, as the kernel lays them out.
struct FakeMachine {
    // The folder is deleted with this object, so the paths from dev() and sys() are good only
    // while the FakeMachine lives.
    QTemporaryDir root;
    QString dev() const { return root.filePath(QStringLiteral("dev")); }
    QString sys() const { return root.filePath(QStringLiteral("sys")); }
    // For "renderD129" and "i915" this makes the file dev/dri/renderD129 and two links:
    // sys/class/drm/renderD129/device leads to the device folder, and driver in that folder leads
    // to sys/bus/pci/drivers/i915, whose last part is the driver's name. A failed ASSERT leaves
    // only this method, not the calling test. A node can be added once, as a link is not made over
    // an existing one.
    void addRenderNode(const QString &node, const QString &driver)
    {
        QDir(root.path()).mkpath(QStringLiteral("dev/dri"));
        QFile file(dev() + QStringLiteral("/dri/") + node);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QString device = sys() + QStringLiteral("/devices/pci0000:00/") + node;
        QDir(root.path()).mkpath(device);
        QDir(root.path()).mkpath(QStringLiteral("sys/bus/pci/drivers/") + driver);
        QDir(root.path()).mkpath(QStringLiteral("sys/class/drm/") + node);
        ASSERT_TRUE(
            QFile::link(sys() + QStringLiteral("/bus/pci/drivers/") + driver, device + QStringLiteral("/driver")));
        ASSERT_TRUE(QFile::link(device, sys() + QStringLiteral("/class/drm/") + node + QStringLiteral("/device")));
    }
};

TEST(PaintPath, DevicesReadFromTheKernelsLayout)
{
    FakeMachine machine;
    ASSERT_TRUE(machine.root.isValid());
    // Nothing has been created under the root yet, so this reads a machine whose dev and sys
    // folders are both missing.
    EXPECT_TRUE(zelto::graphicsDevicesOf(machine.dev(), machine.sys()).renderNodeDrivers.isEmpty());
    machine.addRenderNode(QStringLiteral("renderD128"), QStringLiteral("vgem"));
    machine.addRenderNode(QStringLiteral("renderD129"), QStringLiteral("i915"));
    QDir(machine.dev()).mkpath(QStringLiteral("dri"));
    // Were this entry taken for a render node, the list below would get a third element and the
    // comparison would fail.
    QFile card(machine.dev() + QStringLiteral("/dri/card0")); // not a render node
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    const GraphicsDevices devices = zelto::graphicsDevicesOf(machine.dev(), machine.sys());
    // The comparison includes the order: the driver of renderD128 comes before that of renderD129.
    EXPECT_EQ(devices.renderNodeDrivers, QStringList({QStringLiteral("vgem"), QStringLiteral("i915")}));
    EXPECT_FALSE(devices.nvidiaDevice);
    EXPECT_TRUE(zelto::hasGraphicsCard(devices));
}

// Missing folders give an empty result and not an error, which is the same input as the "no render
// node" row of the first test.
TEST(PaintPath, NoDevicesFolderIsAMachineWithoutACard)
{
    const GraphicsDevices devices = zelto::graphicsDevicesOf(QStringLiteral("/nonexistent/dev"),
                                                             QStringLiteral("/nonexistent/sys"));
    EXPECT_TRUE(devices.renderNodeDrivers.isEmpty());
    EXPECT_FALSE(zelto::hasGraphicsCard(devices));
}

} // namespace
