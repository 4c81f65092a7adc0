#include <QGuiApplication>
#include <gtest/gtest.h>

// The render tests paint, load fonts and run workers that deliver to the UI thread, so they
// need a GUI application object and its event loop.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
