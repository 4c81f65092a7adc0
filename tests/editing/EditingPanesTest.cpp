/*
 * Checks which tabs and items lead to an editor, and that the text item editor publishes its edits
 * and shares the program's studio state.
 */
#include "editing/EditingPanes.h"

#include "design/AppButton.h"
#include "editing/CustomSlideCanvasEditor.h"
#include "studio/StudioState.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace vsp::editing {
namespace {

TEST(EditingPanes, TabsOfOtherAreasAreNotEditingPanes)
{
    for (const char* tab :
         {"downloads", "accounts", "remotes", "settings", "export", "history", "analytics", ""}) {
        EXPECT_EQ(buildEditingPane(QString::fromLatin1(tab)), nullptr) << tab;
    }
}

TEST(EditingPanes, TheStageEditorOfATextItemIsTheCanvasOverTheStudioState)
{
    // Static, so the directory lasts until the process ends: the environment still points into it
    // after this test.
    static QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());

    std::optional<ServiceItem> published;
    std::unique_ptr<QWidget> widget(buildTextItemEditor(
        ServiceTextItem{{.uniqueId = QStringLiteral("t")}},
        [&](const ServiceItem& item) { published = item; }, true));
    // A null pointer here means that another kind of editor was built for the item.
    auto* canvas = qobject_cast<CustomSlideCanvasEditor*>(widget.get());
    ASSERT_NE(canvas, nullptr);
    canvas->addTextButton()->click();
    ASSERT_TRUE(published.has_value());
    const auto* text = std::get_if<ServiceTextItem>(&*published);
    ASSERT_TRUE(text != nullptr && text->customElements.has_value());
    EXPECT_EQ(text->customElements->size(), 1u);
    // The new element is also selected, in the state shared by the process.
    EXPECT_EQ(studioState().selectedElementId.peek(), elementId(text->customElements->front()));
    // Cleared so that later tests do not start with a selected element.
    studioState().selectedElementId.set(std::nullopt);
}

} // namespace
} // namespace vsp::editing
