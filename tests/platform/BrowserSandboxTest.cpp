// When the program turns the browser's sandbox off itself: as root with no way of turning
// it off given, and only then.
#include "platform/BrowserSandbox.h"

#include <gtest/gtest.h>

#include "TestEnvironment.h"

namespace {

TEST(BrowserSandbox, TurnedOffForRootOnlyWhenNothingTurnsItOff)
{
    struct Case {
        const char *name;
        bool root;
        QProcessEnvironment environment;
        bool noSandboxArgument;
        bool expected;
    };
    const Case cases[] = {
        {"root, nothing given", true, environmentWith(nullptr, nullptr), false, true},
        {"root, the variable set", true, environmentWith("QTWEBENGINE_DISABLE_SANDBOX", "1"), false, false},
        {"root, the variable set empty", true, environmentWith("QTWEBENGINE_DISABLE_SANDBOX", ""), false, false},
        {"root, --no-sandbox given", true, environmentWith(nullptr, nullptr), true, false},
        {"root, --no-sandbox among the flags", true,
         environmentWith("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox"), false, false},
        {"root, other flags", true, environmentWith("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandboxes"),
         false, true},
        {"a user, nothing given", false, environmentWith(nullptr, nullptr), false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zelto::sandboxMustBeTurnedOff(c.root, c.environment, c.noSandboxArgument), c.expected) << c.name;
}

TEST(BrowserSandbox, TheNoticeIsOneRussianLine)
{
    const QString notice = zelto::sandboxTurnedOffNotice();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("zeltophp: ")));
    EXPECT_EQ(notice.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(notice.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(notice.contains(QStringLiteral("песочница браузера выключена")));
}

} // namespace
