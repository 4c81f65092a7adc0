// The start-up tests run inside the studio's own application class, so that its error hooks
// can be exercised.

#include "app/ErrorHooks.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    vsp::app::VesperlineApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
