#include "platform/PaintPath.h"

#include <QDir>
#include <QFileInfo>

namespace zelto {

namespace {
const char *const QuickBackendVariable = "QT_QUICK_BACKEND";
const char *const ChromiumFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
} // namespace

GraphicsDevices graphicsDevicesOf(const QString &devRoot, const QString &sysRoot)
{
    GraphicsDevices devices;
    const QStringList nodes = QDir(devRoot + QStringLiteral("/dri"))
                                  .entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files, QDir::Name);
    for (const QString &node : nodes) {
        // The driver's directory is the link's target: /sys/bus/pci/drivers/i915.
        const QFileInfo driver(sysRoot + QStringLiteral("/class/drm/") + node + QStringLiteral("/device/driver"));
        const QString target = driver.symLinkTarget();
        devices.renderNodeDrivers << (target.isEmpty() ? QString() : QFileInfo(target).fileName());
    }
    devices.nvidiaDevice = QFileInfo::exists(devRoot + QStringLiteral("/nvidia0"));
    return devices;
}

bool hasGraphicsCard(const GraphicsDevices &devices)
{
    if (devices.nvidiaDevice)
        return true;
    // A node whose driver cannot be read is most likely a card: the default path is the
    // safe guess there, costing only speed, never a picture.
    return std::any_of(devices.renderNodeDrivers.begin(), devices.renderNodeDrivers.end(), [](const QString &driver) {
        return driver != QLatin1String("vgem") && driver != QLatin1String("vkms");
    });
}

PaintPath paintPathFor(const GraphicsDevices &devices, const QProcessEnvironment &environment)
{
    PaintPath path;
    if (hasGraphicsCard(devices))
        return path;
    if (!environment.contains(QString::fromLatin1(QuickBackendVariable)))
        path.quickBackend = "software";
    if (!environment.contains(QString::fromLatin1(ChromiumFlagsVariable)))
        path.chromiumFlags = "--disable-gpu";
    return path;
}

void usePaintPath(const PaintPath &path)
{
    if (!path.quickBackend.isEmpty())
        qputenv(QuickBackendVariable, path.quickBackend);
    if (!path.chromiumFlags.isEmpty())
        qputenv(ChromiumFlagsVariable, path.chromiumFlags);
}

} // namespace zelto
