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
    LoadBridge();
    RegisterOutputScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int result = 0;
    {
        zelto::Application app(argc, argv);
        MainWindow Form1;
        ColoursDialog coloursDialog(HighlightAttributeSet::Of(*Form1.highlighter), &Form1);
        Form1.setColoursDialog(&coloursDialog);
        Form1.show();
        result = app.exec();
    }
    UnloadBridge();
    ClearOutputBuffer();
    return result;
}
