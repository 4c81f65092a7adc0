/*
 * Builds toggles, search and form fields, panes, cards and labels from their options, gives them a
 * size where layout matters, and reads back geometry, text and colours. Clicks and typed keys go
 * through QTest, and lambdas collect the values that the widgets hand out. The toggle and search
 * tests share one rule: user input reports an id and calls back, while setValue and setText from
 * code stay silent. Text widths depend on the font, so limits for them come from size hints or
 * QFontMetrics. Tests whose colours depend on the current theme set the mode themselves.
 */
#include "DesignTestSupport.h"

#include "design/AppIconButton.h"
#include "design/ElidedLabel.h"
#include "design/FormFieldGroup.h"
#include "design/PaneShell.h"
#include "design/PanelCard.h"
#include "design/PropertyRow.h"
#include "design/SearchHeader.h"
#include "design/SectionHeader.h"
#include "design/SegmentedToggle.h"
#include "design/StatCard.h"
#include "design/StatusBadge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace vsp::design;
using vsp::design::test::InteractionRecorder;

namespace {
// Value type for the toggle test below, which lists its segments in this same order, so Gradient
// is index 1.
enum class BackgroundKind { Solid, Gradient, Image };
}

// Starts on Gradient, then clicks segment 1 and segment 2. Both taps count, so the callback
// receives Gradient and Image and two ids are reported; skipping a tap on the selected segment
// would leave just one of each.
TEST(SegmentedToggleTest, TappingTheSelectedSegmentStillReportsAndCalls)
{
    InteractionRecorder recorder;
    QList<BackgroundKind> changes;
    SegmentedToggle<BackgroundKind> toggle(
        BackgroundKind::Gradient,
        {{BackgroundKind::Solid, "Solid"}, {BackgroundKind::Gradient, "Gradient"}, {BackgroundKind::Image, "Image"}},
        [&](const BackgroundKind& v) { changes.append(v); }, 32);
    toggle.resize(300, 32);
    toggle.show();
    EXPECT_EQ(toggle.selectedIndex(), 1);

    QTest::mouseClick(toggle.segmentAt(1), Qt::LeftButton);
    QTest::mouseClick(toggle.segmentAt(2), Qt::LeftButton);
    EXPECT_EQ(changes, (QList<BackgroundKind>{BackgroundKind::Gradient, BackgroundKind::Image}));
    EXPECT_EQ(recorder.ids, (QStringList{"segmented_toggle.changed.click", "segmented_toggle.changed.click"}));
    // The caller owns the value: a tap alone does not move the selection.
    EXPECT_EQ(toggle.selectedIndex(), 1);
    // This is the caller's half of the exchange: the selection moves only when the new value is
    // handed back to the toggle.
    toggle.setValue(BackgroundKind::Image);
    EXPECT_EQ(toggle.selectedIndex(), 2);
    EXPECT_TRUE(toggle.segmentAt(2)->isSelected());
    EXPECT_FALSE(toggle.segmentAt(1)->isSelected());
    EXPECT_EQ(recorder.ids.size(), 2) << "setValue reports nothing";
}

// The value 7 matches neither 0 nor 1, so the index is -1 and no segment is marked. The two long
// labels share 220 pixels, which is too little for either.
TEST(SegmentedToggleTest, AValueOfNoSegmentSelectsNoneAndLongLabelsAreCut)
{
    SegmentedToggle<int> toggle(7, {{0, "Blackout Slide (Solid Black)"}, {1, "Whiteout Slide (Solid White)"}},
                                [](const int&) {}, 36);
    toggle.resize(220, 36);
    toggle.show();
    QApplication::processEvents();
    EXPECT_EQ(toggle.selectedIndex(), -1);
    for (int i = 0; i < toggle.count(); ++i) {
        EXPECT_FALSE(toggle.segmentAt(i)->isSelected());
        // U+2026 is the ellipsis, a single character rather than three dots.
        EXPECT_TRUE(toggle.segmentAt(i)->displayedLabel().endsWith(QChar(0x2026)));
    }
    EXPECT_EQ(toggle.height(), 36);
}

