// Program entry: load the bridge before any window exists, then the application, the
// main window and the colours dialog, then the message loop.
#include "app/OutputViewer.h"
#include "app/Unit1.h"
#include "bridge/PHPBridge.h"
#include "editor/SynPHPSyn.h"
#include "platform/Application.h"
#include "settings/StoredSettings.h"
#include "settings/Unit2.h"

int main(int argc, char **argv)
{
    LoadBridge();
    RegisterOutputScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int result = 0;
    {
        zelto::TApplication app(argc, argv);
        TForm1 Form1;
        TForm2 Form2(THighlightAttributes::Of(*Form1.php), &Form1);
        Form1.SetColorsDialog(&Form2);
        Form1.show();
        result = app.exec();
    }
    UnloadBridge();
    ClearOutputBuffer();
    return result;
}
