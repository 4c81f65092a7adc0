/*
 * Checks the records exchanged with remote devices: messages, client details and discovery
 * beacons. Messages are built by factories, turned into text by serialize and read back by
 * deserializeRemoteMessage, which answers bad input with an empty optional and a log record.
 * Client details behave differently, as a value of the wrong JSON type throws. The fixture holds
 * the clock still, so timestamps taken from it can be compared exactly.
 */
#include "model/Clock.h"
#include "model/DiscoveredServer.h"
#include "model/Logger.h"
#include "model/RemoteClientInfo.h"
#include "model/RemoteMessage.h"

#include <gtest/gtest.h>
#include <unordered_set>
#include <vector>

namespace vsp {
namespace {

// In microseconds, while message timestamps are in milliseconds: divided by 1000 it gives the
// 1772356502123 seen in the expected JSON.
constexpr std::int64_t kNowMicros = 1772356502123000;

// Tests that depend on the time need this fixture. The clock override is shared by the whole
// program, so TearDown clears it before another test runs.
class RemoteRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock::setNowForTesting([] { return kNowMicros; });
    }
    void TearDown() override { clock::setNowForTesting({}); }
};

std::optional<RemoteMessage> decode(const char* text) { return deserializeRemoteMessage(QByteArray(text)); }

TEST_F(RemoteRecords, MessageWritesKeysInOrderAndOmitsAbsentSender)
{
    EXPECT_EQ(serialize(RemoteMessage::pong(QStringLiteral("server"))),
              QByteArray(R"({"type":"pong","payload":{},"senderId":"server","timestamp":1772356502123})"));
    EXPECT_EQ(
        serialize(RemoteMessage::permissionUpdate(QStringLiteral("c1"), RemoteRole::Controller)),
        QByteArray(
            R"({"type":"permission_update","payload":{"clientId":"c1","role":"controller"},"timestamp":1772356502123})"));
}

TEST_F(RemoteRecords, DeserializeReadsDefaultsAndCutsFractions)
{
    const auto bare = decode(R"({"payload":{"a":1}})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->type, QStringLiteral("unknown"));
    EXPECT_EQ(bare->payload, Json::parse(R"({"a":1})"));
    EXPECT_EQ(bare->senderId, std::nullopt);
    EXPECT_EQ(bare->timestamp, kNowMicros / 1000);

    // The fraction is cut, not rounded: 1700000000123.9 becomes 1700000000123, where rounding
    // would give 124 at the end.
    const auto fraction = decode(R"({"type":"command","timestamp":1700000000123.9,"senderId":"c"})");
    ASSERT_TRUE(fraction);
    EXPECT_EQ(fraction->timestamp, 1700000000123);
    EXPECT_EQ(fraction->senderId, QStringLiteral("c"));

    const auto roundTrip = deserializeRemoteMessage(serialize(RemoteMessage::pong(QStringLiteral("s"))));
    ASSERT_TRUE(roundTrip);
    // The second pong is made by a separate call and equals the first only because the clock
    // stands still.
    EXPECT_EQ(*roundTrip, RemoteMessage::pong(QStringLiteral("s")));
}

TEST_F(RemoteRecords, TimestampsOutsideSixtyFourBitsAreClamped)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // Converting a double outside the 64-bit range to an integer is undefined in C++, so such
    // values must be clamped first. 18446744073709551615 fits only an unsigned integer, and 9.3e18
    // lies just above the signed maximum of about 9.22e18. The two exact limits must come through
    // unchanged.
    const struct {
        const char* text;
        std::int64_t expected;
    } cases[] = {
        {R"({"timestamp":1e300})", max},
        {R"({"timestamp":-1e300})", min},
        {R"({"timestamp":18446744073709551615})", max},
        {R"({"timestamp":9223372036854775807})", max},
        {R"({"timestamp":-9223372036854775808})", min},
        {R"({"timestamp":9.3e18})", max},
    };
    for (const auto& c : cases) {
        const auto message = decode(c.text);
        ASSERT_TRUE(message) << c.text;
        EXPECT_EQ(message->timestamp, c.expected) << c.text;
    }
}

TEST_F(RemoteRecords, MalformedInputGivesNoneAndOneFineLine)
{
    // The expected records are at Fine, below the Info level that is set again after the loop;
    // without this the listener would see none.
    log::setRootLevel(log::Level::Fine);
    std::vector<log::LogRecord> seen;
    auto remove = log::addRecordListener([&](const log::LogRecord& r) { seen.push_back(r); });
    const char* bad[] = {
        "[1,2]",
        "not json",
        R"({"type":5})",
        R"({"payload":[1]})",
        R"({"senderId":7})",
        R"({"timestamp":"soon"})",
        "\"text\"",
        "",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(decode(text)) << text;
    }
    // The listener holds a reference to the local vector, so it has to be removed before the test
    // ends.
    remove();
    log::setRootLevel(log::Level::Info);
    ASSERT_EQ(seen.size(), std::size(bad));
    for (const log::LogRecord& r : seen) {
        EXPECT_EQ(r.loggerName, QStringLiteral("vsp.shared.protocol"));
        EXPECT_EQ(r.level, log::Level::Fine);
        EXPECT_EQ(r.message, QStringLiteral("Ignoring malformed remote message"));
        EXPECT_TRUE(r.error.has_value());
    }
}

