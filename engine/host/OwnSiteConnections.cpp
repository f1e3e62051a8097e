#include "OwnSiteConnections.h"

#include <arpa/inet.h>
#include <elf.h>
#include <link.h>
#include <netinet/in.h>
#include <sys/mman.h>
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

// The kinds of relocation that bind a call's slot and a pointer's to a function.
#if defined(__x86_64__)
constexpr uint32_t kCallSlot = R_X86_64_JUMP_SLOT, kPointerSlot = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr uint32_t kCallSlot = R_AARCH64_JUMP_SLOT, kPointerSlot = R_AARCH64_GLOB_DAT;
#else
#error "the relocations that bind connect() are not known for this machine"
#endif

// Points each slot of `object`'s relocations of kind `slot_kind` that names connect()
// at this file's connect().
void bindSlots(const dl_phdr_info* object, const ElfW(Rela) * relocations, size_t bytes, const ElfW(Sym) * symbols,
               const char* names, uint32_t slot_kind, void* own) {
  const long page = sysconf(_SC_PAGESIZE);
  for (size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i) {
    const ElfW(Rela)& r = relocations[i];
    if (ELF64_R_TYPE(r.r_info) != slot_kind) continue;
    if (strcmp(names + symbols[ELF64_R_SYM(r.r_info)].st_name, "connect") != 0) continue;
    auto* slot = reinterpret_cast<void**>(object->dlpi_addr + r.r_offset);
    if (*slot == own) continue;
    // The slots are read-only once bound (RELRO): writable for this one write.
    auto* first = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(slot) & ~static_cast<uintptr_t>(page - 1));
    if (mprotect(first, static_cast<size_t>(page), PROT_READ | PROT_WRITE) != 0) continue;
    *slot = own;
    mprotect(first, static_cast<size_t>(page), PROT_READ);
  }
}

int bindObject(dl_phdr_info* object, size_t, void* own) {
  const ElfW(Dyn)* dynamic = nullptr;
  for (int i = 0; i < object->dlpi_phnum; ++i)
    if (object->dlpi_phdr[i].p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(object->dlpi_addr + object->dlpi_phdr[i].p_vaddr);
  if (!dynamic) return 0;
  const ElfW(Rela)* plt = nullptr;
  const ElfW(Rela)* data = nullptr;
  size_t plt_bytes = 0, data_bytes = 0;
  const ElfW(Sym)* symbols = nullptr;
  const char* names = nullptr;
  for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
    // The loader has made these addresses absolute.
    switch (d->d_tag) {
      case DT_JMPREL: plt = reinterpret_cast<const ElfW(Rela)*>(d->d_un.d_ptr); break;
      case DT_PLTRELSZ: plt_bytes = d->d_un.d_val; break;
      case DT_RELA: data = reinterpret_cast<const ElfW(Rela)*>(d->d_un.d_ptr); break;
      case DT_RELASZ: data_bytes = d->d_un.d_val; break;
      case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(d->d_un.d_ptr); break;
      case DT_STRTAB: names = reinterpret_cast<const char*>(d->d_un.d_ptr); break;
      default: break;
    }
  }
  if (!symbols || !names) return 0;
  if (plt) bindSlots(object, plt, plt_bytes, symbols, names, kCallSlot, own);
  if (data) bindSlots(object, data, data_bytes, symbols, names, kPointerSlot, own);
  return 0;
}

}  // namespace

void bindConnectOfLoadedLibraries() {
  // PHP loads its extensions with RTLD_DEEPBIND: their libraries (curl's, the sockets
  // extension) find C's connect() before the executable's, so their slots are set here.
  void* own = reinterpret_cast<void*>(&connect);
  dl_iterate_phdr(bindObject, own);
}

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
