#include "DebugClient.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace zeltophp {

namespace {
constexpr size_t kMaxKey = 64;

// The modes of a comma-separated list, blanks around each dropped.
std::vector<std::string_view> modesOf(std::string_view list) {
  std::vector<std::string_view> modes;
  for (;;) {
    const size_t comma = list.find(',');
    std::string_view one = list.substr(0, comma);
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
    modes.push_back(one);
    if (comma == std::string_view::npos) return modes;
    list.remove_prefix(comma + 1);
  }
}
}  // namespace

std::string debugClientRefusal(int port, std::string_view key) {
  if (port < 1 || port > 65535) return "the debugger's port " + std::to_string(port) + " is outside 1..65535";
  if (key.empty()) return "the debugger's session key is empty";
  if (key.size() > kMaxKey) return "the debugger's session key is longer than 64 bytes";
  for (unsigned char c : key)
    if (!std::isalnum(c) && c != '-' && c != '_' && c != '.')
      return "the debugger's session key holds a character other than letters, digits, '-', '_' and '.'";
  return {};
}

std::string debugClientValue(const DebugClient& client) { return std::to_string(client.port) + ":" + client.key; }

bool readDebugClient(const char* value, DebugClient& client, std::string& why) {
  client = DebugClient();
  if (!value || !*value) return true;
  std::string_view text(value);
  size_t colon = text.find(':');
  int port = -1;
  if (colon != std::string_view::npos) {
    auto [end, err] = std::from_chars(text.data(), text.data() + colon, port);
    if (err != std::errc() || end != text.data() + colon) port = -1;
  }
  std::string_view key = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  why = debugClientRefusal(port, key);
  if (!why.empty()) return false;
  client.port = port;
  client.key = std::string(key);
  return true;
}

std::string debuggerSettings(const DebugClient& client) {
  return "zend_extension=xdebug.so\n"
         "xdebug.mode=debug\n"
         "xdebug.start_with_request=yes\n"
         "xdebug.client_host=127.0.0.1\n"
         "xdebug.client_port=" +
         std::to_string(client.port) + "\nxdebug.idekey=" + client.key + "\n";
}

std::string debugRunXdebugMode(bool user_loads, std::optional<std::string_view> user_mode) {
  if (!user_loads) return "debug";
  if (!user_mode) user_mode = "develop";  // Xdebug's own default
  const std::vector<std::string_view> modes = modesOf(*user_mode);
  if (std::find(modes.begin(), modes.end(), "debug") != modes.end()) return std::string(*user_mode);
  const bool none = std::all_of(modes.begin(), modes.end(), [](std::string_view m) { return m.empty() || m == "off"; });
  if (none) return "debug";
  return std::string(*user_mode) + ",debug";
}

}  // namespace zeltophp
