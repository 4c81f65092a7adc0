// The remote service as the program composes it: the process-wide service over the process-wide
// studio state, with a temporary HOME and the server on 127.0.0.1 at a free port.

#include "RemoteTestSupport.h"
#include "model/Logger.h"
#include "model/PreferenceStore.h"
#include "model/ServiceItem.h"
#include "remote/RemoteServerService.h"
#include "studio/StudioState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vsp::remote {
namespace {

using namespace vsp::remote::testing;

// The tests drive one process-wide service, by HTTP, by WebSocket or by calling
// executeRemoteCommand directly, and then read the result from the process-wide studio state. A
// server, name or slide index left by one test is still there for the next. Each test therefore
// sets the slides it depends on and reads the port and PIN afresh.
class RemoteServiceTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so the service is configured before a test
    // asks for it. Port 0 lets the system choose a free port, which is why the tests read
    // serverPort instead of assuming a number.
    static void SetUpTestSuite()
    {
        home = new QTemporaryDir();
        qputenv("HOME", home->path().toUtf8());
        RemoteServerOptions worker;
        worker.bindAddress = "127.0.0.1";
        worker.beaconAddress = "127.0.0.1";
        configureRemoteServerService(RemoteServiceDeps{.preferences = [] { return &store(); },
                                                       .isFlagEnabled = [] { return flag().get(); },
                                                       .applicationSupport = home->path()},
                                     RemoteServiceSettings{.port = 0, .worker = worker, .syncAssets = false});
    }
    // Built on first use and kept for the whole process. The service that the last test builds for
    // itself reads the same store as the process-wide one.
    static MemoryPreferenceStore& store()
    {
        static MemoryPreferenceStore s;
        return s;
    }
    // Starts as true. A test that turns it off must turn it on again, or running() can no longer
    // start the server for the tests after it.
    static reactive::Value<bool>& flag()
    {
        static reactive::Value<bool> f{true};
        return f;
    }
    static inline QTemporaryDir* home = nullptr;

    // Gives a known deck with slide indexes 0 to 4, from four text items and the closing slide.
    // The items are set before the index, so the index is reset against the new list.
    static void fiveSlides()
    {
        std::vector<ServiceItem> items;
        for (int i = 0; i < 4; ++i) { // and the closing slide: five slides
            items.emplace_back(ServiceTextItem{
                {.uniqueId = QStringLiteral("text_%1").arg(i), .label = QStringLiteral("Slide %1").arg(i)},
                QStringLiteral("Words %1").arg(i)});
        }
        studioState().serviceItems.set(items);
        studioState().activeSlideIndex.set(0);
    }

    // Reuses a server that is already up, otherwise starts one and waits for the answer. The
    // callback ends the wait on success and on failure alike, so the result comes from isRunning()
    // and not from the callback.
    static bool running()
    {
        RemoteServerService& service = remoteServerService();
        if (service.isRunning()) {
            return true;
        }
        bool done = false;
        service.startServer([&](bool) { done = true; });
        waitUntil([&] { return done; });
        return service.isRunning();
    }

    // The port is read at each call because a restart may pick another one. A test passes its own
    // source address in from when its guesses must be counted apart from those of other tests.
    static HttpAnswer control(const std::string& body, const std::string& pin, const std::string& from = {})
    {
        return request(remoteServerService().serverPort.peek(), http::verb::post, "/api/v1/control",
                       {{"Content-Type", "application/json"}, {"X-Remote-Pin", pin}}, body, from);
    }
};

// Records of the remote server's loggers at INFO and above (what reaches the log file), and the
// SEVERE ones among them (each of which becomes a telemetry error).
class RemoteLogLines {
public:
    // The listener filters by level and logger name before it takes the lock, so unrelated records
    // cost no locking. The counters need the mutex because the server may log on a thread other
    // than the test's.
    RemoteLogLines()
        : unsubscribe_(log::addRecordListener([this](const log::LogRecord& record) {
            if (record.level < log::Level::Info || !record.loggerName.startsWith(QStringLiteral("vsp."))) {
                return;
            }
            std::lock_guard lock(mutex_);
            ++lines_;
            texts_ << record.message;
            // A SEVERE record is counted here and in lines_, so severe() is never more than
            // lines().
            severe_ += record.level >= log::Level::Severe ? 1 : 0;
        }))
    {
    }
    // The listener holds this. The destructor body runs before the members are destroyed, so the
    // listener is removed while the mutex and the list still exist.
    ~RemoteLogLines() { unsubscribe_(); }
    int lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int severe()
    {
        std::lock_guard lock(mutex_);
        return severe_;
    }
    std::string texts()
    {
        std::lock_guard lock(mutex_);
        return texts_.join(QStringLiteral(" | ")).toStdString();
    }

private:
    std::mutex mutex_;
    int lines_ = 0;
    int severe_ = 0;
    QStringList texts_;
    // Must stay the last member. Members are initialized in the order they are declared, and the
    // listener registered here may be called at once, when it needs the mutex, counters and list
    // ready.
    std::function<void()> unsubscribe_;
};

