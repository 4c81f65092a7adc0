/*
 * These tests run AppDatabase against real SQLite files in a fresh temporary folder per test, from
 * the choice of folder through opening and upgrading to statements, transactions and row records.
 * Calls on the tables return futures, so a test waits with result() or waitForFinished(), or
 * passes the future to failureOf() when the statement may fail. The first statement opens the file
 * and leaving the scope closes it, which is why tests that look at the file with another tool or
 * connection keep the AppDatabase in an inner block. Log output is checked through DbLog, and the
 * environment variables that steer the standard folders are saved and put back.
 */
#include "database/AppDatabase.h"

#include "database/DatabaseError.h"
#include "model/Logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace vsp {
namespace {

/// Collects the records of "vsp.db" at every level while alive.
class DbLog {
public:
    // The level is lowered before the listener is added, so that Fine records are produced at all.
    // The listener captures this, so the object must stay where it is until the destructor
    // unregisters it.
    DbLog()
    {
        log::setRootLevel(log::Level::Fine);
        remove_ = log::addRecordListener([this](const log::LogRecord& r) {
            if (r.loggerName == QStringLiteral("vsp.db")) {
                // Statements run on the database's own thread, so a record can arrive while the
                // test thread is copying the list.
                std::lock_guard lock(mutex_);
                records_.push_back(r);
            }
        });
    }
    ~DbLog()
    {
        // Unregistering comes first because the listener writes into members that are about to be
        // destroyed. The level goes back to Info, a fixed value and not the one found at
        // construction.
        remove_();
        log::setRootLevel(log::Level::Info);
    }
    // Returns a copy made under the lock, so the caller can walk through it while more records
    // arrive.
    std::vector<log::LogRecord> records()
    {
        std::lock_guard lock(mutex_);
        return records_;
    }

private:
    std::mutex mutex_;
    std::vector<log::LogRecord> records_;
    // Unregisters the listener when called; it is set once in the constructor and run once in the
    // destructor.
    std::function<void()> remove_;
};

// The name must match the one locateDatabaseFile() appends, because tests use this path to prepare
// a file before AppDatabase opens it and to inspect it afterwards.
QString dbPath(const QTemporaryDir& dir)
{
    return dir.path() + QDir::separator() + QStringLiteral("vesperline_rc4.sqlite");
}

// Blocks until the future ends and turns its outcome into a value: null for success, otherwise the
// stored exception, which waitForFinished() rethrows here. The result itself is dropped, so use
// result() where it matters.
template <class T> std::exception_ptr failureOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

// Rethrowing is the only way to look inside an exception_ptr. The argument must not be null, so
// callers assert that first, and an exception not derived from std::exception passes through to
// the caller.
QString messageOf(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    }
}

// Fills just enough for an insert to succeed. The two times stay absent, so the database supplies
// its defaults for them.
ServiceSequencesCompanion sequence(const QString& id, const QString& title = QStringLiteral("Sunday"))
{
    return {.id = id, .title = title, .settingsJson = QStringLiteral("{}")};
}

// An insert of this row succeeds only if sequenceId names a stored sequence and id is not yet used
// by an item of any sequence.
ServiceItemsCompanion item(const QString& id, const QString& sequenceId, std::int64_t order)
{
    return {.id = id,
            .sequenceId = sequenceId,
            .itemType = QStringLiteral("text"),
            .sortOrder = order,
            .metadataJson = QStringLiteral("{\"type\":\"text\"}")};
}

