#include "EngineSettingsFile.h"

#include <sys/stat.h>

#include <cstdlib>

namespace zeltophp {

std::string engineSettingsFile(std::string_view host_path) {
  if (const char* env = getenv("ZELTOPHP_INI"); env && *env) return env;
  const size_t slash = host_path.rfind('/');
  const std::string folder =
      slash == std::string_view::npos ? std::string(".") : std::string(host_path.substr(0, slash));
  return folder + "/zeltophp.ini";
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

}  // namespace zeltophp