TEST_F(RemoteServiceTest, AClientNextMovesTheStudioSlide)
{
    fiveSlides();
    remoteServerService().init();
    ASSERT_TRUE(running());
    const QString pin = remoteServerService().controllerPin.peek();
    ASSERT_EQ(pin.size(), 6);

    // A wrong PIN is refused and moves nothing.
    EXPECT_EQ(control(R"({"action":"next"})", pin == "000000" ? "111111" : "000000").status, 401);
    // The condition is never true, so this is a plain pause of 100 ms. It gives a command that was
    // wrongly let through time to reach the studio before the index is checked.
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(studioState().activeSlideIndex.peek(), 0);

    EXPECT_EQ(control(R"({"action":"next"})", pin.toStdString()).status, 200);
    // The answer to the client and the change in the studio are separate steps, so the test waits
    // for the index instead of reading it straight after the 200.
    EXPECT_TRUE(waitUntil([] { return studioState().activeSlideIndex.peek() == 1; }));

    // Clients see the move in the snapshot.
    WsClient viewer(remoteServerService().serverPort.peek());
    ASSERT_TRUE(viewer.ok());
    // The viewer connects after the move, so the snapshot it gets on joining must already hold
    // index 1.
    const auto sync = viewer.readType("state_sync");
    ASSERT_TRUE(sync);
    EXPECT_NE(sync->find("\"activeSlideIndex\":1"), std::string::npos);
    EXPECT_NE(sync->find("\"totalSlides\":5"), std::string::npos);
}

TEST_F(RemoteServiceTest, CommandsChangeOnlyWhatTheyMay)
{
    fiveSlides();
    RemoteServerService& service = remoteServerService();
    struct Case {
        const char* payload;
        int expected;
    };
    // The rows build on each other from index 0. 2.7 is cut to 2; then -1, 5 and 1e300 are out of
    // range and leave 2 in place. After the jump to 4, next stays on the last slide and prev gives
    // 3. The unknown action and the null index then leave 3.
    const Case cases[] = {
        {R"({"action":"goto","slideIndex":2.7})", 2},
        {R"({"action":"goto","slideIndex":-1})", 2},
        {R"({"action":"goto","slideIndex":5})", 2},
        {R"({"action":"goto","slideIndex":1e300})", 2},
        {R"({"action":"goto","slideIndex":4})", 4},
        {R"({"action":"next"})", 4},
        {R"({"action":"prev"})", 3},
        {R"({"action":"unknown"})", 3},
        {R"({"action":"goto","slideIndex":null})", 3},
    };
    // The command is called directly and not through the server, so its effect is there when the
    // call returns and no wait is needed.
    for (const Case& c : cases) {
        const Json payload = Json::parse(c.payload);
        service.executeRemoteCommand(json::optionalText(payload, "action"), payload);
        EXPECT_EQ(studioState().activeSlideIndex.peek(), c.expected) << c.payload;
    }

    // Wrong types are refused before anything changes.
    for (const char* wrong :
         {R"({"action":"goto","slideIndex":"2"})", R"({"action":"blackout","value":"yes"})",
          R"({"action":"set_transition","type":"fade","advanceTimeSec":"3"})"}) {
        const Json payload = Json::parse(wrong);
        EXPECT_ANY_THROW(service.executeRemoteCommand(json::optionalText(payload, "action"), payload))
            << wrong;
    }
    EXPECT_EQ(studioState().activeSlideIndex.peek(), 3);
    EXPECT_FALSE(studioState().isLiveBlackout.peek());
    // That payload holds a valid type next to the wrong advanceTimeSec. The type must not have
    // been applied, so the values have to be converted before the first one is stored.
    EXPECT_NE(studioState().transitionType.peek(), QStringLiteral("fade"));

    // Blackout toggles without a value, twice returns to the start.
    const Json blackout = Json{{"action", "blackout"}};
    service.executeRemoteCommand(QStringLiteral("blackout"), blackout);
    EXPECT_TRUE(studioState().isLiveBlackout.peek());
    service.executeRemoteCommand(QStringLiteral("blackout"), blackout);
    EXPECT_FALSE(studioState().isLiveBlackout.peek());

    // Notes replace the item with a copy holding them.
    const std::vector<ServiceItem> before = studioState().serviceItems.peek();
    service.executeRemoteCommand(QStringLiteral("update_notes"),
                                 Json{{"action", "update_notes"}, {"slideIndex", 1}, {"notes", "Pray"}});
    const std::vector<ServiceItem> after = studioState().serviceItems.peek();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(itemNotes(after[1]), QStringLiteral("Pray"));
    // The copy taken before the command must still hold the old notes: code that kept the earlier
    // list must not see its items change.
    EXPECT_NE(itemNotes(before[1]), QStringLiteral("Pray")) << "the old list is untouched";
    EXPECT_EQ(after[0], before[0]);

    // Advance seconds of 0 are ignored, the other keys still apply.
    const double seconds = studioState().advanceTimeSec.peek();
    service.executeRemoteCommand(QStringLiteral("set_transition"),
                                 Json{{"type", "fade"}, {"advanceTimeSec", 0}, {"advanceOnTime", true}});
    EXPECT_EQ(studioState().transitionType.peek(), QStringLiteral("fade"));
    EXPECT_TRUE(studioState().advanceOnTime.peek());
    EXPECT_EQ(studioState().advanceTimeSec.peek(), seconds);
}

