#include "OwnSiteConnections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zeltophp::host {
namespace {

// How long a connection waits for the server to note it: the server answers at once
// unless it is gone or stuck, and then the request is refused like a stranger's.
constexpr int kNoteWaitMs = 2000;

struct OwnSite {
  uint16_t port = 0;  // 0: nothing is told
  sockaddr_un socket{};
  socklen_t socket_length = 0;
};

OwnSite own_site;

bool isLoopbackV4(uint32_t address_in_network_order) { return (ntohl(address_in_network_order) >> 24) == 127; }

// Whether `addr` names the site: 127.x.x.x:<port>, or the same as an IPv4-mapped
// IPv6 address.
bool namesOwnSite(const sockaddr* addr, socklen_t len) {
  if (!addr || own_site.port == 0) return false;
  if (addr->sa_family == AF_INET && len >= sizeof(sockaddr_in)) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    return ntohs(in->sin_port) == own_site.port && isLoopbackV4(in->sin_addr.s_addr);
  }
  if (addr->sa_family == AF_INET6 && len >= sizeof(sockaddr_in6)) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    if (ntohs(in6->sin6_port) != own_site.port || !IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) return false;
    uint32_t v4;
    memcpy(&v4, in6->sin6_addr.s6_addr + 12, sizeof v4);
    return isLoopbackV4(v4);
  }
  return false;
}

// The local port of a connection under way; 0 when it has none.
uint16_t localPort(int fd) {
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
  if (local.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
  if (local.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
  return 0;
}

// Sends the port to the server and waits for its one-byte answer.
void noteConnection(uint16_t port) {
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return;
  timeval wait{kNoteWaitMs / 1000, (kNoteWaitMs % 1000) * 1000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  // C's connect() is this file's own: the system call itself.
  if (syscall(SYS_connect, s, reinterpret_cast<const sockaddr*>(&own_site.socket), own_site.socket_length) == 0) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port & 0xFF)};
    char answer = 0;
    if (send(s, bytes, sizeof bytes, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof bytes)) {
      while (recv(s, &answer, 1, 0) < 0 && errno == EINTR) {
      }
    }
  }
  close(s);
}

}  // namespace

void tellOwnSiteConnections(const std::string& ownSite) {
  own_site = OwnSite();
  const char* value = ownSite.c_str();
  char* end = nullptr;
  const long port = strtol(value, &end, 10);
  if (end == value || *end != ' ' || port <= 0 || port > 65535) return;
  const std::string name(end + 1);
  // The abstract name: a NUL, then the name's bytes, no terminator counted.
  if (name.empty() || name.size() + 1 > sizeof own_site.socket.sun_path) return;
  own_site.socket.sun_family = AF_UNIX;
  memcpy(own_site.socket.sun_path + 1, name.data(), name.size());
  own_site.socket_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  own_site.port = static_cast<uint16_t>(port);
}

}  // namespace zeltophp::host

// PHP's streams, its sockets and curl extensions and whatever else the run loads call
// this instead of C's connect(): the executable's definition comes first. It does what
// C's does, and tells the site's connections as the header says.
extern "C" int connect(int fd, const sockaddr* addr, socklen_t len) {
  const long r = syscall(SYS_connect, fd, addr, len);
  const int error = errno;
  if ((r == 0 || error == EINPROGRESS) && zeltophp::host::namesOwnSite(addr, len)) {
    if (const uint16_t port = zeltophp::host::localPort(fd)) zeltophp::host::noteConnection(port);
  }
  errno = error;
  return static_cast<int>(r);
}