TEST_F(RemoteRecords, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    // Puts depth arrays inside payload.x. With the two outer objects, a depth of the maximum minus
    // 2 lands exactly on the limit and passes, and one more is refused.
    auto nested = [](int depth) {
        QByteArray text = R"({"type":"command","payload":{"x":)";
        text += QByteArray(depth, '[') + QByteArray(depth, ']') + "}}";
        return text;
    };
    // Envelope and payload take two levels.
    EXPECT_TRUE(deserializeRemoteMessage(nested(kRemoteMessageMaxDepth - 2)));
    EXPECT_FALSE(deserializeRemoteMessage(nested(kRemoteMessageMaxDepth - 1)));
    EXPECT_FALSE(deserializeRemoteMessage(nested(1'000'000)));
    // Unterminated deep input as well.
    EXPECT_FALSE(deserializeRemoteMessage(QByteArray(1'000'000, '{')));
}

TEST_F(RemoteRecords, RoleFromStringIsStrictAboutTheWord)
{
    // Case is ignored but spaces are not trimmed, and what is not recognised falls back to Viewer,
    // the role with less power to gain by mistake.
    EXPECT_EQ(remoteRoleFromString(QStringLiteral("Controller")), RemoteRole::Controller);
    EXPECT_EQ(remoteRoleFromString(QStringLiteral(" controller")), RemoteRole::Viewer);
    EXPECT_EQ(remoteRoleFromString(std::nullopt), RemoteRole::Viewer);
    EXPECT_EQ(remoteRoleText(RemoteRole::Viewer), QStringLiteral("RemoteRole.viewer"));
}

TEST_F(RemoteRecords, ClientInfoDefaultsAndJsonForm)
{
    const RemoteClientInfo empty = remoteClientInfoFromJson(Json::object());
    EXPECT_EQ(empty.id, QStringLiteral("unknown"));
    EXPECT_EQ(empty.name, QStringLiteral("Remote Device"));
    EXPECT_EQ(empty.platform, QStringLiteral("unknown"));
    EXPECT_EQ(empty.role, RemoteRole::Viewer);
    EXPECT_EQ(empty.connectedAt.microsecondsSinceEpoch(), kNowMicros);
    EXPECT_EQ(empty.ipAddress, std::nullopt);
    // An absent address is written as null, unlike the sender of a message, whose key is left out.
    EXPECT_EQ(toJson(empty)["ipAddress"], Json(nullptr));

    const RemoteClientInfo client{
        .id = QStringLiteral("client_1"),
        .name = QStringLiteral("Remote Device (10.0.0.5)"),
        .platform = QStringLiteral("web"),
        .role = RemoteRole::Controller,
        .connectedAt = DateTime::fromMicrosecondsSinceEpoch(kNowMicros + 7, true),
        .ipAddress = QStringLiteral("10.0.0.5"),
    };
    // The 7 microseconds added above show up as .123007, so the date is written at full precision
    // and the round trip below loses nothing.
    EXPECT_EQ(toJson(client).dump(),
              R"j({"id":"client_1","name":"Remote Device (10.0.0.5)","platform":"web","role":"controller",)j"
              R"j("connectedAt":"2026-03-01T09:15:02.123007Z","ipAddress":"10.0.0.5"})j");
    EXPECT_EQ(remoteClientInfoFromJson(toJson(client)), client);

    // An empty optional means keep the present value, so the address survives here.
    const RemoteClientInfo renamed =
        client.copyWith(RemoteRole::Viewer, std::nullopt, QStringLiteral("Tablet"));
    EXPECT_EQ(renamed.role, RemoteRole::Viewer);
    EXPECT_EQ(renamed.name, QStringLiteral("Tablet"));
    EXPECT_EQ(renamed.connectedAt, client.connectedAt);
    EXPECT_EQ(renamed.ipAddress, client.ipAddress);

    // Text that is not a date falls back to the current time, but a number in its place is a type
    // error and throws.
    const RemoteClientInfo badDate = remoteClientInfoFromJson(Json::parse(R"({"connectedAt":"yesterday"})"));
    EXPECT_EQ(badDate.connectedAt.microsecondsSinceEpoch(), kNowMicros);
    EXPECT_THROW(remoteClientInfoFromJson(Json::parse(R"({"connectedAt":5})")), JsonTypeError);
    EXPECT_THROW(remoteClientInfoFromJson(Json::parse(R"({"id":5})")), JsonTypeError);
}

TEST_F(RemoteRecords, BeaconComparesByIdHostAndPort)
{
    const DiscoveredServer a =
        DiscoveredServer::make(QStringLiteral("s1"), QStringLiteral("Hall"), QStringLiteral("192.168.1.4"),
                               4848, QStringLiteral("Morning"), true);
    DiscoveredServer b = a;
    b.title = QStringLiteral("Evening");
    b.name = QStringLiteral("Chapel");
    EXPECT_EQ(a, b);
    // Equal values must have equal hashes, or the set below could keep both. Title and name
    // therefore stay out of the hash as they do out of the comparison.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(std::unordered_set<DiscoveredServer>({a, b}).size(), 1u);
    b.port = 4849;
    EXPECT_NE(a, b);

    EXPECT_EQ(
        toBroadcastPayload(a),
        QByteArray(
            R"({"protocol":"vsp-discovery-v1","id":"s1","name":"Hall","host":"192.168.1.4","port":4848,)"
            R"("title":"Morning","presenting":true,"version":"1.0.25","timestamp":1772356502123})"));
}

} // namespace
} // namespace vsp
