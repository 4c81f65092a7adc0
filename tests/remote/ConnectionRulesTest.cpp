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
    bool paired = false;
    bool identified = false;
};

struct Case {
    const char* what;
    std::size_t total;
    std::size_t perAddress;
    std::vector<Held> held; // in the order they were accepted
    const char* newcomer;
    bool admitted;
    std::optional<std::size_t> pushedOut; // index into `held`
};

TEST(ConnectionRules, ANewcomerTakesThePlaceTheRulesGiveIt)
{
    const std::vector<Case> cases = {
        {"room left", 4, 16, {{"a"}, {"b"}}, "c", true, std::nullopt},
        {"one address holds its share", 8, 2, {{"a"}, {"a"}}, "a", false, std::nullopt},
        {"the oldest unpaired one of the address holding the most",
         4,
         16,
         {{"a", true}, {"a"}, {"a"}, {"b"}},
         "c",
         true,
         1},
        {"an address that holds one takes only from one holding three",
         4,
         16,
         {{"a"}, {"b"}, {"b"}, {"c"}},
         "a",
         false,
         std::nullopt},
        {"every address holds one: the oldest that never identified",
         3,
         16,
         {{"a", false, true}, {"b"}, {"c"}},
         "d",
         true,
         1},
        {"every connection identified: the oldest phone",
         3,
         16,
         {{"a", false, true}, {"b", false, true}, {"c", false, true}},
         "d",
         true,
         0},
        {"paired controllers never give way", 2, 16, {{"a", true}, {"b", true}}, "c", false, std::nullopt},
        {"an address holding one is not let in by pushing out another holding one",
         3,
         16,
         {{"a"}, {"b"}, {"c"}},
         "a",
         false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        Places places(c.total, c.perAddress, QStringLiteral("connection"), QStringLiteral("connections"));
        std::vector<std::unique_ptr<ConnectionSlot>> open;
        for (const Held& held : c.held) {
            open.push_back(places.take(QString::fromLatin1(held.address)));
            if (held.paired) {
                open.back()->markPaired();
            }
            if (held.identified) {
                open.back()->markIdentified();
            }
        }
        const Admission admission = places.admission(QString::fromLatin1(c.newcomer));
        EXPECT_EQ(admission.admitted, c.admitted) << c.what;
        EXPECT_EQ(admission.refusal.isEmpty(), c.admitted) << c.what;
        const ConnectionSlot* expected = c.pushedOut ? open[*c.pushedOut].get() : nullptr;
        EXPECT_EQ(admission.pushOut, expected) << c.what;
    }
}

// Places taken by newcomers from new addresses go round the oldest ones: the newcomer is the
// newest, so it is the last to give way, and two addresses never take each other's place in turn.
TEST(ConnectionRules, PlacesGoRoundTheOldestAndNeverSwapBack)
{
    Places places(3, 16, QStringLiteral("connection"), QStringLiteral("connections"));
    std::vector<std::unique_ptr<ConnectionSlot>> open;
    for (const char* address : {"a", "b", "c"}) {
        open.push_back(places.take(QString::fromLatin1(address)));
    }
    const auto arrive = [&](const char* address) -> QString {
        const Admission admission = places.admission(QString::fromLatin1(address));
        if (!admission.admitted) {
            return QStringLiteral("refused");
        }
        QString gaveWay;
        if (admission.pushOut) {
            gaveWay = admission.pushOut->address();
            std::erase_if(open, [&](const auto& slot) { return slot.get() == admission.pushOut; });
        }
        open.push_back(places.take(QString::fromLatin1(address)));
        return gaveWay;
    };
    EXPECT_EQ(arrive("d"), QStringLiteral("a"));
    EXPECT_EQ(arrive("a"), QStringLiteral("b")) << "a comes back in the place of the next oldest, not of d";
    EXPECT_EQ(arrive("b"), QStringLiteral("c"));
    EXPECT_EQ(arrive("c"), QStringLiteral("d"));
    EXPECT_EQ(arrive("a"), QStringLiteral("refused")) << "a holds one already";
}

} // namespace
} // namespace vsp::remote
