// Which engine settings file is read: the one rule of the library (which watches the
// file) and the host (which reads it at PHP's module start-up).
#ifndef ZELTOPHP_COMMON_ENGINE_SETTINGS_FILE_H
#define ZELTOPHP_COMMON_ENGINE_SETTINGS_FILE_H

#include <string>
#include <string_view>

namespace zeltophp {

// $ZELTOPHP_INI when it is set and not empty, else "zeltophp.ini" in the folder of
// `host_path` (the engine host's own path; "." when it names no folder). The library
// and its host lie in one folder, so both name the same file.
std::string engineSettingsFile(std::string_view host_path);

// The most an engine settings file may hold to be read.
inline constexpr long long kSettingsFileMaxBytes = 16LL * 1024 * 1024;

// Why the settings file at `path` is not read ("is a folder", "is a named pipe", "is
// a device", "is not a regular file", "is larger than 16 MiB"), from one stat that
// opens nothing; empty when it is read, and when there is none (the defaults, said
// nothing about).
std::string settingsFileRefusal(const std::string& path);

}  // namespace zeltophp

#endif
