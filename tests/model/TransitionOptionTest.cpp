/*
 * Pins the transition catalogue as fixed data: which transitions exist, in which order, what each
 * one supports, and how loosely written ids resolve. Every row is checked twice, through the
 * option's own fields and through the lookup functions by id, so the two cannot drift apart.
 * Unknown or empty ids resolve to a fallback instead of failing.
 */
#include "model/TransitionOption.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace std::chrono_literals;

TEST(TransitionCatalogue, RowsInOrderWithTheirFlags)
{
    // Flags: direction, orientation, in/out, through black, speed.
    struct Row {
        const char* id;
        const char* label;
        const char* flags;
    };
    // Rows are compared by index, so a new transition has to be added here at the same place. A
    // flag string is read by position: "-OI-S" for split means orientation, in/out and speed, but
    // no direction and no through black.
    const Row rows[] = {
        {"none", "None (Cut)", "-----"},   {"fade", "Fade", "---BS"},     {"push", "Push", "D---S"},
        {"wipe", "Wipe", "D---S"},         {"split", "Split", "-OI-S"},   {"zoom", "Zoom", "--I-S"},
        {"dissolve", "Dissolve", "---BS"}, {"cut", "Cut", "---BS"},       {"blinds", "Blinds", "-O--S"},
        {"checker", "Checker", "-O--S"},   {"circle", "Circle", "----S"}, {"diamond", "Diamond", "----S"},
        {"plus", "Plus", "----S"},         {"wedge", "Wedge", "----S"},   {"newsflash", "Newsflash", "----S"},
    };
    const std::vector<TransitionOption>& options = transitionOptions();
    // Stops the test on a size mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(options.size(), std::size(rows));
    for (std::size_t i = 0; i < options.size(); ++i) {
        const TransitionOption& o = options[i];
        const QString id = QString::fromLatin1(rows[i].id);
        EXPECT_EQ(o.id, id);
        EXPECT_EQ(o.label, QString::fromLatin1(rows[i].label));
        // Five characters in column order make one string, so a single comparison covers all flags
        // and a failure shows which differ.
        const std::string flags{o.supportsDirection ? 'D' : '-', o.supportsOrientation ? 'O' : '-',
                                o.supportsInOut ? 'I' : '-', o.supportsThroughBlack ? 'B' : '-',
                                o.supportsSpeed ? 'S' : '-'};
        EXPECT_EQ(flags, rows[i].flags) << rows[i].id;
        const std::string viaLookups{
            transitionSupportsDirection(id) ? 'D' : '-', transitionSupportsOrientation(id) ? 'O' : '-',
            transitionSupportsInOut(id) ? 'I' : '-', transitionSupportsThroughBlack(id) ? 'B' : '-',
            transitionSupportsSpeed(id) ? 'S' : '-'};
        EXPECT_EQ(viaLookups, rows[i].flags) << rows[i].id;
    }
    const QStringList types = getTransitionTypes();
    EXPECT_EQ(types.size(), 15);
    EXPECT_EQ(types.front(), QStringLiteral("none"));
    EXPECT_EQ(types.back(), QStringLiteral("newsflash"));
}

TEST(TransitionCatalogue, LookupsNormaliseAndFallBack)
{
    // Outer spaces and case are ignored; an unknown or empty id gives the row none.
    EXPECT_EQ(findTransitionOption(u"  Fade ").id, QStringLiteral("fade"));
    EXPECT_EQ(findTransitionOption(u"spin").id, QStringLiteral("none"));
    EXPECT_EQ(findTransitionOption(u"").id, QStringLiteral("none"));
    EXPECT_FALSE(transitionSupportsSpeed(u"spin"));
    EXPECT_TRUE(transitionSupportsDirection(u"PUSH"));
    EXPECT_EQ(formatTransitionName(u"newsflash"), QStringLiteral("Newsflash"));
    EXPECT_EQ(formatTransitionName(u"spin"), QStringLiteral("None (Cut)"));
}

TEST(TransitionCatalogue, SpeedsAndDurations)
{
    struct Case {
        const char16_t* id;
        std::chrono::milliseconds duration;
    };
    // Only fast and slow leave the 600 ms default here; the empty text gets it too.
    const Case cases[] = {
        {u"fast", 300ms}, {u"FAST", 300ms}, {u" slow ", 1200ms},
        {u"med", 600ms},  {u"", 600ms},     {u"medium", 600ms},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveTransitionDuration(c.id), c.duration) << QString::fromUtf16(c.id).toStdString();
    }
    const std::vector<TransitionSpeedOption>& speeds = transitionSpeedOptions();
    ASSERT_EQ(speeds.size(), 3u);
    EXPECT_EQ(speeds[0].label, QStringLiteral("Fast (0.25s)"));
    EXPECT_EQ(speeds[1].label, QStringLiteral("Medium (0.5s)"));
    EXPECT_EQ(speeds[2].label, QStringLiteral("Slow (1.0s)"));
    EXPECT_EQ(speeds[2].duration(), 1200ms);
}

TEST(TransitionCatalogue, OptionListsAndAdvanceText)
{
    // Joins each row to id=label, so one list comparison checks ids, labels and order together.
    auto ids = [](const auto& list) {
        QStringList out;
        for (const auto& row : list) {
            out << row.id + QLatin1Char('=') + row.label;
        }
        return out;
    };
    EXPECT_EQ(ids(transitionDirectionOptions()),
              QStringList({"left=Left", "right=Right", "up=Up", "down=Down"}));
    EXPECT_EQ(ids(transitionOrientationOptions()),
              QStringList({"horizontal=Horizontal", "vertical=Vertical"}));
    EXPECT_EQ(ids(transitionInOutOptions()), QStringList({"out=Out", "in=In"}));

    EXPECT_EQ(formatAutoAdvanceDuration(5), QStringLiteral("5.0s"));
    // One decimal is kept and rounded, not cut: 12.26 becomes 12.3.
    EXPECT_EQ(formatAutoAdvanceDuration(12.26), QStringLiteral("12.3s"));
    EXPECT_EQ(formatAutoAdvanceDuration(0.5), QStringLiteral("0.5s"));
}

} // namespace
} // namespace vsp
