#include "EngineSettingsFile.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace zeltophp {
namespace fs = std::filesystem;

namespace {

constexpr char kFileName[] = "zeltophp.ini";
constexpr char kOwnFolder[] = "zeltophp";

std::string lexicallyNormal(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  // "/a/b/" and "/a/b" are one folder; the root keeps its slash.
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The folder of `host_path`, its links resolved so that "../.." from it is the prefix.
std::string hostFolder(std::string_view host_path) {
  const size_t slash = host_path.rfind('/');
  std::string folder = slash == std::string_view::npos ? std::string(".")
                       : slash == 0                    ? std::string("/")
                                                       : std::string(host_path.substr(0, slash));
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved)) return resolved;
  std::error_code ec;
  const fs::path absolute = fs::absolute(folder, ec);
  return ec ? folder : lexicallyNormal(absolute);
}

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p with mode 0700 for each folder made: the user's configuration is his own.
bool makeFolders(const fs::path& folder) {
  std::vector<fs::path> missing;
  for (fs::path at = folder; !at.empty() && !isFolder(at.string()); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  std::reverse(missing.begin(), missing.end());
  for (const fs::path& at : missing)
    if (mkdir(at.c_str(), 0700) != 0 && !(errno == EEXIST && isFolder(at.string()))) return false;
  return true;
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

InstallLayout builtInstallLayout() {
#if defined(ZELTO_LISTS_FROM_HOST) && defined(ZELTO_PREFIX_FROM_HOST) && defined(ZELTO_SYSCONF_DIR)
  return {ZELTO_LISTS_FROM_HOST, ZELTO_PREFIX_FROM_HOST, ZELTO_SYSCONF_DIR};
#else
  return {};
#endif
}

std::string systemConfigFolder(std::string_view prefix, std::string_view sysconf_dir) {
  const std::string dir(sysconf_dir);
  if (!dir.empty() && dir.front() == '/') return lexicallyNormal(dir);
  const std::string base = lexicallyNormal(std::string(prefix));
  if (base == "/" || base == "/usr") return lexicallyNormal("/" + dir);
  // "/opt/<name>" alone, as GNUInstallDirs reads it: not a deeper folder below /opt.
  if (base.starts_with("/opt/") && base.find('/', 5) == std::string::npos) return lexicallyNormal("/" + dir + base);
  return lexicallyNormal(base + "/" + dir);
}

std::string userConfigFolder() {
  if (const char* config = getenv("XDG_CONFIG_HOME"); config && config[0] == '/') return lexicallyNormal(config);
  std::string home;
  if (const char* env = getenv("HOME"); env && *env) {
    home = env;
  } else if (const passwd* user = getpwuid(geteuid()); user && user->pw_dir) {
    home = user->pw_dir;
  }
  return lexicallyNormal(fs::path(home) / ".config");
}

EngineSettingsFiles engineSettingsFiles(std::string_view host_path, const InstallLayout& layout) {
  EngineSettingsFiles found;
  const std::string folder = hostFolder(host_path);
  found.installed = !layout.lists_from_host.empty() && isFolder(folder + "/" + layout.lists_from_host);
  if (found.installed) {
    const std::string prefix = lexicallyNormal(fs::path(folder) / layout.prefix_from_host);
    found.user_file = userConfigFolder() + "/" + kOwnFolder + "/" + kFileName;
    found.earlier_file = folder + "/" + kFileName;
    found.files = {systemConfigFolder(prefix, layout.sysconf_dir) + "/" + kOwnFolder + "/" + kFileName,
                   found.user_file};
  } else {
    found.files = {lexicallyNormal(fs::path(folder) / kFileName)};
  }
  if (const char* env = getenv("ZELTOPHP_INI"); env && *env) {
    std::error_code ec;
    const fs::path named = fs::absolute(env, ec);
    const std::string file = ec ? std::string(env) : lexicallyNormal(named);
    bool listed = false;
    for (const std::string& f : found.files) listed = listed || f == file;
    if (!listed) found.files.push_back(file);
    found.named_file = file;
  }
  return found;
}

std::string settingsFileRefusal(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (S_ISFIFO(st.st_mode)) return "is a named pipe";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (st.st_size > kSettingsFileMaxBytes) return "is larger than 16 MiB";
  return {};
}

std::string namedSettingsFileRefusal(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return settingsFileRefusal(path);
  if (errno == ENOENT || errno == ENOTDIR) return "does not exist";
  return std::string("cannot be looked at (") + strerror(errno) + ")";
}

std::string userSettingsText(const EngineSettingsFiles& files) {
  struct stat st;
  if (files.earlier_file.empty() || stat(files.earlier_file.c_str(), &st) != 0 ||
      !settingsFileRefusal(files.earlier_file).empty())
    return std::string(userSettingsExample());
  std::ifstream in(files.earlier_file, std::ios::binary);
  if (!in.is_open()) return std::string(userSettingsExample());
  std::ostringstream lines;
  lines << in.rdbuf();
  return "; Taken over from " + files.earlier_file + ", which the engine no longer reads.\n" +
         "; How the engine's settings files are layered: see " + files.files.front() + ".\n\n" + lines.str();
}

bool makeUserSettingsFile(const std::string& path, std::string_view text) {
  struct stat st;
  // Anything there, a dangling link too, is the user's: never replaced.
  if (lstat(path.c_str(), &st) == 0 || errno != ENOENT) return false;
  const fs::path target(path);
  if (!makeFolders(target.parent_path())) return false;
  // The dot appended rather than "." + name: GCC 12 at -O3 warns falsely of an
  // overlapping copy in that operator+ (-Werror=restrict).
  std::string hidden(".");
  hidden += target.filename().string() + ".XXXXXX";
  std::string draft = (target.parent_path() / hidden).string();
  const int fd = mkostemp(draft.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool written = fchmod(fd, 0644) == 0 && writeAll(fd, text) && fsync(fd) == 0;
  written = close(fd) == 0 && written;
  // link() fails when a file appeared at `path` meanwhile: it is left as it is.
  const bool made = written && link(draft.c_str(), path.c_str()) == 0;
  unlink(draft.c_str());
  return made;
}

}  // namespace zeltophp
