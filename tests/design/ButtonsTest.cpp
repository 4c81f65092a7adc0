/*
 * These tests build the design buttons, filter chips and empty-state views from option structs and
 * drive them with simulated clicks and keys. They check when a callback runs, which interaction
 * ids are reported, and which parts, sizes, colours and focus ring result. InteractionRecorder
 * gathers the ids in order, so it is created before the widgets whose presses it has to catch.
 * Most widgets are shown first, because visibility and focus depend on it.
 */
#include "DesignTestSupport.h"

#include "design/AppButton.h"
#include "design/AppIconButton.h"
#include "design/EmptyStateView.h"
#include "design/FilterChipPill.h"
#include "design/FocusRing.h"
#include "design/Spinner.h"
#include "design/Tooltip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QTest>

using namespace vsp::design;
using vsp::design::test::InteractionRecorder;

namespace {

// One row of the press test: the first fields configure the button, the last two say whether the
// callback runs and which ids are reported. An empty interactionId means none is set.
struct PressCase {
    const char* name;
    bool withCallback;
    QString interactionId;
    bool loading;
    bool expectRun;
    QStringList expectIds;
};

// An id alone does not make a button pressable: without a callback, or while loading, nothing runs
// and nothing is reported.
const PressCase kPressCases[] = {
    {"no callback, no id", false, {}, false, false, {}},
    {"no callback, with id", false, "x.save.click", false, false, {}},
    {"callback, no id", true, {}, false, true, {}},
    {"callback and id", true, "x.save.click", false, true, {"x.save.click"}},
    {"loading with id", true, "x.save.click", true, false, {}},
};

} // namespace

TEST(AppButtonTest, PressRunsTheCallbackOnlyWhenEnabledAndReportsTheIdFirst)
{
    for (const PressCase& c : kPressCases) {
        SCOPED_TRACE(c.name);
        InteractionRecorder recorder;
        // A copy of the ids taken inside the callback. It is what tells reporting first from
        // reporting afterwards, since the final list is the same for both.
        QStringList seenAtRun;
        bool ran = false;
        AppButtonOptions options{.variant = AppButtonVariant::Primary, .size = AppButtonSize::Md, .label = "Save"};
        if (c.withCallback) {
            options.onPressed = [&] {
                ran = true;
                seenAtRun = recorder.ids;
            };
        }
        options.interactionId = c.interactionId;
        options.isLoading = c.loading;
        AppButton button(options);
        button.show();
        // The button has no separate enabled option here; the state follows from having a callback
        // and not loading.
        EXPECT_EQ(button.isEnabled(), c.withCallback && !c.loading);
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(ran, c.expectRun);
        EXPECT_EQ(recorder.ids, c.expectIds);
        if (c.expectRun) {
            // The id was already recorded when the callback ran.
            EXPECT_EQ(seenAtRun, c.expectIds);
        }
    }
}

TEST(AppButtonTest, KeyboardActivatesWithSpaceAndEnter)
{
    int runs = 0;
    AppButton button({.onPressed = [&] { ++runs; }, .label = "Go"});
    button.show();
    QTest::keyClick(&button, Qt::Key_Space);
    QTest::keyClick(&button, Qt::Key_Return);
    // One run per key, so a key that triggers on both press and release would show up as an extra
    // run.
    EXPECT_EQ(runs, 2);
}

TEST(AppButtonTest, LoadingShowsTheSpinnerInTheLeadingPlaceAndStopsWhenDone)
{
    auto* leading = new QLabel("L");
    AppButton button({.onPressed = [] {}, .label = "Export", .leading = leading, .leadingIcon = icons::Export,
                      .isLoading = true});
    button.show();
    // While loading, the spinner takes the place of both the given view and the glyph.
    EXPECT_NE(qobject_cast<Spinner*>(button.leadingPart()), nullptr);
    EXPECT_FALSE(leading->isVisible());
    EXPECT_FALSE(button.isEnabled());

    button.setLoading(false);
    // The given view was only hidden, not replaced for good: the same pointer must return once
    // loading ends.
    EXPECT_EQ(button.leadingPart(), leading);
    EXPECT_TRUE(leading->isVisible());
    EXPECT_TRUE(button.isEnabled());
}

