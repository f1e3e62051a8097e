#pragma once
// The program's command line, as Linux programs have it: --help, --version, or a file to
// open; any other option is refused with the usage.

#include <QString>
#include <QStringList>

namespace zelto {

struct CommandLine {
    enum class Action {
        Open,    // start, opening fileName when there is one
        Help,    // print the usage and end
        Version, // print the name and version and end
        Refuse,  // print what was refused and the usage, and end with an error
    };
    Action action = Action::Open;
    QString fileName;       // Open: the file to open (empty: none)
    QString refused;        // Refuse: the argument refused
    bool noSandbox = false; // Open: "--no-sandbox" was given (the browser engine reads it itself)
};

// What the arguments (the program's name left out) ask for: "-h"/"--help", "--version",
// at most one file ("--" before it lets its name start with "-"), or nothing;
// "--no-sandbox" may come with any of them. Anything else that starts with "-", and a
// second file, are refused.
CommandLine parseCommandLine(const QStringList &arguments);

// The arguments without the options that Qt's application object takes for itself, with
// one dash or two: those of a value ("-platform offscreen", "-display :1", "-style
// fusion" ...) with the argument after them, "-style=fusion" and the like, and the
// switches ("-reverse" ...). Qt reads them wherever they stand, so "--" does not end
// them here either. What is left is what parseCommandLine reads before there is an
// application object, which needs a display.
QStringList withoutQtOptions(const QStringList &arguments);

// The usage, in the program's language, ending with a line break.
QString usageText();
// "Zelto PHP 2.0" and a line break.
QString versionText();

} // namespace zelto
