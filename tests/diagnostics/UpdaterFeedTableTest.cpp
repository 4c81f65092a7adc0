// The update check of this platform against feeds served on 127.0.0.1: which state each feed
// leaves, and which links survive into the state.

#include "diagnostics/UpdaterService.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::waitUntil;

// Builds one appcast item. The markers are numbered by argument, not by place in the text: %3 is
// the url and %4 the notes link, though the notes come first. One arg call with all four values
// fills them in a single pass, so a percent sign inside an address is not taken for another
// marker.
QString feedItem(const QString& version, const QString& os,
                 const QString& url = QStringLiteral("https://d/v.tar.gz"),
                 const QString& notes = QStringLiteral("https://d/notes.html"))
{
    return QStringLiteral("<item><title>v</title><sparkle:shortVersionString>%1</sparkle:shortVersionString>"
                          "<sparkle:releaseNotesLink>%4</sparkle:releaseNotesLink>"
                          "<enclosure url=\"%3\" sparkle:os=\"%2\" length=\"1\"/></item>")
        .arg(version, os, url, notes);
}

QString feed(const QString& items)
{
    return QStringLiteral("<rss><channel>") + items + QStringLiteral("</channel></rss>");
}

// One row of the table. The two links are compared only when the check ends in an available
// update, so rows that expect "up to date" or an error leave them out.
struct FeedCase {
    const char* name;
    QString body;
    /// "available <version>", "up to date" or "error <message>".
    QString expected;
    std::optional<QString> downloadUrl = std::nullopt;
    std::optional<QString> notesUrl = std::nullopt;
};

// Flattens a state into one string so a row can name its expected result in one field. Idle,
// checking and unsupported all become "other", which no row expects, so ending in one of them
// fails the row.
QString describe(const UpdaterState& state)
{
    if (const auto* available = std::get_if<UpdaterAvailable>(&state)) {
        return QStringLiteral("available ") + available->latestVersion;
    }
    if (std::holds_alternative<UpdaterUpToDate>(state)) {
        return QStringLiteral("up to date");
    }
    if (const auto* error = std::get_if<UpdaterError>(&state)) {
        return QStringLiteral("error ") + error->message;
    }
    return QStringLiteral("other");
}

TEST(UpdaterFeedTable, EachFeedLeavesItsState)
{
    // The server comes first because the client takes its address. Both serve all rows; only the
    // handler and the updater are replaced per row.
    FakeHttpServer server;
    net::HttpClient http(net::BaseUrls{
        .makerService = server.baseUrl(), .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}});
    // The address expected when an available update has no usable link of its own.
    const QString page = server.baseUrl() + QStringLiteral("/download");
    const QString unreadable =
        QStringLiteral("error Could not read release information from the update feed.");
    const QString linux = QStringLiteral("linux");
    // Every row is measured against the running version 2026.12.13+65. With equal pieces the build
    // decides, so +66 is newer and +65 is not; 2026.11.30 loses at the second piece, 11 against
    // 12. An item for another platform is passed over however high its version, and a feed with no
    // item left counts as unreadable, not as up to date.
    const std::vector<FeedCase> cases{
        {"newer", feed(feedItem(QStringLiteral("2026.12.14"), linux)), QStringLiteral("available 2026.12.14"),
         QStringLiteral("https://d/v.tar.gz"), QStringLiteral("https://d/notes.html")},
        {"newer build of the same version", feed(feedItem(QStringLiteral("2026.12.13+66"), linux)),
         QStringLiteral("available 2026.12.13+66"), QStringLiteral("https://d/v.tar.gz"),
         QStringLiteral("https://d/notes.html")},
        {"equal", feed(feedItem(QStringLiteral("2026.12.13+65"), linux)), QStringLiteral("up to date")},
        {"older", feed(feedItem(QStringLiteral("2026.11.30"), linux)), QStringLiteral("up to date")},
        {"newest item is another platform's",
         feed(feedItem(QStringLiteral("2027.1.1"), QStringLiteral("windows")) +
              feedItem(QStringLiteral("2026.12.20"), QStringLiteral("macos")) +
              feedItem(QStringLiteral("2026.12.15"), linux)),
         QStringLiteral("available 2026.12.15"), QStringLiteral("https://d/v.tar.gz"),
         QStringLiteral("https://d/notes.html")},
        {"only other platforms", feed(feedItem(QStringLiteral("2027.1.1"), QStringLiteral("windows"))),
         unreadable},
        {"malformed", QStringLiteral("<rss><channel><item><title>broken"), unreadable},
        {"not a feed", QStringLiteral("{\"version\": \"2027.1.1\"}"), unreadable},
        {"links that are not web addresses",
         feed(feedItem(QStringLiteral("2026.12.14"), linux, QStringLiteral("file:///etc/passwd"),
                       QStringLiteral("javascript:alert(1)"))),
         QStringLiteral("available 2026.12.14"), page, std::nullopt},
    };
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler keeps its own copy of the body, so it does not depend on the row it was made
        // from.
        server.setHandler([body = c.body](const FakeRequest&) {
            return FakeResponse{
                .status = 200, .headers = {{"Content-Type", "application/xml"}}, .body = body.toUtf8()};
        });
        std::vector<QString> opened;
        // A fresh service per row starts without the state of the row before. No native updater is
        // set, so installing has to go through openUrl, which records the address in place of
        // opening a browser.
        UpdaterService updater(UpdaterService::Options{
            .http = &http,
            .openUrl =
                [&](const QUrl& url) {
                    opened.push_back(url.toString());
                    return true;
                },
            .runningVersion = QStringLiteral("2026.12.13+65"),
            .platform = linux,
        });
        std::optional<UpdaterState> result;
        updater.checkForUpdates([&](const UpdaterState& s) { result = s; });
        // This has to be an ASSERT: the lines below dereference the result, which stays empty
        // until the callback has run.
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(describe(*result), c.expected);
        if (const auto* available = std::get_if<UpdaterAvailable>(&*result)) {
            EXPECT_EQ(available->downloadUrl, c.downloadUrl);
            EXPECT_EQ(available->releaseNotesUrl, c.notesUrl);
            // No native updater here: installing opens the offered page in the browser.
            updater.installUpdate();
            ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
            EXPECT_EQ(opened.back(), c.downloadUrl.value_or(page));
            updater.installUpdate(QStringLiteral("ftp://elsewhere/x"));
            // Waits for the second entry, because back() would otherwise still show the address
            // from the first install and the comparison would pass without testing anything.
            ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
            EXPECT_EQ(opened.back(), c.downloadUrl.value_or(page)) << "a non-web address is never opened";
        }
    }
}

// The windows item has the higher version, so getting 1 on Linux shows that the platform is
// matched before versions are compared.
TEST(UpdaterFeedTable, ThisBuildReadsItsOwnPlatformsItems)
{
#if defined(Q_OS_LINUX)
    EXPECT_EQ(currentUpdaterPlatform(), QStringLiteral("linux"));
#endif
    const auto release =
        parseLatestAppcastRelease(feed(feedItem(QStringLiteral("2"), QStringLiteral("windows")) +
                                       feedItem(QStringLiteral("1"), QStringLiteral("linux"))),
                                  currentUpdaterPlatform());
    ASSERT_TRUE(release.has_value());
#if defined(Q_OS_LINUX)
    EXPECT_EQ(release->version, QStringLiteral("1"));
#endif
}

} // namespace
} // namespace vsp