TEST(AppButtonTest, GivenViewsWinOverGlyphsAndChildOverLabel)
{
    auto* leading = new QLabel("lead");
    auto* trailing = new QLabel("trail");
    auto* child = new QLabel("child");
    // Every slot is filled twice, with a ready view and with a label or glyph, to see which of
    // them wins.
    AppButton button({.onPressed = [] {},
                      .label = "ignored",
                      .child = child,
                      .leading = leading,
                      .leadingIcon = icons::Plus,
                      .trailing = trailing,
                      .trailingIcon = icons::ChevronDown});
    EXPECT_EQ(button.leadingPart(), leading);
    EXPECT_EQ(button.trailingPart(), trailing);
    EXPECT_EQ(button.contentPart(), child);
    EXPECT_TRUE(button.label().isEmpty());
    for (auto* icon : button.findChildren<IconView*>()) {
        // The button itself is never shown, so isVisible() would be false for every glyph.
        // isVisibleTo() asks instead whether the glyph would show if the button did.
        EXPECT_FALSE(icon->isVisibleTo(&button)) << "a glyph shows beside a given view";
    }
}

TEST(AppButtonTest, ExpandFillsTheWidthAndAlignsTheContent)
{
    QWidget host;
    host.resize(600, 80);
    auto* layout = new QVBoxLayout(&host);
    auto* centred = new AppButton({.onPressed = [] {}, .label = "Centred", .expand = true});
    auto* left = new AppButton({.onPressed = [] {}, .label = "Left", .expand = true, .alignment = Qt::AlignLeft});
    layout->addWidget(centred);
    layout->addWidget(left);
    host.show();
    // The layout sets the final sizes while events are handled, so geometry read earlier would not
    // be reliable.
    QApplication::processEvents();
    EXPECT_EQ(centred->width(), layout->contentsRect().width());
    const QRect centredContent = centred->contentPart()->geometry();
    // Centring in whole pixels can be off by rounding, hence the tolerance of two. The
    // left-aligned case below has to match its padding exactly.
    EXPECT_NEAR(centredContent.center().x(), centred->width() / 2, 2);
    const QRect leftContent = left->contentPart()->geometry();
    EXPECT_EQ(leftContent.left(), sizeTokens(AppButtonSize::Md).paddingX);
}

TEST(AppButtonTest, SizesFollowTheTokens)
{
    for (AppButtonSize size : {AppButtonSize::Xs, AppButtonSize::Sm, AppButtonSize::Md, AppButtonSize::Lg}) {
        const AppButtonSizeTokens& t = sizeTokens(size);
        AppIconButton icon({.icon = icons::Gear, .onPressed = [] {}, .size = size});
        // An icon button is square: the glyph plus the padding on both sides. A glyph of 16 with a
        // padding of 4, for example, would give 24 by 24.
        EXPECT_EQ(icon.sizeHint(), QSize(t.iconPx + 2 * t.iconButtonPadding, t.iconPx + 2 * t.iconButtonPadding));
        AppButton text({.size = size, .onPressed = [] {}, .label = "Size"});
        // A text button keeps its padding as layout margins, horizontal for left and right,
        // vertical for top and bottom.
        EXPECT_EQ(text.layout()->contentsMargins(), QMargins(t.paddingX, t.paddingY, t.paddingX, t.paddingY));
    }
}

TEST(AppButtonTest, SubtleFillFollowsTheState)
{
    const Theme theme = Theme::dark();
    // The style is asked directly, without a widget, so each state can be set by hand instead of
    // being provoked with the mouse.
    const AppButtonStyle style = AppButtonTokens::styleFor({}, AppButtonVariant::Subtle, 13, 14);
    // At rest the fill is the muted colour at 0.45 opacity. Hover and focus make it fully opaque,
    // and disabling lowers it to 0.25.
    EXPECT_EQ(style.colors(theme, {}).fill, withOpacity(theme.muted, 0.45));
    EXPECT_EQ(style.colors(theme, {.hovered = true}).fill, theme.muted);
    EXPECT_EQ(style.colors(theme, {.focused = true}).fill, theme.muted);
    EXPECT_EQ(style.colors(theme, {.disabled = true}).fill, withOpacity(theme.muted, 0.25));
}

