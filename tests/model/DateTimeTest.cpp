/*
 * Checks date formatting and parsing in a fixed time zone, and the uniqueness of generated ids.
 * The date tests use a fixture that sets the zone before each of them runs, because local times
 * depend on it. The id test stands outside the fixture and swaps in its own clock source, which it
 * has to remove again.
 */
#include "model/Clock.h"
#include "model/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace vsp {
namespace {

class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed zone with an offset makes local/UTC mix-ups visible.
        setenv("TZ", "Europe/Berlin", 1);
        // Makes the C library take up the new TZ value. Nothing restores the old zone, so it stays
        // set for the rest of the process.
        tzset();
    }
};

TEST_F(DateTimeTest, Iso8601Forms)
{
    const auto utc = DateTime::fromMicrosecondsSinceEpoch(1741515300'123000, true); // 2025-03-09T10:15:00.123Z
    EXPECT_EQ(utc.toIso8601(), QStringLiteral("2025-03-09T10:15:00.123Z"));
    // Whole milliseconds print three decimals; adding 456 microseconds to .123 needs six.
    EXPECT_EQ(utc.addMicroseconds(456).toIso8601(), QStringLiteral("2025-03-09T10:15:00.123456Z"));
    EXPECT_EQ(utc.toLocal().toIso8601(), QStringLiteral("2025-03-09T11:15:00.123"));
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(0, true).toIso8601(), QStringLiteral("1970-01-01T00:00:00.000Z"));
}

TEST_F(DateTimeTest, ParseRoundTripsAndLenientForms)
{
    // The text carries no zone suffix, so parse must read it back as local time.
    const auto local = DateTime::fromFields(2024, 7, 1, 9, 30, 5, 250001);
    const auto parsed = DateTime::parse(local.toIso8601());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, local);
    EXPECT_FALSE(parsed->isUtc());

    struct Case {
        const char* text;
        const char* utcIso; // nullptr: does not parse
    };
    // Extra digits are cut, not rounded: .123456789 gives .123456. An offset is subtracted, so
    // 10:15 at -0230 becomes 12:45 UTC, and month 13 rolls into the next January.
    const Case cases[] = {
        {"2025-03-09T10:15:00.123Z", "2025-03-09T10:15:00.123Z"},
        {"2025-03-09T10:15:00.123456789Z", "2025-03-09T10:15:00.123456Z"},
        {"2025-03-09 10:15:00+01:00", "2025-03-09T09:15:00.000Z"},
        {"20250309T101500-0230", "2025-03-09T12:45:00.000Z"},
        {"2025-03-09", "2025-03-08T23:00:00.000Z"}, // local midnight in Berlin
        {"2025-13-01T00:00:00Z", "2026-01-01T00:00:00.000Z"},
        {"not a date", nullptr},
        {"2025-3-9", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto d = DateTime::parse(QString::fromUtf8(c.text));
        if (c.utcIso == nullptr) {
            EXPECT_FALSE(d.has_value()) << c.text;
        } else {
            ASSERT_TRUE(d.has_value()) << c.text;
            EXPECT_EQ(d->toUtc().toIso8601(), QString::fromUtf8(c.utcIso)) << c.text;
        }
    }
}

TEST(Clock, UniqueMicrosNeverRepeatEvenWithAFrozenClock)
{
    clock::setNowForTesting([] { return std::int64_t{1'000'000}; });
    // A set drops duplicates, so a size of 1000 proves that no id came up twice.
    std::set<QString> ids;
    for (int i = 0; i < 1000; ++i) {
        ids.insert(ids::make(QStringLiteral("blank")));
    }
    // An empty function removes the frozen clock, so that it does not leak into later tests.
    clock::setNowForTesting({});
    EXPECT_EQ(ids.size(), 1000u);
    EXPECT_TRUE(ids.begin()->startsWith(QStringLiteral("blank_")));
    const QString uuid = ids::uuidV4();
    EXPECT_EQ(uuid.size(), 36);
    // Index 14 follows eight digits, a dash, four digits and a dash, and holds the UUID's version
    // digit.
    EXPECT_EQ(uuid[14], QLatin1Char('4'));
}

} // namespace
} // namespace vsp