TEST(AppDatabase, NewFileOpensWithTheSqliteToolAtVersionTwoWithThreeTables)
{
    QTemporaryDir dir;
    {
        AppDatabase db(DatabaseFolders::fixed(dir.path()));
        // Guards lazy opening: building the object must leave the disk alone, and the select on
        // the next line is what creates the file.
        EXPECT_FALSE(QFile::exists(dbPath(dir))) << "nothing is opened before the first statement";
        EXPECT_TRUE(db.hymnsCache().selectIds().result().isEmpty());
    }
    ASSERT_TRUE(QFile::exists(dbPath(dir)));

    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // A missing tool fails the test instead of skipping it, so a broken setup is noticed.
    ASSERT_FALSE(sqlite3.isEmpty()) << "the sqlite3 tool is installed by scripts/setup";
    QProcess tool;
    // The tool runs both statements in order, so its output is the version followed by one table
    // name per line. In a new file the rowid order is the order of creation, which makes the
    // expected list also a check of that order.
    tool.start(sqlite3,
               {dbPath(dir), QStringLiteral("PRAGMA user_version;"),
                QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid;")});
    ASSERT_TRUE(tool.waitForFinished());
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("2"), QStringLiteral("service_sequences"),
                           QStringLiteral("service_items"), QStringLiteral("hymns_cache")}));
}

TEST(AppDatabase, FileFallsBackFolderByFolderWithALogLineEach)
{
    // Each folder is a callable, not a path, so an error arises only when that folder is asked
    // for. Both helpers build such callables: fails() gives one that throws, at() one that answers
    // with a fixed path.
    auto fails = [] { return []() -> QString { throw DatabaseError("no such folder"); }; };
    auto at = [](const char* f) { return [f] { return QString::fromLatin1(f); }; };
    struct Case {
        DatabaseFolders folders;
        QString expectedFolder;
        std::vector<std::pair<log::Level, QString>> expectedLines;
    };
    // Each failing folder adds one line and passes the search on. In the last case documents and
    // support both throw, so a Fine line and then a Warning are expected and the file lands in
    // /tmp.
    const std::vector<Case> cases{
        {{at("/docs"), at("/support"), at("/tmp")}, QStringLiteral("/docs"), {}},
        {{fails(), at("/support"), at("/tmp")},
         QStringLiteral("/support"),
         {{log::Level::Fine, QStringLiteral("Documents directory unavailable for DB; trying support dir")}}},
        {{fails(), fails(), at("/tmp")},
         QStringLiteral("/tmp"),
         {{log::Level::Fine, QStringLiteral("Documents directory unavailable for DB; trying support dir")},
          {log::Level::Warning, QStringLiteral("Support directory unavailable for DB; using systemTemp")}}},
    };
    for (const Case& c : cases) {
        // A new collector per case starts with no records, so lines from an earlier case cannot be
        // counted here.
        DbLog logs;
        EXPECT_EQ(locateDatabaseFile(c.folders),
                  c.expectedFolder + QDir::separator() + "vesperline_rc4.sqlite");
        const auto records = logs.records();
        // This must stop the test on a mismatch, because the loop below indexes both lists with
        // the same counter.
        ASSERT_EQ(records.size(), c.expectedLines.size()) << c.expectedFolder.toStdString();
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].level, c.expectedLines[i].first);
            EXPECT_EQ(records[i].message, c.expectedLines[i].second);
            EXPECT_EQ(records[i].error, QStringLiteral("no such folder"));
        }
    }
}

TEST(AppDatabase, StandardDocumentsFolderCountsOnlyWhenItExists)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // HOME points to an empty folder, and XDG_CONFIG_HOME moves along with it because Qt reads the
    // user's folder settings from there; a real setting could otherwise name a Documents folder
    // elsewhere.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    const DatabaseFolders standard = DatabaseFolders::standard();
    // The same object is asked twice, before and after the folder is made. It throws first and
    // answers second, so existence has to be checked at each call and not once in standard().
    EXPECT_THROW(standard.documents(), std::exception);
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    EXPECT_EQ(standard.documents(), home.path() + QStringLiteral("/Documents"));
    EXPECT_NO_THROW(standard.temporary());
    // The environment belongs to the whole process, so later tests would otherwise look for
    // folders in a home that is deleted with this test.
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(AppDatabase, HomeWithoutDocumentsKeepsTheDatabaseInTheProgramsOwnFolder)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    // Without this variable the data folder falls back to .local/share below HOME, which is the
    // prefix expected below. A value from the developer's machine would lead out of the temporary
    // home.
    qunsetenv("XDG_DATA_HOME");
    const QString file = locateDatabaseFile(DatabaseFolders::standard());
    EXPECT_TRUE(file.startsWith(home.path() + QStringLiteral("/.local/share/"))) << file.toStdString();
    // The home started empty, so the folder can exist only because the lookup created it. SQLite
    // creates a missing file but not a missing folder.
    EXPECT_TRUE(QFileInfo(file).dir().exists());
    qputenv("HOME", oldHome);
    qputenv("XDG_DATA_HOME", oldData);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(AppDatabase, OpenFailureFailsTheStatementAndTheNextOneTriesAgain)
{
    QTemporaryDir dir;
    // This folder does not exist yet, so SQLite cannot create the file in it and the first
    // statement fails.
    const QString folder = dir.path() + QStringLiteral("/later");
    AppDatabase db(DatabaseFolders::fixed(folder));
    EXPECT_NE(failureOf(db.hymnsCache().selectIds()), nullptr);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Uses the same AppDatabase as the failed call, so a failed open must not be remembered.
    EXPECT_EQ(failureOf(db.hymnsCache().selectIds()), nullptr);
}