TEST(AppIconButtonTest, PressAndTooltip)
{
    InteractionRecorder recorder;
    int runs = 0;
    AppIconButton button({.icon = icons::Export, .onPressed = [&] { ++runs; }, .tooltip = "Export",
                          .interactionId = "header_bar.outline_button.click"});
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(recorder.ids, QStringList{"header_bar.outline_button.click"});
    EXPECT_EQ(tooltipText(&button), "Export");

    // Without a callback the icon button is disabled, so the click must not add its id to the one
    // already recorded.
    AppIconButton disabled({.icon = icons::Export, .interactionId = "x.y.click"});
    disabled.show();
    QTest::mouseClick(&disabled, Qt::LeftButton);
    EXPECT_FALSE(disabled.isEnabled());
    EXPECT_EQ(recorder.ids.size(), 1);
}

TEST(AppButtonTest, KeyboardFocusShowsTheRingButAClickDoesNot)
{
    // Both buttons share one window, because Tab moves the focus only among the widgets of the
    // same window.
    vsp::design::test::TestWindow window;
    auto* first = new AppButton({.onPressed = [] {}, .label = "One"}, &window);
    auto* second = new AppButton({.onPressed = [] {}, .label = "Two"}, &window);
    second->move(0, 60);
    first->show();
    second->show();
    QApplication::setActiveWindow(&window);
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_FALSE(focusRingVisible(first));
    // Gives the first button focus as a click would, so that Tab starts from there and the second
    // button receives its focus from the keyboard.
    first->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    // Some platforms, such as one without a window manager, may not grant focus. The ring cannot
    // be judged then, so the test is skipped rather than failed.
    if (!second->hasFocus()) {
        GTEST_SKIP() << "the platform gave no keyboard focus";
    }
    EXPECT_TRUE(focusRingVisible(second));
    EXPECT_FALSE(focusRingVisible(first));
}

TEST(FilterChipPillTest, ReportsItsIdAndCallsOnTapWhetherOnOrOff)
{
    InteractionRecorder recorder;
    int taps = 0;
    // No id is given, so the chip reports its built-in one, seen first in the list below. It is
    // already selected, yet a tap still has to call back.
    FilterChipPill plain({.label = "All", .selected = true, .onTap = [&] { ++taps; }});
    FilterChipPill named({.label = "Cached (3)", .selected = false, .onTap = [&] { ++taps; },
                          .interactionId = "downloads_pane.filter.click"});
    plain.show();
    named.show();
    QTest::mouseClick(&plain, Qt::LeftButton);
    QTest::mouseClick(&named, Qt::LeftButton);
    QTest::keyClick(&named, Qt::Key_Space);
    // Two clicks and one press of Space, each counted once and each reported once.
    EXPECT_EQ(taps, 3);
    EXPECT_EQ(recorder.ids, (QStringList{"filter_chip_pill.tap.click", "downloads_pane.filter.click",
                                         "downloads_pane.filter.click"}));
    // Its width does not jump when it turns on.
    const QSize off = named.sizeHint();
    // Changes the state by code, not by a tap, and the size hint taken before must stay the same.
    named.setSelected(true);
    EXPECT_EQ(named.sizeHint(), off);
}

TEST(EmptyStateViewTest, TheButtonNeedsBothALabelAndAnAction)
{
    InteractionRecorder recorder;
    EmptyStateView labelOnly({.icon = icons::Music, .title = "Empty", .message = "Nothing here", .actionLabel = "Add"});
    // A label without an action would be a button that does nothing, so none is created, and an
    // action without a label gets none either.
    EXPECT_EQ(labelOnly.actionButton(), nullptr);
    EmptyStateView actionOnly({.icon = icons::Music, .title = "Empty", .message = "Nothing", .onAction = [] {}});
    EXPECT_EQ(actionOnly.actionButton(), nullptr);

    int runs = 0;
    EmptyStateView both({.icon = icons::Music, .title = "Empty", .message = "Nothing", .actionLabel = "Add Hymn",
                         .onAction = [&] { ++runs; }, .actionIcon = icons::Plus});
    ASSERT_NE(both.actionButton(), nullptr);
    both.show();
    QTest::mouseClick(both.actionButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // The view takes no id from its options here, so the button reports the view's own fixed one.
    EXPECT_EQ(recorder.ids, QStringList{"empty_state_view.primary_button.click"});
}
