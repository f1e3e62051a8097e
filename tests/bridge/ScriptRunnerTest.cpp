// The script runner: the variables texts and the run steps, against fake bridges.
#include "bridge/ScriptRunner.h"
#include "bridge/BridgeLibrary.h"
#include "fakes/FakeBridge.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace zelto;

using namespace std::string_literals;
using Vars = std::vector<std::pair<std::string, std::string>>;

namespace {
Vars contents(const ScriptVariables &v)
{
    Vars out;
    for (int i = 0; i < v.Count(); ++i)
        out.emplace_back(v.VariableAt(i).Name, v.VariableAt(i).Value);
    return out;
}

void fill(ScriptVariables &v, const Vars &items)
{
    for (const auto &[name, value] : items) {
        ScriptVariable &added = v.AddVariable();
        added.Name = name;
        added.Value = value;
    }
}

struct MergeCase {
    const char *what;
    Vars before;
    std::string readBack;
    Vars after;
};

class MergeVariablesText : public testing::TestWithParam<MergeCase> {};
} // namespace

TEST_P(MergeVariablesText, MergesIntoTheCollection)
{
    const MergeCase &c = GetParam();
    ScriptRunner runner;
    fill(runner.Variables(), c.before);
    runner.Variables().MergeVariablesText(c.readBack);
    EXPECT_EQ(contents(runner.Variables()), c.after) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    ReadBackTexts, MergeVariablesText,
    testing::Values(
        MergeCase{"two entries in order", {}, "a=1;b=2;", {{"a", "1"}, {"b", "2"}}},
        MergeCase{"ASCII case ignored, name kept", {{"a", "0"}}, "A=5", {{"a", "5"}}},
        MergeCase{"later entry wins", {}, "x=1;x=2", {{"x", "2"}}},
        MergeCase{"value keeps further equals", {}, "k=a=b", {{"k", "a=b"}}},
        MergeCase{"single quotes group", {}, "q='1;2';r=3", {{"q", "'1;2'"}, {"r", "3"}}},
        MergeCase{"double quotes group", {}, "q=\"1;\r\n2\";r=3", {{"q", "\"1;\r\n2\""}, {"r", "3"}}},
        MergeCase{"the other quote is plain inside", {}, "q='a\"b;c';r=1", {{"q", "'a\"b;c'"}, {"r", "1"}}},
        MergeCase{"unclosed quote runs to the end", {}, "s='abc;t=1", {{"s", "'abc;t=1"}}},
        MergeCase{"trailing ; dropped before the split", {}, "s='abc;", {{"s", "'abc"}}},
        MergeCase{"leading blank belongs to the name", {{"n", "0"}}, " n=1", {{"n", "0"}, {" n", "1"}}},
        MergeCase{"line breaks separate", {}, "a=1\r\nb=2", {{"a", "1"}, {"b", "2"}}},
        MergeCase{"lone LF and CR separate", {}, "a=1\nb=2\rc=3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        MergeCase{"empty pieces dropped", {}, ";;a=1;;", {{"a", "1"}}},
        MergeCase{"trailing blanks kept", {}, "a=1 ;b =2", {{"a", "1 "}, {"b ", "2"}}},
        MergeCase{"non-ASCII letters are case-exact", {{"\xD0\xB0", "1"}}, "\xD0\x90=2",
                  {{"\xD0\xB0", "1"}, {"\xD0\x90", "2"}}},
        MergeCase{"only the first of two matches is updated", {{"a", "1"}, {"A", "2"}}, "a=9",
                  {{"a", "9"}, {"A", "2"}}},
        MergeCase{"piece without = is skipped", {{"a", "1"}}, "junk;b=2", {{"a", "1"}, {"b", "2"}}},
        MergeCase{"empty name is a name", {}, "=v", {{"", "v"}}},
        MergeCase{"empty text changes nothing", {{"a", "1"}}, "", {{"a", "1"}}},
        MergeCase{"existing variables keep their places", {{"a", "1"}, {"b", "2"}}, "c=3;a=4",
                  {{"a", "4"}, {"b", "2"}, {"c", "3"}}}));

TEST(BuildVariablesText, JoinsPairsWithoutEscaping)
{
    const std::pair<Vars, std::string> cases[] = {
        {{}, ""},
        {{{"a", "1"}, {"b", "x y"}}, "a=1&b=x y"},
        {{{"u", "p&q=r;'\"\r\n"}}, "u=p&q=r;'\"\r\n"},
        {{{"", ""}}, "="},
    };
    for (const auto &[items, expected] : cases) {
        ScriptRunner runner;
        fill(runner.Variables(), items);
        EXPECT_EQ(runner.Variables().BuildVariablesText(), expected);
    }
}

TEST(ScriptRunner, CarriesVariablesFromRunToRun)
{
    FakeBridge fake("full");
    ScriptRunner runner;
    fake.SetArray("test1=bye bye;mor=12;");
    EXPECT_EQ(runner.RunText("page"), "page");
    EXPECT_EQ(fake.LastRegistered(), "") << "with no variables an empty text is still handed in";
    EXPECT_EQ(fake.RegisterCount(), 1);

    fake.SetArray("mor=13;");
    runner.SetFileName("/tmp/s.php");
    EXPECT_EQ(runner.RunFile(), "file:/tmp/s.php");
    EXPECT_EQ(fake.LastRegistered(), "test1=bye bye&mor=12");
    EXPECT_EQ(contents(runner.Variables()), (Vars{{"test1", "bye bye"}, {"mor", "13"}}));
    EXPECT_EQ(runner.LastOutput(), "file:/tmp/s.php");
}

TEST(ScriptRunner, EmptyPointerFromGetArrayMergesNothing)
{
    FakeBridge fake("full");
    ScriptRunner runner;
    fake.SetArray(nullptr);
    EXPECT_EQ(runner.RunText("out"), "out");
    EXPECT_EQ(runner.Variables().Count(), 0);
}

TEST(ScriptRunner, UnloadedBridgeReturnsEmptyAndTouchesNothing)
{
    ScriptRunner runner;
    fill(runner.Variables(), {{"a", "1"}});
    EXPECT_EQ(runner.RunText("x"), "");
    EXPECT_EQ(runner.RunFile(), "");
    EXPECT_EQ(runner.LastResultCode(), 0);
    EXPECT_EQ(contents(runner.Variables()), (Vars{{"a", "1"}}));
}

TEST(ScriptRunner, TextRunWithoutExecuteCodeFailsAfterHandingItsVariablesIn)
{
    FakeBridge fake("no_code");
    ScriptRunner runner;
    fake.SetArray("v=1");
    runner.SetFileName("/f.php");
    ASSERT_EQ(runner.RunFile(), "file:/f.php");
    fake.SetArray("v=2;w=3");

    EXPECT_EQ(runner.RunText("print me"), "");
    EXPECT_EQ(fake.LastRegistered(), "v=1") << "the variables were handed in before the failure";
    EXPECT_EQ(runner.LastOutput(), "file:/f.php") << "the last output keeps its earlier value";
    EXPECT_EQ(contents(runner.Variables()), (Vars{{"v", "1"}})) << "nothing is read back";
}

TEST(ScriptRunner, FaultsInsideEntriesGiveAnEmptyOutputWithoutUndoing)
{
    FakeBridge fake("full");
    ScriptRunner runner;
    EXPECT_EQ(runner.RunText("throw"), "");
    EXPECT_EQ(fake.RegisterCount(), 1);

    fake.SetArray("a=1");
    fake.SetThrowInGetArray(true);
    EXPECT_EQ(runner.RunText("return:4"), "");
    EXPECT_EQ(runner.LastResultCode(), 4) << "the steps before the fault stay done";
    EXPECT_EQ(runner.Variables().Count(), 0);
}

TEST(ScriptRunner, WritingVariablesCopiesNamesAndValues)
{
    ScriptRunner source;
    fill(source.Variables(), {{"a", "1"}, {"b", "2"}});
    ScriptRunner runner;
    fill(runner.Variables(), {{"old", "x"}});
    ScriptVariables *own = &runner.Variables();
    runner.SetVariables(source.Variables());
    EXPECT_EQ(&runner.Variables(), own);
    EXPECT_EQ(runner.Variables().Owner(), &runner);
    EXPECT_EQ(contents(runner.Variables()), (Vars{{"a", "1"}, {"b", "2"}}));
}
