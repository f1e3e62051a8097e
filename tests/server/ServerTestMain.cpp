// The page server answers on a thread of its own and hands script requests over queued:
// the tests need an event loop on theirs, and no more than a core application.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
