#include "CodePages.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

namespace zeltophp::host {
namespace {

struct Range {
  uintptr_t start;
  size_t length;
};

std::vector<Range> run_code;

// The file a symbol's code was loaded from, as /proc/self/maps names it.
std::string fileOf(const void* symbol) {
  Dl_info info{};
  if (dladdr(symbol, &info) == 0 || !info.dli_fname) return {};
  char resolved[4096];
  return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

bool isRunCode(const std::string& path, const std::string& extension_dir, const std::string& libc,
               const std::string& host) {
  if (path.empty() || path[0] != '/') return false;
  if (path == libc || path == host) return true;
  if (!extension_dir.empty() && path.compare(0, extension_dir.size(), extension_dir) == 0) return true;
  const size_t slash = path.rfind('/');
  return path.compare(slash + 1, 6, "libphp") == 0;
}

}  // namespace

void findRunCode(const std::string& extension_dir) {
  std::ifstream maps("/proc/self/maps");
  if (!maps) return;
  const std::string libc = fileOf(reinterpret_cast<const void*>(&snprintf));
  const std::string host = fileOf(reinterpret_cast<const void*>(&findRunCode));
  std::string folder = extension_dir;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::string line;
  while (std::getline(maps, line)) {
    // start-end perms offset device inode path
    std::istringstream fields(line);
    std::string span, perms, offset, device, inode, path;
    fields >> span >> perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, path);
    if (perms.size() < 2 || perms[0] != 'r' || perms[1] == 'w') continue;
    if (!isRunCode(path, folder, libc, host)) continue;
    const size_t dash = span.find('-');
    if (dash == std::string::npos) continue;
    const uintptr_t start = std::stoull(span.substr(0, dash), nullptr, 16);
    const uintptr_t end = std::stoull(span.substr(dash + 1), nullptr, 16);
    if (end > start) run_code.push_back({start, end - start});
  }
}

void mapRunCodeAhead(int run_socket) {
  // A stretch at a time, looking for the run in between: a run that comes meanwhile
  // (back-to-back runs, which wait for their spare) waits for one stretch at most.
  constexpr size_t kStretch = 256 * 1024;
  pollfd run{run_socket, POLLIN, 0};
  for (const Range& range : run_code) {
    for (size_t done = 0; done < range.length; done += kStretch) {
      if (poll(&run, 1, 0) != 0) return;
      const size_t length = std::min(kStretch, range.length - done);
      // EINVAL: a kernel without the advice (before 5.14); nothing is lost but time.
      if (madvise(reinterpret_cast<void*>(range.start + done), length, MADV_POPULATE_READ) != 0 && errno == EINVAL)
        return;
    }
  }
}

}  // namespace zeltophp::host
