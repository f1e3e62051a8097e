// Widget tests need the application object (the default error handler, the show-hint
// hook, the palette behind system colours) and run without a display unless told to.
#include "platform/Application.h"

#include <gtest/gtest.h>

using namespace zelto;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    zelto::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
