/*
 * Splits a command line into what Qt takes and what the program acts on. withoutQtOptions drops
 * Qt's options with their values; parseCommandLine turns a list into one action, a file name and
 * the sandbox flag, or a refusal naming the argument. Neither calls the other: parseCommandLine
 * knows no Qt option and refuses one it meets, so a list that may hold them has to pass through
 * withoutQtOptions first.
 */
#include "platform/CommandLine.h"

#include <QSet>

namespace zelto {

namespace {

// Qt's own options as Qt names them, with one dash: QGuiApplication's, QApplication's and
// those of its X11 and Wayland platforms. Taking one too many costs nothing (a name Qt
// leaves is refused once the application object exists); taking one too few would refuse
// an option Qt knows.
const QSet<QString> &qtOptionsWithValue()
{
    static const QSet<QString> options{
        QStringLiteral("-platform"),
        QStringLiteral("-platformpluginpath"),
        QStringLiteral("-platformtheme"),
        QStringLiteral("-plugin"),
        QStringLiteral("-qwindowgeometry"),
        QStringLiteral("-geometry"),
        QStringLiteral("-qwindowtitle"),
        QStringLiteral("-title"),
        QStringLiteral("-qwindowicon"),
        QStringLiteral("-icon"),
        QStringLiteral("-session"),
        QStringLiteral("-style"),
        QStringLiteral("-stylesheet"),
        QStringLiteral("-display"),
        QStringLiteral("-name"),
        QStringLiteral("-visual"),
        QStringLiteral("-qmljsdebugger"),
    };
    return options;
}

// These stand alone. A name moved here from the set above would leave its value behind to be read
// as the file name.
const QSet<QString> &qtSwitches()
{
    static const QSet<QString> options{
        QStringLiteral("-reverse"), QStringLiteral("-widgetcount"), QStringLiteral("-testability"),
        QStringLiteral("-nograb"),  QStringLiteral("-dograb"),      QStringLiteral("-sync"),
        QStringLiteral("-qdevel"),  QStringLiteral("-qdebug"),
    };
    return options;
}

// The value is joined by "=", as in "-style=fusion", so there is no following argument to skip.
bool isQtOptionWithItsValue(const QString &option)
{
    for (const char *name : {"-style=", "-stylesheet=", "-qmljsdebugger="}) {
        if (option.startsWith(QLatin1String(name)))
            return true;
    }
    return false;
}

} // namespace

QStringList withoutQtOptions(const QStringList &arguments)
{
    QStringList left;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // A copy for matching only: what is left keeps its own spelling, two dashes included.
        QString option = arguments[i];
        // Qt reads "--platform" as "-platform".
        if (option.startsWith(QLatin1String("--")))
            option.remove(0, 1);
        // The next argument goes too, whatever it looks like: "--platform xcb a.php" leaves
        // "a.php". With no value after it, i just passes the end and the loop stops.
        if (qtOptionsWithValue().contains(option))
            ++i;
        else if (!qtSwitches().contains(option) && !isQtOptionWithItsValue(option))
            left << arguments[i];
    }
    return left;
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Returns at once, dropping a file name already read; but "a.php b.php --help" is refused
        // at "b.php" first.
        if (!optionsEnded && (argument == QLatin1String("-h") || argument == QLatin1String("--help")))
            return {CommandLine::Action::Help, {}, {}, false};
        if (!optionsEnded && argument == QLatin1String("--version"))
            return {CommandLine::Action::Version, {}, {}, false};
        if (!optionsEnded && argument == QLatin1String("--no-sandbox")) {
            line.noSandbox = true;
            continue;
        }
        // A lone "-" counts as a file name, and after "--" so does "-x.php".
        const bool option = !optionsEnded && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-");
        if (option || !line.fileName.isEmpty())
            return {CommandLine::Action::Refuse, {}, argument, false};
        line.fileName = argument;
    }
    return line;
}

// The options are written out by hand, so a change in parseCommandLine needs one here.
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

// Application's constructor holds the same name and number as its own literal; change both
// together.
QString versionText()
{
    return QStringLiteral("Zelto PHP 2.0\n");
}

} // namespace zelto
