#pragma once
// Whether the browser engine's sandbox has to be turned off for the program to start: the
// browser engine refuses to start as root with its sandbox on, and would end the program
// before any window is shown, saying only its own message.

#include <QProcessEnvironment>
#include <QString>

namespace zelto {

// True when the process runs as root (runsAsRoot) and none of the ways to turn the
// sandbox off is given: QTWEBENGINE_DISABLE_SANDBOX set (whatever its value, as the
// browser engine reads it), "--no-sandbox" on the command line (noSandboxArgument) or
// among QTWEBENGINE_CHROMIUM_FLAGS.
bool sandboxMustBeTurnedOff(bool runsAsRoot, const QProcessEnvironment &environment, bool noSandboxArgument);

// The one line said on standard error when the program turns the sandbox off itself, in
// the program's language, ending with a line break.
QString sandboxTurnedOffNotice();

} // namespace zelto
