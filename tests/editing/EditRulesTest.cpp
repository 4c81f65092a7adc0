/*
 * Checks the editing rules that work on plain values: the order of a hymn's parts, footer texts
 * and badges, hex colours, gradient stops and sheet music colours. The functions called here take
 * a value and return a result or a changed copy, so a test can reuse its input or feed one result
 * into the next call. Larger rule sets are written as tables whose failing row is named in the
 * message. No widget is built and no state is shared between the tests.
 */
#include "InspectorTestSupport.h"
#include "editing/ColorPickerRules.h"
#include "editing/HymnFooterEdits.h"
#include "editing/HymnPortionEdits.h"
#include "editing/StyleEdits.h"

#include <gtest/gtest.h>

namespace vsp::editing {
namespace {

// Builds a part with just the fields these rules look at. Everything else keeps its default,
// including isEnabled, which starts as true; the toggle and reset tests depend on that.
PortionItem part(const char* id, const char* label, bool title = false)
{
    return PortionItem{
        .uniqueId = QString::fromLatin1(id), .label = QString::fromLatin1(label), .isTitle = title};
}

// Joins the ids into one string, so a wrong order shows up in a single failure message instead of
// one per element.
QString idsOf(const Portions& portions)
{
    QStringList ids;
    for (const PortionItem& p : portions) {
        ids.append(p.uniqueId);
    }
    return ids.join(QLatin1Char(','));
}

TEST(HymnPortionEdits, ReorderTable)
{
    // The list is const and shared by the whole table: a reorder returns a new list, so no case
    // sees the result of an earlier one.
    const Portions abc{part("A", "Verse 1"), part("B", "Verse 2"), part("C", "Verse 3")};
    struct Case {
        const char* what;
        int from;
        int to;
        const char* result;
    };
    // `to` counts gaps in the list as it stood before the move, so three rows have the targets 0
    // to 3 while `from` runs from 0 to 2. Moving down therefore lands one index lower than the
    // target: 0 to 2 takes A out, leaves B,C, and puts A at index 1, giving B,A,C. Moving up needs
    // no such shift: 2 to 0 puts C at index 0. An index outside its range returns the list
    // unchanged.
    const Case cases[] = {
        {"drag A into the gap between B and C", 0, 2, "B,A,C"},
        {"drag A below C", 0, 3, "B,C,A"},
        {"drag C above A", 2, 0, "C,A,B"},
        {"move up on row 1", 1, 0, "B,A,C"},
        {"move down on row 0", 0, 2, "B,A,C"},
        {"move down on the second-to-last row", 1, 3, "A,C,B"},
        {"drop a row on itself", 1, 1, "A,B,C"},
        {"a source out of range", 3, 0, "A,B,C"},
        {"a target out of range", 0, 4, "A,B,C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idsOf(reorderPortions(abc, c.from, c.to)), QString::fromLatin1(c.result)) << c.what;
    }
}

TEST(HymnPortionEdits, ToggleAddRemove)
{
    const Portions two{part("A", "Verse 1"), part("B", "Chorus")};
    // Toggling flips the flag and keeps the part in the list, so indexes held by a caller stay
    // valid and a second toggle restores it.
    const Portions off = togglePortion(two, 1);
    EXPECT_FALSE(off[1].isEnabled);
    EXPECT_EQ(off.size(), 2u);
    EXPECT_TRUE(togglePortion(off, 1)[1].isEnabled);

    // The number passed in becomes the end of the new id. Adding the same Chorus twice with 111
    // and 222 gives B_add_111 and B_add_222, so the copies stay distinct from the original and
    // from one another. Passing one number twice for the same part would give equal ids.
    Portions added = addPortion(two, part("B", "Chorus"), 111);
    added = addPortion(added, part("B", "Chorus"), 222);
    EXPECT_EQ(idsOf(added), QStringLiteral("A,B,B_add_111,B_add_222"));
    EXPECT_TRUE(added[3].isEnabled);

    EXPECT_EQ(idsOf(removePortion(two, 0)), QStringLiteral("B"));
    // The last remaining part can't be removed; the list comes back as it was, so a removal does
    // not leave a hymn without parts.
    EXPECT_EQ(idsOf(removePortion({part("A", "Verse 1")}, 0)), QStringLiteral("A"));
}

TEST(HymnPortionEdits, ResetTable)
{
    // The supported parts name the Chorus once. The default order repeats it after each verse, so
    // five supported parts become six, with Amen at the end.
    const Portions supported{part("t", "Title Slide", true), part("v1", "Verse 1"), part("c", "Chorus"),
                             part("v2", "Verse 2"), part("amen", "Amen")};
    // The second argument ends up in the new ids, which read as source id, "_reset_", position in
    // the new order, then this number. The position keeps repeated parts apart: the second Chorus
    // stands at index 4 and becomes c_reset_4_42.
    const std::optional<Portions> reset = defaultPortions(supported, 42);
    ASSERT_TRUE(reset);
    QStringList labels;
    for (const PortionItem& p : *reset) {
        labels.append(p.label);
        EXPECT_TRUE(p.isEnabled);
    }
    EXPECT_EQ(labels.join(QLatin1Char('|')),
              QStringLiteral("Title Slide|Verse 1|Chorus|Verse 2|Chorus|Amen"));
    EXPECT_EQ((*reset)[0].uniqueId, QStringLiteral("t_reset_0_42"));
    EXPECT_EQ((*reset)[4].uniqueId, QStringLiteral("c_reset_4_42"));

    // A title label that matches no part's label picks the first title part; labels compare
    // trimmed and in any case.
    const Portions oddTitle{part("cover", "Cover", true), part("v1", "  VERSE 1 ")};
    const std::optional<Portions> odd = defaultPortions(oddTitle, 7);
    ASSERT_TRUE(odd);
    // A fatal check, because front() on an empty list is undefined.
    ASSERT_FALSE(odd->empty());
    EXPECT_EQ(odd->front().uniqueId, QStringLiteral("cover_reset_0_7"));

    // Nothing to build from: no order at all (the editor leaves the arrangement as it is).
    EXPECT_FALSE(defaultPortions({}, 1).has_value());
}

TEST(HymnPortionEdits, FooterBadges)
{
    // The inner braces fill the base part of the item; the hymn's own fields are assigned
    // afterwards.
    ServiceHymnItem hymn{{.uniqueId = QStringLiteral("h")}};
    hymn.portions = {part("t", "Title Slide", true), part("v1", "Verse 1"), part("c", "Chorus"),
                     part("v2", "Verse 2")};
    // The result has one entry per part, at the part's own index. An entry without a value means
    // that the part shows no badge.
    std::vector<std::optional<QString>> badges = portionFooterBadges(hymn);
    ASSERT_EQ(badges.size(), 4u);
    // The last part has no footer of its own here, so it carries the generated closing text.
    EXPECT_EQ(badges[3], QStringLiteral("End of Song"));

    // A footer set on the part itself takes the place of the generated "End of Song".
    hymn.portions[3].customFooter = QStringLiteral("Sing 2x");
    // An entry that is present but empty is a choice to show nothing, which differs from having no
    // entry: the Chorus at index 2 gets no badge.
    hymn.customFooters = QMap<QString, QString>{{QStringLiteral("c"), QString()}};
    badges = portionFooterBadges(hymn);
    EXPECT_EQ(badges[3], QStringLiteral("Sing 2x"));
    EXPECT_FALSE(badges[2].has_value());

    // Part 3 loses its own footer first, so the generated text would apply again; switching
    // footers off is then what leaves it without a badge.
    hymn.portions[3].customFooter.reset();
    hymn.showFooters = false;
    EXPECT_FALSE(portionFooterBadges(hymn)[3].has_value());
    // With every part disabled no badge is left, even though footers are switched on again below.
    for (PortionItem& p : hymn.portions) {
        p.isEnabled = false;
    }
    hymn.showFooters = true;
    for (const auto& badge : portionFooterBadges(hymn)) {
        EXPECT_FALSE(badge.has_value());
    }
}

TEST(ColorPickerRules, HexRules)
{
    struct Case {
        const char* typed;
        std::optional<const char*> result; // none: nothing changes
    };
    // Spaces around the text and any leading # signs seen here are dropped, then the digit count
    // decides. Six or eight digits give a colour; five, seven or none give nothing. Eight digits
    // are read with alpha first, so 801E3A8A has alpha 80 and the colour 1E3A8A. Six characters
    // that are not hex still give a colour, white.
    const Case cases[] = {
        {"#1e3a8a", "1E3A8A"}, {"  1E3A8A  ", "1E3A8A"}, {"##1E3A8A", "1E3A8A"}, {"1E3A8", std::nullopt},
        {"GGGGGG", "FFFFFF"},  {"801E3A8A", "1E3A8A"},   {"", std::nullopt},     {"1E3A8A0", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QColor> color = colorFromSubmittedHex(QString::fromLatin1(c.typed));
        // Fatal, so that the branch below can read both optionals: once a colour exists, an
        // expected text exists too.
        ASSERT_EQ(color.has_value(), c.result.has_value()) << c.typed;
        if (color) {
            EXPECT_EQ(colorToHex(*color), QString::fromLatin1(*c.result)) << c.typed;
        }
    }
    // Eight digits keep their transparency in the picker, but only six are applied.
    EXPECT_EQ(colorFromSubmittedHex(QStringLiteral("801E3A8A"))->alpha(), 0x80);
    // fromRgbF keeps components outside 0 to 1, so the conversion to hex has to clamp them. Red is
    // 0.5 x 255 = 127.5, rounded to 128 or 80; green 1.2 becomes FF and blue -0.1 becomes 00.
    EXPECT_EQ(colorToHex(QColor::fromRgbF(0.5f, 1.2f, -0.1f)), QStringLiteral("80FF00"));
    EXPECT_EQ(colorPickerPresetPalette().size(), 18);
    EXPECT_EQ(colorPickerPresetPalette().front(), QStringLiteral("181825"));

    // A stored colour is brought to upper case without the #. An opaque alpha of FF says nothing
    // and is cut off, while any other alpha, here 80, must stay or the colour would turn opaque.
    // Blank text and a wrong digit count give no value.
    EXPECT_EQ(normalizeServiceColor(QStringLiteral("#ff1e3a8a")), QStringLiteral("1E3A8A"));
    EXPECT_EQ(normalizeServiceColor(QStringLiteral("801E3A8A")), QStringLiteral("801E3A8A"));
    EXPECT_FALSE(normalizeServiceColor(QStringLiteral("  ")));
    EXPECT_FALSE(normalizeServiceColor(QStringLiteral("12345")));
    EXPECT_TRUE(swatchMatches(QStringLiteral("1e3a8a"), QColor(0x1E, 0x3A, 0x8A)));
    // The same red, green and blue with another alpha do not match, so a half transparent swatch
    // is not marked for an opaque colour.
    EXPECT_FALSE(swatchMatches(QStringLiteral("801E3A8A"), QColor(0x1E, 0x3A, 0x8A)));
}

TEST(ColorPickerRules, ServiceColorsOnceInOrder)
{
    SlideStyle style{.bgHex = QStringLiteral("1E3A8A"), .textColorHex = QStringLiteral("FFFFFF")};
    // This is the background colour again in another spelling. It is recognised as a duplicate
    // only because colours are normalised before they are compared.
    style.gradientStops = {{.colorHex = QStringLiteral("#ff1e3a8a"), .position = 0}};
    ServiceTextItem text{{.uniqueId = QStringLiteral("t")}};
    text.customBgColorHex = QStringLiteral("80123456");
    text.customElements =
        std::vector<SlideElementData>{TextElementData{.textColorHex = QStringLiteral("abcdef")}};
    // The order of the result is part of the rule: the service style's colours come first and the
    // item's own follow, its background before the text colour of its element. A colour keeps the
    // place where it was first met.
    const QStringList colors = extractPresentationColors(style, SheetMusicStyle{}, {ServiceItem(text)});
    EXPECT_EQ(colors,
              (QStringList{QStringLiteral("1E3A8A"), QStringLiteral("FFFFFF"), QStringLiteral("000000"),
                           QStringLiteral("80123456"), QStringLiteral("ABCDEF")}));
    // Channels are cut to whole numbers rather than rounded, so 255.9 stays 255 or FF and 16.2
    // becomes 10. A value of 256 is not clamped as colorToHex would do it; it comes out as 00.
    EXPECT_EQ(sheetChannelsHex(255.9, 16.2, 256), QStringLiteral("FF1000"));
}

TEST(StyleEdits, GradientStops)
{
    // A style without stops of its own still yields two effective stops, which gives the tests
    // below a known start.
    const GradientStops two = SlideStyle{}.effectiveGradientStops();
    const GradientStops three = addGradientStop(two);
    ASSERT_EQ(three.size(), 3u);
    // The new stop sits halfway between the last stop and 1, sorted into place.
    EXPECT_EQ(three[1].colorHex, QStringLiteral("3B82F6"));
    EXPECT_DOUBLE_EQ(three[1].position, 0.75);

    const GradientStops low = addGradientStop({{.colorHex = QStringLiteral("000000"), .position = 0.0},
                                               {.colorHex = QStringLiteral("FFFFFF"), .position = 0.2},
                                               {.colorHex = QStringLiteral("111111"), .position = 0.9}});
    // The stop at 0.9 still closes the list after the add, so a caller can't take the last entry
    // for the new one.
    EXPECT_DOUBLE_EQ(low[3].position, 0.9);
    // Without any stop to measure from, the new one goes to the middle.
    EXPECT_DOUBLE_EQ(addGradientStop({})[0].position, 0.5);

    // The target is a gap index, as in reorderPortions: 3 is the gap after the last of three
    // stops, so the first stop ends at index 2. Stops are kept in order of position, so the
    // positions are spread evenly again as 0, 0.5 and 1; with their old positions the new order
    // could not hold. The 0.75 from above is lost by this.
    const GradientStops reordered = reorderGradientStops(three, 0, 3);
    EXPECT_EQ(reordered[2].colorHex, two[0].colorHex);
    EXPECT_DOUBLE_EQ(reordered[0].position, 0.0);
    EXPECT_DOUBLE_EQ(reordered[1].position, 0.5);
    EXPECT_DOUBLE_EQ(reordered[2].position, 1.0);

    // Changing a position can change the index. The first stop, moved to 0.8, passes the one at
    // 0.75 and lands at index 1. The function returns that index so that a caller can keep the
    // same stop selected.
    const auto [moved, landed] = withGradientStopPosition(three, 0, 0.8);
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(moved[1].colorHex, two[0].colorHex);
    EXPECT_DOUBLE_EQ(moved[1].position, 0.8);
    EXPECT_EQ(removeGradientStop(three, 1).size(), 2u);
}

TEST(StyleEdits, SheetMusicAndPalette)
{
    const SheetMusicStyle paper{};
    // Inverting changes the channels and the flag together, and doing it twice must give back an
    // equal style, flag included. White paper thus turns to 0 and black ink to 255.
    const SheetMusicStyle inverted = invertedSheetMusic(paper);
    EXPECT_EQ(inverted.bgRed, 0);
    EXPECT_EQ(inverted.inkBlue, 255);
    EXPECT_TRUE(inverted.invertColors);
    EXPECT_EQ(invertedSheetMusic(inverted), paper);
    const SheetChannels grey = sheetChannelsOfHex(QStringLiteral("808080"));
    EXPECT_EQ(grey.red, 128);

    // The text colour depends on how light the background is: FEF9C3 is a pale yellow and gets
    // black, 1E1B4B a dark blue and gets white. The leading # and lower case make no difference.
    EXPECT_EQ(readableTextColorOn(QStringLiteral("#fef9c3")), QStringLiteral("000000"));
    EXPECT_EQ(readableTextColorOn(QStringLiteral("1E1B4B")), QStringLiteral("FFFFFF"));
    EXPECT_TRUE(
        titlePaletteSelected(SlideStyle{.bgHex = QStringLiteral("FEF9C3")}, QStringLiteral("#fef9c3")));
    // The background colour is the same as above, but a gradient is what the slide shows, so no
    // palette entry counts as selected.
    EXPECT_FALSE(titlePaletteSelected(
        SlideStyle{.bgType = BackgroundType::gradient, .bgHex = QStringLiteral("FEF9C3")},
        QStringLiteral("#fef9c3")));
    // Neither a hymn shown as page images nor a lyrics hymn whose title has no picture offers
    // title colours; an empty list is the normal answer, not an error.
    ServiceHymnItem pages{{}};
    pages.viewMode = QStringLiteral("images");
    EXPECT_TRUE(titlePaletteCandidates(pages, std::nullopt).isEmpty());
    ServiceHymnItem lyricsWithoutPicture{{}};
    lyricsWithoutPicture.viewMode = QStringLiteral("lyrics");
    lyricsWithoutPicture.portions = {part("t", "Title Slide", true)};
    EXPECT_TRUE(titlePaletteCandidates(lyricsWithoutPicture, std::nullopt).isEmpty());
}

TEST(HymnFooterEdits, OverridesAndCard)
{
    ServiceHymnItem hymn{{.uniqueId = QStringLiteral("h")}};
    hymn.portions = {part("v1", "Verse 1"), part("c", "Chorus")};
    // The slide has an id of its own besides that of its part. Both can be keys in customFooters,
    // which is what the rest of this test turns on.
    CompiledSlide slide{.uniqueId = QStringLiteral("h_v1_1"),
                        .label = QStringLiteral("Verse 1"),
                        .footerText = QStringLiteral("End of Verse 1"),
                        .portionUniqueId = QStringLiteral("v1")};

    SlideFooterOverride over = slideFooterOverride(hymn, slide);
    // Without an entry the override has no text at all, as opposed to an empty one. The badge then
    // reads Generated and the hint quotes the slide's compiled footer.
    EXPECT_FALSE(over.text);
    EXPECT_EQ(footerBadge(over, slide), FooterBadge::Generated);
    EXPECT_EQ(footerFieldHint(hymn, slide), QStringLiteral("Generated: \"End of Verse 1\""));

    // A chip stores under the slide, never under the part.
    hymn = withCustomFooter(hymn, slide.uniqueId, QStringLiteral("End of Song"));
    EXPECT_FALSE(hymn.customFooters->contains(QStringLiteral("v1")));
    over = slideFooterOverride(hymn, slide);
    EXPECT_EQ(footerBadge(over, slide), FooterBadge::Override);
    EXPECT_EQ(footerFieldText(over, slide), QStringLiteral("End of Song"));

    // An emptied field hides the footer; reset removes the slide's and the part's entries.
    hymn = withCustomFooter(hymn, slide.uniqueId, QString());
    // Now both keys are filled: the slide's with an empty text, the part's with "Part". The badge
    // below is Hidden, so the slide's entry wins and its emptiness counts as a choice instead of
    // falling through to the part.
    hymn = withCustomFooter(hymn, QStringLiteral("v1"), QStringLiteral("Part"));
    over = slideFooterOverride(hymn, slide);
    EXPECT_EQ(footerBadge(over, slide), FooterBadge::Hidden);
    // Takes the override worked out from the current hymn, so it has to be looked up again after
    // an edit and before this call.
    hymn = withFooterOverrideRemoved(hymn, over);
    EXPECT_TRUE(hymn.customFooters->isEmpty());

    // The part's own footer stays after a reset.
    hymn.portions[0].customFooter = QStringLiteral("Own");
    // This footer sits on the part itself and not in the customFooters map, yet it still counts as
    // an override of the generated text.
    EXPECT_EQ(footerBadge(slideFooterOverride(hymn, slide), slide), FooterBadge::Override);

    hymn.showFooters = false;
    // With footers off, the hint stops quoting the generated footer although the slide still holds
    // it.
    EXPECT_EQ(footerFieldHint(hymn, slide), QStringLiteral("Add footer for this slide..."));
    // The same default style gives two colours: dark for a hymn shown as page images, light for
    // lyrics. The view mode decides, since the style itself is equal in both calls.
    EXPECT_EQ(footerColorShown(SlideStyle{},
                               [&] {
                                   ServiceHymnItem item{{}};
                                   item.viewMode = QStringLiteral("images");
                                   return item;
                               }()),
              QStringLiteral("0F172A"));
    EXPECT_EQ(footerColorShown(SlideStyle{},
                               [&] {
                                   ServiceHymnItem item{{}};
                                   item.viewMode = QStringLiteral("lyrics");
                                   return item;
                               }()),
              QStringLiteral("E2E8F0"));
}

} // namespace
} // namespace vsp::editing