// The accent belongs to the item and colours its glyph when selected. "viewer" is unselected and
// has no accent, so it takes the muted colour. The mode is set first, so toggle and expectation
// read the same theme.
TEST(SegmentedToggleTest, SelectedGlyphTakesTheItemAccent)
{
    themeManager().setMode(ThemeMode::Dark);
    SegmentedToggle<QString> toggle(
        "controller", {{"viewer", "Viewer", icons::Eye}, {"controller", "Controller", icons::Cursor, {}, QColor("#10B981")}},
        [](const QString&) {}, 28);
    EXPECT_EQ(toggle.segmentAt(1)->glyphColor(), QColor("#10B981"));
    EXPECT_EQ(toggle.segmentAt(0)->glyphColor(), currentTheme().mutedForeground);
}

// The clear button exists only while there is text: the pointer is null at first, set after typing
// and null again after clearing. It has to be fetched anew after each change.
TEST(SearchHeaderTest, EveryEditReportsAndClearReportsTheEmptyTextOnce)
{
    InteractionRecorder recorder;
    QStringList changes;
    SearchHeader header({.hintText = "Search hymns by title or number...",
                         .onChanged = [&](const QString& text) { changes.append(text); }});
    header.show();
    EXPECT_EQ(header.clearButton(), nullptr);
    EXPECT_EQ(header.lineEdit()->placeholderText(), "Search hymns by title or number...");

    // Each key is an edit of its own, so three digits give three growing texts and three ids.
    QTest::keyClicks(header.lineEdit(), "205");
    EXPECT_EQ(changes, (QStringList{"2", "20", "205"}));
    EXPECT_EQ(recorder.ids.count("search_header.text_field.change"), 3);
    ASSERT_NE(header.clearButton(), nullptr);

    // Empties both lists, so what follows is exactly what the clear button causes.
    recorder.ids.clear();
    changes.clear();
    QTest::mouseClick(header.clearButton(), Qt::LeftButton);
    // The list holds one entry, the empty text; it is not an empty list. Clearing calls back once
    // and reports only its own id, without a text_field.change beside it.
    EXPECT_EQ(changes, QStringList{QString()});
    EXPECT_EQ(recorder.ids, QStringList{"search_header.clear.click"});
    EXPECT_TRUE(header.text().isEmpty());
    EXPECT_EQ(header.clearButton(), nullptr);

    // Text set by the program reports nothing.
    header.setText("grace");
    // Both sizes are still 1 from the clear; setText has added nothing.
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(recorder.ids.size(), 1);
    EXPECT_EQ(header.height(), SearchHeader::kHeight);
}

TEST(FormFieldGroupTest, PartsTopToBottomAndOptionalLinesHideWithTheirGaps)
{
    auto* field = new QLineEdit();
    FormFieldGroup group({.label = "E-mail", .description = "Your account", .errorText = "Enter an address", .child = field});
    // Hidden lines are left out of this list, so its length and order show what the user sees:
    // label, description, field, error.
    const QList<QWidget*> parts = group.visibleParts();
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(qobject_cast<QLabel*>(parts.at(0))->text(), "E-mail");
    EXPECT_EQ(qobject_cast<QLabel*>(parts.at(1))->text(), "Your account");
    EXPECT_EQ(parts.at(2), field);
    EXPECT_EQ(qobject_cast<QLabel*>(parts.at(3))->text(), "Enter an address");

    const int withError = group.sizeHint().height();
    // An empty text takes the error line away. The height hint must shrink with it, or a gap would
    // stay below the field.
    group.setErrorText({});
    EXPECT_EQ(group.visibleParts().size(), 3);
    EXPECT_LT(group.sizeHint().height(), withError);
}

