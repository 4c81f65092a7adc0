// Who gets a place when the server is full, without a server: the rule on its own, case by case.

#include "remote/ConnectionRules.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace vsp::remote {
namespace {

struct Held {
    const char* address;
    bool served = false;
    bool paired = false;
};

struct Case {
    const char* what;
    std::size_t places;     // served places
    std::size_t waiting;    // places to wait for a request in
    std::vector<Held> held; // in the order they were accepted
    const char* newcomer;
    bool waits;                           // let in to send its request
    std::optional<std::size_t> pushedOut; // index into `held`
    bool served = false;                  // and then given a served place
};

// A newcomer arrives (Places::arrival) and then sends its request (Places::serve).
TEST(ConnectionRules, ANewcomerTakesOnlyThePlaceOfOneNeverServed)
{
    const std::vector<Case> cases = {
        {"room left", 4, 4, {{"a", true}, {"b"}}, "c", true, std::nullopt, true},
        {"one address holds its share", 8, 8, {{"a", true}, {"a"}, {"a"}}, "a", false, std::nullopt},
        {"served places full: it waits, then is refused",
         2,
         4,
         {{"a", true}, {"b", true}},
         "c",
         true,
         std::nullopt,
         false},
        {"waiting places full: the youngest of the address holding the most waiting gives way",
         8,
         3,
         {{"a"}, {"b"}, {"b"}, {"a", true}, {"a", true}, {"c"}},
         "d",
         true,
         2,
         true},
        {"equal holders: the one that has waited longest",
         8,
         3,
         {{"b"}, {"a"}, {"c"}, {"b", true}},
         "d",
         true,
         0,
         true},
        {"its own address may be the one that gives way", 8, 2, {{"a"}, {"a"}}, "a", true, 1, true},
        {"paired controllers are served beyond the places",
         1,
         2,
         {{"a", true, true}, {"b", true, true}},
         "c",
         true,
         std::nullopt,
         false},
        {"nobody served ever gives way, however many addresses hold one",
         3,
         0,
         {{"a", true}, {"b", true}, {"c", true}},
         "d",
         false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        Places places(c.places, 3, c.waiting, QStringLiteral("connection"), QStringLiteral("connections"));
        std::vector<std::unique_ptr<ConnectionSlot>> open;
        for (const Held& held : c.held) {
            open.push_back(places.take(QString::fromLatin1(held.address)));
            if (held.paired) {
                open.back()->markPaired();
            } else if (held.served) {
                open.back()->markServed();
            }
        }
        const Admission arrival = places.arrival(QString::fromLatin1(c.newcomer));
        EXPECT_EQ(arrival.admitted, c.waits) << c.what;
        EXPECT_EQ(arrival.refusal.isEmpty(), c.waits) << c.what;
        const ConnectionSlot* expected = c.pushedOut ? open[*c.pushedOut].get() : nullptr;
        EXPECT_EQ(arrival.pushOut, expected) << c.what;
        if (!arrival.admitted) {
            continue;
        }
        if (arrival.pushOut) {
            arrival.pushOut->release();
        }
        auto slot = places.take(QString::fromLatin1(c.newcomer));
        const Admission served = places.serve(*slot);
        EXPECT_EQ(served.admitted, c.served) << c.what;
        EXPECT_EQ(served.full, !c.served) << c.what;
        EXPECT_EQ(slot->served(), c.served) << c.what;
    }
}

// 513 clients for 512 places, each pushed out one coming straight back: nobody served is ever
// pushed out, so the one too many is refused, every time, until a place is given back.
TEST(ConnectionRules, OneMoreThanThePlacesIsRefusedWithoutALoop)
{
    Places places(512, 16, 128, QStringLiteral("connection"), QStringLiteral("connections"));
    std::vector<std::unique_ptr<ConnectionSlot>> open;
    for (int i = 0; i < 512; ++i) {
        const QString address = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250);
        ASSERT_TRUE(places.arrival(address).admitted);
        open.push_back(places.take(address));
        ASSERT_TRUE(places.serve(*open.back()).admitted);
    }
    const QString last = QStringLiteral("10.9.9.9");
    for (int round = 0; round < 3; ++round) {
        const Admission arrival = places.arrival(last);
        ASSERT_TRUE(arrival.admitted);
        EXPECT_EQ(arrival.pushOut, nullptr);
        auto slot = places.take(last);
        const Admission served = places.serve(*slot);
        EXPECT_FALSE(served.admitted) << round;
        EXPECT_TRUE(served.full);
    }
    open.front().reset();
    auto slot = places.take(last);
    EXPECT_TRUE(places.serve(*slot).admitted) << "the place given back";
}

} // namespace
} // namespace vsp::remote