TEST_F(RemoteServiceTest, CommandsAndSnapshotsFollowAnEditedService)
{
    fiveSlides();
    RemoteServerService& service = remoteServerService();
    // Index 5 is the first one past a deck of five, so the same payload is refused now and
    // accepted once an item has been added.
    const Json gotoFive = Json{{"action", "goto"}, {"slideIndex", 5}};
    service.executeRemoteCommand(QStringLiteral("goto"), gotoFive);
    EXPECT_EQ(studioState().activeSlideIndex.peek(), 0) << "five slides: index 5 is past the end";

    // The desktop adds an item: the slides the commands and the snapshot see grow with it.
    std::vector<ServiceItem> items = studioState().serviceItems.peek();
    items.emplace_back(
        ServiceTextItem{{.uniqueId = QStringLiteral("text_added"), .label = QStringLiteral("Added")},
                        QStringLiteral("More words")});
    // Setting the list is the only step. The service is not told to refresh, so it must work out
    // its slides from the current items.
    studioState().serviceItems.set(items);
    service.executeRemoteCommand(QStringLiteral("goto"), gotoFive);
    EXPECT_EQ(studioState().activeSlideIndex.peek(), 5);
    auto [snapshot, images] = service.buildStateAndImages();
    // Five items and the closing slide make six. The default of -1 makes a missing key fail
    // instead of passing by chance.
    EXPECT_EQ(snapshot.value("totalSlides", -1), 6);
    EXPECT_EQ(snapshot.value("activeSlideIndex", -1), 5);
    // The studio state outlives this test, so the index goes back to a value that is valid for
    // shorter decks too.
    studioState().activeSlideIndex.set(0);
}

TEST_F(RemoteServiceTest, SnapshotClampsTheActiveSlideAndNamesPictures)
{
    fiveSlides();
    // With five slides, 9 is past the end, and the snapshot must report 4, the last valid index.
    studioState().activeSlideIndex.set(9);
    auto [snapshot, images] = remoteServerService().buildStateAndImages();
    EXPECT_EQ(snapshot.value("activeSlideIndex", -1), 4);
    EXPECT_EQ(snapshot.value("totalSlides", -1), 5);
    // Nothing follows the last slide. The key may be absent or null, and both pass.
    EXPECT_FALSE(snapshot.contains("nextSlide") && !snapshot["nextSlide"].is_null());
    EXPECT_EQ(snapshot.value("serverVersion", std::string()), "2026.12.13+65");
    EXPECT_EQ(snapshot.value("transitionOrientation", std::string()), "horizontal");
    EXPECT_TRUE(images.empty());
    studioState().activeSlideIndex.set(0);
}

