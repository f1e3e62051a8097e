// The script runner: the variables texts and the run steps, against fake bridges.
#include "bridge/ScriptRunner.h"
#include "bridge/BridgeLibrary.h"
#include "fakes/FakeBridge.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace zelto;

using namespace std::string_literals;
using Vars = std::vector<std::pair<std::string, std::string>>;

namespace {
Vars contents(const ScriptVariables &v)
{
    Vars out;
    for (int i = 0; i < v.count(); ++i)
        out.emplace_back(v.variableAt(i).name, v.variableAt(i).value);
    return out;
}

// prefix followed by the number. (Written out rather than as "v" + std::to_string(n):
// GCC 12 at -O3 warns falsely of an overlapping copy in that operator+, -Werror=restrict.)
std::string numbered(const char *prefix, int n)
{
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

void fill(ScriptVariables &v, const Vars &items)
{
    for (const auto &[name, value] : items) {
        ScriptVariable &added = v.addVariable();
        added.name = name;
        added.value = value;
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
    fill(runner.variables(), c.before);
    runner.variables().mergeVariablesText(c.readBack);
    EXPECT_EQ(contents(runner.variables()), c.after) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    ReadBackTexts, MergeVariablesText,
    testing::Values(MergeCase{"two entries in order", {}, "a=1;b=2;", {{"a", "1"}, {"b", "2"}}},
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
                    MergeCase{"non-ASCII letters are case-exact",
                              {{"\xD0\xB0", "1"}},
                              "\xD0\x90=2",
                              {{"\xD0\xB0", "1"}, {"\xD0\x90", "2"}}},
                    MergeCase{"only the first of two matches is updated",
                              {{"a", "1"}, {"A", "2"}},
                              "a=9",
                              {{"a", "9"}, {"A", "2"}}},
                    MergeCase{"an entry added by the merge is found by the next in another case",
                              {},
                              "x=1;X=2;b=3",
                              {{"x", "2"}, {"b", "3"}}},
                    MergeCase{"only the first of two matches is updated, whatever their order",
                              {{"B", "1"}, {"b", "2"}, {"a", "3"}},
                              "b=9;A=8",
                              {{"B", "9"}, {"b", "2"}, {"a", "8"}}},
                    MergeCase{"letters fold, other bytes do not",
                              {{"a_1", "1"}, {"a@1", "2"}},
                              "A_1=7;A`1=8",
                              {{"a_1", "7"}, {"a@1", "2"}, {"A`1", "8"}}},
                    MergeCase{"piece without = is skipped", {{"a", "1"}}, "junk;b=2", {{"a", "1"}, {"b", "2"}}},
                    MergeCase{"empty name is a name", {}, "=v", {{"", "v"}}},
                    MergeCase{"empty text changes nothing", {{"a", "1"}}, "", {{"a", "1"}}},
                    MergeCase{"existing variables keep their places",
                              {{"a", "1"}, {"b", "2"}},
                              "c=3;a=4",
                              {{"a", "4"}, {"b", "2"}, {"c", "3"}}}));

TEST(MergeVariablesText, FindsVariablesByTheirNamesAsTheyAreNow)
{
    // Names changed between merges: a merge never goes by names it saw before.
    ScriptRunner runner;
    runner.variables().mergeVariablesText("a=1;b=2");
    runner.variables().variableAt(0).name = "c";
    runner.variables().mergeVariablesText("a=3;C=4");
    EXPECT_EQ(contents(runner.variables()), (Vars{{"c", "4"}, {"b", "2"}, {"a", "3"}}));
}

TEST(MergeVariablesText, ManyEntriesKeepTheirOrder)
{
    std::string text;
    Vars expected;
    for (int i = 0; i < 3000; ++i) {
        text += numbered("v", i) + "=" + std::to_string(i) + ";";
        expected.emplace_back(numbered("v", i), std::to_string(i * 2));
    }
    ScriptRunner runner;
    runner.variables().mergeVariablesText(text);
    std::string doubled;
    for (int i = 2999; i >= 0; --i)
        doubled += numbered("V", i) + "=" + std::to_string(i * 2) + ";";
    runner.variables().mergeVariablesText(doubled);
    EXPECT_EQ(contents(runner.variables()), expected);
}

TEST(MergeVariablesText, RepeatedNamesNearAndFarGoToTheFirstOfTheirName)
{
    // Names repeated at every distance (in the same and the other case, among the
    // collection's and among the text's new ones), and variables of one name twice in
    // the collection: each entry sets the first variable of its name as it then stands,
    // exactly as entries merged one by one do.
    ScriptRunner runner;
    ScriptVariables &variables = runner.variables();
    for (const char *name : {"k3", "K3", "k7", "x"}) {
        ScriptVariable &v = variables.addVariable();
        v.name = name;
        v.value = "old";
    }
    std::string text;
    for (int i = 0; i < 400; ++i) {
        const int key = (i * 7919) % 61; // every key comes back at many distances
        text += numbered(i % 2 ? "K" : "k", key) + "=" + std::to_string(i) + (i % 5 ? ";" : "\n");
    }
    ScriptRunner oneByOne;
    oneByOne.setVariables(variables);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find_first_of(";\n", start);
        oneByOne.variables().mergeVariablesText(text.substr(start, end - start));
        start = end + 1;
    }
    variables.mergeVariablesText(text);
    EXPECT_EQ(contents(variables), contents(oneByOne.variables()));
    EXPECT_EQ(variables.variableAt(1).value, "old"); // the second "K3" is never the first of its name
}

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
        fill(runner.variables(), items);
        EXPECT_EQ(runner.variables().buildVariablesText(), expected);
    }
}

