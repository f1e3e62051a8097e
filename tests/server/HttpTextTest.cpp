// HTTP's text as the program writes and reads it: the status line, a header among lines.
#include "server/HttpText.h"

#include <gtest/gtest.h>

using namespace zelto;

// Covers the writing of a status line and the two ways of looking up a header: in raw text lines
// and in a list of name and value pairs. Both lookups ignore the case of the name and take the
// first match. Only findHeader tells an empty header from a missing one.
TEST(StatusLine, NamesTheStatusWithItsReason)
{
    EXPECT_EQ(statusLine(200), "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(statusLine(418), "HTTP/1.1 418 I'm a teapot\r\n");
    // The space after the number stays even when there is no reason to put behind it.
    EXPECT_EQ(statusLine(299), "HTTP/1.1 299 \r\n") << "a status it does not know keeps its number";
}

TEST(FindHeader, FindsTheFirstLineOfThatNameInAnyCase)
{
    const struct {
        const char *what;
        QByteArray lines;
        bool found;
        QByteArray value;
    } cases[] = {
        {"its own case", "Content-Type: text/plain\r\n", true, "text/plain"},
        {"another case, spaces around", "X-A: 1\r\ncontent-TYPE:   image/png  \r\n", true, "image/png"},
        {"the first of two", "Content-Type: a\r\nContent-Type: b\r\n", true, "a"},
        {"no line end after the last", "X-A: 1\r\nContent-Type: last", true, "last"},
        {"LF alone ends a line", "X-A: 1\nContent-Type: lf\n", true, "lf"},
        {"after a status line", "HTTP/1.1 302 Found\r\nContent-Type: x\r\n", true, "x"},
        {"empty, but there", "Content-Type:\r\n", true, ""},
        {"not there", "X-Content-Type: no\r\nContent-Typed: no\r\n", false, ""},
        {"a value naming it", "X-A: Content-Type: no\r\n", false, ""},
        {"no lines", "", false, ""},
    };
    for (const auto &c : cases) {
        // The marker shows whether findHeader wrote to its output: on a miss it must still be
        // there, while for "Content-Type:" with nothing behind it must be replaced by an empty
        // value. headerValue returns empty in both cases.
        QByteArray value = "untouched";
        EXPECT_EQ(findHeader(c.lines, "Content-Type", &value), c.found) << c.what;
        EXPECT_EQ(value, c.found ? c.value : QByteArray("untouched")) << c.what;
        EXPECT_EQ(headerValue(c.lines, "content-type"), c.value) << c.what;
    }
}

TEST(HeaderValue, FindsThePairOfThatNameInAnyCase)
{
    const QList<QPair<QByteArray, QByteArray>> headers{{"Host", "127.0.0.1"}, {"cookie", "a=1"}, {"Cookie", "b=2"}};
    // "cookie" and "Cookie" both match, and the earlier pair wins, so the result is "a=1" although
    // the later one is no closer in case.
    EXPECT_EQ(headerValue(headers, "COOKIE"), "a=1");
    EXPECT_EQ(headerValue(headers, "Host"), "127.0.0.1");
    EXPECT_EQ(headerValue(headers, "Referer"), "");
}
