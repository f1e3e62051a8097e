#include "CodePages.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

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
// Memory the host shares with its children (opcache's, made at PHP's start-up):
// only the pages in use are mapped ahead, not the whole reserved size.
std::vector<Range> shared_memory;

constexpr size_t kStretch = 256 * 1024;

// Maps the pages of `range` that are in memory (written by the host or another
// child), a stretch at a time; false when the run came or the kernel lacks the advice.
bool mapSharedAhead(const Range& range, const pollfd& run) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(kStretch / page);
  for (size_t done = 0; done < range.length; done += kStretch) {
    pollfd ask = run;
    if (poll(&ask, 1, 0) != 0) return false;
    const size_t length = std::min(kStretch, range.length - done);
    auto* start = reinterpret_cast<unsigned char*>(range.start + done);
    if (mincore(start, length, resident.data()) != 0) return true;
    const size_t pages = (length + page - 1) / page;
    for (size_t first = 0; first < pages;) {
      if (!(resident[first] & 1)) {
        ++first;
        continue;
      }
      size_t end = first;
      while (end < pages && (resident[end] & 1)) ++end;
      if (madvise(start + first * page, (end - first) * page, MADV_POPULATE_READ) != 0 && errno == EINVAL) return false;
      first = end;
    }
  }
  return true;
}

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
    const bool shared = perms == "rw-s" && path == "/dev/zero (deleted)";
    if (!shared && (perms.size() < 2 || perms[0] != 'r' || perms[1] == 'w' || !isRunCode(path, folder, libc, host)))
      continue;
    const size_t dash = span.find('-');
    if (dash == std::string::npos) continue;
    const uintptr_t start = std::stoull(span.substr(0, dash), nullptr, 16);
    const uintptr_t end = std::stoull(span.substr(dash + 1), nullptr, 16);
    if (end > start) (shared ? shared_memory : run_code).push_back({start, end - start});
  }
}

void mapRunCodeAhead(int run_socket) {
  // A stretch at a time, looking for the run in between: a run that comes meanwhile
  // (back-to-back runs, which wait for their spare) waits for one stretch at most.
  pollfd run{run_socket, POLLIN, 0};
  // The shared memory first: a page of a large application touches far more of
  // opcache's cached scripts than of PHP's code.
  for (const Range& range : shared_memory)
    if (!mapSharedAhead(range, run)) return;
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
