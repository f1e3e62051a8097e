// Xdebug's mode in a debug host: the user's own mode with "debug" added, so that a
// debug run's page is the page F9 shows under the same settings (Xdebug's formatted
// var_dump and error tables in develop mode), not only the debugger's.
#ifndef ZELTOPHP_HOST_XDEBUG_MODE_H
#define ZELTOPHP_HOST_XDEBUG_MODE_H

namespace zeltophp::host {

// In a debug host, before PHP's module start-up (after prepareModule): once PHP has read
// the settings files, and before Xdebug starts, xdebug.mode (and XDEBUG_MODE, when the
// environment sets it) becomes debugRunXdebugMode() (DebugClient.h) of the user's files.
void mergeXdebugModeAtStartup();

}  // namespace zeltophp::host

#endif
