// The step debugger a debug run connects to: the DBGp client's port on loopback and its
// session key, as the library hands them to the engine host it starts for debug runs (in
// that host's environment, which no other user can read, unlike a command line) and as
// the host gives them to Xdebug.
#ifndef ZELTOPHP_COMMON_DEBUG_CLIENT_H
#define ZELTOPHP_COMMON_DEBUG_CLIENT_H

#include <optional>
#include <string>
#include <string_view>

namespace zeltophp {

struct DebugClient {
  int port = 0;     // 0: no debugger (an ordinary host)
  std::string key;  // xdebug.idekey

  bool active() const { return port != 0; }
  bool operator==(const DebugClient&) const = default;
};

// Why a port and key cannot name a client (the port outside 1..65535, the key empty,
// longer than 64 bytes or holding anything but ASCII letters, digits, "-", "_" and
// "."); empty when they can. Such a key cannot break out of an ini line.
std::string debugClientRefusal(int port, std::string_view key);

// The environment variable that names a debug host's client.
inline constexpr char kDebugClientVariable[] = "ZELTOPHP_DEBUG_CLIENT";

// Its value for `client`: "PORT:KEY".
std::string debugClientValue(const DebugClient& client);

// Reads what debugClientValue() wrote; null or empty is no client (an ordinary host).
// False, with why, for anything else.
bool readDebugClient(const char* value, DebugClient& client, std::string& why);

// The settings a debug host gives PHP after its settings file and extensions: Xdebug
// loaded in debug mode (which the host adds to the user's own mode: XdebugMode.h),
// starting with every request, connecting to the client.
std::string debuggerSettings(const DebugClient& client);

// The mode a debug run gives Xdebug. user_loads: the user's settings files load Xdebug
// themselves; user_mode: the mode they give it (XDEBUG_MODE when set, which Xdebug
// prefers, else the files' last xdebug.mode; none when neither sets it: Xdebug's default
// "develop" then, and an empty one is "off", as PHP reads "off" in a settings file).
// "debug" alone when the user's settings do not load Xdebug (an ordinary run has none
// of its modes) or give it no mode but "off"; the user's mode as it is when it holds
// "debug"; else the user's mode and ",debug".
std::string debugRunXdebugMode(bool user_loads, std::optional<std::string_view> user_mode);

}  // namespace zeltophp

#endif
