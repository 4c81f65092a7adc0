/*
 * Checks the cached hymn table through its public functions: listing custom hymns, auditing rows,
 * importing files, reading ids and deleting. A fixture test fills a fresh database in a temporary
 * folder, either with raw rows or through the import, and then calls the function under test. It
 * compares the returned value, the rows left behind and, in several tests, the exact warnings
 * logged. Records are built in memory, apart from one sheet-music file read from the test data.
 * The last test does without the fixture because it needs a database that cannot be opened.
 */
#include "hymns/HymnCacheCatalog.h"

#include "HymnsTestSupport.h"
#include "database/AppDatabase.h"
#include "database/DatabaseSession.h"
#include "hymns/HymnObjectBuilder.h"
#include "hymns/HymnPortionData.h"
#include "model/Logger.h"

#include <QFile>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::await;

// Builds the bytes of a hymn with a single part. An argument left out stays absent in the record,
// which is how the tests reach the fallbacks for id, title and hymnal. The last two arguments
// drive the audit: padding changes only the size, and withScore gives the part a page picture.
QByteArray record(std::optional<QString> id, std::optional<HymnalObjectBuilder> hymnal,
                  std::optional<QString> title = std::nullopt, std::optional<QString> number = std::nullopt,
                  qsizetype padding = 0, bool withScore = false)
{
    HymnPartObjectBuilder part{
        .type = HymnPartype::Verse1, .label = QStringLiteral("Verse 1"), .content = QStringLiteral("words")};
    if (withScore) {
        part.assets = QList<AssetFileObjectBuilder>{{.data = QByteArray("page-picture")}};
    }
    HymnObjectBuilder builder{.id = std::move(id),
                              .title = std::move(title),
                              .number = std::move(number),
                              .hymnal = std::move(hymnal),
                              .parts = QList<HymnPartObjectBuilder>{part}};
    if (padding > 0) {
        // A title picture is not a score asset: it only makes the row bigger.
        builder.titleSlide = AssetFileObjectBuilder{.data = QByteArray(padding, 't')};
    }
    return builder.toBytes();
}

class HymnCacheCatalogTest : public ::testing::Test {
protected:
    // The level is lowered before the listener is added, and the listener keeps only warnings and
    // above from the hymns logger. Tests can therefore compare the whole list exactly, without
    // finer messages getting in.
    HymnCacheCatalogTest()
        : database(DatabaseFolders::fixed(dir.path()))
    {
        log::setRootLevel(log::Level::Fine);
        removeListener = log::addRecordListener([this](const log::LogRecord& r) {
            if (r.loggerName == QLatin1String("vsp.hymns") && r.level >= log::Level::Warning) {
                warnings.append(r.message);
            }
        });
    }
    ~HymnCacheCatalogTest() override
    {
        // The listener captures this fixture, so it has to go before the warnings list is
        // destroyed.
        removeListener();
        log::setRootLevel(log::Level::Info);
    }

    // Writes straight to the table, past the checks of the import. That lets a test store broken
    // or oversized rows which importCustomHymnBytes would refuse.
    void put(const QString& id, const QByteArray& bytes)
    {
        await(database.hymnsCache().insertOrUpdate({.id = id, .flatbufferBytes = bytes}));
    }
    QSet<QString> ids() { return await(getCachedHymnIds(&database)); }

    // Declared before the database because the database's initializer uses its path. Destruction
    // runs in reverse, so the database is gone before the folder is removed.
    QTemporaryDir dir;
    AppDatabase database;
    QStringList warnings;
    std::function<void()> removeListener;
};