// In a row 180 pixels wide the caption and control do not both fit: the control keeps its hinted
// width and the caption gets less than it asks for. Stacked, the control takes the full 300 pixels
// below the caption.
TEST(PropertyRowTest, BesideAndStacked)
{
    QWidget host;
    auto* control = new QLabel("value");
    // The row is a child of host, which deletes it when the test ends.
    auto* beside = new PropertyRow({.label = "A rather long caption that must give way", .child = control}, &host);
    beside->resize(180, beside->sizeHint().height());
    beside->show();
    QApplication::processEvents();
    EXPECT_EQ(control->width(), control->sizeHint().width()) << "the control keeps its own width";
    EXPECT_LT(beside->caption()->width(), beside->caption()->sizeHint().width());

    auto* full = new QLabel("full");
    PropertyRow stacked({.label = "Background", .child = full, .stacked = true});
    stacked.resize(300, stacked.sizeHint().height());
    stacked.show();
    QApplication::processEvents();
    EXPECT_EQ(full->width(), 300);
    EXPECT_GT(full->y(), stacked.caption()->y());
}

// Crowds the header with a title of 200 wide letters, a badge and a large button. The title has to
// give way: the height stays fixed and the button still ends within the pane.
TEST(PaneShellTest, HeaderStaysThirtyEightPixelsHigh)
{
    auto* trailing = new AppIconButton({.icon = icons::Refresh, .onPressed = [] {}, .size = AppButtonSize::Lg});
    PaneShell pane({.title = QString(200, QLatin1Char('W')), .badge = "12", .icon = icons::Book, .trailing = trailing,
                    .child = new QLabel("body"), .scrollable = true, .padding = {14, 14, 14, 14}});
    pane.resize(360, 400);
    pane.show();
    QApplication::processEvents();
    EXPECT_EQ(pane.header()->height(), PaneShell::kHeaderHeight);
    EXPECT_EQ(pane.badge(), "12");
    EXPECT_NE(pane.scrollArea(), nullptr);
    EXPECT_LE(trailing->geometry().right(), pane.width());
}

// Only the text of a warning badge depends on the theme; its fill is the same amber at 15% in
// both. A neutral badge takes fill and text from the theme's secondary roles.
TEST(BadgesAndCardsTest, WarningBadgeTextFollowsTheThemeWhileFillAndBorderStay)
{
    const StatusBadgeColors dark = statusBadgeColors(StatusBadgeVariant::Warning, Theme::dark());
    const StatusBadgeColors light = statusBadgeColors(StatusBadgeVariant::Warning, Theme::light());
    EXPECT_EQ(dark.text, QColor("#FBBF24"));
    EXPECT_EQ(light.text, QColor("#D97706"));
    EXPECT_EQ(dark.fill, light.fill);
    EXPECT_EQ(dark.border, light.border);
    EXPECT_EQ(dark.fill, withOpacity(QColor("#F59E0B"), 0.15));
    const StatusBadgeColors neutral = statusBadgeColors(StatusBadgeVariant::Neutral, Theme::light());
    EXPECT_EQ(neutral.fill, Theme::light().secondary);
    EXPECT_EQ(neutral.text, Theme::light().secondaryForeground);
}

// The header makes the capitals itself; callers pass the title in normal case.
TEST(BadgesAndCardsTest, SectionHeaderShowsItsTitleInCapitals)
{
    SectionHeader header({.title = "Wallpaper Presets"});
    EXPECT_EQ(header.displayedTitle(), "WALLPAPER PRESETS");
}

// At 120 pixels the label is shortened, while the value stays whole.
TEST(BadgesAndCardsTest, StatCardCutsALongLabel)
{
    StatCard card("Plays in the last twelve months", "1024", icons::GraphUp);
    card.resize(120, card.sizeHint().height());
    card.show();
    QApplication::processEvents();
    EXPECT_TRUE(card.labelView()->displayedText().endsWith(QChar(0x2026)));
    EXPECT_EQ(card.value(), "1024");
}

// One card lives through both switches, so the colour is checked after a theme change and not just
// on construction.
TEST(BadgesAndCardsTest, PanelCardGlyphIsBlueInBothThemes)
{
    PanelCard card({.title = "LAN Remote Server", .icon = icons::Broadcast, .child = new QLabel("body")});
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        themeManager().setMode(mode);
        EXPECT_EQ(card.iconColor(), QColor("#60A5FA"));
    }
    EXPECT_EQ(panelCardPaddingPx(PanelCardPadding::Standard), 8);
}

