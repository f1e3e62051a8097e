/*
 * Reads the arguments from left to right into one action; the first help, version or refused
 * argument ends the reading, so whichever comes first decides.
 */
#include "platform/CommandLine.h"

namespace zelto {

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        // Only the first "--" is dropped. After it every argument is a file name, so "-- -x.php"
        // opens "-x.php".
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (argument == QLatin1String("-h") || argument == QLatin1String("--help")))
            return {CommandLine::Action::Help, {}, {}, false};
        if (!optionsEnded && argument == QLatin1String("--version"))
            return {CommandLine::Action::Version, {}, {}, false};
        if (!optionsEnded && argument == QLatin1String("--no-sandbox")) {
            line.noSandbox = true;
            continue;
        }
        // A lone "-" counts as a file name, not an option.
        const bool option = !optionsEnded && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-");
        // With "a.php b.php --help" the second file is refused before "--help" is reached, and
        // refused holds "b.php".
        if (option || !line.fileName.isEmpty())
            return {CommandLine::Action::Refuse, {}, argument, false};
        line.fileName = argument;
    }
    return line;
}

QString usageText()
{
    return QStringLiteral("Использование: zeltophp [ФАЙЛ]\n"
                          "Рабочее место для PHP-скриптов: редактор, движок PHP и страница, которую печатает скрипт.\n"
                          "\n"
                          "  ФАЙЛ           выполнить скрипт и открыть его в редакторе, как команда «Открыть»\n"
                          "  -h, --help     показать эту справку и выйти\n"
                          "      --version  показать версию и выйти\n"
                          "      --no-sandbox  показывать страницы без песочницы браузера (так запускается и root)\n");
}

QString versionText()
{
    return QStringLiteral("Zelto PHP 2.0\n");
}

} // namespace zelto
