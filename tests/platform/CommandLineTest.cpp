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
    };
    const Case cases[] = {
        {{}, Action::Open, {}, {}},
        {{"page.php"}, Action::Open, "page.php", {}},
        {{"--help"}, Action::Help, {}, {}},
        {{"-h"}, Action::Help, {}, {}},
        {{"--version"}, Action::Version, {}, {}},
        {{"page.php", "--help"}, Action::Help, {}, {}},
        {{"--verbose"}, Action::Refuse, {}, "--verbose"},
        {{"-x", "page.php"}, Action::Refuse, {}, "-x"},
        {{"one.php", "two.php"}, Action::Refuse, {}, "two.php"},
        {{"--", "-dash.php"}, Action::Open, "-dash.php", {}},
        {{"--", "--help"}, Action::Open, "--help", {}},
        {{"-"}, Action::Open, "-", {}},
    };
    for (const Case &c : cases) {
        const CommandLine line = zelto::parseCommandLine(c.arguments);
        const std::string given = c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.action, c.action) << given;
        EXPECT_EQ(line.fileName, c.fileName) << given;
        EXPECT_EQ(line.refused, c.refused) << given;
    }
}

TEST(CommandLine, TheUsageNamesEveryOption)
{
    for (const char *option : {"ФАЙЛ", "-h, --help", "--version"})
        EXPECT_TRUE(zelto::usageText().contains(QString::fromUtf8(option))) << option;
    EXPECT_EQ(zelto::versionText(), "Zelto PHP 2.0\n");
}

} // namespace
