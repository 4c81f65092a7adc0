/*
 * Tests the updater from its plain functions up to the whole service: version comparison, appcast
 * parsing, state transitions, then checks and installs. The service tests run against a local HTTP
 * server and a scripted native updater that records what it is asked. A check fetches the feed,
 * turns it into a state and hands that state to the callback; an install tries the native updater
 * and falls back to opening an address. The fixture's members are shared within one test, so the
 * order of checks, reports and installs in a test body matters.
 */
#include "diagnostics/UpdaterService.h"

#include "support/FakeHttpServer.h"
#include "support/FloodHttpServer.h"

#include <gtest/gtest.h>
#include <vector>

namespace vsp {
namespace {

using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::waitUntil;

// Pieces are compared as numbers from the left and the build only breaks a tie: 2026.12.12+99
// loses to 2026.12.13+65 despite its higher build, and 1.10 beats 1.9. A missing piece or one that
// is not a number weighs the same as 0, so 1.2 and 1.2.0 are equal in both directions. A suffix
// such as -beta does not stop the build after it from counting.
TEST(UpdaterVersions, NewerByPiecesThenBuild)
{
    const struct {
        const char* candidate;
        const char* current;
        bool newer;
    } cases[] = {
        {"2026.12.13+66", "2026.12.13+65", true},
        {"2026.12.13", "2026.12.13+65", false},
        {"2026.12.14", "2026.12.13+65", true},
        {"2026.12.14+1", "2026.12.13+65", true},
        {"2026.12.12+99", "2026.12.13+65", false},
        {"2026.12.13-beta+70", "2026.12.13+65", true},
        {"2026.x.13", "2026.0.13", false},
        {"2026.x.14", "2026.0.13", true},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"1.10", "1.9", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isVersionNewer(QString::fromLatin1(c.candidate), QString::fromLatin1(c.current)), c.newer)
            << c.candidate << " vs " << c.current;
    }
    // The build can also be passed on its own, as for a feed that lists it apart from the version.
    // The table has this same pair as not newer; with 70 against 65 it is.
    EXPECT_TRUE(isVersionNewer(QStringLiteral("2026.12.13"), QStringLiteral("2026.12.13+65"), 70));
}

// The enclosure attributes are inserted as written, so a test can leave out the url or the os, or
// vary the spelling of the os.
QString item(const QString& version, const QString& enclosureAttrs, const QString& extra = QString())
{
    return QStringLiteral(
               "<item><title>v</title><sparkle:shortVersionString>%1</sparkle:shortVersionString>%3"
               "<enclosure %2 length=\"1\"/></item>")
        .arg(version, enclosureAttrs, extra);
}

// With no platform argument the parser looks for windows items, and the spelling "Windows" matches
// too. The item without an os has the highest version, 2026.12.30, yet is chosen neither for
// windows nor for macos, so an item has to name its platform to be offered.
TEST(UpdaterAppcast, PicksTheNewestWindowsItem)
{
    const QString feed =
        QStringLiteral("<rss><channel>") +
        item(QStringLiteral("2026.12.20"), QStringLiteral("url=\"https://d/mac.zip\" sparkle:os=\"macos\"")) +
        item(QStringLiteral("2026.12.14"),
             QStringLiteral("url=\"https://d/a.exe\" sparkle:os=\"windows-x64\""),
             QStringLiteral("<sparkle:releaseNotesLink> https://d/notes </sparkle:releaseNotesLink>")) +
        item(QStringLiteral("2026.12.15"), QStringLiteral("url=\"https://d/b.exe\" sparkle:os=\"Windows\"")) +
        item(QStringLiteral("2026.12.15"), QStringLiteral("url=\"https://d/c.exe\" sparkle:os=\"windows\"")) +
        item(QStringLiteral("2026.12.30"), QStringLiteral("url=\"https://d/none.exe\"")) +
        QStringLiteral("</channel></rss>");
    const std::optional<AppcastRelease> release = parseLatestAppcastRelease(feed);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("2026.12.15"));
    EXPECT_EQ(release->url, QStringLiteral("https://d/b.exe")) << "a tie keeps the earlier item";

    // The same feed gives another answer for macos, where 2026.12.20 is the one item that matches.
    const std::optional<AppcastRelease> mac = parseLatestAppcastRelease(feed, QStringLiteral("macos"));
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->version, QStringLiteral("2026.12.20"));
}

