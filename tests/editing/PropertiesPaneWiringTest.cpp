// The inspector as the program builds it: the "properties" tab over the process-wide studio
// state, its folders under a temporary HOME.

#include "design/AppIconButton.h"
#include "design/PaneShell.h"
#include "design/StatusBadge.h"
#include "editing/EditingPanes.h"
#include "editing/PropertiesPane.h"
#include "editing/TypographySection.h"
#include "studio/StudioState.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace vsp::editing {
namespace {

TEST(PropertiesPaneWiring, ThePropertiesTabShowsTheInspectorOfTheStudioState)
{
    // A static directory lasts until the process ends, as studioState() does, instead of being
    // deleted when the test body returns.
    static QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Set before the first buildEditingPane() or studioState() call here, so that folders worked
    // out from these variables while the state is built fall under the temporary home.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());

    std::unique_ptr<QWidget> widget(buildEditingPane(QStringLiteral("properties")));
    auto* pane = qobject_cast<PropertiesPane*>(widget.get());
    ASSERT_NE(pane, nullptr);
    pane->show();

    studioState().serviceItems.set(
        {ServiceTextItem{{.uniqueId = QStringLiteral("welcome"), .label = QStringLiteral("Welcome")},
                         QStringLiteral("Welcome, all")}});
    studioState().activeSlideIndex.set(0);
    EXPECT_TRUE(pane->shownSections().contains(QStringLiteral("Slide Content")));
    EXPECT_EQ(pane->headerBadge()->label(), QStringLiteral("Custom"));

    // One click on Bold gives the slide a style of its own where it had none, so the optional
    // fills, and one undo empties it again.
    pane->typography()->boldButton()->click();
    EXPECT_TRUE(itemCustomSlideStyle(studioState().serviceItems.peek().front()).has_value());
    studioState().undo();
    EXPECT_FALSE(itemCustomSlideStyle(studioState().serviceItems.peek().front()).has_value());
    // The state outlives this test, so the item is taken out for whatever runs next in the
    // process.
    studioState().serviceItems.set({});
}

} // namespace
} // namespace vsp::editing