// What every painter of a title, number or part label draws: a line's worth, measured only that
// far, with the ellipsis whenever the text was cut; a short text as Qt elides it.
TEST(BadgesAndCardsTest, AnElidedLineIsCutBeforeItIsMeasured)
{
    // Braces are needed here: with parentheses C++ would read this line as the declaration of a
    // function.
    const QFontMetrics metrics{QFont()};
    const QString huge(1 << 20, QLatin1Char('T'));
    const QString line(kMaxShownLineChars, QLatin1Char('T'));
    struct Case {
        const char* name;
        QString text;
        int width;
        QString expected;
    };
    // Twice a full line's width, so a cut in these cases comes from the character limit and not
    // from lack of room.
    const int wide = metrics.horizontalAdvance(line) * 2;
    // A text longer than kMaxShownLineChars is first cut to that length and given an ellipsis,
    // then elided to the width. A line of exactly the limit is not cut and gets none. The megabyte
    // at 200 pixels must therefore equal Qt's elision of the line already cut.
    const Case cases[] = {
        {"short and fitting", QStringLiteral("Abide with Me"), 400, QStringLiteral("Abide with Me")},
        {"short and too wide", QStringLiteral("Abide with Me"),
         metrics.horizontalAdvance(QStringLiteral("Abide")),
         metrics.elidedText(QStringLiteral("Abide with Me"), Qt::ElideRight,
                            metrics.horizontalAdvance(QStringLiteral("Abide")))},
        {"a line exactly, fitting", line, wide, line},
        {"a megabyte in a row", huge, 200, metrics.elidedText(line + QChar(0x2026), Qt::ElideRight, 200)},
        {"a megabyte with room for a line", huge, wide, line + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elidedLine(metrics, c.text, c.width), c.expected) << c.name;
    }
    // A surrogate pair at the cut is not split.
    const QString pairs =
        QString(kMaxShownLineChars - 1, QLatin1Char('T')) + QString::fromUcs4(U"\U0001D11E\U0001D11E");
    // Each of these characters takes two UTF-16 units, so the limit falls between the halves of
    // the first one. The lone half is dropped, which leaves one unit less than the limit.
    // shownLineText adds no ellipsis itself.
    EXPECT_EQ(shownLineText(pairs), QString(kMaxShownLineChars - 1, QLatin1Char('T')));
}

TEST(BadgesAndCardsTest, ElidedLabelNeverMeasuresMoreThanALineCanShow)
{
    // A hymn number or label of a megabyte from a file: the label keeps the whole text, but
    // measures and draws only what a line can show, ending in the ellipsis.
    const QString huge(1 << 20, QLatin1Char('8'));
    ElidedLabel label(huge, QFont());
    const QFontMetrics metrics(label.font());
    // The extra character makes room for the ellipsis after a full line. Measuring all 1,048,576
    // digits would go far beyond this bound.
    const int lineWidth = metrics.horizontalAdvance(QString(kMaxShownLineChars + 1, QLatin1Char('8')));
    EXPECT_LE(label.sizeHint().width(), lineWidth) << "the whole text was measured";
    label.resize(200, label.sizeHint().height());
    label.show();
    QApplication::processEvents();
    EXPECT_TRUE(label.displayedText().endsWith(QChar(0x2026)));
    EXPECT_LE(label.displayedText().size(), kMaxShownLineChars + 1);
    EXPECT_EQ(label.text(), huge);

    // A cut text that still fits its width shows its ellipsis too: the cut is never hidden.
    label.resize(lineWidth * 2, label.height());
    EXPECT_EQ(label.displayedText().size(), kMaxShownLineChars + 1);
    EXPECT_TRUE(label.displayedText().endsWith(QChar(0x2026)));

    // A short text replaces the cut one completely, with no ellipsis left over.
    label.setText(QStringLiteral("205"));
    EXPECT_EQ(label.displayedText(), QStringLiteral("205"));
}
