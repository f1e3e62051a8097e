// The engine as a PHP developer's web server: its development settings, the
// user's engine settings file, the start-up messages, the request a run is
// ($_SERVER) and the response it makes (status and headers), and what the
// run writes to its standard error.
#ifndef ZELTOPHP_HOST_DEVELOPMENT_SERVER_H
#define ZELTOPHP_HOST_DEVELOPMENT_SERVER_H

#include <string>

#include "DebugClient.h"
#include "RunState.h"
#include "Wire.h"

extern "C" {
#include <main/SAPI.h>
}

namespace zeltophp::host {

// Sets up `module` before PHP's module start-up: the development settings as
// the configuration's defaults, the engine settings files (SettingsFiles.h: the
// first in the place of the system's php.ini, the others after the conf.d files
// and PHP_INI_SCAN_DIR's folders, so each wins over what came before), and the
// `php` program on the PATH as PHP_BINARY. An active `debugger` adds the settings that
// load Xdebug for it after all of those (debuggerSettings()).
void prepareModule(sapi_module_struct& module, const DebugClient& debugger);

// What PHP printed while its module started (bad lines of a settings file,
// extensions that did not load) is caught between these two calls, instead
// of reaching the caller's terminal; the text is then given at the start of
// every run's output, as HTML. endStartupCapture also ends the reading of the
// settings files (endSettingsFiles), right after the module started, and gives
// PHP's SAPI the name of `module` again (the extensions started under that of
// PHP's development server, so that opcache caches).
void beginStartupCapture();
void endStartupCapture(const sapi_module_struct& module);
const std::string& startupMessages();

// While a spare waits: the response's own memory in `run` is made ready, so that
// the run does not meet its first touch (a copy-on-write fault) on the way.
void prepareResponse(RunState& run);

// The $_SERVER entries of `request` (RunState::web); its query and REQUEST_URI are
// views of `request`'s texts, which must outlive the entries' making.
WebRequest webRequestFor(const wire::Request& request);

// Fills $_SERVER as a development web server does (after the environment).
// It is made while the spare waits (the environment and the server's own
// entries are the same for every run), with the entries of currentRun()'s web
// request; refreshServerVariables then puts the run's own entries and its request
// time in, once run.web is the run's.
void registerWebServerVariables(zval* vars);
void refreshServerVariables(const RunState& run);

// The SAPI's send_headers: keeps the status and the headers in currentRun() for
// the Result, and sends them as the Response once streamResponse was called.
int keepSentHeaders(sapi_headers_struct* headers);

// From here on this process (not one the script forks) sends the response
// on `sock`, once, when PHP sends the headers: now when it sent them already,
// always before the body's first byte reaches the output pipe.
void streamResponse(RunState& run, int sock);

// The SAPI's log_message (error_log() without a log file, and PHP's own log
// lines when log_errors is on): one line on the run's standard error.
void logToStandardError(const char* message, int syslog_type);

// Makes fd 2 of a run child a pipe of its own, read as it comes by a thread of
// the child that keeps the first MiB for the Result and counts the rest, so
// that what the run writes to its standard error never reaches the caller's
// terminal and never grows memory. Before the standard streams are made.
void captureStandardError(RunState& run);

// The response and standard error of the run, into the Result. After the
// request's shutdown (headers are sent at the latest then).
void takeResponse(const RunState& run, wire::Result& result);

}  // namespace zeltophp::host

#endif
