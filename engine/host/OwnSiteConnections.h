// A run's connections to the program's own web server, told to that server before
// they carry a byte, so that it can let a run's requests of its own site in (PHP's
// loopback checks, file_get_contents or curl of its own address) and keep every other
// local process out.
//
// The server cannot see who holds a TCP connection's other end: the run children are
// not dumpable, so their descriptors under /proc are not readable by their own user.
// So the run says so itself: the host defines connect(), which PHP calls instead of C's
// (the executable's definition comes first), and which the libraries of PHP's
// extensions (curl's, the sockets extension) are bound to once they are loaded; in a run child, once a TCP connection
// to 127.0.0.1:<port> of the site is on its way, its local port is sent to the server's Unix socket, whose peer
// credentials the kernel gives (the server takes it only from a process of its own engine host), and the call returns
// once the server has noted it. Every other connection costs one comparison.
//
// The site is named by the program in its environment, ZELTOPHP_OWN_SITE =
// "<port> <socket name>" (a name in the abstract namespace, without its leading NUL),
// which the library reads at each run and hands over with the run's request; without
// it nothing is told.
#ifndef ZELTOPHP_HOST_OWN_SITE_CONNECTIONS_H
#define ZELTOPHP_HOST_OWN_SITE_CONNECTIONS_H

#include <string>

namespace zeltophp::host {

// Has the libraries loaded so far (PHP's extensions and theirs) call this file's
// connect(). Called in the host once PHP's module has started, before any run child is
// forked.
void bindConnectOfLoadedLibraries();

// Tells the connections of this process to the site `ownSite` names (as
// ZELTOPHP_OWN_SITE), from now on; nothing for an empty or malformed one. Called in
// each run child before its run.
void tellOwnSiteConnections(const std::string& ownSite);

}  // namespace zeltophp::host

#endif
