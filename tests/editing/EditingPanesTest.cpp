#include "editing/EditingPanes.h"

#include <gtest/gtest.h>

namespace vsp::editing {
namespace {

TEST(EditingPanes, TabsOfOtherAreasAreNotEditingPanes)
{
    for (const char* tab :
         {"downloads", "accounts", "remotes", "settings", "export", "history", "analytics", ""}) {
        EXPECT_EQ(buildEditingPane(QString::fromLatin1(tab)), nullptr) << tab;
    }
}

} // namespace
} // namespace vsp::editing
