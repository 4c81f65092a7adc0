#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The offscreen platform reads its screens from a file: two displays side by side, so that
    // the multi-display launch mode can go full screen on a real second screen.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VSP_TEST_DATA_DIR "/two_screens.json");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
