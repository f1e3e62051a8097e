// The mode a debug run gives Xdebug: the user's own, with the debugger's added, so that
// the debug run's page is the one an ordinary run shows under the same settings.
#include <gtest/gtest.h>

#include <string>

#include "DebugClient.h"

namespace zeltophp {
namespace {

TEST(DebugRunXdebugMode, AddsDebugToTheModeTheUsersSettingsGiveXdebug) {
  struct Case {
    bool user_loads;
    const char* user_mode;
    const char* expected;
  } cases[] = {
      {false, "", "debug"},         // an ordinary run has no Xdebug
      {false, "develop", "debug"},  // a mode set for an Xdebug not loaded
      {true, "", "develop,debug"},  // Xdebug's own default mode
      {true, "develop", "develop,debug"},
      {true, "develop,trace", "develop,trace,debug"},
      {true, "debug", "debug"},  // already there: as it is
      {true, "develop, debug", "develop, debug"},
      {true, "off", "debug"},  // off: the debugger's alone
      {true, " , ", "debug"},
      {true, "debugger", "debugger,debug"},  // a word that is not "debug"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user_loads ? "loaded, " : "not loaded, ") + "'" + c.user_mode + "'");
    EXPECT_EQ(debugRunXdebugMode(c.user_loads, c.user_mode), c.expected);
  }
}

}  // namespace
}  // namespace zeltophp