TEST(AppDatabase, UpgradeAddsMissingTablesAndKeepsRows)
{
    QTemporaryDir dir;
    {
        // Builds a version 1 file by hand, with one of the three tables and one row. The block
        // closes this connection before AppDatabase opens the file.
        SQLite::Database old(dbPath(dir).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec(
            "CREATE TABLE service_sequences (id TEXT NOT NULL PRIMARY KEY, title TEXT NOT NULL, "
            "settings_json TEXT NOT NULL, created_at INTEGER NOT NULL, last_modified_at INTEGER NOT NULL)");
        // The last two values are times in whole seconds; 10 must come back as 10'000'000
        // microseconds below.
        old.exec("INSERT INTO service_sequences VALUES ('autosave', 'Old', '{}', 10, 20)");
        old.exec("PRAGMA user_version = 1");
    }
    DbLog logs;
    {
        AppDatabase db(DatabaseFolders::fixed(dir.path()));
        const auto kept = db.serviceSequences().selectById(QStringLiteral("autosave")).result();
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->title, QStringLiteral("Old"));
        EXPECT_EQ(kept->createdAt.microsecondsSinceEpoch(), 10'000'000);
        // Times are stored as plain seconds without a zone and are handed back as local time.
        EXPECT_FALSE(kept->createdAt.isUtc());
        // Writes to a table the old file lacked, which shows that the upgrade made it usable. The
        // row is also what the reopened database reads further down.
        db.hymnsCache()
            .insert({.id = QStringLiteral("h"), .flatbufferBytes = QByteArray("x")})
            .waitForFinished();
    }
    // A separate connection reads what is really in the file, now that the database above is
    // closed.
    SQLite::Database check(dbPath(dir).toStdString());
    EXPECT_EQ(check.execAndGet("PRAGMA user_version").getInt(), 2);
    EXPECT_TRUE(check.tableExists("service_items"));
    EXPECT_TRUE(check.tableExists("hymns_cache"));

    // A file that has everything opens again without a FINE line.
    const auto before = logs.records().size();
    {
        AppDatabase again(DatabaseFolders::fixed(dir.path()));
        EXPECT_EQ(again.hymnsCache().selectIds().result(), QStringList{QStringLiteral("h")});
    }
    EXPECT_EQ(logs.records().size(), before);
}

