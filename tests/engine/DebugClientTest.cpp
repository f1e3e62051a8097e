// The mode a debug run gives Xdebug: the user's own, with the debugger's added, so that
// the debug run's page is the one an ordinary run shows under the same settings.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "DebugClient.h"

namespace zeltophp {
namespace {

TEST(DebugRunXdebugMode, AddsDebugToTheModeTheUsersSettingsGiveXdebug) {
  struct Case {
    bool user_loads;
    const char* user_mode;  // null: not set
    const char* expected;
  } cases[] = {
      {false, nullptr, "debug"},         // an ordinary run has no Xdebug
      {false, "develop", "debug"},       // a mode set for an Xdebug not loaded
      {true, nullptr, "develop,debug"},  // Xdebug's own default mode
      {true, "develop", "develop,debug"},
      {true, "develop,trace", "develop,trace,debug"},
      {true, "debug", "debug"},  // already there: as it is
      {true, "develop, debug", "develop, debug"},
      {true, "off", "debug"},  // off: the debugger's alone
      {true, "", "debug"},     // "off" as PHP reads it in a settings file
      {true, " , ", "debug"},
      {true, "debugger", "debugger,debug"},  // a word that is not "debug"
  };
  for (const Case& c : cases) {
    std::string trace = c.user_loads ? "loaded, " : "not loaded, ";
    trace += c.user_mode ? std::string("'").append(c.user_mode).append("'") : std::string("not set");
    SCOPED_TRACE(trace);
    const auto mode = c.user_mode ? std::optional<std::string_view>(c.user_mode) : std::nullopt;
    EXPECT_EQ(debugRunXdebugMode(c.user_loads, mode), c.expected);
  }
}

}  // namespace
}  // namespace zeltophp
