// The program's command line.
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using zelto::CommandLine;
using Action = CommandLine::Action;

TEST(CommandLine, HelpVersionAFileOrARefusal)
{
    struct Case {
        QStringList arguments;
        Action action;
        QString fileName;
        QString refused;
        bool noSandbox = false;
    };
    const Case cases[] = {
        {{}, Action::Open, {}, {}, false},
        {{"page.php"}, Action::Open, "page.php", {}, false},
        {{"--help"}, Action::Help, {}, {}, false},
        {{"-h"}, Action::Help, {}, {}, false},
        {{"--version"}, Action::Version, {}, {}, false},
        {{"page.php", "--help"}, Action::Help, {}, {}, false},
        {{"--verbose"}, Action::Refuse, {}, "--verbose", false},
        {{"-x", "page.php"}, Action::Refuse, {}, "-x", false},
        {{"one.php", "two.php"}, Action::Refuse, {}, "two.php", false},
        {{"--", "-dash.php"}, Action::Open, "-dash.php", {}, false},
        {{"--", "--help"}, Action::Open, "--help", {}, false},
        {{"-"}, Action::Open, "-", {}, false},
        {{"--no-sandbox"}, Action::Open, {}, {}, true},
        {{"--no-sandbox", "page.php"}, Action::Open, "page.php", {}, true},
        {{"page.php", "--no-sandbox"}, Action::Open, "page.php", {}, true},
        {{"--", "--no-sandbox"}, Action::Open, "--no-sandbox", {}, false},
        {{"--no-sandboxes"}, Action::Refuse, {}, "--no-sandboxes", false},
    };
    for (const Case &c : cases) {
        const CommandLine line = zelto::parseCommandLine(c.arguments);
        const std::string given = c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.action, c.action) << given;
        EXPECT_EQ(line.fileName, c.fileName) << given;
        EXPECT_EQ(line.refused, c.refused) << given;
        if (c.action == Action::Open) {
            EXPECT_EQ(line.noSandbox, c.noSandbox) << given;
        }
    }
}

// What is left for the program once Qt's options are taken out, and what that asks for:
// the program's own command line can be read before there is an application object.
TEST(CommandLine, QtsOwnOptionsAreLeftToQt)
{
    struct Case {
        QStringList arguments;
        QStringList left;
        Action action;
    };
    const Case cases[] = {
        {{"-platform", "offscreen", "page.php"}, {"page.php"}, Action::Open},
        {{"--platform", "offscreen", "--bogus"}, {"--bogus"}, Action::Refuse},
        {{"-display", ":1", "-style=fusion", "-reverse"}, {}, Action::Open},
        {{"-stylesheet", "a.qss", "one.php", "-name", "x", "two.php"}, {"one.php", "two.php"}, Action::Refuse},
        {{"-qwindowtitle", "--help"}, {}, Action::Open},
        {{"--no-sandbox", "-platformtheme", "gtk3", "-platform"}, {"--no-sandbox"}, Action::Open},
        // Qt does not know "--": it takes its options after it too.
        {{"--", "-platform", "xcb", "-dash.php"}, {"--", "-dash.php"}, Action::Open},
        // Names that only begin like Qt's are the program's to refuse.
        {{"-platforms", "-styles=x"}, {"-platforms", "-styles=x"}, Action::Refuse},
        {{"-x", "--version"}, {"-x", "--version"}, Action::Refuse},
    };
    for (const Case &c : cases) {
        const QStringList left = zelto::withoutQtOptions(c.arguments);
        const std::string given = c.arguments.join(' ').toStdString();
        EXPECT_EQ(left, c.left) << given;
        EXPECT_EQ(zelto::parseCommandLine(left).action, c.action) << given;
    }
}

TEST(CommandLine, TheUsageNamesEveryOption)
{
    for (const char *option : {"ФАЙЛ", "-h, --help", "--version", "--no-sandbox"})
        EXPECT_TRUE(zelto::usageText().contains(QString::fromUtf8(option))) << option;
    EXPECT_EQ(zelto::versionText(), "Zelto PHP 2.0\n");
}

} // namespace
