// The variables texts without an engine: the "&" text in, the ";" text out,
// and that values survive the runner's merge and the way back in.
#include <gtest/gtest.h>

#include "RunnerModel.h"
#include "VariablesText.h"

namespace zeltophp {
namespace {

using PairList = std::vector<Pair>;

struct ParseCase {
  const char* text;
  PairList want;
};

TEST(VariablesTextIn, SplitsAtAmpersandAndFirstEqualsWithoutDecoding) {
  const ParseCase cases[] = {
      {"", {}},
      {"a=1&b=x y", {{"a", "1"}, {"b", "x y"}}},
      {"k=a=b", {{"k", "a=b"}}},
      {"flag&n=1", {{"flag", ""}, {"n", "1"}}},
      {"&&a=1&&", {{"a", "1"}}},
      {"=5", {{"", "5"}}},
      {"p=%41+b&q=%26", {{"p", "%41+b"}, {"q", "%26"}}},
      {" a = 1 ", {{" a ", " 1 "}}},
      {"a=&b=", {{"a", ""}, {"b", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseVariablesText(c.text), c.want) << c.text;
}

TEST(VariablesTextIn, UnwrapsOnlyWhollyQuotedValues) {
  const ParseCase cases[] = {
      {"q='1;2'&r=3", {{"q", "1;2"}, {"r", "3"}}},
      {"q=\"a&b\"&r=3", {{"q", "a&b"}, {"r", "3"}}},
      {"q='it'\"'\"'s \"x\"'", {{"q", "it's \"x\""}}},
      {"q=''", {{"q", ""}}},
      // Not a wrapped value: taken as it stands, up to the next "&".
      {"s='abc;t=1&u=2", {{"s", "'abc;t=1"}, {"u", "2"}}},
      {"s='ab'c&u=2", {{"s", "'ab'c"}, {"u", "2"}}},
      {"s=x'y'&u=2", {{"s", "x'y'"}, {"u", "2"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseVariablesText(c.text), c.want) << c.text;
}

// The reader hands out views into the text itself: only a value of several quoted
// segments is joined, and that one stays whole while the next pairs are read.
TEST(VariablesTextIn, TheReaderGivesViewsIntoTheText) {
  const std::string text = "a=1&q='x;y'&j='it'\"'\"'s'&flag&z=2";
  const auto inText = [&](std::string_view v) {
    return v.data() >= text.data() && v.data() + v.size() <= text.data() + text.size();
  };
  VariablesReader reader(text);
  std::string_view name, value;
  std::vector<std::pair<std::string, std::string>> read;
  while (reader.next(name, value)) {
    EXPECT_TRUE(inText(name)) << name;
    if (name == "j") {
      EXPECT_FALSE(inText(value)) << "three segments are joined";
    } else if (!value.empty()) {
      EXPECT_TRUE(inText(value)) << name << "=" << value;
    }
    read.emplace_back(name, value);
  }
  EXPECT_EQ(read, (PairList{{"a", "1"}, {"q", "x;y"}, {"j", "it's"}, {"flag", ""}, {"z", "2"}}));
  EXPECT_FALSE(reader.next(name, value)) << "the end stays the end";
}

TEST(VariablesTextOut, WrapsWhatTheMergeWouldSplitAndLeavesOutWhatCannotTravel) {
  const struct {
    PairList entries;
    const char* want;
  } cases[] = {
      {{{"a", "1"}, {"b", "x y"}}, "a=1;b=x y;"},
      {{{"a", "1;2"}}, "a='1;2';"},
      {{{"a", "p&q"}}, "a='p&q';"},
      {{{"a", "l1\r\nl2"}}, "a='l1\r\nl2';"},
      {{{"a", "it's;"}}, "a=\"it's;\";"},
      {{{"a", "'quoted'"}}, "a=\"'quoted'\";"},
      {{{"a", "\"x\""}}, "a='\"x\"';"},
      {{{"a", "a'b;\"c"}}, "a='a'\"'\"'b;\"c';"},
      {{{"a", "x=y"}, {"b", "tail'quote"}}, "a=x=y;b=\"tail'quote\";"},
      {{{"", "5"}}, "=5;"},
      {{{"a=b", "1"}, {"c;d", "1"}, {"e&f", "1"}, {"g'h", "1"}, {"i\nj", "1"}, {"ok", "1"}}, "ok=1;"},
      {{{"z", std::string("a\0b", 3)}, {"ok", "1"}}, "ok=1;"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatReadBack(c.entries), c.want);
}

// Through the runner and back, a value must arrive as it left, run after run.
TEST(VariablesTextRoundTrip, ValuesSurviveMergeBuildAndParseRepeatedly) {
  const std::string values[] = {
      "plain",    "",      "x y ", "1;2",         "a&b",
      "l1\r\nl2", "\n",    "'",    "\"",          "''",
      "'a'",      "\"b\"", "it's", "say \"hi\"",  "a'b\"c",
      "'\"';&",   "=;=",   "a=b",  "  ",          "x'",
      "trail;",   ";lead", "\r",   "'unclosed;x", "mix'\"'\";\r\n&",
  };
  for (const auto& v : values) {
    test::Vars runner;
    PairList highlighter = {{"v", v}, {"after", "1"}};
    for (int run = 0; run < 3; ++run) {
      test::mergeVariablesText(runner, formatReadBack(highlighter));
      highlighter = parseVariablesText(test::buildVariablesText(runner));
      ASSERT_EQ(highlighter, (PairList{{"v", v}, {"after", "1"}})) << "value [" << v << "] run " << run;
    }
  }
}

}  // namespace
}  // namespace zeltophp