TEST(AppDatabase, TitleLengthIsCheckedBeforeTheDatabaseIsTouched)
{
    QTemporaryDir dir;
    AppDatabase db(DatabaseFolders::fixed(dir.path()));
    struct Case {
        qsizetype length;
        QString error;
    };
    const Case cases[] = {
        {0, QStringLiteral("Must at least be 1 characters long.")},
        {1, {}},
        {255, {}},
        {256, QStringLiteral("Must at most be 255 characters long.")},
    };
    for (const Case& c : cases) {
        // Each length has its own id, such as s0 or s256, so the lookup below cannot find a row
        // left by another case.
        const QString id = QStringLiteral("s%1").arg(c.length);
        // The cases sit on both sides of each limit: 0 and 256 must fail, 1 and 255 must pass.
        const auto error = failureOf(
            db.serviceSequences().insertOrUpdate(sequence(id, QString(c.length, QLatin1Char('t')))));
        // Looks the row up separately, so a rejected title is known to have left nothing behind
        // and not merely to have reported an error.
        const bool stored = db.serviceSequences().selectById(id).result().has_value();
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, nullptr) << c.length;
            EXPECT_TRUE(stored);
        } else {
            // Stops here on null, because messageOf() may not be given a null pointer.
            ASSERT_NE(error, nullptr) << c.length;
            EXPECT_EQ(messageOf(error), c.error);
            EXPECT_FALSE(stored);
        }
    }
    // Surrogate pairs count as two code units, as the UI counts them.
    EXPECT_NE(failureOf(db.serviceSequences().insert(
                  sequence(QStringLiteral("emoji"), QString::fromUtf8("😀").repeated(128)))),
              nullptr);
}

TEST(AppDatabase, InsertsNeedEveryColumnWithoutADefault)
{
    QTemporaryDir dir;
    AppDatabase db(DatabaseFolders::fixed(dir.path()));
    // The settings are absent here; an absent field is not replaced by an empty text.
    EXPECT_NE(
        failureOf(db.serviceSequences().insert({.id = QStringLiteral("a"), .title = QStringLiteral("t")})),
        nullptr);
    ServiceItemsCompanion noOrder = item(QStringLiteral("i"), QStringLiteral("a"), 0);
    // Resetting makes the order absent, which differs from the valid order 0 it held before.
    noOrder.sortOrder.reset();
    EXPECT_NE(failureOf(db.serviceItems().insert(noOrder)), nullptr);
    EXPECT_NE(failureOf(db.hymnsCache().insertOrUpdate({.id = QStringLiteral("h")})), nullptr);
}

