// The viewer's passes: each good for one request, worth nothing after or elsewhere; given
// once more only by a response that sends the browser back to the server's own origin.
#include "server/ViewerPasses.h"

#include <gtest/gtest.h>

#include <set>

using namespace zelto;

namespace {
const QUrl origin(QStringLiteral("http://127.0.0.1:8741"));
} // namespace

TEST(ViewerPasses, EachPassServesOneRequest)
{
    ViewerPasses passes;
    const QByteArray pass = passes.issue();
    EXPECT_EQ(pass.size(), ViewerPasses::PassLength);
    EXPECT_TRUE(passes.admit(pass));
    EXPECT_FALSE(passes.admit(pass)) << "used up";

    ViewerPasses other;
    EXPECT_FALSE(passes.admit(other.issue())) << "another server's";
    for (const QByteArray &bad : {QByteArray(), QByteArray("x"), QByteArray(ViewerPasses::PassLength, 'a')})
        EXPECT_FALSE(passes.admit(bad)) << bad.constData();

    std::set<QByteArray> seen;
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(seen.insert(passes.issue()).second);
}

TEST(ViewerPasses, PassesNeverUsedAreDroppedOldestFirst)
{
    ViewerPasses passes;
    const QByteArray oldest = passes.issue();
    const QByteArray used = passes.issue();
    EXPECT_TRUE(passes.admit(used));
    for (int i = 0; i < ViewerPasses::MostWaiting - 1; ++i)
        passes.issue();
    EXPECT_EQ(passes.waiting(), ViewerPasses::MostWaiting);
    const QByteArray newest = passes.issue();
    EXPECT_EQ(passes.waiting(), ViewerPasses::MostWaiting);
    EXPECT_FALSE(passes.admit(oldest));
    EXPECT_TRUE(passes.admit(newest));
    // Many passes used in turn leave nothing behind.
    for (int i = 0; i < 3 * ViewerPasses::MostWaiting; ++i)
        EXPECT_TRUE(passes.admit(passes.issue()));
    EXPECT_LE(passes.waiting(), ViewerPasses::MostWaiting);
}

TEST(ViewerPasses, OnlyAResponseSendingTheBrowserBackHereGivesThePassAgain)
{
    const struct {
        const char *head;
        bool again;
    } cases[] = {
        {"HTTP/1.1 302 Found\r\nLocation: /index.php", true},
        {"HTTP/1.1 301 Moved Permanently\r\nLocation: other.php?x=1", true},
        {"HTTP/1.1 303 See Other\r\nlocation:   /a\r\nX: y", true},
        {"HTTP/1.1 307 Temporary Redirect\r\nLocation: http://127.0.0.1:8741/echo.php", true},
        {"HTTP/1.1 308 Permanent Redirect\r\nLocation: HTTP://127.0.0.1:8741", true},
        {"HTTP/1.1 302 Found\r\nLocation: //127.0.0.1:8741/x", true},
        {"HTTP/1.1 302 Found\r\nLocation: ?page=2", true},
        {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"", true},
        {"HTTP/1.1 302 Found\r\nLocation: /index.php\r\n\r\nbody: Location: http://elsewhere/", true},
        // Elsewhere, or read elsewhere by some browser.
        {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:8742/x", false},
        {"HTTP/1.1 302 Found\r\nLocation: http://localhost:8741/x", false},
        {"HTTP/1.1 302 Found\r\nLocation: http://[::1]:8741/x", false},
        {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.2:8741/x", false},
        {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:87410/x", false},
        {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:8741.evil/x", false},
        {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:8741@evil/x", false},
        {"HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:8741/x", false},
        {"HTTP/1.1 302 Found\r\nLocation: //evil/x", false},
        {"HTTP/1.1 302 Found\r\nLocation: /\\evil/x", false},
        {"HTTP/1.1 302 Found\r\nLocation: \\\\evil/x", false},
        {"HTTP/1.1 302 Found\r\nLocation: /\t/evil/x", false},
        {"HTTP/1.1 302 Found\r\nLocation: ht\ttp://evil/x", false},
        {"HTTP/1.1 302 Found\r\nLocation: javascript:alert(1)", false},
        {"HTTP/1.1 302 Found\r\nLocation: /caf\xc3\xa9", false},
        {"HTTP/1.1 302 Found", false},
        {"HTTP/1.1 302 Found\r\nLocation:", false},
        // Not a step the browser takes again.
        {"HTTP/1.1 200 OK\r\nLocation: /index.php", false},
        {"HTTP/1.1 201 Created\r\nLocation: /new", false},
        {"HTTP/1.1 300 Multiple Choices\r\nLocation: /a", false},
        {"HTTP/1.1 304 Not Modified\r\nLocation: /a", false},
        {"HTTP/1.1 401 Unauthorized", false},
        {"HTTP/1.1 403 Forbidden\r\nWWW-Authenticate: Basic", false},
        {"garbage", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(ViewerPasses::asksOriginAgain(c.head, origin), c.again);
        ViewerPasses passes;
        const QByteArray pass = passes.issue();
        ASSERT_TRUE(passes.admit(pass));
        passes.answered(pass, QByteArray(c.head) + "\r\n\r\n", origin);
        EXPECT_EQ(passes.admit(pass), c.again);
        EXPECT_FALSE(passes.admit(pass)) << "once more at most";
    }
}
