#include "RunRequestCopy.h"

#include "HtmlText.h"

#include <stdlib.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace zeltophp {
namespace {

std::string text(const char* s) { return s ? s : ""; }

// The size a caller's request must have for the library to read `field`.
#define ZELTOPHP_REQUEST_COVERS(field) (offsetof(ZeltoRunRequest, field) + sizeof(ZeltoRunRequest::field))

// A header name as HTTP has it: a token (letters, digits and !#$%&'*+-.^_`|~).
bool isToken(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && !std::strchr("!#$%&'*+-.^_`|~", c)) return false;
  return true;
}

std::string_view trimmed(std::string_view s) {
  size_t from = s.find_first_not_of(" \t");
  if (from == std::string_view::npos) return {};
  return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

std::string headerRefusal(std::string_view line) {
  return "The request's header line \"" + escapeHtml(line) + "\" is not \"Name: value\"; it was not run";
}

// Adds one header, as a gateway hands a name sent twice to a script: one entry, its
// values joined by ", " ("; " for Cookie).
void addHeader(std::string_view name, std::string_view value, std::vector<wire::Pair>& into) {
  auto same = std::find_if(into.begin(), into.end(), [&](const wire::Pair& p) {
    return p.first.size() == name.size() && strncasecmp(p.first.data(), name.data(), name.size()) == 0;
  });
  if (same == into.end()) {
    into.emplace_back(std::string(name), std::string(value));
  } else {
    same->second += strcasecmp(same->first.c_str(), "Cookie") == 0 ? "; " : ", ";
    same->second += value;
  }
}

bool parseHeaders(std::string_view text, std::vector<wire::Pair>& into, std::string& why) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;  // the blank line that ends a head
    size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    if (colon == std::string_view::npos || !isToken(name) || line.find('\r') != std::string_view::npos) {
      why = headerRefusal(line);
      return false;
    }
    addHeader(name, trimmed(line.substr(colon + 1)), into);
  }
  return true;
}

// The headers of version 6, taken as they are: no line is made of them to be split.
bool copyHeaderTable(const ZeltoHeader* table, uint64_t count, std::vector<wire::Pair>& into, std::string& why) {
  into.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    const std::string_view name = table[i].name ? table[i].name : "";
    const std::string_view value = table[i].value ? table[i].value : "";
    if (!isToken(name) || value.find_first_of("\r\n") != std::string_view::npos) {
      why = headerRefusal(std::string(name) + ": " + std::string(value));
      return false;
    }
    addHeader(name, trimmed(value), into);
  }
  return true;
}

