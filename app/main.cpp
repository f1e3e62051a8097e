// Program entry: load the bridge before any window exists, then the application, the
// main window and the colours dialog, then the message loop.
#include "bridge/PHPBridge.h"
#include "platform/Application.h"

#include <QWidget>

int main(int argc, char **argv)
{
    LoadBridge();
    int result = 0;
    {
        zelto::TApplication app(argc, argv);
        QWidget window;
        window.setWindowTitle(app.Title());
        window.show();
        result = app.exec();
    }
    UnloadBridge();
    ClearOutputBuffer();
    return result;
}
