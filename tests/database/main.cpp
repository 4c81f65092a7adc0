#include <QCoreApplication>
#include <gtest/gtest.h>

// Results reach the UI thread through its event loop, so the tests need an application.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