TEST(AppDatabase, DefaultTimesAreWholeSecondsAndUpdatesKeepAbsentFields)
{
    QTemporaryDir dir;
    AppDatabase db(DatabaseFolders::fixed(dir.path()));
    // The clock is read in seconds before and after the write, so the default time must lie
    // between the two however slow the machine is.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    db.serviceSequences()
        .insertOrUpdate(sequence(QStringLiteral("autosave"), QStringLiteral("First")))
        .waitForFinished();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // The dereference relies on the row being there, which holds because the write above was
    // waited for.
    const ServiceSequence first = *db.serviceSequences().selectById(QStringLiteral("autosave")).result();
    const qint64 created = first.createdAt.microsecondsSinceEpoch();
    EXPECT_EQ(created % 1'000'000, 0);
    EXPECT_GE(created / 1'000'000, before);
    EXPECT_LE(created / 1'000'000, after);

    // The 456'789 microseconds past the full second must be lost in storage, so this value comes
    // back ending in 123'000'000.
    const DateTime saved = DateTime::fromMicrosecondsSinceEpoch(1'700'000'123'456'789);
    // The creation time is left out on purpose: an update may change only the fields it is given,
    // so the first value must survive.
    db.serviceSequences()
        .insertOrUpdate({.id = QStringLiteral("autosave"),
                         .title = QStringLiteral("Second"),
                         .settingsJson = QStringLiteral("{\"a\":1}"),
                         .lastModifiedAt = saved})
        .waitForFinished();
    const ServiceSequence second = *db.serviceSequences().selectById(QStringLiteral("autosave")).result();
    EXPECT_EQ(second.title, QStringLiteral("Second"));
    EXPECT_EQ(second.settingsJson, QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(second.createdAt, first.createdAt);
    EXPECT_EQ(second.lastModifiedAt.microsecondsSinceEpoch(), 1'700'000'123'000'000);
}

TEST(AppDatabase, ItemIdsAreUniqueAcrossSequencesAndMustNameAnExistingSequence)
{
    QTemporaryDir dir;
    AppDatabase db(DatabaseFolders::fixed(dir.path()));
    db.serviceSequences().insert(sequence(QStringLiteral("a"))).waitForFinished();
    db.serviceSequences().insert(sequence(QStringLiteral("b"))).waitForFinished();
    EXPECT_EQ(failureOf(db.serviceItems().insert(item(QStringLiteral("x"), QStringLiteral("a"), 0))),
              nullptr);
    // The id x is taken by sequence a, and naming sequence b does not free it, because uniqueness
    // does not depend on the sequence.
    EXPECT_NE(failureOf(db.serviceItems().insert(item(QStringLiteral("x"), QStringLiteral("b"), 0))),
              nullptr);
    // SQLite checks foreign keys only on connections that switch this on, so this also guards that
    // setting.
    EXPECT_NE(failureOf(db.serviceItems().insert(item(QStringLiteral("y"), QStringLiteral("nowhere"), 0))),
              nullptr);
    EXPECT_NE(failureOf(db.serviceSequences().insert(sequence(QStringLiteral("a")))), nullptr)
        << "duplicate id";
}

TEST(AppDatabase, ItemsComeBackInSortOrderAndDeleteBySequence)
{
    QTemporaryDir dir;
    AppDatabase db(DatabaseFolders::fixed(dir.path()));
    db.serviceSequences().insert(sequence(QStringLiteral("autosave"))).waitForFinished();
    db.serviceSequences().insert(sequence(QStringLiteral("other"))).waitForFinished();
    // The insertion order is c, a, b, so rows returned in the order they were written would fail
    // the check below. The first element spells out the pair type for the other two.
    for (const auto& [id, order] : {std::pair{"c", 2}, {"a", 0}, {"b", 1}}) {
        db.serviceItems()
            .insert(item(QString::fromLatin1(id), QStringLiteral("autosave"), order))
            .waitForFinished();
    }
    // This row belongs to another sequence and must appear neither in the select nor in the delete
    // below.
    db.serviceItems().insert(item(QStringLiteral("z"), QStringLiteral("other"), 0)).waitForFinished();
    QStringList ids;
    for (const ServiceItemRow& row :
         db.serviceItems().selectBySequenceId(QStringLiteral("autosave")).result()) {
        ids << row.id;
    }
    EXPECT_EQ(ids, (QStringList{"a", "b", "c"}));
    // The result is the number of rows removed.
    EXPECT_EQ(db.serviceItems().deleteBySequenceId(QStringLiteral("autosave")).result(), 3);
    EXPECT_EQ(db.serviceItems().selectBySequenceId(QStringLiteral("other")).result().size(), 1);
}

TEST(AppDatabase, HymnCacheStatements)
{
    QTemporaryDir dir;
    AppDatabase db(DatabaseFolders::fixed(dir.path()));
    HymnsCache cache = db.hymnsCache();
    // Larger than the 65536 bytes used as the bound in the select below, so this row must be left
    // out there.
    const QByteArray big(70'000, 'b');
    cache.insertOrUpdate({.id = QStringLiteral("205"), .flatbufferBytes = QByteArray("old")})
        .waitForFinished();
    // The length is given because the data holds a zero byte: 3 + 1 + 5 makes 9, while a plain C
    // string would end after "new". It also shows that a second write to id 205 replaces the
    // first.
    cache.insertOrUpdate({.id = QStringLiteral("205"), .flatbufferBytes = QByteArray("new\0bytes", 9)})
        .waitForFinished();
    // An empty value must be stored as an empty blob. As NULL its length would be NULL too, and
    // the size comparison below would drop the row.
    cache.insert({.id = QStringLiteral("custom_abc"), .flatbufferBytes = QByteArray()}).waitForFinished();
    cache.insert({.id = QStringLiteral("my_CUSTOM_x"), .flatbufferBytes = big}).waitForFinished();
    cache.insert({.id = QStringLiteral("plain"), .flatbufferBytes = QByteArray("p")}).waitForFinished();

    const auto row = cache.selectById(QStringLiteral("205")).result();
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->flatbufferBytes, QByteArray("new\0bytes", 9));
    EXPECT_FALSE(cache.selectById(QStringLiteral("missing")).result().has_value());

    QStringList custom;
    // A row counts if it matches either pattern, and comes back once even if it matches both, as
    // custom_abc does. SQLite's LIKE ignores the case of ASCII letters, so my_CUSTOM_x matches the
    // second one.
    for (const HymnsCacheData& r :
         cache.selectByIdLike(QStringLiteral("custom%"), QStringLiteral("%custom%")).result()) {
        custom << r.id;
    }
    // The order of these rows is not promised, so they are sorted before comparing.
    custom.sort();
    EXPECT_EQ(custom, (QStringList{"custom_abc", "my_CUSTOM_x"}));
    const auto small = db.customSelect(QStringLiteral("SELECT id, flatbuffer_bytes FROM hymns_cache WHERE "
                                                      "length(flatbuffer_bytes) < ? ORDER BY id"),
                                       {SqlValue(std::int64_t{65536})})
                           .result();
    QStringList smallIds;
    for (const SqlRow& r : small) {
        smallIds << r.text(QStringLiteral("id"));
        EXPECT_NO_THROW(r.bytes(QStringLiteral("flatbuffer_bytes")));
    }
    // The lengths are 9, 0 and 1 bytes, all below the bound; digits sort before letters.
    EXPECT_EQ(smallIds, (QStringList{"205", "custom_abc", "plain"}));

    EXPECT_EQ(cache.deleteById(QStringLiteral("plain")).result(), 1);
    // Deleting an absent id is no error and reports zero rows.
    EXPECT_EQ(cache.deleteById(QStringLiteral("plain")).result(), 0);
    QStringList ids = cache.selectIds().result();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"205", "custom_abc", "my_CUSTOM_x"}));
}

