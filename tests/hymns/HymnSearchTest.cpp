/*
 * Pins down how a typed query is scored against a hymn, how the scored hymns are ranked, and how a
 * number is reduced to a plain form and looked up. Two small helpers build entries and flatten a
 * result to its numbers. The table-driven tests loop over rows of input and expected outcome and
 * print the row's query or input when one fails. The tests share no state, so their order does not
 * matter.
 */
#include "hymns/HymnSearch.h"

#include "HymnsTestSupport.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

// A caller may leave out the title and the id, which then read "Hymn" and "entry". Neither holds a
// digit, so a row that uses the defaults with a digit query is scored by its number alone.
HymnMetadata entry(const QString& number, const QString& title = QStringLiteral("Hymn"),
                   const QString& id = QStringLiteral("entry"))
{
    return {.id = id, .number = number, .hymnalId = QStringLiteral("cnmr"), .title = title};
}

QStringList numbersFound(const QList<HymnMetadata>& hymns)
{
    QStringList numbers;
    for (const HymnMetadata& h : hymns) {
        numbers.append(h.number);
    }
    return numbers;
}

TEST(HymnSearch, ScoresOfTheWorkedExamples)
{
    struct Case {
        const char* query;
        HymnMetadata hymn;
        double score;
    };
    const QString longRun = QStringLiteral("123456789012345678901234567890");
    // The query 205 earns 3000 on the number 205 but 2500 on 205a, and 05 earns 2200 as the end of
    // 105. In a title, "grace" covers 5 of the 13 characters of "Amazing Grace", which gives 1200
    // + 38.46, while "amazing" stands at its start and earns 1400.
    const Case cases[] = {
        {"205", entry("205"), 3000},
        {"205", entry("205a"), 2500},
        {"205", entry("S-205"), 3000},
        {"05", entry("105"), 2200},
        {"05", entry("5"), 2500},
        {"05", entry("051"), 2000},
        {"007", entry("7"), 2500},
        {"2", entry("12"), 2200},
        {"20", entry("1205"), 1800},
        {"20", entry("x205y"), 2000},                // the tail 205y begins with it
        {"31", entry("1", "Hymn", "hymn_31"), 2500}, // the id's digits
        {"amazing grace", entry("900", "Amazing Grace"), 1600},
        {"12", entry("12", "12 Days"), 3300},
        {"grace", entry("900", "Amazing Grace"), 1200 + 100.0 * 5 / 13},
        {"amazing", entry("900", "Amazing Grace"), 1400},
        {"holy faithful", entry("900", "Great Is Thy Faithfulness"), 200},
        {"holy faithful", entry("900", "Faithful and Holy"), 1100},
        {"holy, faithful!", entry("900", "Faithful and Holy!"),
         200}, // "faithful!" can never lie inside a word
        {"agc", entry("900", "Amazing Grace"), 165},
        {"zz", entry("900", "Amazing Grace"), 0},
        {"x", entry("900", "Amazing Grace"), 0},
        {"  AMAZING GRACE ", entry("900", " amazing grace"), 1600},
        // Digit runs far beyond a 64-bit integer compare by value, as text.
        {"123456789012345678901234567890", entry("0" + longRun + "b"), 2500},
        {"123456789012345678901234567890", entry("99" + longRun), 2200},
        {"123456789012345678901234567891", entry(longRun), 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(hymnSearchScore(c.hymn, QString::fromUtf8(c.query)), c.score)
            << c.query << " vs " << c.hymn.number.toStdString() << " / " << c.hymn.title.toStdString();
    }
}

TEST(HymnSearch, BlankQueryReturnsEntriesUnscoredInListOrder)
{
    // The numbers 10, 9, 1 are in neither text order nor ascending order, so a search that sorted
    // a blank query's result would fail here.
    const QList<HymnMetadata> hymns{entry("10", "A", "a"), entry("9", "B", "b"), entry("1", "C", "c")};
    EXPECT_EQ(searchHymns(hymns, QStringLiteral("   ")), hymns);
    EXPECT_EQ(
        numbersFound(searchHymns(hymns, QString(), QSet<QString>{QStringLiteral("c"), QStringLiteral("a")})),
        (QStringList{"10", "1"}));
}

TEST(HymnSearch, RanksByScoreThenNaturalNumberOrderAndHonoursAllowedIds)
{
    // The number 100 is listed first although 9 and 9a must come out ahead of it, which a plain
    // text sort would not give. Entry d has no "grace" in its title and must drop out.
    const QList<HymnMetadata> hymns{
        entry("100", "Grace Alone", "a"),     entry("10", "Amazing Grace", "b"),
        entry("9", "Grace Greater", "c"),     entry("205", "Unrelated", "d"),
        entry("9a", "Grace Upon Grace", "e"),
    };
    // "grace": b contains it (1200 + 100*5/13); a, c and e begin with it (1400, ties by number).
    EXPECT_EQ(numbersFound(searchHymns(hymns, QStringLiteral("grace"))), (QStringList{"9", "9a", "100", "10"}));
    EXPECT_EQ(numbersFound(searchHymns(hymns, QStringLiteral("grace"),
                                    QSet<QString>{QStringLiteral("a"), QStringLiteral("b")})),
              (QStringList{"100", "10"}));
    EXPECT_TRUE(searchHymns(hymns, QStringLiteral("qqq")).isEmpty());
}

TEST(HymnSearch, NormalizeHymnNumber)
{
    // Leading zeros go as long as a digit remains, so 00 ends as 0 and 00a as 0a. Padding is cut
    // and letters become lower case, but zeros behind a prefix stay, as in S-007.
    const std::pair<const char*, const char*> cases[] = {
        {"007", "7"},  {"0", "0"},        {"00", "0"}, {"0a", "0a"},
        {"00a", "0a"}, {" 012B ", "12b"}, {"", ""},    {"S-007", "s-007"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(normalizeHymnNumber(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    }
}

TEST(HymnSearch, FindHymnByNumberPrefersExactThenNormalisedThenPrefixed)
{
    struct Case {
        QList<HymnMetadata> hymns;
        const char* query;
        std::optional<QString> foundId;
    };
    // Several rows put the weaker match first in the list, so list order cannot decide. For the
    // query 12, "CNMR 12" stands ahead of 012, yet 012 wins because it equals 12 once its zeros
    // are gone.
    const Case cases[] = {
        {{entry("7", "T", "seven")}, "007", "seven"},
        {{entry("007", "T", "zeros"), entry("7", "T", "seven")}, "007", "zeros"},
        {{entry("CNMR 12", "T", "prefixed"), entry("012", "T", "zeros")}, "12", "zeros"},
        {{entry("CNMR 12", "T", "prefixed")}, "12", "prefixed"},
        {{entry("CNMR 12", "T", "prefixed")}, "012", "prefixed"},
        {{entry("S-7", "T", "prefixed"), entry("7", "T", "seven")}, "7", "seven"},
        {{entry("No. 4.1a", "T", "decimal")}, "4.1A", "decimal"},
        {{entry("12 A", "T", "spaced")}, "12", std::nullopt},
        {{entry("7")}, "  ", std::nullopt},
        {{entry("7")}, "8", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<HymnMetadata> found = findHymnByNumber(c.hymns, QString::fromUtf8(c.query));
        // Comparing ids tells apart two entries whose numbers reduce to the same value, such as
        // 007 and 7.
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.foundId) << c.query;
    }
}

} // namespace
} // namespace vsp