TEST_F(RemoteServiceTest, NameAndPayload)
{
    RemoteServerService& service = remoteServerService();
    const QString name = service.serverName.peek();
    // A name that is empty after trimming is ignored, so the server keeps the one it had. The next
    // call shows that an accepted name is trimmed before it is kept and stored.
    service.setServerName(QStringLiteral("   "));
    EXPECT_EQ(service.serverName.peek(), name);
    service.setServerName(QStringLiteral("  Hall  "));
    EXPECT_EQ(service.serverName.peek(), QStringLiteral("Hall"));
    EXPECT_EQ(store().getString(RemoteServerService::serverNameKey), QStringLiteral("Hall"));
    const QString payload = service.qrConnectionPayload();
    EXPECT_TRUE(payload.startsWith(QStringLiteral("http://")));
    EXPECT_TRUE(payload.contains(QStringLiteral("/remote?role=controller")));
    // This test starts no server itself, so it allows for an empty PIN and checks the ending only
    // when there is one.
    if (!service.controllerPin.peek().isEmpty()) {
        EXPECT_TRUE(payload.endsWith(QStringLiteral("&pin=") + service.controllerPin.peek()));
    }
}

TEST_F(RemoteServiceTest, TheFlagTurningOffStopsTheServerAndANewStartDrawsANewPin)
{
    ASSERT_TRUE(running());
    // No wait follows: the service reacts to the change of the flag, and the server counts as
    // stopped by the time set() returns.
    flag().set(false);
    EXPECT_FALSE(remoteServerService().isRunning());
    EXPECT_EQ(remoteServerService().serverState().peek(), RemoteServerState(RemoteServerStopped{}));
    // Starts as true so that only a callback with false can change it. As the check follows
    // without a wait, a refused start must call back before startServer returns.
    bool answer = true;
    remoteServerService().startServer([&](bool ok) { answer = ok; });
    EXPECT_FALSE(answer);
    EXPECT_EQ(remoteServerService().serverState().peek(),
              RemoteServerState(RemoteServerFailed{QStringLiteral("Mobile app remote control is disabled")}));
    // Needed for the start below and for the later tests, which share this flag.
    flag().set(true);
    ASSERT_TRUE(running());
    remoteServerService().stopServer();
    EXPECT_FALSE(remoteServerService().isRunning());
}

TEST_F(RemoteServiceTest, AFloodOfWrongTypedIdentifiesLeavesAFewLogLinesAndIsClosed)
{
    ASSERT_TRUE(running());
    const int port = remoteServerService().serverPort.peek();
    // Created once the server is up, so the lines of its start are not counted against the limits
    // below.
    RemoteLogLines log;
    // An address of its own keeps the limits this client runs into away from the clients of other
    // tests.
    WsClient flooder(port, "/ws", "127.0.5.1");
    ASSERT_TRUE(flooder.ok());
    for (int i = 0; i < 3000; ++i) {
        flooder.send(R"({"type":"identify","payload":{"id":5,"name":[1]}})");
    }
    // Reads what is left until the connection ends. The close reason is known only after that.
    while (flooder.read()) {
    }
    EXPECT_EQ(flooder.closeReason().code, websocket::close_code::policy_error);
    // Leaves time for records that are logged after the close, which would otherwise escape the
    // count.
    waitUntil([] { return false; }, 300ms);
    EXPECT_LE(log.severe(), 1) << "each SEVERE line is a telemetry error";
    EXPECT_LE(log.lines(), 3) << log.texts();

    // Many clients that each slip once: the studio logs a handful and counts the rest.
    RemoteLogLines many;
    std::vector<std::unique_ptr<WsClient>> clients;
    for (int n = 0; n < 40; ++n) {
        clients.push_back(std::make_unique<WsClient>(port, "/ws", "127.0.6." + std::to_string(n + 1)));
        clients.back()->send(R"({"type":"identify","payload":{"id":5}})");
    }
    waitUntil([] { return false; }, 500ms);
    EXPECT_LE(many.severe(), 5);
    EXPECT_TRUE(remoteServerService().isRunning());
}