TEST(AppDatabase, TransactionStoresAllOrNothing)
{
    QTemporaryDir dir;
    AppDatabase db(DatabaseFolders::fixed(dir.path()));
    auto save = [&](const QString& title, QList<ServiceItemsCompanion> items) {
        // Title and items are captured by value because the body runs later on the database
        // thread.
        return db.transaction([title, items](DatabaseSession& s) {
            // The sequence row goes first because the items refer to it. The old items are then
            // cleared, so a save replaces the whole list.
            s.serviceSequences().insertOrUpdate(sequence(QStringLiteral("autosave"), title));
            s.serviceItems().deleteBySequenceId(QStringLiteral("autosave"));
            for (const auto& i : items) {
                s.serviceItems().insert(i);
            }
        });
    };
    EXPECT_EQ(failureOf(save(QStringLiteral("Good"), {item("a", "autosave", 0), item("b", "autosave", 1)})),
              nullptr);
    // The second c fails after the title was changed and the items a and b were deleted, so all
    // three steps must be undone. The checks below still find the title Good and two items.
    EXPECT_NE(failureOf(save(QStringLiteral("Bad"), {item("c", "autosave", 0), item("c", "autosave", 1)})),
              nullptr);
    // Here the first step already fails, on a title of 256 characters, before any item is touched.
    EXPECT_NE(failureOf(save(QString(256, QLatin1Char('x')), {item("d", "autosave", 0)})), nullptr);

    EXPECT_EQ(db.serviceSequences().selectById(QStringLiteral("autosave")).result()->title,
              QStringLiteral("Good"));
    EXPECT_EQ(db.serviceItems().selectBySequenceId(QStringLiteral("autosave")).result().size(), 2);
    // The connection is usable after a rolled-back transaction.
    EXPECT_EQ(failureOf(save(QStringLiteral("Later"), {})), nullptr);
}

