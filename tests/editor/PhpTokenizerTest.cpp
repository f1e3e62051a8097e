// The tokenizer on its own: each token class, the numbers and strings of PHP 8.2,
// inline HTML, and the state that lines hand on to the next line.

#include "EditorTestSupport.h"

#include "editor/PhpTokenizer.h"

#include <gtest/gtest.h>

using namespace zelto;

using namespace editortest;
using zelto::PhpLabelTable;
using zelto::PhpTokenizer;
namespace PhpState = zelto::PhpState;

namespace {

constexpr auto Cm = zelto::PhpTokenClass::Comment;
constexpr auto I = zelto::PhpTokenClass::Identifier;
constexpr auto X = zelto::PhpTokenClass::InvalidSymbol;
constexpr auto K = zelto::PhpTokenClass::Key;
constexpr auto N = zelto::PhpTokenClass::Number;
constexpr auto W = zelto::PhpTokenClass::Space;
constexpr auto S = zelto::PhpTokenClass::String;
constexpr auto Y = zelto::PhpTokenClass::Symbol;
constexpr auto V = zelto::PhpTokenClass::Variable;

struct Snippet {
    const char *name;
    Tokens tokens;
};

void PrintTo(const Snippet &snippet, std::ostream *os)
{
    *os << snippet.name;
}

class TokenizerSnippet : public ::testing::TestWithParam<Snippet> {};

TEST_P(TokenizerSnippet, GivesEachByteItsClass)
{
    PhpLabelTable labels;
    const QByteArray text = textOf(GetParam().tokens);
    const QByteArray styles = PhpTokenizer(labels).styleText(text);
    EXPECT_EQ(letters(styles), letters(stylesOf(GetParam().tokens))) << text.toStdString();
}

const Snippet snippets[] = {
    {"reserved words and names",
     {{"function", K}, {" ", W}, {"foo", I}, {"()", Y}, {" ", W}, {"{", Y}, {"return", K}, {";", Y}, {"}", Y}}},
    {"reserved words in any case",
     {{"ECHO", K},
      {" ", W},
      {"True", K},
      {" ", W},
      {"__LINE__", K},
      {" ", W},
      {"readonly", K},
      {" ", W},
      {"enum", K},
      {" ", W},
      {"Echo2", I}}},
    {"names with digits, underscores and UTF-8",
     {{"_a1", I}, {" ", W}, {"\xd0\xb8\xd0\xbc\xd1\x8f", I}, {"(", Y}, {")", Y}}},
    {"variables",
     {{"$x1", V},
      {" ", W},
      {"$_GET", V},
      {"[", Y},
      {"'k'", S},
      {"]", Y},
      {" ", W},
      {"$$v", V},
      {" ", W},
      {"$", Y},
      {"{", Y},
      {"$a", V},
      {"}", Y}}},
    {"integers",
     {{"0", N},
      {" ", W},
      {"42", N},
      {" ", W},
      {"1_000_000", N},
      {" ", W},
      {"0x1F_ff", N},
      {" ", W},
      {"0B1010", N},
      {" ", W},
      {"017", N},
      {" ", W},
      {"0o17", N}}},
    {"floats",
     {{"1.5", N},
      {" ", W},
      {".5", N},
      {" ", W},
      {"2.", N},
      {" ", W},
      {"1e3", N},
      {" ", W},
      {"1.5E-3", N},
      {" ", W},
      {"1_0.2_5e+1_0", N}}},
    {"a separator or prefix without digits ends the number",
     {{"1", N},
      {"_", I},
      {" ", W},
      {"0", N},
      {"x", I},
      {" ", W},
      {"1", N},
      {"__2", I},
      {" ", W},
      {"3", N},
      {"e", I},
      {" ", W},
      {"1.", N},
      {".", Y},
      {"x", I}}},
    {"single quotes: only \\' and \\\\ escape", {{"'it\\'s \\n \\\\'", S}, {";", Y}}},
    {"double quotes and backticks escape anything", {{"\"a\\\"b $x\"", S}, {";", Y}, {"`ls \\` -l`", S}}},
    {"binary string prefix", {{"b\"x\"", S}, {" ", W}, {"B'y'", S}, {" ", W}, {"b", I}}},
    {"line comments end at the line break", {{"// x", Cm}, {"\n", W}, {"# y", Cm}, {"\r\n", W}, {"$a", V}}},
    {"an attribute is not a comment", {{"#[", Y}, {"Attr", I}, {"]", Y}}},
    {"a block comment inside a line", {{"/* a */", Cm}, {"b", I}, {" ", W}, {"/**/", Cm}, {"/", Y}}},
    {"a line comment ends at ?>", {{"// x ", Cm}, {"?>", K}, {" <b>", W}}},
    {"inline HTML and back",
     {{"?>", K},
      {"<p>\n", W},
      {"<?php", K},
      {" ", W},
      {"echo", K},
      {" ", W},
      {"1", N},
      {"?>", K},
      {"x", W},
      {"<?=", K},
      {"$a", V}}},
    {"an opening tag needs a blank after it", {{"?>", K}, {"<?phpx <? ", W}, {"<?PHP", K}, {"\n", W}, {"x", I}}},
    {"control characters are invalid symbols", {{"\x01", X}, {"a", I}, {"\x7f", X}, {"\f", X}, {" ", W}}},
    {"a heredoc over several lines",
     {{"$s", V},
      {" ", W},
      {"=", Y},
      {" ", W},
      {"<<<EOT", S},
      {"\n", W},
      {"line $a\n", S},
      {"EOTX;\n", S},
      {"  EOT", S},
      {";", Y},
      {"\n", W},
      {"$b", V}}},
    {"a heredoc with a quoted label", {{"<<< \"L\"", S}, {"\n", W}, {"x\n", S}, {"L", S}, {"\n", W}, {"1", N}}},
    {"a nowdoc", {{"<<<'N'", S}, {"\r\n", W}, {"{$a}\r\n", S}, {"N", S}, {";", Y}}},
    {"<<< that opens no heredoc", {{"<<<", Y}, {" ", W}, {"1", N}, {"\n", W}, {"<<<", Y}, {"EOT", I}, {";", Y}}},
    {"strings and comments over line breaks",
     {{"'a\nb'", S}, {" ", W}, {"/* x\ny */", Cm}, {" ", W}, {"\"c\nd\"", S}, {"`e\nf`", S}}},
    {"?> inside strings and comments", {{"'?>'", S}, {" ", W}, {"/* ?> */", Cm}, {" ", W}, {"\"?>\"", S}}},
    {"operators and punctuation", {{"+-*/%=<>!&|^~?:;,.@\\()[]{}", Y}}},
    {"the initial script",
     {{"$_GET", V},
      {"[", Y},
      {"\"test1\"", S},
      {"]", Y},
      {" ", W},
      {"=", Y},
      {" ", W},
      {"\"bye bye\"", S},
      {";", Y},
      {"\r\n      ", W},
      {"echo", K},
      {" ", W},
      {"$_GET", V},
      {"[", Y},
      {"\"test1\"", S},
      {"];", Y},
      {"\r\n      ", W},
      {"phpinfo", I},
      {"();", Y}}},
};

INSTANTIATE_TEST_SUITE_P(Snippets, TokenizerSnippet, ::testing::ValuesIn(snippets));

TEST(TokenizerState, CommentOpenedOnOneLineAndClosedThreeLinesLater)
{
    PhpLabelTable labels;
    std::vector<int> states;
    const QByteArray styles = PhpTokenizer(labels).styleText("a /* x\nb\nc\nd */ e\n", PhpState::Initial, &states);
    const int comment = PhpState::make(PhpState::BlockComment);
    EXPECT_EQ(states, (std::vector<int>{PhpState::Initial, comment, comment, comment, PhpState::Initial}));
    EXPECT_EQ(letters(styles), "i_" + std::string(13, 'c') + "_i_");
}

TEST(TokenizerState, HeredocStateNamesItsLabel)
{
    PhpLabelTable labels;
    std::vector<int> states;
    PhpTokenizer(labels).styleText("<<<ONE\n<<<TWO\nONE\n", PhpState::Initial, &states);
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(PhpState::modeOf(states[1]), PhpState::Heredoc);
    EXPECT_EQ(labels.label(PhpState::labelOf(states[1])), "ONE");
    EXPECT_EQ(states[2], states[1]) << "a header inside the body is body text";
    EXPECT_EQ(states[3], PhpState::Initial);
}

TEST(TokenizerState, StylingResumesFromAStateHandedOn)
{
    // Styling line by line from the carried states gives what styling the whole text does.
    const QByteArray text = "x = <<<E\nbody\nE;\n/* a\nb */ 'c\nd' ?>html\n<?php $v;";
    PhpLabelTable labels;
    PhpTokenizer tokenizer(labels);
    std::vector<int> states;
    const QByteArray whole = tokenizer.styleText(text, PhpState::Initial, &states);
    QByteArray pieced;
    qsizetype start = 0;
    for (size_t line = 0; start < text.size(); ++line) {
        qsizetype end = text.indexOf('\n', start);
        end = end < 0 ? text.size() : end + 1;
        QByteArray styles(end - start, '\0');
        const int next = tokenizer.styleLine(text.constData() + start, end - start, states[line], styles.data());
        EXPECT_EQ(next, states[line + 1]) << "line " << line;
        pieced += styles;
        start = end;
    }
    EXPECT_EQ(letters(pieced), letters(whole));
}

TEST(TokenizerState, ATextMayStartInsideAComment)
{
    PhpLabelTable labels;
    const QByteArray styles = PhpTokenizer(labels).styleText("x */ y", PhpState::make(PhpState::BlockComment));
    EXPECT_EQ(letters(styles), "cccc_i");
}

} // namespace
