// Program entry: load the bridge before any window exists, then the application, the
// main window and the colours dialog, then the message loop.
#include "app/OutputViewer.h"
#include "app/MainWindow.h"
#include "bridge/BridgeLibrary.h"
#include "editor/PhpHighlighter.h"
#include "platform/Application.h"
#include "settings/StoredSettings.h"
#include "settings/ColoursDialog.h"

using namespace zelto;

int main(int argc, char **argv)
{
    loadBridge();
    registerOutputScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int result = 0;
    {
        zelto::Application app(argc, argv);
        MainWindow window;
        ColoursDialog coloursDialog(HighlightAttributeSet::of(*window.highlighter), &window);
        window.setColoursDialog(&coloursDialog);
        window.show();
        result = app.exec();
    }
    unloadBridge();
    clearOutputBuffer();
    return result;
}
