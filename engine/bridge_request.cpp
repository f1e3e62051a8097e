#include "bridge_request.h"

#include <stdlib.h>
#include <strings.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zeltophp {
namespace {

std::string text(const char* s) { return s ? s : ""; }

}  // namespace

void copyWebRequest(const ZeltoRunRequest* request, wire::Request& into) {
  if (!request) return;
  // Only what the caller's struct holds: an older caller's is shorter.
  ZeltoRunRequest r{};
  std::memcpy(&r, request, std::min<size_t>(request->size, sizeof r));
  into.method = text(r.method);
  into.query = text(r.query);
  into.content_type = text(r.content_type);
  if (r.body) into.body.assign(r.body, static_cast<size_t>(r.body_length));
  into.cookie = text(r.cookie);
  into.referer = text(r.referer);
}

PrivateFolder::~PrivateFolder() {
  if (!path_.empty()) removeTree(path_);
}

bool PrivateFolder::ensure() {
  if (!path_.empty()) return true;
  std::vector<std::string> bases;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = getenv(name);
    if (value && *value == '/') bases.emplace_back(value);
  }
  bases.emplace_back("/tmp");
  const std::string prefix = "zeltophp-" + std::to_string(getpid()) + "-";
  for (const std::string& base : bases) {
    std::string pattern = base + "/" + prefix + "XXXXXX";
    // mkdtemp makes it 0700: the user's own, in a world-writable place too.
    if (mkdtemp(pattern.data())) {
      path_ = pattern;
      removeLeftovers(base);
      return true;
    }
  }
  return false;
}

void PrivateFolder::removeLeftovers(const std::string& base) {
  // A program that was killed left its folder: the user's own folders of
  // programs that are no longer there go now.
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("zeltophp-", 0) != 0) continue;
    const size_t dash = name.find('-', 9);
    if (dash == std::string::npos || dash == 9 || name.size() != dash + 7) continue;
    if (name.find_first_not_of("0123456789", 9) != dash) continue;
    const long pid = std::strtol(name.c_str() + 9, nullptr, 10);
    struct stat st;
    if (lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
    if (pid <= 0 || pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    removeTree(entry.path().string());
  }
}

std::string PrivateFolder::sessions() {
  if (!ensure()) return {};
  std::string path = path_ + "/sessions";
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return path;
}

std::string PrivateFolder::newRunFolder() {
  if (!ensure()) return {};
  std::string pattern = path_ + "/run-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

bool isMultipart(const std::string& content_type) {
  static const char kMultipart[] = "multipart/form-data";
  size_t at = content_type.find_first_not_of(" \t");
  return at != std::string::npos && strncasecmp(content_type.c_str() + at, kMultipart, sizeof kMultipart - 1) == 0;
}

void removeTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace zeltophp
