// The main() of the program's library tests: an application object on the offscreen
// platform (unless another is asked for), the browser's sandbox off under root.
#include "platform/Application.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    zelto::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
