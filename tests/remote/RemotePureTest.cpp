/*
 * Checks the parts of the remote server that can be exercised without opening a connection:
 * reading request targets and bodies, choosing cache files, PINs and their throttle, the worker's
 * state machine, WebSocket frames and the snapshot writer. The tests call the functions directly
 * and share no state with each other; only the cache test touches the disk, inside a temporary
 * folder. Time is passed in as a value where it matters, so nothing sleeps. Several tests walk a
 * table of cases and stream the input into the failure text, which tells a maintainer which row
 * broke.
 */
#include "remote/ControllerPin.h"
#include "remote/RemoteRequest.h"
#include "remote/SnapshotText.h"
#include "remote/WebSocketText.h"
#include "remote/WorkerServerState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <zlib.h>

namespace vsp::remote {
namespace {

TEST(RemoteRequest, DecodesTargetsAndRefusesNulAndBadUtf8)
{
    // In the query both "+" and "%20" stand for a blank, so "+12%2034+" is read as " 12 34 ".
    // Decoding does not trim; that is left to extractRequestPin.
    const auto target = parseRequestTarget("/ws?role=Controller&pin=+12%2034+&pin=999");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->path, QStringLiteral("/ws"));
    EXPECT_EQ(target->query.at(QStringLiteral("role")), QStringLiteral("Controller"));
    EXPECT_EQ(target->query.at(QStringLiteral("pin")), QStringLiteral(" 12 34 "))
        << "the first of a repeated key";
    // The PIN in the query wins over the second argument, which serves only when the query has
    // none. Either one loses its outer blanks but keeps inner ones, so " 12 34 " gives "12 34".
    EXPECT_EQ(extractRequestPin(*target, "555"), QStringLiteral("12 34"));
    EXPECT_EQ(extractRequestPin(RequestTarget{}, " 555 "), QStringLiteral("555"));
    // A PIN that is blank after trimming counts as missing and does not come back as an empty
    // string.
    EXPECT_EQ(extractRequestPin(*parseRequestTarget("/x?pin=%20"), ""), std::nullopt);

