// Text put into the HTML of a message: escaped as PHP escapes its own error messages
// with html_errors on (the expected bytes are what PHP 8.2 shows for an uncaught
// exception whose message is the input).
#include <gtest/gtest.h>

#include "HtmlText.h"

#include <string>

namespace zeltophp {
namespace {

TEST(EscapeHtml, EscapesAsPhpsErrorMessagesAndKeepsEveryOtherByte) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"nothing to escape", "Unclosed brace on line 2", "Unclosed brace on line 2"},
      {"empty", "", ""},
      {"the markup characters", "<b>&</b>", "&lt;b&gt;&amp;&lt;/b&gt;"},
      {"a double quote", "unexpected token \";\"", "unexpected token &quot;;&quot;"},
      {"a single quote stays", "the debugger's key holds '-'", "the debugger's key holds '-'"},
      {"an entity is escaped again", "&amp; &#039;", "&amp;amp; &amp;#039;"},
      {"all of them in a path", "/tmp/it's <\"a\"> & b/x.ini", "/tmp/it's &lt;&quot;a&quot;&gt; &amp; b/x.ini"},
      {"UTF-8, other bytes and a zero byte as they are", "Привет \xff\xfe\0end"s, "Привет \xff\xfe\0end"s},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeHtml(c.text), c.shown) << c.what;
}

}  // namespace
}  // namespace zeltophp
