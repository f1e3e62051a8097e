// Program entry: load the bridge and start its engine before any window exists, choose
// how the window paints on this machine, then the application, the main window and the
// colours dialog, then the message loop. A file named on the command
// line (as a file manager passes it) is opened as the Open command opens a chosen one.
#include "app/viewer/OutputViewer.h"
#include "app/window/MainWindow.h"
#include "bridge/BridgeLibrary.h"
#include "editor/PhpHighlighter.h"
#include "platform/Application.h"
#include "platform/BrowserSandbox.h"
#include "platform/CommandLine.h"
#include "platform/PaintPath.h"
#include "platform/QtTranslations.h"
#include "settings/ColoursDialog.h"
#include "settings/ProgramPlaces.h"
#include "settings/StoredSettings.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

#ifndef ZELTO_LISTS_FROM_PROGRAM
#define ZELTO_LISTS_FROM_PROGRAM ""
#endif
#ifndef ZELTO_BUILT_LISTS_FROM_PROGRAM
#define ZELTO_BUILT_LISTS_FROM_PROGRAM ""
#endif

using namespace zelto;

namespace {

// What the arguments as given ask for, Qt's own options left out, read before there is
// any window: --help, a refused option or a second file need no display.
CommandLine commandLineOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return parseCommandLine(withoutQtOptions(arguments));
}

int refuse(const CommandLine &line)
{
    const QString what = line.refused.startsWith(QLatin1Char('-')) ? QStringLiteral("неизвестный параметр")
                                                                   : QStringLiteral("лишний файл");
    std::fputs(qPrintable(QStringLiteral("zeltophp: %1 «%2»\n").arg(what, line.refused) + usageText()), stderr);
    return 2;
}

// The main window and the colours dialog, the file opened once the window is up, then
// the message loop.
int runWindow(const QString &fileName)
{
    // Lets the desktop match the window to its menu entry (and the entry's icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.ZeltoPHP"));
    const QString program = QCoreApplication::applicationFilePath();
    ProgramPlaces places = programPlaces(program, QStringLiteral(ZELTO_LISTS_FROM_PROGRAM),
                                         QProcessEnvironment::systemEnvironment());
    // A build started where there are no lists (from a menu, in the home folder) reads
    // those of its sources.
    if (!places.installed)
        places.listsFolder = listsFolderOfBuild(program, QStringLiteral(ZELTO_BUILT_LISTS_FROM_PROGRAM),
                                                QDir::currentPath());
    // A user of an earlier version finds his window and colours as he left them.
    adoptEarlierSettings(places);
    MainWindow window(nullptr, places.settingsFile, places.listsFolder, places.stateFolder);
    ColoursDialog coloursDialog(HighlightAttributeSet::of(*window.highlighter()), &window, places.settingsFile);
    window.setColoursDialog(&coloursDialog);
    window.show();
    if (!fileName.isEmpty())
        QTimer::singleShot(0, &window, [&window, fileName] { guarded([&] { window.openFile(fileName); }); });
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    // --help, --version and a refusal end at once, before Qt looks for a display; the rest
    // is read again once Qt has taken its own options (-platform, -display ...) out of the
    // arguments.
    switch (const CommandLine line = commandLineOf(argc, argv); line.action) {
    case CommandLine::Action::Help: std::fputs(qPrintable(usageText()), stdout); return 0;
    case CommandLine::Action::Version: std::fputs(qPrintable(versionText()), stdout); return 0;
    case CommandLine::Action::Refuse: return refuse(line);
    case CommandLine::Action::Open:
        // As root the browser engine starts only with its sandbox off: rather than end
        // with its message, the program turns it off and says so.
        if (sandboxMustBeTurnedOff(::geteuid() == 0, QProcessEnvironment::systemEnvironment(), line.noSandbox)) {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
            std::fputs(qPrintable(sandboxTurnedOffNotice()), stderr);
        }
        break;
    }
    loadBridge();
    // The engine loads PHP in a process of its own while the window and the browser
    // engine start, rather than at the start-up run, after them.
    startEngine();
    usePaintPath(paintPathFor(graphicsDevicesOf(), QProcessEnvironment::systemEnvironment()));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int result = 0;
    {
        zelto::Application app(argc, argv);
        installQtTranslations(programLanguage());
        // Qt has taken its own options out of the arguments; what is left is the program's.
        const CommandLine line = parseCommandLine(QCoreApplication::arguments().mid(1));
        if (line.action != CommandLine::Action::Open)
            result = refuse(line);
        else
            result = runWindow(line.fileName);
    }
    unloadBridge();
    clearOutputBuffer();
    return result;
}
