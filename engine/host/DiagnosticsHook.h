// The diagnostics of a run, collected in the run child through PHP's error
// observer (zend_observer_error_register), which PHP calls for every error,
// warning, notice and deprecation (an uncaught exception comes through it as a
// fatal error) whoever holds PHP's error callback: an extension that takes the
// callback for its own display (Xdebug's error frames) leaves the notes whole.
// Nothing is collected, and nothing costs, when a run reports nothing.
#ifndef ZELTOPHP_HOST_DIAGNOSTICS_HOOK_H
#define ZELTOPHP_HOST_DIAGNOSTICS_HOOK_H

#include <string>
#include <vector>

#include "Diagnostic.h"
#include "RunState.h"

namespace zeltophp::host {

// Registers the observer; once, after PHP's module start-up. It notes into
// currentRun() while it collects.
void installDiagnosticsHook();

// The run starts: earlier notes of `run` are forgotten and collecting starts. `script`
// names the run's script as PHP does: the name of a code run, or the path of a
// file run (is_file), which PHP takes in its absolute form (so must the
// current folder be the run's by now).
void beginDiagnostics(RunState& run, const std::string& script, bool is_file);

// The run is over (request shutdown included): what PHP reported since
// beginDiagnostics, in order, only what error_reporting lets through and what
// PHP went on to report (an error the script's own handler took and did not
// hand back by returning false is not one), as PHP displays it. At most
// kMaxNoted entries of the kinds PHP goes on after, and about 1 MiB of text in
// all; errors that end the script are always kept. Collecting stops.
std::vector<wire::Diagnostic> takeDiagnostics(RunState& run);

}  // namespace zeltophp::host

#endif
