#include "remote/ControllerPin.h"
#include "remote/RemoteRequest.h"
#include "remote/WorkerServerState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace vsp::remote {
namespace {

TEST(RemoteRequest, DecodesTargetsAndRefusesNulAndBadUtf8)
{
    const auto target = parseRequestTarget("/ws?role=Controller&pin=+12%2034+&pin=999");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->path, QStringLiteral("/ws"));
    EXPECT_EQ(target->query.at(QStringLiteral("role")), QStringLiteral("Controller"));
    EXPECT_EQ(target->query.at(QStringLiteral("pin")), QStringLiteral(" 12 34 "))
        << "the first of a repeated key";
    EXPECT_EQ(extractRequestPin(*target, "555"), QStringLiteral("12 34"));
    EXPECT_EQ(extractRequestPin(RequestTarget{}, " 555 "), QStringLiteral("555"));
    EXPECT_EQ(extractRequestPin(*parseRequestTarget("/x?pin=%20"), ""), std::nullopt);

    EXPECT_EQ(parseRequestTarget("/a%2Fb%zz")->path, QStringLiteral("/a/b%zz"));
    for (const char* bad : {"http://host/x", "*", "/a%00b", "/%ff", "/x?k=%00"}) {
        EXPECT_FALSE(parseRequestTarget(bad)) << bad;
    }
}

TEST(RemoteRequest, CacheNamesStayInsideTheCache)
{
    struct Case {
        const char* path;
        std::optional<const char*> name;
    };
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

    QTemporaryDir dir;
    const QString cache = dir.path() + "/cache";
    QDir().mkpath(cache + "/sub");
    QFile inside(cache + "/sub/a.txt");
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    QFile outside(dir.path() + "/outside.txt");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(dir.path() + "/outside.txt", cache + "/escape.txt"));
    ASSERT_TRUE(QFile::link(dir.path(), cache + "/up"));
    ASSERT_TRUE(QFile::link(cache + "/sub/a.txt", cache + "/alias.txt"));
    const std::filesystem::path root(cache.toStdString());
    EXPECT_TRUE(resolveCacheFile(root, "sub/a.txt"));
    EXPECT_TRUE(resolveCacheFile(root, "alias.txt")) << "a link that stays inside is fine";
    EXPECT_FALSE(resolveCacheFile(root, "escape.txt"));
    EXPECT_FALSE(resolveCacheFile(root, "up/outside.txt"));
    EXPECT_FALSE(resolveCacheFile(root, "sub"));
    EXPECT_FALSE(resolveCacheFile(root, "missing.txt"));
}

TEST(RemoteRequest, SlidePathsMediaTypesAndOrigins)
{
    EXPECT_EQ(slideIndexFromPath("/api/slides/12/image"), 12);
    EXPECT_EQ(slideIndexFromPath("/api/slides/-1/image"), std::nullopt);
    EXPECT_EQ(slideIndexFromPath("/api/slides/1e3/image"), std::nullopt);
    EXPECT_TRUE(isSlidePicturePath("/api/slides/3/thumbnail"));
    EXPECT_FALSE(isSlidePicturePath("/api/slides/3"));
    EXPECT_EQ(mediaTypeForName("A.HTM"), "text/html; charset=utf-8");
    EXPECT_EQ(mediaTypeForName("x.woff2"), "font/woff2");
    EXPECT_EQ(mediaTypeForName("x.wasm"), "application/wasm");
    EXPECT_EQ(mediaTypeForName("x.bin"), "application/octet-stream");
    EXPECT_TRUE(isSameOrigin("", "h:1"));
    EXPECT_TRUE(isSameOrigin("HTTP://H:1", "h:1"));
    EXPECT_FALSE(isSameOrigin("http://evil", "h:1"));
    EXPECT_FALSE(isSameOrigin("null", "h:1"));
}

