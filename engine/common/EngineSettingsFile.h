// Which engine settings files are read, and in which order: the one rule of the library
// (which watches the files and makes the user's own) and the host (which reads them at
// PHP's module start-up).
#ifndef ZELTOPHP_COMMON_ENGINE_SETTINGS_FILE_H
#define ZELTOPHP_COMMON_ENGINE_SETTINGS_FILE_H

#include <string>
#include <string_view>
#include <vector>

namespace zeltophp {

// How an install lays the engine out, relative to the folder of its host (the host, the
// library and the program lie in one folder, <prefix>/libexec/zeltophp).
struct InstallLayout {
  std::string lists_from_host;   // the reference lists' folder ("../../share/zeltophp")
  std::string prefix_from_host;  // the install prefix ("../..")
  std::string sysconf_dir;       // the configuration folder under the prefix ("etc"), or absolute
};

// The layout this build installs (packaging/CMakeLists.txt); empty fields when the build
// installs nothing, so that no copy counts as installed.
InstallLayout builtInstallLayout();

// The system's configuration folder of an install under `prefix` (absolute, lexically
// normal), as CMake's GNUInstallDirs makes CMAKE_INSTALL_FULL_SYSCONFDIR: `sysconf_dir`
// itself when it is absolute; "/<sysconf_dir>" for the prefixes "/" and "/usr";
// "/<sysconf_dir>/opt/<name>" for "/opt/<name>"; "<prefix>/<sysconf_dir>" for any other.
std::string systemConfigFolder(std::string_view prefix, std::string_view sysconf_dir);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// "$HOME/.config" (the home folder from the user database when HOME is unset or empty).
std::string userConfigFolder();

struct EngineSettingsFiles {
  // True when the host's folder is an installed copy's: `lists_from_host` from it is a
  // folder (the rule the program keeps for itself, settings/ProgramPlaces).
  bool installed = false;
  // The files read, in order, each absolute; a later one's lines win over an earlier's.
  // Installed: "<system configuration folder>/zeltophp/zeltophp.ini" (the packaged
  // defaults), then the user's own file, then $ZELTOPHP_INI. Any other copy:
  // "zeltophp.ini" beside the host, then $ZELTOPHP_INI. $ZELTOPHP_INI counts when set and
  // not empty (relative to the working folder), and only once when it names a file
  // already listed. Files that do not exist are listed too (they are skipped when read, but
  // for the named one: namedSettingsFileRefusal).
  std::vector<std::string> files;
  // The file $ZELTOPHP_INI names (absolute, one of `files`); empty when it is unset or empty.
  std::string named_file;
  // Installed only: "<user configuration folder>/zeltophp/zeltophp.ini"; empty otherwise.
  std::string user_file;
  // Installed only: "zeltophp.ini" beside the host, where an earlier version's installed
  // copy read its settings (no longer read); empty otherwise.
  std::string earlier_file;
};

// The settings files for the engine host at `host_path` (links in its folder resolved;
// the working folder when it names no folder). Reads the environment and looks at the
// disk; changes nothing.
EngineSettingsFiles engineSettingsFiles(std::string_view host_path, const InstallLayout& layout = builtInstallLayout());

// The most an engine settings file may hold to be read.
inline constexpr long long kSettingsFileMaxBytes = 16LL * 1024 * 1024;

// Why the settings file at `path` is not read ("is a folder", "is a named pipe", "is
// a device", "is not a regular file", "is larger than 16 MiB"), from one stat that
// opens nothing; empty when it is read, and when there is none (the defaults, said
// nothing about).
std::string settingsFileRefusal(const std::string& path);

// Why the file $ZELTOPHP_INI names is not read: the user asked for that one file, so
// besides settingsFileRefusal's reasons, "does not exist" when nothing is at `path` (or
// a link to nothing, or a folder on the way is missing), and "cannot be looked at
// (<the system's reason>)" when the stat fails otherwise; empty when it is read.
std::string namedSettingsFileRefusal(const std::string& path);

// The commented example the user's own settings file starts with (engine/zeltophp-user.ini).
std::string_view userSettingsExample();

// What the user's settings file of `files` starts with: the earlier file's lines under a
// comment that says where they came from, when it is a regular file of at most 16 MiB
// that can be read (an earlier version's user keeps his settings), else the example.
std::string userSettingsText(const EngineSettingsFiles& files);

// Makes the user's settings file at `path` with `text` when nothing is there (no file,
// no link, not even a dangling one): the missing folders made (mode 0700), the file
// written whole under another name and then linked into place, so that it is never
// half-written and never replaces what appeared meanwhile. True when it was made; false
// when something was there already or it could not be made (then nothing is left
// behind). Never throws.
bool makeUserSettingsFile(const std::string& path, std::string_view text);

}  // namespace zeltophp

#endif
