#include "EngineSettingsFile.h"

#include <cstdlib>

namespace zeltophp {

std::string engineSettingsFile(std::string_view host_path) {
  if (const char* env = getenv("ZELTOPHP_INI"); env && *env) return env;
  const size_t slash = host_path.rfind('/');
  const std::string folder =
      slash == std::string_view::npos ? std::string(".") : std::string(host_path.substr(0, slash));
  return folder + "/zeltophp.ini";
}

}  // namespace zeltophp