TEST_F(RemoteServiceTest, GuessesSpreadOverManyAddressesCloseThePairingUntilANewPin)
{
    fiveSlides();
    ASSERT_TRUE(running());
    RemoteServerService& service = remoteServerService();
    const std::string pin = service.controllerPin.peek().toStdString();
    // Picks a wrong guess that differs from the PIN even if the PIN happens to be all zeros.
    const std::string wrong = pin == "000000" ? "111111" : "000000";
    int checked = 0;
    int refused = 0;
    // 200 addresses with 5 guesses each make 1000 requests. Each address stays at a few tries, so
    // only a count kept over all addresses can stop them.
    for (int address = 0; address < 200; ++address) {
        for (int guess = 0; guess < 5; ++guess) {
            const int status =
                control(R"({"action":"next"})", wrong, "127.0.7." + std::to_string(address + 1)).status;
            // 401 means that the PIN was compared and found wrong; 403 means that the request was
            // turned away.
            checked += status == 401 ? 1 : 0;
            refused += status == 403 ? 1 : 0;
        }
    }
    std::cout << "Distributed PIN guesses: " << checked << " checked, " << refused << " refused\n";
    // Twenty checks are what four addresses use up with five guesses each, so nearly all of the
    // 1000 must be refused. The sum below also rules out any other status.
    EXPECT_LE(checked, 20);
    EXPECT_EQ(checked + refused, 1000);
    // The closing is decided while requests are answered and reaches this value separately, so it
    // is waited for.
    ASSERT_TRUE(waitUntil([&] { return service.pairingClosed.peek(); }));
    // Closed for everybody, the right PIN included, until the studio makes a new one.
    EXPECT_EQ(control(R"({"action":"next"})", pin, "127.0.8.1").status, 403);
    service.reopenPairing();
    const std::string renewed = service.controllerPin.peek().toStdString();
    EXPECT_NE(renewed, pin);
    EXPECT_FALSE(service.pairingClosed.peek());
    // The studio has the new PIN at once, but the server may take it over a little later, so the
    // request is repeated until it succeeds. Going to slide 0 can be repeated without changing the
    // outcome, which next could not.
    ASSERT_TRUE(waitUntil([&] { return control(R"({"action":"goto","slideIndex":0})", renewed, "127.0.8.1").status == 200; }));
    // 401 and not 403: pairing is open again, and the old PIN is compared and found wrong.
    EXPECT_EQ(control(R"({"action":"next"})", pin, "127.0.8.2").status, 401) << "the old PIN is gone";
}

// A folder of the shared temporary directory that another user prepared for us.
struct PlantedTemp {
    // Prepares two candidate folders, one with the bare name and one with the user id added, so
    // that both names are already taken when the service looks for a place in the temporary
    // directory. TMPDIR is changed last, since the temp member must itself be created in the real
    // temporary directory.
    PlantedTemp()
    {
        const QString cache = temp.path() + QStringLiteral("/vsp_web_cache");
        QDir().mkpath(cache);
        QFile page(cache + QStringLiteral("/index.html"));
        page.open(QIODevice::WriteOnly);
        page.write("<html>planted by someone else</html>");
        page.close();
        // For the first path the copy has the same source and target and changes nothing, as
        // QFile::copy does not overwrite. The second path gets its page here.
        for (const QString& path : {cache, cache + QStringLiteral("-%1").arg(::getuid())}) {
            QDir().mkpath(path);
            QFile::copy(cache + QStringLiteral("/index.html"), path + QStringLiteral("/index.html"));
            const QByteArray native = QFile::encodeName(path);
            // Giving a folder to another owner needs privileges. Without them it is made writable
            // for everybody instead, so the test also works for an ordinary user.
            if (::chown(native.constData(), 65534, 65534) != 0) {
                ::chmod(native.constData(), 0777);
            }
        }
        previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toUtf8());
    }
    // The destructor body runs before temp is destroyed, so TMPDIR is restored before the folder
    // it names is removed.
    ~PlantedTemp() { qputenv("TMPDIR", previous); }
    QTemporaryDir temp;
    QByteArray previous;
};

