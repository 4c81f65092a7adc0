/*
 * Runs the hymn fetch, update, delete and portion-building functions against a database in a
 * temporary folder and two local HTTP hosts, one for downloads and one for the API. A test puts
 * bytes from record() into the cache or onto a host, makes the call, then compares the portions,
 * the cache row, the requests each host saw and the captured log. A fetch tries the cache, the
 * download host, the API host and last a built-in sample; an update skips the cache and throws
 * instead of using the sample. Rows and answers must be in place before the call. The last two
 * tests build portions straight from bytes.
 */
#include "hymns/HymnPortionData.h"

#include "HymnsTestSupport.h"
#include "database/AppDatabase.h"
#include "hymns/HymnObjectBuilder.h"
#include "model/Logger.h"
#include "net/HttpClient.h"
#include "support/FakeHttpServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vsp {
namespace {

/// One catalogue host on 127.0.0.1: answers from a table of request targets, 404 otherwise.
class CatalogHost {
public:
    // The handler looks the target up at each request, so answers can be added or replaced while
    // the server is running. It captures this, so the object must stay at the address where it was
    // built.
    CatalogHost()
    {
        server_.setHandler([this](const testing::FakeRequest& r) {
            return routes_.value(r.target, testing::FakeResponse{.status = 404});
        });
    }
    QString baseUrl() const { return server_.baseUrl(); }
    // The target has to match exactly, percent-encoding included. Answering the same target again
    // replaces the earlier answer, which lets a loop over cases reuse one host.
    void answer(const QByteArray& target, int status, const QByteArray& body)
    {
        routes_.insert(target, testing::FakeResponse{.status = status, .body = body});
    }
    const std::vector<testing::FakeRequest>& requests() const { return server_.requests(); }

private:
    testing::FakeHttpServer server_;
    QHash<QByteArray, testing::FakeResponse> routes_;
};

// The content is made from the label, so "Verse 1" gets "words of Verse 1". No assets are set,
// which leaves the part with lyrics only.
HymnPartObjectBuilder lyricsPart(HymnPartype type, const char* label)
{
    return {.type = type, .label = QString::fromUtf8(label), .content = QStringLiteral("words of ") + label};
}

/// Verse 1, Chorus and Verse 2 with lyrics; with `pages`, Verse 1 carries a page picture.
QByteArray record(const QString& title, bool pages, const QString& id = QStringLiteral("205"))
{
    // The number stays 205 whatever id is passed, so a record built with id 206 differs from the
    // wanted hymn by its id and not by its number.
    HymnObjectBuilder builder{
        .id = id,
        .title = title,
        .number = QStringLiteral("205"),
        .hymnal =
            HymnalObjectBuilder{.id = QStringLiteral("tlm"), .title = QStringLiteral("Tessaline Hymnal")},
        .parts = QList{lyricsPart(HymnPartype::Verse1, "Verse 1"), lyricsPart(HymnPartype::Chorus, "Chorus"),
                       lyricsPart(HymnPartype::Verse2, "Verse 2")},
    };
    // One page on one part is enough for the fetch to take a record of hymn 205 as complete.
    // Without it the record can be shown but is not cached.
    if (pages) {
        // The asset list is optional, so emplace() creates it before a page is added. The hex
        // escape ends at P, which is no hex digit, so the data is byte 0x89 followed by "PNG page
        // one".
        builder.parts->first().assets.emplace().emplaceBack().data = QByteArray("\x89PNG page one");
    }
    return builder.toBytes();
}

// Waits for the future and hands back its value. An exception stored in the future is rethrown
// here, which is what lets tests wrap the call in EXPECT_THROW or EXPECT_ANY_THROW.
template <class T> T awaitResult(QFuture<T> future)
{
    EXPECT_TRUE(testing::waitUntil([&] { return future.isFinished(); }, 30'000)) << "hung";
    // QFuture<void> has no result() to return, but waitForFinished() rethrows a stored exception
    // just the same.
    if constexpr (std::is_void_v<T>) {
        future.waitForFinished();
    } else {
        return future.result();
    }
}

/// Why an update failed (HymnUpdateError); an update that does not fail fails the test.
QString updateFailureOf(QFuture<HymnPortionData> update)
{
    // Returning early matters: waitForFinished() below would block for as long as the update
    // hangs.
    if (!testing::waitUntil([&] { return update.isFinished(); }, 30'000)) {
        ADD_FAILURE() << "the update hung";
        return {};
    }
    try {
        // Rethrows what the update stored. Only HymnUpdateError is caught, so an exception of
        // another type leaves the function and fails the test.
        update.waitForFinished();
    } catch (const HymnUpdateError& e) {
        return QString::fromUtf8(e.what());
    }
    ADD_FAILURE() << "the update should fail";
    return {};
}

// Keeps the order of the portions, so one comparison checks both which portions there are and how
// they are arranged.
QStringList labels(const QList<PortionItem>& portions)
{
    QStringList out;
    for (const PortionItem& p : portions) {
        out << p.label;
    }
    return out;
}

// Collects log records from its construction to its destruction, so it has to be created before
// the call under test and after any set-up whose records should not count. Records of all loggers
// are kept: at() narrows them to vsp.hymns, while anyLineContains() searches the lot.
class CapturedLog {
public:
    CapturedLog()
    {
        // Fine lets through more detail than the Info level set again at the end, so a search for
        // a forbidden text covers the detailed lines too.
        log::setRootLevel(log::Level::Fine);
        remove_ = log::addRecordListener([this](const log::LogRecord& r) {
            // The mutex guards records_ here and in both readers, so a record may arrive on
            // another thread while the test is reading.
            std::lock_guard lock(mutex_);
            records_.append(r);
        });
    }
    ~CapturedLog()
    {
        // The listener holds this, so it has to be gone before the members are destroyed. The root
        // level then goes to Info, not to a remembered earlier value.
        remove_();
        log::setRootLevel(log::Level::Info);
    }
    QList<log::LogRecord> at(log::Level level)
    {
        std::lock_guard lock(mutex_);
        QList<log::LogRecord> out;
        for (const auto& r : records_) {
            if (r.level == level && r.loggerName == QStringLiteral("vsp.hymns")) {
                out << r;
            }
        }
        return out;
    }
    bool anyLineContains(const QString& text)
    {
        std::lock_guard lock(mutex_);
        for (const auto& r : records_) {
            // The error text is searched along with the message, since a secret could turn up in
            // either.
            if (r.message.contains(text) || r.error.value_or(QString()).contains(text)) {
                return true;
            }
        }
        return false;
    }

private:
    std::mutex mutex_;
    QList<log::LogRecord> records_;
    std::function<void()> remove_;
};

// GoogleTest builds a new fixture object for each test, so cached rows, registered answers and
// recorded requests do not carry over from one test to the next.
class HymnPortionDataTest : public ::testing::Test {
protected:
    HymnPortionDataTest()
        : database(DatabaseFolders::fixed(dir.path()))
        , http(net::BaseUrls{.catalogApi = api.baseUrl(), .catalogDownload = cdn.baseUrl()})
    {
    }

    // Points the options at the fixture's database and client, overwriting whatever the caller set
    // in those two fields. An exception from the fetch comes out of this call.
    HymnPortionData fetch(const HymnMetadata& metadata, FetchHymnOptions options = {})
    {
        options.database = &database;
        options.http = &http;
        return awaitResult(fetchHymnPortionData(metadata, options));
    }

    // Reads the row directly instead of through the fetch, so it shows what is really stored. No
    // row gives nullopt, while a row with empty bytes still counts as present.
    std::optional<QByteArray> cached(const QString& id)
    {
        const auto row = database.hymnsCache().selectById(id).result();
        return row ? std::optional(row->flatbufferBytes) : std::nullopt;
    }

    // The title differs from those of the records the tests supply, such as "Cached" or "Fresh".
    // The text of the title slide therefore tells which source was used; "Amazing Grace" itself
    // points to the sample.
    const HymnMetadata amazingGrace{.id = QStringLiteral("205"),
                                    .number = QStringLiteral("205"),
                                    .hymnalId = QStringLiteral("tlm"),
                                    .title = QStringLiteral("Amazing Grace")};
    // The order of these members matters. The database takes its path from dir, and the client
    // takes its base URLs from cdn and api, so those must be built first. Destruction runs in
    // reverse: the client goes before the hosts, and the database before its folder.
    QTemporaryDir dir;
    AppDatabase database;
    CatalogHost cdn;
    CatalogHost api;
    net::HttpClient http;
};

// Neither host has an answer registered, so a fetch that passed over the cache would end at the
// sample and show up in the request lists.
TEST_F(HymnPortionDataTest, ValidCachedRecordIsUsedWithoutARequest)
{
    database.hymnsCache()
        .insert({.id = QStringLiteral("205"), .flatbufferBytes = record(QStringLiteral("Cached"), true)})
        .waitForFinished();
    const HymnPortionData data = fetch(amazingGrace);
    EXPECT_FALSE(data.isFallback);
    // The title slide joins number, bullet and title, with the hymnal title on a second line:
    // "205", "Cached" and "Tessaline Hymnal" give the text expected here.
    EXPECT_EQ(data.supportedPortions.first().content, QStringLiteral("205 • Cached\nTessaline Hymnal"));
    EXPECT_TRUE(cdn.requests().empty());
    EXPECT_TRUE(api.requests().empty());
}

// Fifteen bytes of 0x01 do not make a readable record, so the row is dropped with one warning. The
// download host then supplies a complete record, which is stored byte for byte, and the API host
// is not needed.
TEST_F(HymnPortionDataTest, CorruptCacheRowIsDeletedAndDownloadedAgain)
{
    CapturedLog logs;
    database.hymnsCache()
        .insert({.id = QStringLiteral("205"), .flatbufferBytes = QByteArray(15, '\x01')})
        .waitForFinished();
    const QByteArray fresh = record(QStringLiteral("Fresh"), true);
    cdn.answer("/hymns/205/hymn.fb", 200, fresh);

    const HymnPortionData data = fetch(amazingGrace);
    EXPECT_EQ(data.supportedPortions.first().content, QStringLiteral("205 • Fresh\nTessaline Hymnal"));
    EXPECT_EQ(cached(QStringLiteral("205")), fresh);
    EXPECT_EQ(cdn.requests().size(), 1u);
    EXPECT_TRUE(api.requests().empty());
    const auto warnings = logs.at(log::Level::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0].message,
              QStringLiteral("Cached hymn 205 is corrupt or missing score assets; removing bad "
                             "cache entry and re-downloading"));
}

// Both hosts send a readable record without pages. The first does not end the search, but it is
// kept as a spare and preferred to the API's spare and to the sample. Since nothing is cached, a
// later fetch asks the hosts again.
TEST_F(HymnPortionDataTest, LyricsOnlyDownloadIsUsedButNotCached)
{
    CapturedLog logs;
    const QByteArray lyricsOnly = record(QStringLiteral("Lyrics"), false);
    const QByteArray apiLyrics = record(QStringLiteral("Api lyrics"), false);
    cdn.answer("/hymns/205/hymn.fb", 200, lyricsOnly);
    api.answer("/v1/hymns/downloads/205", 200, apiLyrics);

    const HymnPortionData data = fetch(amazingGrace);
    EXPECT_FALSE(data.isFallback);
    EXPECT_EQ(data.supportedPortions.first().content, QStringLiteral("205 • Lyrics\nTessaline Hymnal"))
        << "the download host's spare comes before the API host's";
    EXPECT_FALSE(cached(QStringLiteral("205")));
    const auto warnings = logs.at(log::Level::Warning);
    ASSERT_EQ(warnings.size(), 2);
    // The warnings come in the order of the requests, download host first. Each names the size of
    // the body that host sent, so the expected numbers are taken from the two records and not
    // written out.
    EXPECT_EQ(
        warnings[0].message,
        QStringLiteral("CDN returned corrupt or incomplete hymn.fb for 205 (%1 bytes); trying API fallback")
            .arg(lyricsOnly.size()));
    EXPECT_EQ(
        warnings[1].message,
        QStringLiteral("API returned corrupt or incomplete hymn.fb for 205 (%1 bytes); skipping cache write")
            .arg(apiLyrics.size()));
}

// The body of a 500 answer is not used as a record, and the fetch moves on to the API host. A
// complete record is cached from there just as it is from the download host.
TEST_F(HymnPortionDataTest, CompleteApiDownloadIsCachedAfterTheDownloadHostFails)
{
    const QByteArray complete = record(QStringLiteral("From API"), true);
    cdn.answer("/hymns/205/hymn.fb", 500, QByteArray("oops"));
    api.answer("/v1/hymns/downloads/205", 200, complete);
    const HymnPortionData data = fetch(amazingGrace);
    EXPECT_EQ(data.supportedPortions.first().content, QStringLiteral("205 • From API\nTessaline Hymnal"));
    EXPECT_EQ(cached(QStringLiteral("205")), complete);
    // Index 0 is the title slide, so the first part of the record is at index 1.
    const PortionItem verse1 = data.supportedPortions[1];
    EXPECT_EQ(verse1.label, QStringLiteral("Verse 1"));
    EXPECT_EQ(verse1.assets, QList<QByteArray>{QByteArray("\x89PNG page one")});
}

// Lyrics alone are not enough for hymn 205, but they are for this one, so the first answer is
// cached and the API host is not asked. The record carries the default id 205 and is still
// accepted and stored under the requested id.
TEST_F(HymnPortionDataTest, CustomHymnWithLyricsOnlyIsCompleteAndCached)
{
    const QByteArray lyricsOnly = record(QStringLiteral("Mine"), false);
    cdn.answer("/hymns/my_custom_song/hymn.fb", 200, lyricsOnly);
    const HymnMetadata custom{.id = QStringLiteral("my_custom_song"), .title = QStringLiteral("Mine")};
    fetch(custom);
    EXPECT_EQ(cached(QStringLiteral("my_custom_song")), lyricsOnly);
    EXPECT_TRUE(api.requests().empty());
}

// The download host's record has lyrics only, which makes the fetch go on to the API host. One
// call therefore shows the header at both; a complete record would have ended the search at the
// first.
TEST_F(HymnPortionDataTest, TokenGoesToBothHostsAndNeverIntoTheLog)
{
    CapturedLog logs;
    cdn.answer("/hymns/205/hymn.fb", 200, record(QStringLiteral("Lyrics"), false));
    fetch(amazingGrace, {.authToken = QStringLiteral("s3cret-token")});
    ASSERT_EQ(cdn.requests().size(), 1u);
    ASSERT_EQ(api.requests().size(), 1u);
    EXPECT_EQ(cdn.requests()[0].headers.value("authorization"), QByteArray("Bearer s3cret-token"));
    EXPECT_EQ(api.requests()[0].headers.value("authorization"), QByteArray("Bearer s3cret-token"));
    EXPECT_FALSE(logs.anyLineContains(QStringLiteral("s3cret-token")));

    // The same client now sends no header, so a token counts for its own call and is not
    // remembered. The first fetch cached nothing, which is why this one reaches the hosts again,
    // as request 1 in each list.
    fetch(amazingGrace);
    ASSERT_EQ(cdn.requests().size(), 2u);
    EXPECT_FALSE(cdn.requests()[1].headers.contains("authorization"));
    EXPECT_FALSE(api.requests()[1].headers.contains("authorization"));
}

// Each slash becomes %2F and the dots stay as they are. Put in raw, the id would give
// /hymns/a/../b/hymn.fb, which normalises to /hymns/b/hymn.fb, the path of another hymn.
TEST_F(HymnPortionDataTest, HymnIdTravelsAsOneEncodedPathSegment)
{
    const HymnMetadata odd{.id = QStringLiteral("a/../b"), .title = QStringLiteral("Odd")};
    fetch(odd);
    ASSERT_EQ(cdn.requests().size(), 1u);
    ASSERT_EQ(api.requests().size(), 1u);
    EXPECT_EQ(cdn.requests()[0].target, QByteArray("/hymns/a%2F..%2Fb/hymn.fb"));
    EXPECT_EQ(api.requests()[0].target, QByteArray("/v1/hymns/downloads/a%2F..%2Fb"));
}

// The exception may come from the call itself or from its future, as fetch() lets both through.
// Without the refusal an empty id would lead to a request with an empty path segment.
TEST_F(HymnPortionDataTest, EmptyIdIsRefusedWithoutARequest)
{
    EXPECT_THROW(fetch(HymnMetadata{.title = QStringLiteral("No id")}), std::invalid_argument);
    EXPECT_TRUE(cdn.requests().empty());
}

// The cache is empty and both hosts answer 404. The sample takes its number and title from the
// metadata, so the title slide looks like the wanted hymn and isFallback is what tells them apart.
TEST_F(HymnPortionDataTest, WithoutAnySourceTheSampleHymnIsMarkedAsFallback)
{
    CapturedLog logs;
    const HymnPortionData data = fetch(amazingGrace);
    EXPECT_TRUE(data.isFallback);
    EXPECT_EQ(labels(data.supportedPortions),
              (QStringList{"Title Slide", "Verse 1", "Verse 2", "Verse 3", "Amen", "Chorus"}));
    // The supported portions list the chorus once; the default sequence repeats it after each
    // verse. Title, three pairs of verse and chorus, and Amen make eight entries.
    EXPECT_EQ(labels(data.defaultSequence), (QStringList{"Title Slide", "Verse 1", "Chorus", "Verse 2",
                                                         "Chorus", "Verse 3", "Chorus", "Amen"}));
    EXPECT_EQ(data.supportedPortions.first().content, QStringLiteral("205 • Amazing Grace\nCantorium"));
    EXPECT_EQ(data.supportedPortions.first().uniqueId, QStringLiteral("title_205"));
    EXPECT_FALSE(cached(QStringLiteral("205"))) << "the sample is never cached";
    const auto warnings = logs.at(log::Level::Warning);
    // The two 404 answers add no warnings of their own; the single one is about using the sample.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].message.contains(QStringLiteral("205")));
    EXPECT_TRUE(warnings[0].message.contains(QStringLiteral("Amazing Grace")));
    EXPECT_TRUE(warnings[0].message.contains(QStringLiteral("sample hymn")));
}

// Default-constructed base URLs name no host. That is not an error for a fetch: it ends at the
// sample, with a reason that differs from the one for a host that cannot be reached.
TEST_F(HymnPortionDataTest, UnconfiguredHostsFallThroughToTheSample)
{
    net::HttpClient nowhere{net::BaseUrls{}};
    const HymnPortionData data =
        awaitResult(fetchHymnPortionData(amazingGrace, {.database = &database, .http = &nowhere}));
    EXPECT_TRUE(data.isFallback);
    EXPECT_EQ(data.notDeliveredReason,
              QStringLiteral("no catalogue host is configured in this build, so hymns cannot be downloaded"));
}

// A catalogue that answers with a valid record of another hymn does not get it taken for this
// one: not presented, not cached, and the fetch says why it fell back to the sample.
TEST_F(HymnPortionDataTest, ARecordOfAnotherHymnIsNotTaken)
{
    // The download host's record has a page and would be complete but for its id, while the API's
    // has lyrics only. So a wrong id rules out both a record to cache and a spare to show.
    cdn.answer("/hymns/205/hymn.fb", 200, record(QStringLiteral("Hymn 206"), true, QStringLiteral("206")));
    api.answer("/v1/hymns/downloads/205", 200,
               record(QStringLiteral("Hymn 206"), false, QStringLiteral("206")));
    const HymnPortionData data = fetch(amazingGrace);
    EXPECT_TRUE(data.isFallback);
    EXPECT_EQ(data.notDeliveredReason, QStringLiteral("the catalogue sent the record of another hymn"));
    EXPECT_FALSE(cached(QStringLiteral("205")));
}

// A record beyond the bounds of a service's hymn (a megabyte title, 100,000 parts, more pages
// than sheet music holds) is refused as it arrives, before its parts are built: not presented,
// not cached, and the reason names the bound; a cached one is removed like any record that no
// longer holds.
TEST_F(HymnPortionDataTest, ARecordBeyondTheBoundsIsNotTaken)
{
    // 1024 * 1024 is 1,048,576 characters, the number the reason has to name.
    const QByteArray hugeTitle = record(QString(1024 * 1024, QLatin1Char('T')), true);
    HymnObjectBuilder manyParts{.id = QStringLiteral("205"), .title = QStringLiteral("Many")};
    manyParts.parts.emplace();
    for (int i = 0; i < 100'000; ++i) {
        manyParts.parts->append(lyricsPart(HymnPartype::Verse1, "Verse"));
    }
    // With a page on the first part the record does not lack score pages, so the refusal has to
    // come from the number of parts.
    manyParts.parts->first().assets.emplace().emplaceBack().data = QByteArray("\x89PNG page one");
    struct Case {
        const char* name;
        QByteArray body;
        const char* breach;
    };
    // The two page cases are each past one bound only. One part with 51 pages breaks the limit of
    // 50 per part but stays under 500 in all; 51 parts of 10 pages keep each part within 50 but
    // add up to 510.
    const Case cases[] = {
        {"a megabyte title", hugeTitle, "a hymn title too long (1,048,576 characters; at most 1,000)"},
        {"100,000 parts", manyParts.toBytes(), "too many parts in one hymn (100,000; at most 1,000)"},
        {"51 pages in a part", test::pagedRecord(QStringLiteral("205"), 1, 51).toBytes(),
         "too many page pictures in one hymn part (51; at most 50)"},
        {"510 pages in the hymn", test::pagedRecord(QStringLiteral("205"), 51, 10).toBytes(),
         "too many page pictures in one hymn (510; at most 500)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString reason =
            QStringLiteral("the catalogue sent a record beyond what the studio can show (the hymn has %1)")
                .arg(QString::fromUtf8(c.breach));
        // The same bytes go into the cache and onto both hosts, so no source can supply a usable
        // record. insertOrUpdate() works whether or not a row for 205 is there.
        database.hymnsCache()
            .insertOrUpdate({.id = QStringLiteral("205"), .flatbufferBytes = c.body})
            .waitForFinished();
        cdn.answer("/hymns/205/hymn.fb", 200, c.body);
        api.answer("/v1/hymns/downloads/205", 200, c.body);

        const HymnPortionData data = fetch(amazingGrace);
        EXPECT_TRUE(data.isFallback);
        EXPECT_EQ(data.notDeliveredReason, reason);
        EXPECT_FALSE(cached(QStringLiteral("205"))) << "the cached record is removed and none stored";

        // An update reports the same breach as an exception, where the fetch above returned the
        // sample and put the reason in notDeliveredReason.
        EXPECT_EQ(updateFailureOf(redownloadHymn(amazingGrace, {.database = &database, .http = &http})),
                  reason + QStringLiteral("; the offline copy was kept"));
    }
}

// The "missing" folder is not created, so the first cache query fails. The fetch passes that error
// on and neither turns to the hosts nor falls back to the sample.
TEST_F(HymnPortionDataTest, FailingFirstCacheQueryFailsTheCall)
{
    AppDatabase broken(DatabaseFolders::fixed(dir.path() + QStringLiteral("/missing")));
    EXPECT_ANY_THROW(awaitResult(fetchHymnPortionData(amazingGrace, {.database = &broken, .http = &http})));
    EXPECT_TRUE(cdn.requests().empty());
}

// A failed delete becomes a warning with the error attached, and the future finishes normally. A
// caller therefore cannot tell from the future whether the row is gone.
TEST_F(HymnPortionDataTest, DeleteCachedHymnLogsAndSwallowsFailures)
{
    database.hymnsCache()
        .insert({.id = QStringLiteral("x"), .flatbufferBytes = QByteArray("1")})
        .waitForFinished();
    awaitResult(deleteCachedHymn(QStringLiteral("x"), &database));
    EXPECT_FALSE(cached(QStringLiteral("x")));

    // Capturing starts after the successful delete, so the one warning belongs to the delete on
    // the broken database.
    CapturedLog logs;
    AppDatabase broken(DatabaseFolders::fixed(dir.path() + QStringLiteral("/missing")));
    EXPECT_NO_THROW(awaitResult(deleteCachedHymn(QStringLiteral("x"), &broken)));
    const auto warnings = logs.at(log::Level::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0].message, QStringLiteral("Failed to delete cached hymn x"));
    EXPECT_TRUE(warnings[0].error.has_value());
}

// --- updating a download ---------------------------------------------------------------------

TEST_F(HymnPortionDataTest, AnUpdateReplacesTheCachedRecordOnlyWithAValidNewOne)
{
    // Both records are complete and differ only in their title, so the title slide and the stored
    // bytes each show which one was taken.
    const QByteArray old = record(QStringLiteral("Old Print"), true);
    const QByteArray fresh = record(QStringLiteral("New Print"), true);
    database.hymnsCache().insert({.id = QStringLiteral("205"), .flatbufferBytes = old}).waitForFinished();
    cdn.answer("/hymns/205/hymn.fb", 200, fresh);

    // The valid cached copy does not stop the update from asking the catalogue.
    const HymnPortionData data = awaitResult(redownloadHymn(amazingGrace, {.database = &database, .http = &http}));
    EXPECT_EQ(data.supportedPortions.first().content, QStringLiteral("205 • New Print\nTessaline Hymnal"));
    EXPECT_EQ(cached(QStringLiteral("205")), fresh);
    EXPECT_EQ(cdn.requests().size(), 1u);
}

// Every case starts from the same valid row and must leave it byte for byte as it was, while the
// exception names the cause.
TEST_F(HymnPortionDataTest, AFailedUpdateKeepsTheCachedRecordAndSaysWhy)
{
    const QByteArray old = record(QStringLiteral("Old Print"), true);
    struct Case {
        const char* name;
        bool offline;
        int status;
        QByteArray cdnBody;
        QByteArray apiBody;
        QString reason;
    };
    // In the second case the hosts fail in different ways, with unreadable bytes and with a
    // lyrics-only record. A fetch would show the latter as a spare, but it is not enough to
    // replace a cached copy.
    const std::vector<Case> cases{
        {"server down", true, 0, {}, {}, QStringLiteral("the catalogue could not be reached")},
        {"damaged and incomplete records", false, 200, QByteArray("not a hymn record"),
         record(QStringLiteral("Lyrics only"), false),
         QStringLiteral("the catalogue sent an incomplete or damaged record")},
        {"refused", false, 404, QByteArray("gone"), QByteArray("gone"),
         QStringLiteral("the catalogue answered with status 404")},
        {"another hymn's record", false, 200, record(QStringLiteral("Hymn 206"), true, QStringLiteral("206")),
         record(QStringLiteral("Hymn 206"), true, QStringLiteral("206")),
         QStringLiteral("the catalogue sent the record of another hymn")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row of the previous case is still there, as a failed update keeps it, so a plain
        // insert would meet an existing id.
        database.hymnsCache()
            .insertOrUpdate({.id = QStringLiteral("205"), .flatbufferBytes = old})
            .waitForFinished();
        CatalogHost down;
        CatalogHost downApi;
        down.answer("/hymns/205/hymn.fb", c.status, c.cdnBody);
        downApi.answer("/v1/hymns/downloads/205", c.status, c.apiBody);
        // The offline case points the client at port 1 of the loopback address, where no server is
        // expected, so the connection itself fails and there is no status. The two hosts above
        // still run then but are not asked, so status 0 is not sent.
        net::HttpClient client(
            c.offline ? net::BaseUrls{.catalogApi = QStringLiteral("http://127.0.0.1:1"),
                                      .catalogDownload = QStringLiteral("http://127.0.0.1:1")}
                      : net::BaseUrls{.catalogApi = downApi.baseUrl(), .catalogDownload = down.baseUrl()});
        EXPECT_EQ(updateFailureOf(redownloadHymn(amazingGrace, {.database = &database, .http = &client})),
                  c.reason + QStringLiteral("; the offline copy was kept"));
        EXPECT_EQ(cached(QStringLiteral("205")), old) << "the old record stays";
    }
}

// --- building the portions -------------------------------------------------------------------

TEST(HymnPortionsFromRecord, SelectedLabelsPickPortionsWithoutLetterCase)
{
    const HymnMetadata meta{.id = QStringLiteral("205"), .title = QStringLiteral("T")};
    const QByteArray bytes = generateFallbackFlatbuffer(meta);
    const HymnPortionData data =
        hymnPortionDataFromRecord(meta, bytes, QStringList{"title", "verse 2", "VERSE 2", "nothing like it"});
    // Four requested labels give four entries: a repeated label is kept twice, and an unmatched
    // one is replaced instead of dropped.
    ASSERT_EQ(data.defaultSequence.size(), 4);
    EXPECT_TRUE(data.defaultSequence[0].isTitle);
    EXPECT_EQ(data.defaultSequence[1].label, QStringLiteral("Verse 2"));
    EXPECT_EQ(data.defaultSequence[2].label, QStringLiteral("Verse 2"));
    EXPECT_NE(data.defaultSequence[1].uniqueId, data.defaultSequence[2].uniqueId);
    // An entry's id is the portion's own id followed by its place in the sequence: part_205_2 at
    // place 1 begins part_205_2_seq_1_, and title_205 at place 3 begins title_205_seq_3_. This
    // keeps two entries of the same portion apart. The test leaves open what follows.
    EXPECT_TRUE(data.defaultSequence[1].uniqueId.startsWith(QStringLiteral("part_205_2_seq_1_")));
    EXPECT_TRUE(data.defaultSequence[3].isTitle) << "an unmatched label takes the first supported portion";
    EXPECT_TRUE(data.defaultSequence[3].uniqueId.startsWith(QStringLiteral("title_205_seq_3_")));
}

TEST(HymnPortionsFromRecord, PartsWithoutLabelsAndWithPdfsAndBranding)
{
    // The record has no id, number or hymnal. The ids of the portions therefore use 9 from the
    // metadata, the title slide has nothing before its bullet, and "Cantorium" stands in for the
    // hymnal title.
    HymnObjectBuilder builder{
        .title = QStringLiteral("T"),
        .parts = QList<HymnPartObjectBuilder>{{.content = QStringLiteral("first")},
                                              {.label = QStringLiteral("Amen")}},
        .embeddedBranding = false,
    };
    builder.parts->last().slidesPdf.emplace().data = QByteArray("%PDF");
    builder.titleSlide.emplace().data = QByteArray("title picture");
    const HymnMetadata meta{.id = QStringLiteral("9"), .title = QStringLiteral("T")};
    const HymnPortionData data = hymnPortionDataFromRecord(meta, builder.toBytes());
    // The unnamed part is stored first but listed after the labelled one. Its made-up label counts
    // from one, "Portion 1", while its id keeps the index from zero, part_9_0.
    EXPECT_EQ(labels(data.supportedPortions), (QStringList{"Title Slide", "Amen", "Portion 1"}));
    const PortionItem& unnamed = data.supportedPortions[2];
    EXPECT_EQ(unnamed.uniqueId, QStringLiteral("part_9_0"));
    EXPECT_EQ(unnamed.content, QStringLiteral("first"));
    EXPECT_EQ(data.supportedPortions[1].pdfBytes, QByteArray("%PDF"));
    EXPECT_EQ(data.supportedPortions[0].assets, QList<QByteArray>{QByteArray("title picture")});
    EXPECT_EQ(data.supportedPortions[0].content, QStringLiteral(" • T\nCantorium"));
    // The branding flag is stored once for the whole hymn and has to reach each portion, the title
    // slide included.
    for (const PortionItem& p : data.supportedPortions) {
        EXPECT_FALSE(p.embeddedBranding);
        EXPECT_TRUE(p.isEnabled);
    }
}

} // namespace
} // namespace vsp