TEST(AppDatabase, StatementsRunOnOneBackgroundThreadAndResultsReachTheUiThread)
{
    QTemporaryDir dir;
    AppDatabase db(DatabaseFolders::fixed(dir.path()));
    // Lives on the test thread, so continuations bound to it run there. That is why the vectors
    // and the counter need no lock.
    QObject context;
    std::vector<std::thread::id> workers;
    std::vector<QThread*> deliveredOn;
    int delivered = 0;
    for (int i = 0; i < 3; ++i) {
        db.run([](DatabaseSession&) {
              return std::this_thread::get_id();
          }).then(&context, [&](std::thread::id worker) {
            workers.push_back(worker);
            deliveredOn.push_back(QThread::currentThread());
            ++delivered;
        });
    }
    // The continuations wait in this thread's event loop, so blocking on the futures here would
    // never run them.
    while (delivered < 3) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Indexing is valid only after the loop, once all three ids have arrived.
    EXPECT_NE(workers[0], std::this_thread::get_id());
    EXPECT_EQ(workers[1], workers[0]);
    EXPECT_EQ(workers[2], workers[0]);
    for (QThread* t : deliveredOn) {
        EXPECT_EQ(t, QCoreApplication::instance()->thread());
    }
}

TEST(AppDatabase, FailuresReachTheCallerThroughTheFuture)
{
    QTemporaryDir dir;
    AppDatabase db(DatabaseFolders::fixed(dir.path()));
    QObject context;
    QString seen;
    bool done = false;
    // The table does not exist, so the first continuation is skipped and the error travels on to
    // onFailed. SQLite puts the missing name into its message, which is checked at the end.
    db.customSelect(QStringLiteral("SELECT * FROM no_such_table"))
        .then(&context, [](const QList<SqlRow>&) { return QString(); })
        .onFailed(&context,
                  [&](const std::exception& e) {
                      seen = QString::fromUtf8(e.what());
                      // Returning a value turns the chain back into a success, so the last
                      // continuation runs and ends the wait.
                      return QString();
                  })
        .then(&context, [&](const QString&) { done = true; });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_TRUE(seen.contains(QStringLiteral("no_such_table"))) << seen.toStdString();
}

TEST(AppDatabase, RowRecordsHaveJsonHashAndTextForms)
{
    const HymnsCacheData row{.id = QStringLiteral("205"),
                             .flatbufferBytes = QByteArray("\x01\xff", 2),
                             .cachedAt = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000)};
    const Json j = toJson(row);
    // Bytes are written as unsigned numbers, so 0xff gives 255 and not -1, and the time is written
    // in milliseconds. The text is compared whole, so the order of the keys is fixed as well.
    EXPECT_EQ(j.dump(), R"({"id":"205","flatbufferBytes":[1,255],"cachedAt":1700000000000})");
    EXPECT_EQ(hymnsCacheDataFromJson(j), row);
    HymnsCacheData other = row;
    // Only the last byte differs, so both equality and hash must take the content of the bytes
    // into account.
    other.flatbufferBytes = QByteArray("\x01\xfe", 2);
    EXPECT_NE(other, row);
    EXPECT_NE(qHash(other), qHash(row));
    // The prefix of 37 characters ends inside the name of the bytes field, so how the bytes and
    // the time are printed stays open.
    EXPECT_EQ(toString(row).left(37), QStringLiteral("HymnsCacheData(id: 205, flatbufferByt"));

    const ServiceSequence seq{.id = QStringLiteral("autosave"),
                              .title = QStringLiteral("T"),
                              .settingsJson = QStringLiteral("{}"),
                              .createdAt = DateTime::fromMillisecondsSinceEpoch(1000),
                              .lastModifiedAt = DateTime::fromMillisecondsSinceEpoch(2000)};
    EXPECT_EQ(toJson(seq).dump(),
              R"({"id":"autosave","title":"T","settingsJson":"{}","createdAt":1000,"lastModifiedAt":2000})");
    EXPECT_EQ(serviceSequenceFromJson(toJson(seq)), seq);
    const ServiceItemRow itemRow{.id = QStringLiteral("i"),
                                 .sequenceId = QStringLiteral("autosave"),
                                 .itemType = QStringLiteral("hymn"),
                                 .sortOrder = 3,
                                 .metadataJson = QStringLiteral("{}")};
    EXPECT_EQ(serviceItemRowFromJson(toJson(itemRow)), itemRow);
}

} // namespace
} // namespace vsp