// A phone that stops reading what it is sent (a tab in the background) leaves the studio's list of
// remotes after the write time-out, even while it keeps answering pings; the others stay.
TEST_F(RemoteServiceTest, APhoneThatStopsReadingLeavesTheListOfRemotes)
{
    // A service large enough that a few slide changes are more than a connection holds.
    std::vector<ServiceItem> items;
    // 1000 items of 400 characters are 400,000 characters of text, which is what makes the unread
    // data pile up quickly.
    for (int i = 0; i < 1000; ++i) {
        items.emplace_back(ServiceTextItem{
            {.uniqueId = QStringLiteral("text_%1").arg(i), .label = QStringLiteral("Slide %1").arg(i)},
            QString(400, QChar(u'a' + i % 26))});
    }
    studioState().serviceItems.set(items);
    studioState().activeSlideIndex.set(0);
    remoteServerService().init();
    ASSERT_TRUE(running());
    const int port = remoteServerService().serverPort.peek();
    const auto listed = [](const QString& name) {
        const auto clients = remoteServerService().clients.peek();
        return std::any_of(clients.begin(), clients.end(),
                           [&](const RemoteClientInfo& c) { return c.name == name; });
    };

    RawConnection paused(port, address(7), 4096, webSocketUpgrade);
    asio::streambuf upgrade;
    // Reads just the answer to the upgrade, up to its blank line. After this the test reads
    // nothing more from this socket, which makes it the paused phone.
    asio::read_until(paused.socket, upgrade, "\r\n\r\n");
    asio::write(paused.socket,
                asio::buffer(maskedFrame(1, R"({"type":"identify","payload":{"name":"Paused Phone"}})")));
    WsClient reading(port, "/ws", address(8));
    ASSERT_TRUE(reading.ok());
    reading.send(R"({"type":"identify","payload":{"name":"Reading Phone"}})");
    // This answer shows that the server has handled the identify message. The paused client cannot
    // wait for one, so it is looked up in the studio's list instead.
    ASSERT_TRUE(reading.readType("permission_update"));
    ASSERT_TRUE(waitUntil([&] { return listed(QStringLiteral("Paused Phone")); }));

    for (int i = 1; i <= 8; ++i) {
        studioState().activeSlideIndex.set(i);
        waitUntil([] { return false; }, 100ms);
        // Takes in every snapshot that has arrived, so the reading phone never falls behind and
        // cannot be dropped for the same reason as the paused one.
        while (reading.readType("state_sync", 100ms)) {
        }
    }
    beast::error_code ignored;
    EXPECT_TRUE(waitUntil(
        [&] {
            // Sends a pong that no ping asked for, so the paused phone looks alive and only its
            // unread data can count against it. A write error is ignored because it is expected
            // once the server has closed the connection.
            asio::write(paused.socket, asio::buffer(maskedFrame(0xA, {})), ignored);
            reading.readType("state_sync", 20ms);
            return !listed(QStringLiteral("Paused Phone"));
        },
        30s));
    EXPECT_TRUE(listed(QStringLiteral("Reading Phone")));
}

TEST_F(RemoteServiceTest, APlantedWebClientInTheSharedTemporaryFolderIsNeverServed)
{
    // Must come before the service is built, so that the folders are in place and TMPDIR points to
    // them when it looks for a cache folder.
    PlantedTemp planted;
    QTemporaryDir support;
    // An application-support folder that cannot hold the cache: a file where a folder should be.
    QFile blocker(support.path() + QStringLiteral("/blocked"));
    // No folder can be created below a regular file, so the cache cannot go into application
    // support and the service has to cope without it.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RemoteServerOptions worker;
    worker.bindAddress = "127.0.0.1";
    worker.beaconAddress = "127.0.0.1";
    // A separate service with its own worker, so the process-wide one keeps its settings and its
    // server.
    RemoteServerService service(RemoteServiceDeps{.preferences = [] { return &store(); },
                                                   .isFlagEnabled = [] { return true; },
                                                   .applicationSupport = support.path() + QStringLiteral("/blocked")},
                                RemoteServiceSettings{.port = 0, .worker = worker, .syncAssets = false});
    bool started = false;
    service.startServer([&](bool ok) { started = ok; });
    // The callback stores its result, so the wait ends early only when the start succeeded.
    ASSERT_TRUE(waitUntil([&] { return started; }, 15s));
    for (const char* path : {"/remote", "/", "/index.html"}) {
        const HttpAnswer answer = request(service.serverPort.peek(), http::verb::get, path);
        EXPECT_EQ(answer.body.find("planted"), std::string::npos) << path;
    }
    // The absence of the planted text would also hold for an empty or failed answer. This check
    // shows that the real page is served.
    EXPECT_NE(request(service.serverPort.peek(), http::verb::get, "/remote").body.find("Vesperline Remote"),
              std::string::npos);
    service.stopServer();
}

} // namespace
} // namespace vsp::remote
