// The engine settings files (engineSettingsFiles() of the host's own path) as PHP reads
// them at its module start-up: the first one found as PHP's php.ini, the others after
// the scan folders (the embed SAPI's conf.d, or what PHP_INI_SCAN_DIR names), so that a
// later file's lines win, and phpinfo() shows each by its own path: "Loaded
// Configuration File" the first, "Additional .ini files parsed" the others.
#ifndef ZELTOPHP_HOST_SETTINGS_FILES_H
#define ZELTOPHP_HOST_SETTINGS_FILES_H

#include <string>
#include <utility>
#include <vector>

namespace zeltophp::host {

// A settings file that is not read, and why ("is a device", ...).
struct SettingsRefusal {
  std::string path, why;
};

// Before PHP's module start-up, once. Returns the file PHP is to read as its php.ini (a
// name no one can make when there is none to read). A file that is not a regular file
// of at most 16 MiB is not read: it is added to `refused`. The later files are handed to
// PHP through a private folder of links, named by PHP_INI_SCAN_DIR for the start-up only;
// one that cannot be linked is refused too.
std::string beginSettingsFiles(std::vector<SettingsRefusal>& refused);

// Right after PHP's module start-up: PHP_INI_SCAN_DIR as it was, the link folder gone,
// and what PHP keeps of the scan (php_ini_scanned_files(), phpinfo()'s scan folders)
// naming the files themselves instead of their links. Returns each link's path with the
// file's, for the messages PHP printed meanwhile (a broken line names its file).
std::vector<std::pair<std::string, std::string>> endSettingsFiles();

}  // namespace zeltophp::host

#endif
