/*
 * Drives the presentation options pane as a user would, tapping segments, clicking buttons and
 * moving the slider, then reads the outcome back from the state under it. Rows are looked up by
 * caption, so a row that is not on screen shows as a null pointer. The fixture builds a fresh pane
 * for each test over its own state. The last test instead gets the pane from buildEditingPane()
 * over studioState(), so it first points the home folders at a temporary directory and finally
 * puts back the value it changed.
 */
#include "editing/PresentationOptionsPane.h"

#include "InspectorTestSupport.h"
#include "design/AppButton.h"
#include "design/SegmentedToggle.h"
#include "editing/EditingPanes.h"
#include "editing/InspectorControls.h"
#include "model/TransitionOption.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace vsp::editing {
namespace {

class PresentationOptionsPaneTest : public ::testing::Test, protected test::InspectorFixtureState {
protected:
    void SetUp() override
    {
        pane = std::make_unique<PresentationOptionsPane>(state);
        pane->resize(360, 900);
        pane->show();
    }
    // A member of the derived class, so it is destroyed before the fixture state in the base class
    // that the pane was built on.
    std::unique_ptr<PresentationOptionsPane> pane;
};

TEST_F(PresentationOptionsPaneTest, TogglesWriteTheServiceDefaultsAsOneUndoStepEach)
{
    pane->toggle(QStringLiteral("Aspect Ratio"))->tapSegment(1);
    EXPECT_FALSE(state.isWidescreen.peek());
    pane->toggle(QStringLiteral("Display Mode"))->tapSegment(1);
    EXPECT_EQ(state.globalDefaultViewMode.peek(), QStringLiteral("lyrics"));
    EXPECT_EQ(undoSteps(), 2u);
    // Takes back the display mode alone; the aspect ratio, tapped one step earlier, has to stay
    // false.
    state.undo();
    EXPECT_EQ(state.globalDefaultViewMode.peek(), QStringLiteral("images"));
    EXPECT_FALSE(state.isWidescreen.peek());
    state.redo();

    // A change from elsewhere (the inspector, a remote) shows at once.
    state.isWidescreen.set(true);
    EXPECT_EQ(pane->toggle(QStringLiteral("Aspect Ratio"))->selectedIndex(), 0);
}

TEST_F(PresentationOptionsPaneTest, OptionRowsFollowTheTransitionTypeAndKeepHiddenValues)
{
    struct Case {
        const char* type;
        QStringList shown;
    };
    const QStringList all{"Direction", "ORIENTATION", "IN / OUT", "Fade Through Black", "Transition Speed"};
    const std::vector<Case> cases{
        {"none", {}},
        {"fade", {"Fade Through Black", "Transition Speed"}},
        {"push", {"Direction", "Transition Speed"}},
        {"split", {"ORIENTATION", "IN / OUT", "Transition Speed"}},
        {"zoom", {"IN / OUT", "Transition Speed"}},
    };
    for (const Case& c : cases) {
        pane->typeButton(QString::fromLatin1(c.type))->click();
        EXPECT_EQ(state.transitionType.peek(), QString::fromLatin1(c.type));
        // Checks both ways: for "push" the Direction row must exist, and ORIENTATION must come
        // back as null.
        for (const QString& row : all) {
            EXPECT_EQ(pane->control(row) != nullptr, c.shown.contains(row))
                << c.type << " " << row.toStdString();
        }
        EXPECT_NE(pane->autoAdvance(), nullptr) << c.type;
        EXPECT_EQ(pane->typeButton(QString::fromLatin1(c.type))->variant(),
                  design::AppButtonVariant::Primary);
    }

    pane->typeButton(QStringLiteral("push"))->click();
    auto* direction = pane->toggle(QStringLiteral("Direction"));
    ASSERT_EQ(direction->count(), 4);
    // Picks "up", which then has to outlast "fade", a type without a Direction row.
    direction->tapSegment(2);
    EXPECT_EQ(state.transitionDirection.peek(), QStringLiteral("up"));
    pane->typeButton(QStringLiteral("fade"))->click();
    EXPECT_EQ(state.transitionDirection.peek(), QStringLiteral("up"));
    pane->typeButton(QStringLiteral("wipe"))->click();
    // Looked up again instead of through `direction`, because that row went away while "fade" was
    // chosen.
    EXPECT_EQ(pane->toggle(QStringLiteral("Direction"))->selectedIndex(), 2);

    // The speed segments: ids in capitals with the labels as tooltips.
    auto* speed =
        static_cast<design::SegmentedToggle<QString>*>(pane->toggle(QStringLiteral("Transition Speed")));
    // The static_cast above is not checked at run time: it holds only as long as the speed row is
    // built with QString values.
    ASSERT_EQ(speed->items().size(), 3u);
    EXPECT_EQ(speed->items()[0].label, QStringLiteral("FAST"));
    EXPECT_EQ(speed->items()[2].tooltip, QStringLiteral("Slow (1.0s)"));
    speed->tapSegment(2);
    EXPECT_EQ(state.transitionSpeed.peek(), QStringLiteral("slow"));
    // Each tap is a step: one undo takes back the speed alone.
    state.undo();
    EXPECT_EQ(state.transitionSpeed.peek(), QStringLiteral("med"));
    EXPECT_EQ(state.transitionType.peek(), QStringLiteral("wipe"));
}

TEST_F(PresentationOptionsPaneTest, AutoAdvanceSliderIsClampedAndKeepsItsValueWhileOff)
{
    EXPECT_EQ(pane->advanceSlider(), nullptr);
    pane->autoAdvance()->click();
    EXPECT_TRUE(state.advanceOnTime.peek());
    InspectorSlider* slider = pane->advanceSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(pane->advanceBadge()->text(), QStringLiteral("5.0s"));

    // QSlider's setValue() sends neither sliderPressed nor sliderReleased, so both are emitted by
    // hand to frame the change as a drag.
    emit slider->slider()->sliderPressed();
    slider->slider()->setValue(slider->slider()->maximum());
    emit slider->slider()->sliderReleased();
    // The same pointer as before: the pane must not replace the slider while it is being dragged.
    EXPECT_EQ(pane->advanceSlider(), slider);
    EXPECT_DOUBLE_EQ(state.advanceTimeSec.peek(), 30.0);
    EXPECT_EQ(pane->advanceBadge()->text(), QStringLiteral("30.0s"));
    slider->slider()->setValue(slider->slider()->minimum());
    EXPECT_DOUBLE_EQ(state.advanceTimeSec.peek(), 1.0);
    EXPECT_EQ(pane->advanceBadge()->text(), QStringLiteral("1.0s"));
    // A position away from both ends, so the value kept below cannot be mistaken for a clamped 1.0
    // or 30.0.
    slider->slider()->setValue(slider->slider()->minimum() + 62);

    const double kept = state.advanceTimeSec.peek();
    pane->autoAdvance()->click();
    EXPECT_EQ(pane->advanceSlider(), nullptr);
    EXPECT_DOUBLE_EQ(state.advanceTimeSec.peek(), kept);
    pane->autoAdvance()->click();
    EXPECT_EQ(pane->advanceBadge()->text(), formatAutoAdvanceDuration(kept));
}

TEST(PresentationOptionsPaneWiring, ThePresentationTabIsThePaneOverTheStudioState)
{
    // Static, so the directory outlives this test: the environment variables keep pointing at it
    // until the process ends. They are set before the first call here that reaches the studio
    // state.
    static QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    std::unique_ptr<QWidget> widget(buildEditingPane(QStringLiteral("presentation")));
    auto* pane = qobject_cast<PresentationOptionsPane*>(widget.get());
    ASSERT_NE(pane, nullptr);
    const QString before = studioState().transitionType.peek();
    pane->typeButton(QStringLiteral("dissolve"))->click();
    EXPECT_EQ(studioState().transitionType.peek(), QStringLiteral("dissolve"));
    // This state is not the fixture's and is not rebuilt per test, so the earlier type is put back
    // by hand.
    studioState().transitionType.set(before);
}

} // namespace
} // namespace vsp::editing
