// The diagnostics' byte form between the run child and the library.
#include <gtest/gtest.h>

#include "Diagnostic.h"
#include "Wire.h"

namespace zeltophp::wire {
namespace {

std::vector<Diagnostic> sample() {
  return {{2, 3, true, "Command line code", "Undefined variable $x"},
          {1, 0, false, std::string("a\0b", 3), "Uncaught Exception: \xd1\x8f\nStack trace:"}};
}

TEST(DiagnosticWire, ListsTravelWholeInAResult) {
  Result r;
  r.exit_status = 255;
  r.diagnostics = sample();
  auto back = decodeResult(encode(r));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->diagnostics.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back->diagnostics[i].type, r.diagnostics[i].type);
    EXPECT_EQ(back->diagnostics[i].line, r.diagnostics[i].line);
    EXPECT_EQ(back->diagnostics[i].in_script, r.diagnostics[i].in_script);
    EXPECT_EQ(back->diagnostics[i].file, r.diagnostics[i].file);
    EXPECT_EQ(back->diagnostics[i].message, r.diagnostics[i].message);
  }
  EXPECT_EQ(encodeDiagnostics({}), "") << "nothing to say costs nothing";
}

TEST(DiagnosticWire, DamagedBytesAreRefused) {
  const std::string good = encodeDiagnostics(sample());
  for (size_t cut = 1; cut < good.size(); ++cut)
    EXPECT_FALSE(decodeDiagnostics(std::string_view(good).substr(0, cut))) << cut;
  EXPECT_FALSE(decodeDiagnostics(good + "x"));
  std::string huge = good;
  huge[3] = '\x7f';  // a count far beyond the bytes
  EXPECT_FALSE(decodeDiagnostics(huge));
}

}  // namespace
}  // namespace zeltophp::wire