bool port(int32_t value, const char* what, uint32_t& into, std::string& why) {
  if (value < 0 || value > 65535) {
    why = std::string("The request's ") + what + " " + std::to_string(value) + " is not a port number; it was not run";
    return false;
  }
  into = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

bool copyWebRequest(const ZeltoRunRequest* request, wire::Request& into, std::string& why) {
  if (!request) return true;
  // Only what the caller's struct holds: an older caller's is shorter.
  ZeltoRunRequest r{};
  std::memcpy(&r, request, std::min<size_t>(request->size, sizeof r));
  into.method = text(r.method);
  into.query = text(r.query);
  into.content_type = text(r.content_type);
  if (r.body) into.body.assign(r.body, static_cast<size_t>(r.body_length));
  into.cookie = text(r.cookie);
  into.referer = text(r.referer);

  if (r.working_folder && *r.working_folder) {
    // Absolute here: the run child starts in the host's folder, not the caller's.
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(r.working_folder, ec);
    struct stat st;
    int err = ec ? ec.value() : 0;
    if (!err && stat(folder.c_str(), &st) != 0) err = errno;
    if (!err && !S_ISDIR(st.st_mode)) err = ENOTDIR;
    if (!err && access(folder.c_str(), X_OK) != 0) err = errno;
    if (err) {
      why = "The run's working folder \"" + escapeHtml(r.working_folder) + "\" cannot be entered (" + strerror(err) +
            "); it was not run";
      return false;
    }
    into.cwd = folder.string();
  }
  if (r.code_is_file != 0 && r.code_is_file != 1) {
    why = "The request's code_is_file is " + std::to_string(r.code_is_file) + ", not 0 or 1; it was not run";
    return false;
  }
  if (into.kind == wire::RunKind::Code) {
    into.code_is_file = static_cast<uint32_t>(r.code_is_file);
    into.script_file = text(r.script_file);
    if (!into.script_file.empty() && into.script_file.front() != '/') {
      std::error_code ec;
      std::filesystem::path base =
          into.cwd.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(into.cwd);
      into.script_file = (base / into.script_file).lexically_normal().string();
    }
  }
  into.document_root = text(r.document_root);
  into.request_uri = text(r.request_uri);
  into.script_name = text(r.script_name);
  into.path_info = text(r.path_info);
  into.server_name = text(r.server_name);
  into.remote_addr = text(r.remote_addr);
  if (!port(r.server_port, "server port", into.server_port, why) ||
      !port(r.remote_port, "remote port", into.remote_port, why))
    return false;
  if (r.header_count > 0) {
    if (!r.header_table) {
      why = "The request has " + std::to_string(r.header_count) + " headers but no table of them; it was not run";
      return false;
    }
    if (!copyHeaderTable(r.header_table, r.header_count, into.headers, why)) return false;
  } else if (r.headers && !parseHeaders(r.headers, into.headers, why)) {
    return false;
  }
  into.stream_response = r.on_response != nullptr;
  if (r.no_debug_session != 0 && r.no_debug_session != 1) {
    why = "The request's no_debug_session is " + std::to_string(r.no_debug_session) + ", not 0 or 1; it was not run";
    return false;
  }
  into.no_debug_session = static_cast<uint32_t>(r.no_debug_session);
  return true;
}

bool copyDebugClient(const ZeltoRunRequest* request, DebugClient& client, std::string& why) {
  client = DebugClient();
  if (!request || request->size < ZELTOPHP_REQUEST_COVERS(debug_key) || request->debug_port == 0) return true;
  std::string key = text(request->debug_key);
  if (std::string refusal = debugClientRefusal(request->debug_port, key); !refusal.empty()) {
    why = "The debug run was not started: " + escapeHtml(refusal);
    return false;
  }
  client.port = request->debug_port;
  client.key = std::move(key);
  return true;
}

ResponseCallbacks responseCallbacks(const ZeltoRunRequest* request) {
  ResponseCallbacks c;
  if (!request) return c;
  if (request->size >= ZELTOPHP_REQUEST_COVERS(on_response)) {
    c.context = request->context;
    c.on_response = request->on_response;
  }
  if (request->size >= ZELTOPHP_REQUEST_COVERS(on_output)) {
    c.context = request->context;
    c.on_output = request->on_output;
  }
  return c;
}

namespace {

// The folder at `path` opened and locked (flock) for as long as the descriptor is
// open; -1 when it is not the user's own folder or another program holds its lock.
// Whoever holds it owns the folder: only a folder whose lock can be taken is removed,
// whatever process numbers its name holds (they mean nothing in another PID
// namespace).
int lockFolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != getuid() || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether `fd` (locked) is still the folder at `path`: a program that took the lock
// just before may have removed it.
bool stillThere(int fd, const std::string& path) {
  struct stat held, now;
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
         held.st_ino == now.st_ino;
}

}  // namespace

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  removeTree(path_);
  close(lock_fd_);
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
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::string pattern = base + "/" + prefix + "XXXXXX";
      // mkdtemp makes it 0700: the user's own, in a world-writable place too.
      if (!mkdtemp(pattern.data())) break;
      // Held until the program ends (close-on-exec: the engine host does not hold it).
      int fd = lockFolder(pattern);
      if (fd >= 0 && stillThere(fd, pattern)) {
        path_ = pattern;
        lock_fd_ = fd;
        removeLeftovers(base);
        return true;
      }
      // Another program's clean-up took it between its making and the lock.
      if (fd >= 0) close(fd);
    }
  }
  return false;
}

void PrivateFolder::removeLeftovers(const std::string& base) {
  // A program that was killed left its folder, its lock gone with it: the user's
  // own folders whose lock can be taken go now.
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("zeltophp-", 0) != 0) continue;
    const size_t dash = name.find('-', 9);
    if (dash == std::string::npos || dash == 9 || name.size() != dash + 7) continue;
    if (name.find_first_not_of("0123456789", 9) != dash) continue;
    const std::string path = entry.path().string();
    if (path == path_) continue;
    int fd = lockFolder(path);
    if (fd < 0) continue;
    // Removed under the lock, so that a program making it just now sees it gone.
    if (stillThere(fd, path)) removeTree(path);
    close(fd);
  }
}

std::string PrivateFolder::sessions() {
  std::lock_guard lock(mu_);
  if (!ensure()) return {};
  std::string path = path_ + "/sessions";
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return path;
}

std::string PrivateFolder::newRunFolder() {
  std::lock_guard lock(mu_);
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