// The item has no short version string and its enclosure no url, so each value comes from its
// second source: the version from the enclosure's attribute, the build from the item's own version
// element, the address from the item's link with the blanks around it trimmed. An item without any
// version gives no release, and neither does text that holds no item.
TEST(UpdaterAppcast, VersionBuildAndLinkFallbacks)
{
    const QString feed =
        QStringLiteral("<item><sparkle:version>70</sparkle:version><link> https://site/get </link>"
                       "<enclosure sparkle:os=\"windows\" sparkle:version=\"2026.12.13\"/></item>");
    const std::optional<AppcastRelease> release = parseLatestAppcastRelease(feed);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("2026.12.13"));
    EXPECT_EQ(release->build, 70);
    EXPECT_EQ(release->url, QStringLiteral("https://site/get"));
    EXPECT_FALSE(parseLatestAppcastRelease(QStringLiteral("<item><enclosure url=\"x\"/></item>")));
    EXPECT_FALSE(parseLatestAppcastRelease(QStringLiteral("not a feed")));
}

// Stands in for the platform's updater. It records each request in order and calls the completion
// before returning, which is why tests can look at the outcome of initialize and installUpdate
// without waiting. An empty optional means success, a string is the error.
class FakeNative final : public NativeUpdater {
public:
    void setFeedUrl(const QUrl& feed, Completion done) override
    {
        calls.push_back(QStringLiteral("feed ") + feed.toString());
        done(std::nullopt);
    }
    void setScheduledCheckInterval(std::chrono::seconds interval, Completion done) override
    {
        calls.push_back(QStringLiteral("interval %1").arg(interval.count()));
        done(failInterval ? std::optional<QString>(QStringLiteral("no")) : std::nullopt);
    }
    void checkForUpdates(bool inBackground, Completion done) override
    {
        calls.push_back(inBackground ? QStringLiteral("check background")
                                     : QStringLiteral("check foreground"));
        // The failure applies to foreground checks alone, so the background check made by
        // initialize succeeds whatever the flag says.
        done(failForeground && !inBackground ? std::optional<QString>(QStringLiteral("no installer"))
                                             : std::nullopt);
    }
    void addUpdateDownloadedListener(std::function<void(const DownloadedUpdate&)> listener) override
    {
        // Keeps each listener it is given: the size shows how often the service registered, and a
        // test calls an entry to play the native updater reporting a finished download.
        listeners.push_back(std::move(listener));
    }
    std::vector<QString> calls;
    std::vector<std::function<void(const DownloadedUpdate&)>> listeners;
    bool failInterval = false;
    // True by default, so an install falls through to the browser unless a test turns this off.
    bool failForeground = true;
};

