/*
 * Covers the order of a hymn's parts and the default running order built from their labels. The
 * first test checks the comparison pair by pair and then through a sort, and the second gives a
 * list of labels and expects the sequence to be sung, in which a chorus may appear several times.
 */
#include "hymns/PortionOrder.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace vsp {
namespace {

QStringList sortedByPortions(QStringList labels)
{
    std::stable_sort(labels.begin(), labels.end(),
                     [](const QString& a, const QString& b) { return comparePortions(a, b) < 0; });
    return labels;
}

TEST(PortionOrder, CompareTable)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // The pair with 21 and 20 digits lies beyond a 64-bit integer, so its numbers cannot be
    // compared by converting them to one.
    const Case cases[] = {
        {"Title Slide", "title", 0},
        {"Title Slide", "Verse 1", -1},
        {"Amen", "My title", 1},
        {"Verse 2", "Chorus", -1},
        {"Coda", "verse 9", 1},
        {"Verse 2", "Verse 10", -1},
        {"  VERSE 3 ", "verse 3", 0},
        {"Verse", "Verse 0", -1},     // equal numbers (0), then text
        {"Verse 007", "Verse 7", -1}, // equal numbers, then text by code units
        {"Verse 100000000000000000000", "Verse 99999999999999999999", 1},
        {"Amen", "Chorus", -1},
        {"Chorus", "Amen", 1},
    };
    for (const Case& c : cases) {
        const int result = comparePortions(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        // The comparison promises a sign and no particular size, so a result of 7 is first reduced
        // to (1) - (0) = 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(sortedByPortions({"Verse 10", "Verse 2", "Chorus", "Title Slide"}),
              (QStringList{"Title Slide", "Verse 2", "Verse 10", "Chorus"}));
}

TEST(PortionOrder, DefaultPartsTable)
{
    struct Case {
        QStringList labels;
        QStringList expected;
    };
    // A title slide leads each expected list, even where the labels have none. With both choruses
    // present, "Chorus" follows Verse 1 and "Last Chorus" takes its place after Verse 2, the last
    // verse.
    const Case cases[] = {
        {{"Title Slide", "Verse 1", "Verse 2", "Verse 3", "Amen", "Chorus"},
         {"Title Slide", "Verse 1", "Chorus", "Verse 2", "Chorus", "Verse 3", "Chorus", "Amen"}},
        // No chorus label: the chorus after Verse 1 falls away.
        {{"Title Slide", "Verse 1", "Verse 2", "Last Chorus"},
         {"Title Slide", "Verse 1", "Verse 2", "Last Chorus"}},
        {{"Title Slide", "Verse 2", "Verse 1", "Chorus", "Last Chorus"},
         {"Title Slide", "Verse 1", "Chorus", "Verse 2", "Last Chorus"}},
        // No verse: every label, then the amen again; the title twice.
        {{"Title Slide", "Chorus", "Amen"}, {"Title Slide", "Title Slide", "Amen", "Chorus", "Amen"}},
        {{"Title Slide", "Verse 1", "Coda", "Amen"}, {"Title Slide", "Verse 1", "Coda", "Amen"}},
        {{"Verse 1", "Refrain"}, {"Title Slide", "Verse 1"}},
        {{}, {"Title Slide"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calculateDefaultParts(c.labels), c.expected) << c.labels.join(", ").toStdString();
    }
}

} // namespace
} // namespace vsp