TEST(RemoteRequest, ControlBodiesAreBoundedInDepth)
{
    const auto nested = [](int depth) {
        return R"({"action":"next","x":)" + std::string(std::size_t(depth - 1), '[') +
               std::string(std::size_t(depth - 1), ']') + "}";
    };
    EXPECT_EQ(readControlBody(nested(64)).action, QStringLiteral("next"));
    try {
        readControlBody(nested(65));
        ADD_FAILURE() << "a body nested 65 deep was read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The request body is nested too deeply");
    }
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
    const IdentifyMessage over = identify(tooLong, tooLong);
    EXPECT_EQ(over.id, std::nullopt) << "an over-long id is not cut into another client's id";
    EXPECT_EQ(over.name, longest);
    EXPECT_EQ(over.platform, longest);
    EXPECT_EQ(identify(QStringLiteral("p"), pairAcross).name,
              QString(kMaxClientFieldLength - 1, QLatin1Char('a')));
}

TEST(ControllerPin, GeneratedPinsAreSixDigitsAndCompareExactly)
{
    for (int i = 0; i < 50; ++i) {
        const QString pin = generateControllerPin();
        ASSERT_EQ(pin.size(), 6);
        for (const QChar c : pin) {
            ASSERT_TRUE(c.isDigit());
        }
    }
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
    const auto t0 = PinThrottle::Clock::time_point{} + 1h;
    const QString a = QStringLiteral("10.0.0.5");
    for (int i = 0; i < 4; ++i) {
        throttle.recordFailure(a, t0);
        EXPECT_EQ(throttle.retryAfter(a, t0), 0s);
    }
    throttle.recordFailure(a, t0);
    EXPECT_EQ(throttle.retryAfter(a, t0), 1s);
    throttle.recordFailure(a, t0 + 1s);
    EXPECT_EQ(throttle.retryAfter(a, t0 + 1s), 2s);
    auto now = t0 + 1s;
    for (int failures = 7; failures <= 10; ++failures) {
        now += 60s;
        throttle.recordFailure(a, now);
    }
    EXPECT_EQ(throttle.retryAfter(a, now), PinThrottle::lockout);
    EXPECT_EQ(throttle.retryAfter(QStringLiteral("10.0.0.6"), now), 0s) << "other addresses are not affected";
    throttle.recordSuccess(a);
    EXPECT_EQ(throttle.retryAfter(a, now), 0s);
}

TEST(WorkerServerMachine, FollowsTheStartAndStopPath)
{
    const WorkerHandle server = std::make_shared<int>(1);
    const WorkerHandle timer = std::make_shared<int>(2);
    WorkerServerState state = WorkerServerIdle{};
    state = transitionWorkerServer(state, WorkerStartRequested{.port = 4848, .syncAssets = true});
    EXPECT_EQ(state, WorkerServerState(WorkerServerSyncingAssets{.port = 4848}));
    EXPECT_EQ(transitionWorkerServer(state, WorkerStartRequested{}), state) << "refused while starting";
    state = transitionWorkerServer(state, WorkerAssetSyncCompleted{});
    state = transitionWorkerServer(state, WorkerBindingUpdated{.httpServer = server});
    EXPECT_EQ(std::get<WorkerServerBinding>(state).httpServer, server);
    state = transitionWorkerServer(
        state, WorkerBindSucceeded{.port = 5000, .primaryIp = "10.0.0.2", .httpServer = server});
    ASSERT_TRUE(std::holds_alternative<WorkerServerRunning>(state));
    state = transitionWorkerServer(state, WorkerStateSyncScheduled{.timer = timer});
    EXPECT_EQ(std::get<WorkerServerRunning>(state).stateSyncDebounce, timer);
    state = transitionWorkerServer(state, WorkerStopRequested{.error = QStringLiteral("boom")});
    const auto& stopping = std::get<WorkerServerStopping>(state);
    EXPECT_EQ(stopping.httpServer, server);
    EXPECT_EQ(stopping.stateSyncDebounce, timer);
    EXPECT_EQ(transitionWorkerServer(state, WorkerStopRequested{}), state) << "a second stop does nothing";
    state = transitionWorkerServer(state, WorkerStopCompleted{});
    EXPECT_EQ(state, WorkerServerState(WorkerServerStopped{.error = QStringLiteral("boom")}));
    EXPECT_TRUE(std::holds_alternative<WorkerServerBinding>(
        transitionWorkerServer(state, WorkerStartRequested{.port = 1, .syncAssets = false})));
}

} // namespace
} // namespace vsp::remote