// The order of the members matters, as they are built in the order declared: the client needs the
// server's address, and the updater gets pointers to the client and the native updater. Being
// last, the updater is also destroyed first, while what it points to still exists.
class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest()
        : http(net::BaseUrls{
              .makerService = server.baseUrl(), .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}})
        , updater(UpdaterService::Options{
              .nativeUpdater = &native,
              .http = &http,
              .openUrl =
                  [this](const QUrl& url) {
                      opened.push_back(url.toString());
                      return true;
                  },
              .refreshChangelog = [this] { ++changelogRefreshes; },
              .runningVersion = QStringLiteral("2026.12.13+65"),
              .platform = QStringLiteral("windows"),
          })
    {
    }
    // Runs one check to its end. The wait is an EXPECT because ASSERT returns without a value and
    // so cannot be used in a function that returns one; after a timeout the caller gets idle,
    // which fails its own checks instead of reading an empty optional.
    UpdaterState check()
    {
        std::optional<UpdaterState> result;
        updater.checkForUpdates([&](const UpdaterState& s) { result = s; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(UpdaterState(UpdaterIdle{}));
    }
    // The body is a valid feed whatever the status, so a test that passes 503 shows that the
    // status alone causes the error.
    void answerFeed(const QString& version, int status = 200)
    {
        server.setHandler([version, status](const FakeRequest&) {
            return FakeResponse{
                .status = status,
                .headers = {{"Content-Type", "application/xml"}},
                .body = item(version, QStringLiteral("url=\"https://d/setup.exe\" sparkle:os=\"windows\""))
                            .toUtf8()};
        });
    }
    FakeHttpServer server;
    net::HttpClient http;
    FakeNative native;
    std::vector<QString> opened;
    int changelogRefreshes = 0;
    UpdaterService updater;
};

// Initializing sets the feed address, then the interval, then asks for a background check. The
// interval is in seconds: 86400 is 24 hours. The service's own state stays idle throughout.
TEST_F(UpdaterTest, InitializeHandsTheNativeUpdaterFeedAndDailyCheck)
{
    bool done = false;
    updater.initialize([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(std::holds_alternative<UpdaterIdle>(updater.state().peek()));
    EXPECT_EQ(native.calls, (std::vector<QString>{
                                QStringLiteral("feed ") + server.baseUrl() + QStringLiteral("/appcast.xml"),
                                QStringLiteral("interval 86400"), QStringLiteral("check background")}));
    EXPECT_EQ(changelogRefreshes, 1);
    updater.initialize();
    EXPECT_EQ(native.listeners.size(), 1u) << "the listener is registered once";

    // Clearing the list leaves just the calls of the next run. The interval step now fails, so the
    // feed and interval calls are made and the background check is not, which gives 2.
    native.calls.clear();
    native.failInterval = true;
    updater.initialize();
    EXPECT_EQ(native.calls.size(), 2u) << "a failed step skips the rest";
}

// A newer version in the feed leads to a foreground check by the native updater as well. That one
// fails here, and the state still offers the update with the feed's address, not marked as
// downloaded.
TEST_F(UpdaterTest, CheckFindsAnUpdateAndAsksTheNativeUpdater)
{
    answerFeed(QStringLiteral("2026.12.14"));
    const UpdaterState state = check();
    ASSERT_TRUE(std::holds_alternative<UpdaterAvailable>(state)) << "checking before initialize works";
    const auto& available = std::get<UpdaterAvailable>(state);
    EXPECT_EQ(available.latestVersion, QStringLiteral("2026.12.14"));
    EXPECT_EQ(available.currentVersion, QStringLiteral("2026.12.13+65"));
    EXPECT_EQ(available.downloadUrl, QStringLiteral("https://d/setup.exe"));
    EXPECT_FALSE(available.isDownloaded);
    EXPECT_EQ(native.calls.back(), QStringLiteral("check foreground"));
    EXPECT_EQ(server.requests().at(0).target, "/appcast.xml");
    EXPECT_EQ(server.requests().at(0).headers.value("accept"), "application/xml, text/xml, */*");
    EXPECT_EQ(changelogRefreshes, 1);
}

TEST_F(UpdaterTest, CheckOutcomes)
{
    // The feed names no build while the running version has +65. Equal pieces without a build do
    // not count as newer, so the result is up to date.
    answerFeed(QStringLiteral("2026.12.13"));
    EXPECT_TRUE(std::holds_alternative<UpdaterUpToDate>(check()));

    answerFeed(QStringLiteral("2026.12.14"), 503);
    const UpdaterState failed = check();
    ASSERT_TRUE(std::holds_alternative<UpdaterError>(failed));
    EXPECT_EQ(std::get<UpdaterError>(failed).message,
              QStringLiteral("Update server returned HTTP 503. Please try again later."));

    // An answer with status 200 but no item in it is reported as unreadable, not as up to date. If
    // the state were not an error, std::get would throw and fail the test.
    server.setHandler([](const FakeRequest&) { return FakeResponse{.status = 200, .body = "<rss></rss>"}; });
    EXPECT_EQ(std::get<UpdaterError>(check()).message,
              QStringLiteral("Could not read release information from the update feed."));

    server.setHandler([](const FakeRequest&) { return FakeResponse{.silent = true}; });
    // Nothing normally listens on port 1, so connecting fails and there is no status to report;
    // the message speaks of the connection instead.
    http.setBaseUrl(net::Host::MakerService, QStringLiteral("http://127.0.0.1:1"));
    EXPECT_EQ(
        std::get<UpdaterError>(check()).message,
        QStringLiteral("Could not reach the update server. Check your internet connection and try again."));
}

// A feed far beyond what the check reads is a failure like the others: the pane shows it, in
// their words, whatever the framing of the answer.
TEST(UpdaterService, AnOversizedFeedSaysSoInTheWordsOfTheOtherFailures)
{
    using Framing = testing::FloodHttpServer::Framing;
    // Each framing gets its own server, client and service, so no state or connection carries over
    // from one to the next.
    for (const Framing framing : {Framing::Announced, Framing::Chunked, Framing::UntilClose}) {
        SCOPED_TRACE(static_cast<int>(framing));
        // 300 MiB is almost nineteen times the 16 MiB named in the message, so the limit is passed
        // long before the body ends.
        testing::FloodHttpServer feed(300LL * 1024 * 1024, framing);
        net::HttpClient http(net::BaseUrls{
            .makerService = feed.baseUrl(), .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}});
        FakeNative native;
        UpdaterService updater(UpdaterService::Options{
            .nativeUpdater = &native,
            .http = &http,
            .openUrl = [](const QUrl&) { return true; },
            .refreshChangelog = [] {},
            .runningVersion = QStringLiteral("2026.12.13+65"),
            .platform = QStringLiteral("windows"),
        });
        std::optional<UpdaterState> result;
        updater.checkForUpdates([&](const UpdaterState& s) { result = s; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 60'000));
        ASSERT_TRUE(std::holds_alternative<UpdaterError>(*result));
        EXPECT_EQ(
            std::get<UpdaterError>(*result).message,
            QStringLiteral("Update server returned a feed larger than 16 MiB. Please try again later."));
        // The state the service holds has to equal the one given to the callback, since the pane
        // reads the former.
        EXPECT_EQ(updater.state().peek(), *result);
    }
}

// The silent answer keeps the first check open for the whole test. The second call is answered at
// once with the checking state and does not wait for the first to finish.
TEST_F(UpdaterTest, ASecondCheckWhileOneRunsSendsNothing)
{
    server.setHandler([](const FakeRequest&) { return FakeResponse{.silent = true}; });
    updater.checkForUpdates();
    std::optional<UpdaterState> second;
    updater.checkForUpdates([&](const UpdaterState& s) { second = s; });
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
    EXPECT_TRUE(std::holds_alternative<UpdaterChecking>(*second));
    EXPECT_TRUE(updater.isChecking().get());
    // The second callback can arrive before the first request has reached the server, so the
    // request is waited for before connections are counted.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    EXPECT_EQ(server.connectionCount(), 1);
}

// Follows the choice of address step by step. Before any check there is just the download page;
// after one, the feed's address is used; an address passed by the caller goes before both. Each
// install asks the native updater first, and the browser opens because that fails.
TEST_F(UpdaterTest, InstallFallsBackToTheDownloadAddress)
{
    std::optional<bool> started;
    updater.installUpdate(std::nullopt, [&](bool ok) { started = ok; });
    EXPECT_EQ(started, true);
    EXPECT_EQ(opened, (std::vector<QString>{server.baseUrl() + QStringLiteral("/download")}));

    answerFeed(QStringLiteral("2026.12.14"));
    check();
    updater.installUpdate();
    EXPECT_EQ(opened.back(), QStringLiteral("https://d/setup.exe"));
    updater.installUpdate(QStringLiteral("https://given/x"));
    EXPECT_EQ(opened.back(), QStringLiteral("https://given/x"));

    native.failForeground = false;
    const std::size_t before = opened.size();
    updater.installUpdate();
    EXPECT_EQ(opened.size(), before) << "the native updater installed: no browser";
}

// An installer fetched over plain http can be swapped by anyone on the way: such links from the
// feed or the native updater are neither announced nor opened; the maker's download page is.
TEST_F(UpdaterTest, PlainHttpLinksAreNeitherAnnouncedNorOpened)
{
    // The item is written out here because answerFeed has a fixed https address.
    server.setHandler([](const FakeRequest&) {
        return FakeResponse{
            .status = 200,
            .headers = {{"Content-Type", "application/xml"}},
            .body =
                item(QStringLiteral("2026.12.14"),
                     QStringLiteral("url=\"http://d/setup.exe\" sparkle:os=\"windows\""),
                     QStringLiteral("<sparkle:releaseNotesLink>http://d/notes</sparkle:releaseNotesLink>"))
                    .toUtf8()};
    });
    const UpdaterState state = check();
    ASSERT_TRUE(std::holds_alternative<UpdaterAvailable>(state));
    const auto& available = std::get<UpdaterAvailable>(state);
    const QString page = server.baseUrl() + QStringLiteral("/download");
    EXPECT_EQ(available.downloadUrl, page);
    EXPECT_EQ(available.releaseNotesUrl, std::nullopt);

    // An address passed in by the caller is held to the same rule as one from the feed, so this
    // too ends at the download page.
    updater.installUpdate(QStringLiteral("http://given/setup.exe"));
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), page);

    native.listeners.clear();
    updater.initialize();
    ASSERT_EQ(native.listeners.size(), 1u);
    // Calling the registered listener acts as a download report from the native updater. Both of
    // its links are plain http, so the page stays as the download address and the notes are
    // dropped.
    native.listeners[0](NativeUpdater::DownloadedUpdate{.version = QStringLiteral("2026.12.20"),
                                                        .displayVersion = {},
                                                        .fileUrl = QStringLiteral("http://d/setup.exe"),
                                                        .releaseNotesUrl = QStringLiteral("http://n")});
    const auto* downloaded = std::get_if<UpdaterAvailable>(&updater.state().peek());
    ASSERT_NE(downloaded, nullptr);
    EXPECT_EQ(downloaded->downloadUrl, page);
    EXPECT_EQ(downloaded->releaseNotesUrl, std::nullopt);
}

// Covers what a report leaves out and what it replaces. The check before it ends in up to date, so
// the change to an available update comes from the report alone.
TEST_F(UpdaterTest, DownloadedReportTurnsTheStateIntoAnAvailableDownloadedUpdate)
{
    updater.initialize();
    answerFeed(QStringLiteral("2026.12.13"));
    check();
    ASSERT_EQ(native.listeners.size(), 1u);
    // An empty report still counts as a downloaded update. Its version becomes the running one,
    // 2026.12.13+65, not the feed's 2026.12.13, and its address the download page.
    native.listeners[0](NativeUpdater::DownloadedUpdate{});
    const auto* available = std::get_if<UpdaterAvailable>(&updater.state().peek());
    ASSERT_NE(available, nullptr);
    EXPECT_EQ(available->latestVersion, QStringLiteral("2026.12.13+65"));
    EXPECT_TRUE(available->isDownloaded);
    EXPECT_EQ(available->downloadUrl, server.baseUrl() + QStringLiteral("/download"));

    native.listeners[0](NativeUpdater::DownloadedUpdate{.version = QStringLiteral("9"),
                                                        .displayVersion = QStringLiteral(" 2026.12.20 "),
                                                        .fileUrl = QString(),
                                                        .releaseNotesUrl = QStringLiteral("https://n")});
    // Fetched again because the report has replaced the state that the earlier pointer looked
    // into. The display version is used before the plain version "9", with its blanks trimmed.
    available = std::get_if<UpdaterAvailable>(&updater.state().peek());
    EXPECT_EQ(available->latestVersion, QStringLiteral("2026.12.20"));
    EXPECT_EQ(available->downloadUrl, server.baseUrl() + QStringLiteral("/download"))
        << "an empty file address keeps the old";
    EXPECT_EQ(available->releaseNotesUrl, QStringLiteral("https://n"));
}

// The transition function takes a state and an event and returns the next state, so it can be
// tested without a service. An event that does not fit gives back the state unchanged: unsupported
// ignores checks and downloads, a second start leaves a running check as it is, and an up-to-date
// result means nothing unless a check is running. An error does not block the next check.
TEST(UpdaterTransitions, UnsupportedRefusesChecksAndDownloads)
{
    const UpdaterTransitionContext ctx{QStringLiteral("1.0+1"), std::nullopt};
    const UpdaterState unsupported = UpdaterUnsupported{};
    EXPECT_EQ(transitionUpdaterState(unsupported, UpdaterCheckStarted{}, ctx), unsupported);
    EXPECT_EQ(transitionUpdaterState(unsupported, UpdaterUpdateDownloaded{}, ctx), unsupported);
    EXPECT_EQ(transitionUpdaterState(UpdaterChecking{}, UpdaterCheckStarted{}, ctx),
              UpdaterState(UpdaterChecking{}));
    EXPECT_EQ(transitionUpdaterState(UpdaterIdle{}, UpdaterCheckUpToDate{}, ctx),
              UpdaterState(UpdaterIdle{}));
    EXPECT_TRUE(std::holds_alternative<UpdaterChecking>(transitionUpdaterState(
        UpdaterError{QStringLiteral("x"), DateTime::now()}, UpdaterCheckStarted{}, ctx)));
}

// With no address configured, the check still ends through the callback with an error state, so a
// caller waiting for a result gets one. The changelog callback is left empty here, and the check
// has to cope with that.
TEST(UpdaterService, WithoutAMakerAddressTheCheckSaysSo)
{
    net::HttpClient unconfigured{net::BaseUrls{}};
    UpdaterService updater(UpdaterService::Options{.nativeUpdater = nullptr,
                                                   .http = &unconfigured,
                                                   .openUrl = [](const QUrl&) { return true; },
                                                   .refreshChangelog = {},
                                                   .runningVersion = {}});
    std::optional<UpdaterState> result;
    updater.checkForUpdates([&](const UpdaterState& s) { result = s; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(std::get<UpdaterError>(*result).message,
              QStringLiteral("The maker's web service is not configured in this build"));
    std::optional<bool> installed;
    updater.installUpdate(std::nullopt, [&](bool ok) { installed = ok; });
    // openUrl would return true here, so a false result cannot have come from it.
    EXPECT_EQ(installed, false) << "no native updater and no download page";
}

} // namespace
} // namespace vsp
