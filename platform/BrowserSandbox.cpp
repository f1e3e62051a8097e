/*
 * Decides from the user, the environment and the command line whether the browser sandbox must be
 * switched off, and supplies the notice for that case.
 */
#include "platform/BrowserSandbox.h"

namespace zelto {

bool sandboxMustBeTurnedOff(bool runsAsRoot, const QProcessEnvironment &environment, bool noSandboxArgument)
{
    if (!runsAsRoot || noSandboxArgument || environment.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")))
        return false;
    // Flags are compared as whole space-separated words, so "--no-sandbox-x" does not count; an
    // unset variable gives an empty list and the answer is true.
    const QStringList flags = environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"))
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return !flags.contains(QStringLiteral("--no-sandbox"));
}

QString sandboxTurnedOffNotice()
{
    return QStringLiteral("zeltophp: программа запущена от имени root, песочница браузера выключена "
                          "(QTWEBENGINE_DISABLE_SANDBOX=1)\n");
}

} // namespace zelto
