// The PHP engine inside the host: our own SAPI over libphp8.2's embed build.
#ifndef ZELTOPHP_HOST_PHP_ENGINE_H
#define ZELTOPHP_HOST_PHP_ENGINE_H

#include <string>

#include "DebugClient.h"
#include "RunState.h"
#include "Wire.h"

namespace zeltophp::host {

// PHP's module start-up, once per host, with the workbench's engine settings
// over the system's embed php.ini and conf.d; for a debug host (`debugger` active)
// with Xdebug loaded after them, connecting every run to that client, and code
// runs compiled for its breakpoints and steps. False (and why) on failure.
bool startEngine(const DebugClient& debugger, std::string& why);

// After startEngine: the settings set max_execution_time to 0 (no time limit), which
// lifts the run's wall-clock limit too.
bool wallLimitLifted();

// Request start-up, in a run child while it waits for its run, so that the
// run does not wait for it; `run` is the run this process serves (serveRun()
// was called with it). False when PHP refused to start a request.
bool startRequest(RunState& run);

// STDIN, STDOUT and STDERR of the request, once startRequest succeeded and
// fd 1 is the run's output: made while the child waits, as they are the same
// for every run.
void openStdStreams(RunState& run);

// The rest of the request, once startRequest succeeded: $_GET from the pairs,
// the run, $_GET read back, request shutdown (shutdown functions, destructors,
// output flush). Output goes to fd 1, byte for byte as the script prints it.
// A request that streams its response has it sent on `response_sock` (the
// library's socket) when PHP sends the headers. Once per process, with the
// `run` startRequest was given.
wire::Result runRequest(RunState& run, const wire::Request& request, int response_sock);

}  // namespace zeltophp::host

#endif
