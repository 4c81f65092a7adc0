#include "model/NaturalCompare.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace vsp {
namespace {

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

struct Case {
    const char* a;
    const char* b;
    int expected;
};

TEST(NaturalCompare, OrdersRunsByValueThenByCodeUnits)
{
    const Case cases[] = {
        {"Hymn 9", "Hymn 10", -1},
        {"Hymn 10", "Hymn 9", 1},
        {"Hymn 01", "Hymn 1", 0}, // equal numbers go on to the next run
        {"Hymn", "Hymn 2", -1},   // fewer runs first
        {"Hymn 2", "Hymn", 1},
        {"abc", "abc", 0},
        {"", "", 0},
        {"", "a", -1},
        {"Apple", "apple", -1}, // upper case before lower case
        {"a2b", "a2c", -1},
        {"a10b", "a9z", 1},
        {"1", "a", -1},        // digit run against text: code units ('1' < 'a')
        {"x 007", "x 7a", -1}, // 007 equals 7, then the text with fewer runs
        {"Ä1", "Z1", 1},       // code units, not locale order
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(naturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), c.expected)
            << c.a << " vs " << c.b;
    }
}

TEST(NaturalCompare, LongDigitRunsCompareByValueWithoutOverflow)
{
    const QString twentyFiveDigits = QStringLiteral("1234567890123456789012345");
    const QString max64 = QStringLiteral("18446744073709551615"); // 2^64 - 1
    const Case cases[] = {
        {"n99999999999999999999999", "n100000000000000000000000", -1},
        {"n100000000000000000000001", "n100000000000000000000000", 1},
        {"n000000000000000000000000000042", "n42", 0},
        {"n18446744073709551616", "n18446744073709551615", 1}, // 2^64 against 2^64 - 1
        {"n9223372036854775808", "n9223372036854775807", 1},   // just past the signed range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(naturalCompare(QString::fromLatin1(c.a), QString::fromLatin1(c.b))), c.expected)
            << c.a << " vs " << c.b;
    }
    EXPECT_EQ(naturalCompare(twentyFiveDigits, twentyFiveDigits), 0);
    EXPECT_LT(naturalCompare(max64, twentyFiveDigits), 0);
}

TEST(NaturalCompare, SortsAHymnList)
{
    QStringList names = {QStringLiteral("Hymn 100"), QStringLiteral("Hymn 20"), QStringLiteral("hymn 3"),
                         QStringLiteral("Hymn 3"),   QStringLiteral("Hymn 3a"), QStringLiteral("Hymn")};
    std::sort(names.begin(), names.end(), NaturalLess{});
    const QStringList expected = {QStringLiteral("Hymn"),     QStringLiteral("Hymn 3"),
                                  QStringLiteral("Hymn 3a"),  QStringLiteral("Hymn 20"),
                                  QStringLiteral("Hymn 100"), QStringLiteral("hymn 3")};
    EXPECT_EQ(names, expected);
}

} // namespace
} // namespace vsp