TEST(ScriptRunner, CarriesVariablesFromRunToRun)
{
    FakeBridge fake("full");
    ScriptRunner runner;
    fake.SetArray("test1=bye bye;mor=12;");
    EXPECT_EQ(runner.runText("page"), "page");
    EXPECT_EQ(fake.LastRegistered(), "") << "with no variables an empty text is still handed in";
    EXPECT_EQ(fake.RegisterCount(), 1);

    fake.SetArray("mor=13;");
    runner.setFileName("/tmp/s.php");
    EXPECT_EQ(runner.runFile(), "file:/tmp/s.php");
    EXPECT_EQ(fake.LastRegistered(), "test1=bye bye&mor=12");
    EXPECT_EQ(contents(runner.variables()), (Vars{{"test1", "bye bye"}, {"mor", "13"}}));
    EXPECT_EQ(runner.lastOutput(), "file:/tmp/s.php");
}

TEST(ScriptRunner, ARunThatLeftTheVariablesAsSentIsNotMergedBack)
{
    for (const bool asSent : {true, false}) {
        SCOPED_TRACE(asSent ? "left as sent" : "changed");
        FakeBridge fake("extension");
        ScriptRunner runner;
        fill(runner.variables(), {{"a", "1"}});
        fake.SetVariablesAsSent(asSent);
        fake.SetArray("a=2;b=3;");
        runner.runText("page");
        EXPECT_EQ(fake.LastRegistered(), "a=1");
        EXPECT_EQ(contents(runner.variables()), asSent ? (Vars{{"a", "1"}}) : (Vars{{"a", "2"}, {"b", "3"}}));
    }
}

TEST(ScriptRunner, EmptyPointerFromGetArrayMergesNothing)
{
    FakeBridge fake("full");
    ScriptRunner runner;
    fake.SetArray(nullptr);
    EXPECT_EQ(runner.runText("out"), "out");
    EXPECT_EQ(runner.variables().count(), 0);
}

TEST(ScriptRunner, UnloadedBridgeReturnsEmptyAndTouchesNothing)
{
    ScriptRunner runner;
    fill(runner.variables(), {{"a", "1"}});
    EXPECT_EQ(runner.runText("x"), "");
    EXPECT_EQ(runner.runFile(), "");
    EXPECT_EQ(runner.lastResultCode(), 0);
    EXPECT_EQ(contents(runner.variables()), (Vars{{"a", "1"}}));
}

TEST(ScriptRunner, TextRunWithoutExecuteCodeFailsAfterHandingItsVariablesIn)
{
    FakeBridge fake("no_code");
    ScriptRunner runner;
    fake.SetArray("v=1");
    runner.setFileName("/f.php");
    ASSERT_EQ(runner.runFile(), "file:/f.php");
    fake.SetArray("v=2;w=3");

    EXPECT_EQ(runner.runText("print me"), "");
    EXPECT_EQ(fake.LastRegistered(), "v=1") << "the variables were handed in before the failure";
    EXPECT_EQ(runner.lastOutput(), "file:/f.php") << "the last output keeps its earlier value";
    EXPECT_EQ(contents(runner.variables()), (Vars{{"v", "1"}})) << "nothing is read back";
}

TEST(ScriptRunner, FaultsInsideEntriesGiveAnEmptyOutputWithoutUndoing)
{
    FakeBridge fake("full");
    ScriptRunner runner;
    EXPECT_EQ(runner.runText("throw"), "");
    EXPECT_EQ(fake.RegisterCount(), 1);

    fake.SetArray("a=1");
    fake.SetThrowInGetArray(true);
    EXPECT_EQ(runner.runText("return:4"), "");
    EXPECT_EQ(runner.lastResultCode(), 4) << "the steps before the fault stay done";
    EXPECT_EQ(runner.variables().count(), 0);
}

TEST(ScriptRunner, WritingVariablesCopiesNamesAndValues)
{
    ScriptRunner source;
    fill(source.variables(), {{"a", "1"}, {"b", "2"}});
    ScriptRunner runner;
    fill(runner.variables(), {{"old", "x"}});
    ScriptVariables *own = &runner.variables();
    runner.setVariables(source.variables());
    EXPECT_EQ(&runner.variables(), own);
    EXPECT_EQ(runner.variables().owner(), &runner);
    EXPECT_EQ(contents(runner.variables()), (Vars{{"a", "1"}, {"b", "2"}}));
}