TEST_F(HymnCacheCatalogTest, CustomHymnsComeFromRowsWhoseIdContainsCustom)
{
    // The row id wins over the id inside the record: this one says "x" but is listed as
    // custom_full. Its own hymnal id, parish, is kept.
    put("custom_full", record("x", HymnalObjectBuilder{.id = "parish"}, "Full Song", "12"));
    // With neither title nor hymnal in the record, the row id serves as the title and the hymnal
    // becomes "custom". The capital C shows that the match on "custom" ignores case.
    put("my_Custom_bare", record(std::nullopt, std::nullopt));
    // A hymnal without an id counts as no hymnal, and its title is not taken as the hymn's title.
    put("CUSTOM_upper", record(std::nullopt, HymnalObjectBuilder{.title = "No id"}));
    put("custom_broken", QByteArray("not a hymn record at all"));
    put("205", record("205", HymnalObjectBuilder{.id = "cnmr"}, "Downloaded", "205", 0, true));

    QList<HymnMetadata> custom = await(loadAllCustomHymnsFromDatabase(&database));
    // Sorting removes any dependence on row order. Capitals sort before small letters, so
    // CUSTOM_upper comes first in the expected list.
    std::sort(custom.begin(), custom.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    const QList<HymnMetadata> expected{
        {.id = "CUSTOM_upper", .number = "", .hymnalId = "custom", .title = "CUSTOM_upper", .isCustom = true},
        {.id = "custom_full", .number = "12", .hymnalId = "parish", .title = "Full Song", .isCustom = true},
        {.id = "my_Custom_bare",
         .number = "",
         .hymnalId = "custom",
         .title = "my_Custom_bare",
         .isCustom = true},
    };
    EXPECT_EQ(custom, expected);
    EXPECT_EQ(warnings, (QStringList{"Failed to decode cached custom hymn custom_broken"}));
}

// Rows of an earlier version or another program: the catalogue takes what it can show.
TEST_F(HymnCacheCatalogTest, CustomHymnsBeyondTheBoundsAreSkippedWithTheBoundNamed)
{
    // 1024 * 1024 gives the 1,048,576 characters quoted in the expected warnings, far over the
    // bound of 1,000.
    const QString megabyte(1024 * 1024, QLatin1Char('T'));
    put("custom_fine", record("custom_fine", std::nullopt, "Fine", "1"));
    put("custom_long_title", record("custom_long_title", std::nullopt, megabyte, "2"));
    put("custom_long_number", record("custom_long_number", std::nullopt, "Number", megabyte));
    // The prefix has 7 characters, so the id is 1,007 long, just over the bound. Its warning
    // leaves the id out, while the other warnings name theirs.
    put("custom_" + QString(1'000, QLatin1Char('i')), record(std::nullopt, std::nullopt));
    HymnObjectBuilder manyParts{.id = QStringLiteral("custom_many"), .title = QStringLiteral("Many")};
    manyParts.parts.emplace();
    for (int i = 0; i < 100'000; ++i) {
        manyParts.parts->append({.label = QStringLiteral("Verse %1").arg(i + 1)});
    }
    put("custom_many", manyParts.toBytes());
    // One part with 51 pictures breaks the bound of 50 for a part, although 51 is well under the
    // 500 allowed for a whole hymn.
    put("custom_pages", test::pagedRecord(QStringLiteral("custom_pages"), 1, 51).toBytes());

    const QList<HymnMetadata> custom = await(loadAllCustomHymnsFromDatabase(&database));
    ASSERT_EQ(custom.size(), 1);
    EXPECT_EQ(custom.front().id, QStringLiteral("custom_fine"));
    // The rows may be read in any order, so the warnings are sorted before the exact comparison.
    warnings.sort();
    EXPECT_EQ(warnings,
              (QStringList{
                  "Skipped a cached custom hymn: the hymn has a hymn id too long (1,007 characters; at "
                  "most 1,000)",
                  "Skipped cached custom hymn custom_long_number: the hymn has a hymn number too long "
                  "(1,048,576 characters; at most 1,000)",
                  "Skipped cached custom hymn custom_long_title: the hymn has a hymn title too long "
                  "(1,048,576 characters; at most 1,000)",
                  "Skipped cached custom hymn custom_many: the hymn has too many parts in one hymn "
                  "(100,000; at most 1,000)",
                  "Skipped cached custom hymn custom_pages: the hymn has too many page pictures in one "
                  "hymn part (51; at most 50)",
              }));
}

TEST_F(HymnCacheCatalogTest, AuditRemovesSmallBrokenRowsOnly)
{
    // Neither this row nor the next has a score, and they differ mainly in size. With 20,000 bytes
    // of padding the row is removed, with 70,000 it stays, so the audit's size limit lies between
    // the two.
    put("lyrics_only_small", record("a", HymnalObjectBuilder{.id = "cnmr"}, "A", "1", 20'000));
    put("lyrics_only_large", record("b", HymnalObjectBuilder{.id = "cnmr"}, "B", "2", 70'000));
    // Small as well, but a page picture in a part is enough to keep it.
    put("with_score", record("c", HymnalObjectBuilder{.id = "cnmr"}, "C", "3", 0, true));
    // Small and without a score, yet kept: a custom hymn may consist of lyrics alone.
    put("custom_lyrics", record("d", std::nullopt, "D", "4"));
    put("tiny", QByteArray("15 bytes only.."));

    EXPECT_EQ(await(purgeInvalidCachedHymns(&database)), (QSet<QString>{"lyrics_only_small", "tiny"}));
    EXPECT_EQ(ids(), (QSet<QString>{"lyrics_only_large", "with_score", "custom_lyrics"}));
    EXPECT_EQ(warnings,
              (QStringList{"Auto-healed hymn cache by removing 2 corrupt or incomplete download(s)"}));

    warnings.clear();
    // A second audit finds nothing more to remove, so running it at each start does not wear the
    // cache down.
    EXPECT_TRUE(await(purgeInvalidCachedHymns(&database)).isEmpty());
    EXPECT_TRUE(warnings.isEmpty()) << "nothing removed, nothing logged";
}

// A sheet-music file that an earlier version imported or exported, within the page bounds,
// imports as it is, stays through the start-up audit, and its pages reach the hymn's parts.
TEST_F(HymnCacheCatalogTest, ASheetMusicFileOfAnEarlierVersionStillImportsUnchanged)
{
    QFile file(QStringLiteral(VSP_TEST_DATA_DIR "/sheet_music.hymn"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const HymnMetadata entry = await(importCustomHymnBytes(bytes, "sheet_music.hymn", &database));
    EXPECT_EQ(entry.id, QStringLiteral("custom_sheet_music"));
    EXPECT_EQ(entry.title, QStringLiteral("Sheet Music"));
    // The stored bytes equal the file's, so the import does not decode the record and write it out
    // again.
    EXPECT_EQ(await(database.hymnsCache().selectById(entry.id))->flatbufferBytes, bytes);
    EXPECT_TRUE(await(purgeInvalidCachedHymns(&database)).isEmpty());
    EXPECT_EQ(await(loadAllCustomHymnsFromDatabase(&database)).size(), 1);
    EXPECT_TRUE(warnings.isEmpty());

    // Maps each part's label to its number of pages, so the order of the parts is not checked. The
    // title slide is a part of its own without pages; the others hold 2 + 3 + 2 + 1 = 8.
    QMap<QString, qsizetype> pages;
    for (const PortionItem& part : hymnPortionDataFromRecord(entry, bytes).supportedPortions) {
        pages.insert(part.label, part.assets.size());
    }
    EXPECT_EQ(pages, (QMap<QString, qsizetype>{
                         {"Title Slide", 0}, {"Verse 1", 2}, {"Chorus", 3}, {"Verse 2", 2}, {"Verse 3", 1}}));
}

TEST_F(HymnCacheCatalogTest, AnAuditRowOfTheWrongTypeIsSkippedAlone)
{
    // One small row goes in before the odd row and one after it. Both must be removed, which shows
    // that the audit carries on past a row it cannot read.
    put("tiny_before", QByteArray("15 bytes only.."));
    // SQLite keeps whatever type a statement stores: a number where the record's bytes belong.
    await(database.run([](DatabaseSession& session) {
        // Plain SQL is needed because insertOrUpdate takes a byte array and could not store a
        // number.
        session.connection().exec("INSERT INTO hymns_cache (id, flatbuffer_bytes) VALUES ('number_row', 42)");
        return 0;
    }));
    put("tiny_after", QByteArray("also too small."));

    EXPECT_EQ(await(purgeInvalidCachedHymns(&database)), (QSet<QString>{"tiny_before", "tiny_after"}));
    // The odd row is neither deleted nor reported as removed.
    EXPECT_EQ(ids(), QSet<QString>{"number_row"});
}

TEST_F(HymnCacheCatalogTest, ImportSettlesTheIdAndStoresTheBytesUnchanged)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* fileName;
        HymnMetadata entry;
    };
    // An id from a file name drops the suffix, becomes lower case and gets "_" for each odd
    // character. "Ça va! (v2).hymn" turns into "_a_va___v2_", where the three underscores in a row
    // stand for "! (", and then gets the prefix "custom_". The title keeps the name as written. An
    // id of blanks counts as missing, and an id that already starts with "custom_" gets no second
    // prefix.
    const Case cases[] = {
        {"id from the file name",
         record(std::nullopt, std::nullopt),
         "My Song.hymn",
         {.id = "custom_my_song", .hymnalId = "custom", .title = "My Song", .isCustom = true}},
        {"custom id kept",
         record("custom_abc", HymnalObjectBuilder{.id = "cnmr"}, "Abc", "7"),
         "abc.hymn",
         {.id = "custom_abc", .number = "7", .hymnalId = "cnmr", .title = "Abc", .isCustom = true}},
        {"provider hymnal keeps a custom id",
         record("custom_205", HymnalObjectBuilder{.id = "cnmr"}, "Grace"),
         "x.hymn",
         {.id = "custom_205", .hymnalId = "cnmr", .title = "Grace", .isCustom = true}},
        {"custom hymnal prefixes the id",
         record("205", HymnalObjectBuilder{.id = "custom"}, "Grace"),
         "x.hymn",
         {.id = "custom_205", .hymnalId = "custom", .title = "Grace", .isCustom = true}},
        {"id trimmed",
         record("  spaced  ", std::nullopt, "S"),
         "",
         {.id = "custom_spaced", .hymnalId = "custom", .title = "S", .isCustom = true}},
        {"odd file name characters",
         record(" ", std::nullopt),
         "Ça va! (v2).hymn",
         {.id = "custom__a_va___v2_", .hymnalId = "custom", .title = "Ça va! (v2)", .isCustom = true}},
    };
    // The cases share one database, and two of them settle on custom_205, so the later one
    // replaces the earlier. Each row is therefore checked right after its own import.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HymnMetadata entry =
            await(importCustomHymnBytes(c.bytes, QString::fromUtf8(c.fileName), &database));
        EXPECT_EQ(entry, c.entry);
        const std::optional<HymnsCacheData> row = await(database.hymnsCache().selectById(entry.id));
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->flatbufferBytes, c.bytes);
    }
    // Importing the same hymn again replaces it.
    const QByteArray changed = record("custom_abc", HymnalObjectBuilder{.id = "cnmr"}, "Abc, revised", "7");
    EXPECT_EQ(await(importCustomHymnBytes(changed, "abc.hymn", &database)).title,
              QStringLiteral("Abc, revised"));
    EXPECT_EQ(await(database.hymnsCache().selectById("custom_abc"))->flatbufferBytes, changed);
}

TEST_F(HymnCacheCatalogTest, ImportRefusesForeignFilesAndNeverReplacesADownload)
{
    // Gives the message of a refused import, or an empty string when the import went through. Only
    // HymnImportError is caught; another exception would escape and fail the test.
    const auto errorOf = [this](const QByteArray& bytes, const QString& fileName) -> std::string {
        try {
            await(importCustomHymnBytes(bytes, fileName, &database));
        } catch (const HymnImportError& e) {
            return e.what();
        }
        return {};
    };
    EXPECT_EQ(errorOf(QByteArray("PK\x03\x04 a zip, not a hymn"), "song.hymn"),
              "song.hymn is not a readable hymn file");
    const QByteArray whole = record("a", std::nullopt, "A");
    // Cutting 9 bytes off the end leaves a record that begins correctly, so looking at the start
    // of the file alone would not reveal the damage.
    EXPECT_EQ(errorOf(whole.left(whole.size() - 9), "cut.hymn"), "cut.hymn is not a readable hymn file");
    // The parts are never set here, so the record is readable but has nothing to show. It gets its
    // own message, apart from the one for unreadable files.
    const QByteArray noParts =
        HymnObjectBuilder{.id = QStringLiteral("custom_empty"), .title = QStringLiteral("E")}.toBytes();
    EXPECT_EQ(errorOf(noParts, "empty.hymn"), "empty.hymn holds no hymn parts");
    // A line break inside an id could pass for a new line wherever the id is printed. The message
    // names the file and does not repeat the id.
    EXPECT_EQ(errorOf(record("custom_a\n2026-01-01 [SEVERE] forged", std::nullopt), "nl.hymn"),
              "nl.hymn has a hymn id with control characters");
    // The hymnal's id is held to the same rule and reported in the same words.
    EXPECT_EQ(errorOf(record("custom_b", HymnalObjectBuilder{.id = "cus\rtom"}), "cr.hymn"),
              "cr.hymn has a hymn id with control characters");
    EXPECT_EQ(errorOf(record("custom_c", std::nullopt, QString(1024 * 1024, QLatin1Char('T'))), "huge.hymn"),
              "huge.hymn has a hymn title too long (1,048,576 characters; at most 1,000)");
    HymnObjectBuilder manyParts{.id = QStringLiteral("custom_many")};
    manyParts.parts.emplace();
    for (int i = 0; i < 100'000; ++i) {
        manyParts.parts->append({.label = QStringLiteral("Verse %1").arg(i + 1)});
    }
    EXPECT_EQ(errorOf(manyParts.toBytes(), "many.hymn"),
              "many.hymn has too many parts in one hymn (100,000; at most 1,000)");
    // 51 parts with 10 pictures each make 510, over the 500 for a hymn, while each part stays
    // below its own bound of 50.
    EXPECT_EQ(errorOf(test::pagedRecord(QStringLiteral("custom_pages"), 51, 10).toBytes(), "pages.hymn"),
              "pages.hymn has too many page pictures in one hymn (510; at most 500)");
    EXPECT_TRUE(ids().isEmpty()) << "nothing written for a refused file";

    // A complete download with a score. The attempts below must leave these bytes untouched.
    const QByteArray downloaded = record("205", HymnalObjectBuilder{.id = "cnmr"}, "Real", "205", 0, true);
    put("205", downloaded);
    EXPECT_EQ(errorOf(record("205", HymnalObjectBuilder{.id = "cnmr"}, "Fake"), "fake.hymn"),
              "A downloaded hymn with id 205 already exists");
    EXPECT_EQ(await(database.hymnsCache().selectById("205"))->flatbufferBytes, downloaded);
    // A catalogue id that is not cached is refused as well: stored under it, the file would be
    // served later as the real hymn by the cache-first fetch.
    EXPECT_EQ(errorOf(record("cs1908_205", HymnalObjectBuilder{.id = "cs1908"}, "Fake"), "fake.hymn"),
              "A downloaded hymn with id cs1908_205 already exists");
    // Changing the hymnal does not help: an id without the custom prefix is accepted only when the
    // hymnal is "custom", as in the import below.
    EXPECT_EQ(errorOf(record("205", HymnalObjectBuilder{.id = "other"}, "Fake"), "fake.hymn"),
              "A downloaded hymn with id 205 already exists");
    // Ids that name themselves custom stay importable over an earlier import.
    EXPECT_EQ(
        await(importCustomHymnBytes(record("205", HymnalObjectBuilder{.id = "custom"}), "a.hymn", &database))
            .id,
        QStringLiteral("custom_205"));
}

TEST_F(HymnCacheCatalogTest, CachedIdsAndRemoval)
{
    put("205", record("205", HymnalObjectBuilder{.id = "cnmr"}, "A", "205", 0, true));
    put("custom_x", record("custom_x", std::nullopt));
    EXPECT_EQ(ids(), (QSet<QString>{"205", "custom_x"}));
    // Only the named row goes; the download beside it stays.
    await(deleteCustomHymnFromDatabase("custom_x", &database));
    EXPECT_EQ(ids(), (QSet<QString>{"205"}));
}

// The folder "missing" is not created, so the database has nowhere to open. The three functions
// answer with empty results instead of throwing, and a caller sees the same as for an empty cache.
TEST(HymnCacheCatalog, UnavailableDatabaseGivesEmptyResults)
{
    QTemporaryDir dir;
    AppDatabase broken(DatabaseFolders::fixed(dir.path() + QStringLiteral("/missing")));
    EXPECT_TRUE(await(getCachedHymnIds(&broken)).isEmpty());
    EXPECT_TRUE(await(loadAllCustomHymnsFromDatabase(&broken)).isEmpty());
    EXPECT_TRUE(await(purgeInvalidCachedHymns(&broken)).isEmpty());
}

} // namespace
} // namespace vsp
