// Program entry: load the bridge before any window exists, then the application, the
// main window and the colours dialog, then the message loop. A file named on the command
// line (as a file manager passes it) is opened as the Open command opens a chosen one.
#include "app/viewer/OutputViewer.h"
#include "app/window/MainWindow.h"
#include "bridge/BridgeLibrary.h"
#include "editor/PhpHighlighter.h"
#include "platform/Application.h"
#include "settings/ColoursDialog.h"
#include "settings/ProgramPlaces.h"
#include "settings/StoredSettings.h"

#include <QProcessEnvironment>
#include <QTimer>

#ifndef ZELTO_LISTS_FROM_PROGRAM
#define ZELTO_LISTS_FROM_PROGRAM ""
#endif

using namespace zelto;

int main(int argc, char **argv)
{
    loadBridge();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int result = 0;
    {
        zelto::Application app(argc, argv);
        // Lets the desktop match the window to its menu entry (and the entry's icon).
        QGuiApplication::setDesktopFileName(QStringLiteral("com.example.ZeltoPHP"));
        const ProgramPlaces places = programPlaces(QCoreApplication::applicationFilePath(),
                                                   QStringLiteral(ZELTO_LISTS_FROM_PROGRAM),
                                                   QProcessEnvironment::systemEnvironment());
        MainWindow window(nullptr, places.settingsFile, places.listsFolder);
        ColoursDialog coloursDialog(HighlightAttributeSet::of(*window.highlighter()), &window, places.settingsFile);
        window.setColoursDialog(&coloursDialog);
        window.show();
        // Qt has taken its own options out of the arguments; the first one left is the file.
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.size() > 1) {
            const QString fileName = arguments.at(1);
            QTimer::singleShot(0, &window, [&window, fileName] { guarded([&] { window.openFile(fileName); }); });
        }
        result = app.exec();
    }
    unloadBridge();
    clearOutputBuffer();
    return result;
}
