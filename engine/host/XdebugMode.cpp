#include "XdebugMode.h"

#include "DebugClient.h"

#include <stdlib.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <main/php.h>
#include <main/php_ini.h>
#include <main/php_main.h>
#include <Zend/zend_ini.h>
#include <Zend/zend_ini_scanner.h>

// The settings files PHP read: libphp exports both, its headers do not declare them.
extern "C" {
extern char* php_ini_opened_path;
extern char* php_ini_scanned_files;
}

namespace zeltophp::host {

namespace {

// What the user's settings files say of Xdebug.
struct UserXdebug {
  bool loads = false;
  std::optional<std::string> mode;  // none: not set
};

bool namesXdebug(std::string_view extension) {
  const size_t slash = extension.rfind('/');
  if (slash != std::string_view::npos) extension.remove_prefix(slash + 1);
  return extension == "xdebug" || extension == "xdebug.so";
}

void readEntry(zval* name, zval* value, zval*, int callback_type, void* arg) {
  if (callback_type != ZEND_INI_PARSER_ENTRY || Z_TYPE_P(name) != IS_STRING || Z_TYPE_P(value) != IS_STRING) return;
  auto& user = *static_cast<UserXdebug*>(arg);
  if (strcasecmp(Z_STRVAL_P(name), "zend_extension") == 0 && namesXdebug(Z_STRVAL_P(value))) user.loads = true;
  if (strcmp(Z_STRVAL_P(name), "xdebug.mode") == 0) user.mode = std::string(Z_STRVAL_P(value), Z_STRLEN_P(value));
}

void noError(int, zend_string*, uint32_t, zend_string*) {}

// The files PHP read, in its order (its php.ini, then the scanned ones), read again by
// PHP's own parser: the debug host's own lines come after them and are not among them.
UserXdebug readUserXdebug() {
  std::vector<std::string> files;
  if (php_ini_opened_path) files.emplace_back(php_ini_opened_path);
  if (php_ini_scanned_files) {
    std::string_view list(php_ini_scanned_files);
    while (!list.empty()) {
      const size_t comma = list.find(',');
      std::string_view file = list.substr(0, comma);
      while (!file.empty() && (file.front() == ' ' || file.front() == '\n')) file.remove_prefix(1);
      while (!file.empty() && (file.back() == ' ' || file.back() == '\n')) file.remove_suffix(1);
      if (!file.empty()) files.emplace_back(file);
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
  }
  UserXdebug user;
  // PHP said what is wrong in them when it read them: not a second time.
  auto* const error_cb = zend_error_cb;
  zend_error_cb = noError;
  for (const std::string& path : files) {
    // Opened as PHP opened them (its streams are not for this time of the start-up).
    FILE* fp = fopen(path.c_str(), "rb");
    if (!fp) continue;
    zend_file_handle fh;
    zend_stream_init_fp(&fh, fp, path.c_str());
    zend_parse_ini_file(&fh, true, ZEND_INI_SCANNER_NORMAL, readEntry, &user);
    zend_destroy_file_handle(&fh);
  }
  zend_error_cb = error_cb;
  const char* environment = getenv("XDEBUG_MODE");
  if (environment && *environment) user.mode = environment;
  return user;
}

int (*registerInternalExtensions)() = nullptr;

// PHP calls it after reading the settings files and before loading the extensions
// they name; Xdebug reads its mode when it starts, later.
int registerThenMergeMode() {
  const int registered = registerInternalExtensions();
  const UserXdebug user = readUserXdebug();
  const std::string mode =
      debugRunXdebugMode(user.loads, user.mode ? std::optional<std::string_view>(*user.mode) : std::nullopt);
  // The debug host's own line (xdebug.mode=debug) is in the settings PHP keeps: its
  // value is replaced.
  if (zval* entry = cfg_get_entry("xdebug.mode", sizeof("xdebug.mode") - 1); entry && Z_TYPE_P(entry) == IS_STRING) {
    zend_string* old = Z_STR_P(entry);
    ZVAL_NEW_STR(entry, zend_string_init(mode.data(), mode.size(), 1));
    zend_string_release(old);
  }
  const char* environment = getenv("XDEBUG_MODE");
  if (environment && *environment) setenv("XDEBUG_MODE", mode.c_str(), 1);
  return registered;
}

}  // namespace

void mergeXdebugModeAtStartup() {
  if (registerInternalExtensions) return;
  registerInternalExtensions = php_register_internal_extensions_func;
  php_register_internal_extensions_func = registerThenMergeMode;
}

}  // namespace zeltophp::host