    // An escaped slash becomes a real one, while the malformed escape "%zz" stays as it was
    // written. The path is therefore already decoded when cacheFileName judges it.
    EXPECT_EQ(parseRequestTarget("/a%2Fb%zz")->path, QStringLiteral("/a/b%zz"));
    // Refused as a whole: targets that do not start with a slash, an escaped NUL in the path or in
    // a query value, and "%ff", which is not valid UTF-8 by itself.
    for (const char* bad : {"http://host/x", "*", "/a%00b", "/%ff", "/x?k=%00"}) {
        EXPECT_FALSE(parseRequestTarget(bad)) << bad;
    }
}

TEST(RemoteRequest, CacheNamesStayInsideTheCache)
{
    struct Case {
        const char* path;
        // An empty name means that the path has to be refused.
        std::optional<const char*> name;
    };
    // A backslash counts as a separator, so "/a\b.js" gives "a/b.js" and "/..\x" is refused like
    // "/../x". Paths with "..", ".", an empty part or a drive letter are refused outright, not
    // tidied into a usable name.
    const Case cases[] = {
        {"/", "index.html"},
        {"/remote", "index.html"},
        {"/controller", "index.html"},
        {"/app/main.js", "app/main.js"},
        {"/a\\b.js", "a/b.js"},
        {"/../x", std::nullopt},
        {"/a/../../x", std::nullopt},
        {"/..\\x", std::nullopt},
        {"//etc/passwd", std::nullopt},
        {"/C:/x", std::nullopt},
        {"/a//b", std::nullopt},
        {"/./a", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto name = cacheFileName(QString::fromUtf8(c.path));
        if (c.name) {
            EXPECT_EQ(name, QString::fromUtf8(*c.name)) << c.path;
        } else {
            EXPECT_FALSE(name) << c.path;
        }
    }

    // cacheFileName looks only at the text of a path, so it cannot notice a link on the disk that
    // leads elsewhere. resolveCacheFile covers that, which takes real files and links to test.
    // Opening the two files for writing is enough to create them.
    QTemporaryDir dir;
    const QString cache = dir.path() + "/cache";
    QDir().mkpath(cache + "/sub");
    QFile inside(cache + "/sub/a.txt");
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    QFile outside(dir.path() + "/outside.txt");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    // QFile::link takes the existing target first and the new link second. "escape.txt" leads to a
    // file outside the cache, "up" to the folder above it, and "alias.txt" to a file within it.
    ASSERT_TRUE(QFile::link(dir.path() + "/outside.txt", cache + "/escape.txt"));
    ASSERT_TRUE(QFile::link(dir.path(), cache + "/up"));
    ASSERT_TRUE(QFile::link(cache + "/sub/a.txt", cache + "/alias.txt"));
    const std::filesystem::path root(cache.toStdString());
    EXPECT_TRUE(resolveCacheFile(root, "sub/a.txt"));
    EXPECT_TRUE(resolveCacheFile(root, "alias.txt")) << "a link that stays inside is fine";
    EXPECT_FALSE(resolveCacheFile(root, "escape.txt"));
    // Here the link is a folder in the middle of the path and the last part is an ordinary file,
    // so checking only the last part for a link would let it through.
    EXPECT_FALSE(resolveCacheFile(root, "up/outside.txt"));
    // A folder is refused although it lies inside the cache, because only files can be served.
    EXPECT_FALSE(resolveCacheFile(root, "sub"));
    EXPECT_FALSE(resolveCacheFile(root, "missing.txt"));
}

TEST(RemoteRequest, SlidePathsMediaTypesAndOrigins)
{
    EXPECT_EQ(slideIndexFromPath("/api/slides/12/image"), 12);
    // The index has to be plain digits: a sign or an exponent gives no index, even where a general
    // number parser would accept the text.
    EXPECT_EQ(slideIndexFromPath("/api/slides/-1/image"), std::nullopt);
    EXPECT_EQ(slideIndexFromPath("/api/slides/1e3/image"), std::nullopt);
    EXPECT_TRUE(isSlidePicturePath("/api/slides/3/thumbnail"));
    EXPECT_FALSE(isSlidePicturePath("/api/slides/3"));
    // The ending is compared without regard to case, and an unknown one falls back to the general
    // binary type.
    EXPECT_EQ(mediaTypeForName("A.HTM"), "text/html; charset=utf-8");
    EXPECT_EQ(mediaTypeForName("x.woff2"), "font/woff2");
    EXPECT_EQ(mediaTypeForName("x.wasm"), "application/wasm");
    EXPECT_EQ(mediaTypeForName("x.bin"), "application/octet-stream");
    // A request without an Origin counts as the same origin. Otherwise scheme and host are
    // compared without regard to case, and the literal text "null" matches no host.
    EXPECT_TRUE(isSameOrigin("", "h:1"));
    EXPECT_TRUE(isSameOrigin("HTTP://H:1", "h:1"));
    EXPECT_FALSE(isSameOrigin("http://evil", "h:1"));
    EXPECT_FALSE(isSameOrigin("null", "h:1"));
}

TEST(RemoteRequest, ControlBodiesAreBoundedInDepth)
{
    // The outer object is the first level, so depth - 1 arrays go inside it: nested(64) opens 63
    // brackets and is exactly 64 levels deep, the deepest body still read.
    const auto nested = [](int depth) {
        return R"({"action":"next","x":)" + std::string(std::size_t(depth - 1), '[') +
               std::string(std::size_t(depth - 1), ']') + "}";
    };
    EXPECT_EQ(readControlBody(nested(64)).action, QStringLiteral("next"));
    // Caught by hand because the text of the error matters as well as its type.
    try {
        readControlBody(nested(65));
        ADD_FAILURE() << "a body nested 65 deep was read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The request body is nested too deeply");
    }
    // Valid JSON that is not an object is refused with a runtime_error. For the broken text below
    // only std::exception is expected, which leaves room for a JSON parser's own error type.
    EXPECT_THROW(readControlBody("[1]"), std::runtime_error);
    EXPECT_THROW(readControlBody("{"), std::exception);
}

TEST(RemoteRequest, IdentifyKeepsNoLongerIdsNamesOrPlatformsThanTheBound)
{
    const QString longest(kMaxClientFieldLength, QLatin1Char('a'));
    const QString tooLong = longest + QStringLiteral("b");
    // A surrogate pair across the bound is dropped whole, not cut in half.
    const QString pairAcross =
        QString(kMaxClientFieldLength - 1, QLatin1Char('a')) + QStringLiteral("\U0001F3B5");
    // The name is sent as the platform too, so one call checks both fields.
    const auto identify = [](const QString& id, const QString& name) {
        const ClientMessage read = readClientMessage(RemoteMessage::make(
            QStringLiteral("identify"),
            Json{{"id", id.toStdString()}, {"name", name.toStdString()}, {"platform", name.toStdString()}}));
        return std::get<IdentifyMessage>(read);
    };
    const IdentifyMessage atBound = identify(longest, longest);
    EXPECT_EQ(atBound.id, longest);
    EXPECT_EQ(atBound.name, longest);
    EXPECT_EQ(atBound.platform, longest);
    // One unit over the bound is treated in two ways: name and platform are cut to the bound, but
    // the id is dropped, since a shortened id could equal that of another client.
    const IdentifyMessage over = identify(tooLong, tooLong);
    EXPECT_EQ(over.id, std::nullopt) << "an over-long id is not cut into another client's id";
    EXPECT_EQ(over.name, longest);
    EXPECT_EQ(over.platform, longest);
    EXPECT_EQ(identify(QStringLiteral("p"), pairAcross).name,
              QString(kMaxClientFieldLength - 1, QLatin1Char('a')));
}

TEST(ControllerPin, GeneratedPinsAreSixDigitsAndCompareExactly)
{
    // The PIN is random, so one draw proves little. Over fifty draws a number that lost its
    // leading zeros is likely to turn up and fail the size check.
    for (int i = 0; i < 50; ++i) {
        const QString pin = generateControllerPin();
        ASSERT_EQ(pin.size(), 6);
        for (const QChar c : pin) {
            ASSERT_TRUE(c.isDigit());
        }
    }
    // The entered PIN is trimmed and then compared as text, so the leading zero counts. The wrong
    // ones are a missing value, an empty one, one digit too few, one too many and a different last
    // digit.
    EXPECT_TRUE(isValidControllerPin(QStringLiteral(" 012345 "), QStringLiteral("012345")));
    for (const auto& wrong :
         {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("01234"),
          std::optional<QString>("0123456"), std::optional<QString>("012346")}) {
        EXPECT_FALSE(isValidControllerPin(wrong, QStringLiteral("012345")));
    }
}

TEST(ControllerPin, ThrottleGrowsThenLocksOut)
{
    using namespace std::chrono_literals;
    PinThrottle throttle;
    // The throttle is handed the time with each call, so fixed time points replace the clock and
    // the minutes below pass at once.
    const auto t0 = PinThrottle::Clock::time_point{} + 1h;
    const QString a = QStringLiteral("10.0.0.5");
    // The first four failures cost nothing; the fifth starts a wait of one second and the sixth
    // doubles it.
    for (int i = 0; i < 4; ++i) {
        throttle.recordFailure(a, t0);
        EXPECT_EQ(throttle.retryAfter(a, t0), 0s);
    }
    throttle.recordFailure(a, t0);
    EXPECT_EQ(throttle.retryAfter(a, t0), 1s);
    throttle.recordFailure(a, t0 + 1s);
    EXPECT_EQ(throttle.retryAfter(a, t0 + 1s), 2s);
    auto now = t0 + 1s;
    // Six failures are on record here, and these bring the count to ten. The 60 s between them do
    // not reset the count, or the lockout would not be reached.
    for (int failures = 7; failures <= 10; ++failures) {
        now += 60s;
        throttle.recordFailure(a, now);
    }
    EXPECT_EQ(throttle.retryAfter(a, now), PinThrottle::lockout);
    EXPECT_EQ(throttle.retryAfter(QStringLiteral("10.0.0.6"), now), 0s) << "other addresses are not affected";
    // A success clears the address at once, even in the middle of a lockout.
    throttle.recordSuccess(a);
    EXPECT_EQ(throttle.retryAfter(a, now), 0s);
}

TEST(WorkerServerMachine, FollowsTheStartAndStopPath)
{
    // Plain ints stand in for the real server and timer. The test only asks that the same pointers
    // come back out of the states that carry them.
    const WorkerHandle server = std::make_shared<int>(1);
    const WorkerHandle timer = std::make_shared<int>(2);
    WorkerServerState state = WorkerServerIdle{};
    // transitionWorkerServer returns the next state and the caller has to store it. With
    // syncAssets set the path goes through syncing before binding, and the port travels along in
    // the state.
    state = transitionWorkerServer(state, WorkerStartRequested{.port = 4848, .syncAssets = true});
    EXPECT_EQ(state, WorkerServerState(WorkerServerSyncingAssets{.port = 4848}));
    // An event that does not fit the current state gives back an equal state, so a second start
    // cannot replace the port that is already in use for the first.
    EXPECT_EQ(transitionWorkerServer(state, WorkerStartRequested{}), state) << "refused while starting";
    state = transitionWorkerServer(state, WorkerAssetSyncCompleted{});
    state = transitionWorkerServer(state, WorkerBindingUpdated{.httpServer = server});
    EXPECT_EQ(std::get<WorkerServerBinding>(state).httpServer, server);
    state = transitionWorkerServer(
        state, WorkerBindSucceeded{.port = 5000, .primaryIp = "10.0.0.2", .httpServer = server});
    ASSERT_TRUE(std::holds_alternative<WorkerServerRunning>(state));
    state = transitionWorkerServer(state, WorkerStateSyncScheduled{.timer = timer});
    EXPECT_EQ(std::get<WorkerServerRunning>(state).stateSyncDebounce, timer);
    // Stopping takes over the server and the timer from the running state, so both can still be
    // reached while shutting down, and it keeps the error for the stopped state.
    state = transitionWorkerServer(state, WorkerStopRequested{.error = QStringLiteral("boom")});
    // This refers into state, so it must not be used after state is assigned again below.
    const auto& stopping = std::get<WorkerServerStopping>(state);
    EXPECT_EQ(stopping.httpServer, server);
    EXPECT_EQ(stopping.stateSyncDebounce, timer);
    EXPECT_EQ(transitionWorkerServer(state, WorkerStopRequested{}), state) << "a second stop does nothing";
    state = transitionWorkerServer(state, WorkerStopCompleted{});
    EXPECT_EQ(state, WorkerServerState(WorkerServerStopped{.error = QStringLiteral("boom")}));
    // A stopped server can be started again, and without an asset sync it goes straight to
    // binding.
    EXPECT_TRUE(std::holds_alternative<WorkerServerBinding>(
        transitionWorkerServer(state, WorkerStartRequested{.port = 1, .syncAssets = false})));
}

// How a browser's decoder undoes one compressed message: the flush trailer goes back on.
std::string inflateMessage(const std::string& packed, int windowBits)
{
    z_stream stream{};
    // Negative window bits make zlib expect raw deflate data, without its own header and checksum,
    // which is the form WebSocket messages use.
    if (inflateInit2(&stream, -windowBits) != Z_OK) {
        return "<init failed>";
    }
    // The length is given because the trailer starts with NUL bytes, at which a plain literal
    // would end.
    std::string input = packed + std::string("\0\0\xff\xff", 4);
    // inflate is called just once, so this megabyte has to hold the whole unpacked message; a
    // longer one would come back cut short.
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    // avail_out is the room left over, so the difference is the number of bytes written.
    out.resize(out.size() - stream.avail_out);
    inflateEnd(&stream);
    // Failures come back as text, so the comparison in the calling test fails and prints the
    // reason.
    return result == Z_OK || result == Z_STREAM_END ? out : "<inflate failed>";
}

TEST(WebSocketText, ReadsTheAgreementFromTheAnswer)
{
    struct Case {
        std::string extensions;
        DeflateAgreement expected;
    };
    // An empty agreement means plain frames. Names are matched as whole words without regard to
    // case, among several extensions if need be, and a window size may stand in quotes. A size
    // that is 8 or not a number refuses compression altogether instead of falling back to the
    // default, while client_max_window_bits leaves no trace in the result.
    const std::vector<Case> cases = {
        {"", {}},
        {"permessage-deflate; server_no_context_takeover", {.enabled = true}},
        {"Permessage-Deflate;Server_No_Context_Takeover; client_max_window_bits=15", {.enabled = true}},
        {"permessage-deflate; server_no_context_takeover; server_max_window_bits=10",
         {.enabled = true, .serverWindowBits = 10}},
        {"permessage-deflate; server_no_context_takeover; server_max_window_bits=\"12\"",
         {.enabled = true, .serverWindowBits = 12}},
        {"x-webkit-deflate-frame, permessage-deflate; server_no_context_takeover", {.enabled = true}},
        // One compressed frame cannot serve clients that keep the window between messages.
        {"permessage-deflate", {}},
        {"permessage-deflate; server_no_context_takeover; server_max_window_bits=8", {}},
        {"permessage-deflate; server_no_context_takeover; server_max_window_bits=x", {}},
        {"x-permessage-deflate-extra; server_no_context_takeover", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeflateAgreement::fromExtensions(c.extensions), c.expected) << c.extensions;
    }
}

TEST(WebSocketText, FramesCarryTheirLengthInTheShortestForm)
{
    struct Case {
        std::size_t size;
        std::string header;
    };
    // The sizes sit on both sides of each limit. Up to 125 the second byte is the length itself;
    // 0x7e announces two length bytes and 0x7f eight, highest byte first, so 65536 ends in 01 00
    // 00. Headers that contain NUL need their length spelled out, or the string would stop early.
    const std::vector<Case> cases = {
        {0, std::string("\x81\x00", 2)},
        {125, "\x81\x7d"},
        {126, std::string("\x81\x7e\x00\x7e", 4)},
        {65535, "\x81\x7e\xff\xff"},
        {65536, std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
    };
    for (const Case& c : cases) {
        const std::string payload(c.size, 'a');
        const std::string frame = encodeTextFrame(payload, false);
        // Has to hold before the lines below cut the frame, because substr throws when the header
        // would reach past the end.
        ASSERT_EQ(frame.size(), c.header.size() + c.size) << c.size;
        EXPECT_EQ(frame.substr(0, c.header.size()), c.header) << c.size;
        EXPECT_EQ(frame.substr(c.header.size()), payload);
    }
    // 0x81 with the bit 0x40 added is 0xc1. The length stays 1, so the flag only marks the payload
    // and encodeTextFrame does not compress it.
    EXPECT_EQ(encodeTextFrame("x", true).substr(0, 2), "\xc1\x01") << "the compressed-message bit";
}

TEST(WebSocketText, CompressesOnceForEveryClientThatAgreedAndStaysPlainOtherwise)
{
    // About 17 KB of nearly equal entries, which compress far below the quarter asked for later.
    // The closing "{}" follows the last comma and keeps the text valid JSON.
    std::string text = R"({"type":"state_sync","payload":{"slides":[)";
    for (int i = 0; i < 300; ++i) {
        text += R"({"index":)" + std::to_string(i) + R"(,"text":"Amazing grace, how sweet the sound"},)";
    }
    text += "{}]}}";
    const WebSocketText message(text);
    const DeflateAgreement agreed{.enabled = true};
    const auto compressed = message.frameFor(agreed, 1);
    // This compares the pointers, not the bytes: the second call has to return the very frame made
    // by the first.
    EXPECT_EQ(message.frameFor(agreed, 1), compressed) << "one frame shared by every such client";
    ASSERT_EQ(static_cast<unsigned char>((*compressed)[0]), 0xc1);
    // 0x7e means a two-byte length and so a header of four bytes, which the substr(4) below relies
    // on. The casts are needed because char may be signed.
    ASSERT_EQ(static_cast<unsigned char>((*compressed)[1]), 0x7e);
    const std::string packed = compressed->substr(4);
    EXPECT_LT(packed.size(), text.size() / 4);
    EXPECT_EQ(inflateMessage(packed, 15), text);

    // A window of 9 bits is 512 bytes. Data packed with a larger window could refer further back
    // than this client remembers, so it needs a frame of its own, and unpacking with 9 bits proves
    // that it fits.
    const auto small = message.frameFor({.enabled = true, .serverWindowBits = 9}, 1);
    EXPECT_NE(small, compressed);
    EXPECT_EQ(inflateMessage(small->substr(4), 9), text) << "a client's smaller window is honoured";

    const auto plain = message.frameFor({}, 1);
    EXPECT_EQ(*plain, encodeTextFrame(text, false));
    // Level 0 gives the same shared plain frame even to a client that agreed to compression.
    EXPECT_EQ(message.frameFor(agreed, 0), plain) << "compression switched off";
    EXPECT_EQ(*WebSocketText("{\"type\":\"pong\"}").frameFor(agreed, 1),
              encodeTextFrame("{\"type\":\"pong\"}", false))
        << "short messages stay plain";
}

// The kept slide list must never change a byte of what clients receive.
TEST(SnapshotText, ReadsAsTheWholeSnapshotWrittenOut)
{
    // The escaped quotes, the line break and the "é" are there because the writer must escape and
    // encode them just as dumpJson does.
    const Json slides =
        Json::parse(R"([{"index":0,"label":"Grace \"1\"","notes":"a\nb"},{"index":1,"label":"é"}])");
    Json snapshot = Json::parse(R"({"presentationTitle":"Vespers","activeSlideIndex":0})");
    snapshot["slides"] = slides;
    snapshot["serverVersion"] = "1.0";
    snapshot["odd \"key\""] = Json::array({1, 2.5, nullptr});

    SnapshotText writer;
    // The order matters: one writer sees all snapshots in turn, so each is written with whatever
    // was kept from the one before. The slides first stay equal, then change by one label.
    std::vector<Json> sequence;
    sequence.push_back(snapshot);
    Json next = snapshot;
    next["activeSlideIndex"] = 1; // the list kept from before
    sequence.push_back(next);
    Json changed = next;
    changed["slides"][1]["label"] = "changed";
    sequence.push_back(changed);
    Json broken = changed;
    // A byte that is not valid UTF-8 has to come out the same from both writers, and neither may
    // throw.
    broken["slides"][0]["label"] = std::string("bad \xff utf-8");
    sequence.push_back(broken);
    // No slide list at all, then one that is an object, then an empty one. Finally the first
    // snapshot returns, which must not be answered with a list kept from these.
    sequence.push_back(Json::parse(R"({"activeSlideIndex":3})"));
    sequence.push_back(Json::parse(R"({"slides":{"not":"a list"}})"));
    sequence.push_back(Json::parse(R"({"slides":[]})"));
    sequence.push_back(snapshot);
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        EXPECT_EQ(writer(sequence[i]), dumpJson(sequence[i])) << i;
    }
}

} // namespace
} // namespace vsp::remote
