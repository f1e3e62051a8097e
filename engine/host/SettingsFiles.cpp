#include "SettingsFiles.h"

#include "EngineSettingsFile.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

// What PHP keeps of its scan of the settings folders, for phpinfo() and
// php_ini_scanned_files(): libphp exports both, its headers do not declare them.
// php_ini_scanned_files is PHP's own malloc()ed "file,\nfile\n" (freed with free() at
// PHP's shutdown); php_ini_scanned_path points at the environment's text and is never freed.
extern "C" {
extern char* php_ini_scanned_files;
extern char* php_ini_scanned_path;
}

#ifndef ZELTO_PHP_SCAN_DIR
#define ZELTO_PHP_SCAN_DIR ""
#endif

namespace zeltophp::host {
namespace {

constexpr char kScanVariable[] = "PHP_INI_SCAN_DIR";

// The state of the one module start-up of this process.
struct Reading {
  std::string link_folder;                                 // the private folder of links
  std::vector<std::pair<std::string, std::string>> links;  // link, the file it stands for
  bool scan_was_set = false;                               // PHP_INI_SCAN_DIR as it was
  std::string scan_before;
  std::string scan_shown;  // the scan folders phpinfo() shows: as if there were no links
};
Reading reading;

// The host's own path, links resolved; empty when it cannot be read.
std::string pathOfHost() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A folder of this process's own (mode 0700) in the user's runtime folder, else the
// temporary one. Not named "zeltophp-...": those are the library's, which it may remove.
std::string makeLinkFolder() {
  std::string base = "/tmp";
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = getenv(name);
    if (value && value[0] == '/') {
      struct stat st;
      if (stat(value, &st) == 0 && S_ISDIR(st.st_mode) && access(value, W_OK | X_OK) == 0) {
        base = value;
        break;
      }
    }
  }
  std::string pattern = base + "/zelto-settings-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

void removeLinks() {
  for (const auto& link : reading.links) unlink(link.first.c_str());
  if (!reading.link_folder.empty()) rmdir(reading.link_folder.c_str());
}

}  // namespace

std::string beginSettingsFiles(std::vector<SettingsRefusal>& refused) {
  std::vector<std::string> read;
  const EngineSettingsFiles files = engineSettingsFiles(pathOfHost());
  for (const std::string& file : files.files) {
    // Only a regular file of a settings file's size is read: PHP would wait on a named
    // pipe, read a device without end and look inside a folder. The packaged and the
    // user's file may well be missing; the one ZELTOPHP_INI names was asked for.
    const std::string why = file == files.named_file ? namedSettingsFileRefusal(file) : settingsFileRefusal(file);
    if (!why.empty()) {
      refused.push_back({file, why});
    } else if (exists(file)) {
      read.push_back(file);
    }
  }
  // A name no one can make: PHP finds no php.ini there, and reads the scan folders as usual.
  if (read.empty()) return "/proc/self/fd/-1";
  if (read.size() == 1) return read.front();

  // PHP reads one php.ini, then every "*.ini" of each scan folder, in the folders' order
  // and by name: the later files become links "01.ini", "02.ini" ... in a folder named
  // last, after the folders the scan had already.
  reading.link_folder = makeLinkFolder();
  for (size_t i = 1; i < read.size(); ++i) {
    const std::string name = (i < 10 ? "0" : "") + std::to_string(i) + ".ini";
    const std::string link = reading.link_folder + "/" + name;
    if (reading.link_folder.empty() || symlink(read[i].c_str(), link.c_str()) != 0) {
      refused.push_back({read[i], std::string("could not be handed to PHP (") + strerror(errno) + ")"});
      continue;
    }
    reading.links.emplace_back(link, read[i]);
  }
  if (reading.links.empty()) {
    removeLinks();
    return read.front();
  }
  const char* scan = getenv(kScanVariable);
  reading.scan_was_set = scan != nullptr;
  reading.scan_before = scan ? scan : "";
  // Unset, PHP scans its built-in folder, which an empty entry of the list stands for;
  // set but empty, it scans nothing.
  std::string with_links;
  if (!reading.scan_was_set) {
    with_links = ":" + reading.link_folder;
    reading.scan_shown = ZELTO_PHP_SCAN_DIR;
  } else {
    with_links = reading.scan_before.empty() ? reading.link_folder : reading.scan_before + ":" + reading.link_folder;
    reading.scan_shown = reading.scan_before;
  }
  setenv(kScanVariable, with_links.c_str(), 1);
  return read.front();
}

std::vector<std::pair<std::string, std::string>> endSettingsFiles() {
  if (reading.links.empty()) return {};
  // The runs' environment ($_SERVER, programs they start) is the caller's, not the start-up's.
  if (reading.scan_was_set) {
    setenv(kScanVariable, reading.scan_before.c_str(), 1);
  } else {
    unsetenv(kScanVariable);
  }
  if (php_ini_scanned_files) {
    std::string files = php_ini_scanned_files;
    for (const auto& [link, file] : reading.links) files = replaced(files, link, file);
    if (char* copy = strdup(files.c_str())) {
      free(php_ini_scanned_files);
      php_ini_scanned_files = copy;
    }
  }
  php_ini_scanned_path = reading.scan_shown.data();
  removeLinks();
  return reading.links;
}

}  // namespace zeltophp::host
