/*
 * Runs autosaves through the persistence layer into a real database in a temporary folder, then
 * reads them back both from the row store and through a normal restore. An autosave goes to two
 * places, a file and the database rows, and the database may refuse what the file accepts. The
 * tests settle what happens then: the earlier rows stay whole and the restore follows the file.
 * They also show that loading a file with repeated ids repairs them, so that both places can agree
 * again.
 */
#include "documents/DatabaseAutosaveRowStore.h"

#include "DocumentsTestSupport.h"
#include "database/AppDatabase.h"
#include "documents/ServiceOrderPersistence.h"
#include "model/SampleService.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace vsp::test;

// Members are built in the order they are declared and destroyed in reverse. The folder must
// therefore come first, then the database inside it, then the store that uses it, and last the
// persistence that shares the store with the tests.
class DatabaseAutosaveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AppDatabase database{DatabaseFolders::fixed(dir.path())};
    std::shared_ptr<DatabaseAutosaveRowStore> store = std::make_shared<DatabaseAutosaveRowStore>(database);
    ServiceOrderPersistence persistence{{.dialogs = {},
                                         .supportedPortions = {},
                                         .autosaveFolders = AutosaveFolders::fixed(dir.path()),
                                         .autosaveRows = store}};

    // The caller picks the second, so successive saves in a test can carry rising times, such as
    // 1, 3 and 5.
    static ServiceOrderDocument at(int second, std::vector<ServiceItem> items, QString title = defaultTitle())
    {
        return ServiceOrderDocument{.title = std::move(title),
                                    .items = std::move(items),
                                    .savedAt = DateTime::fromFields(2025, 3, 9, 11, 0, second, 500'000)};
    }
    static QString defaultTitle() { return QStringLiteral("Vespra Service"); }
    // Waiting on the finished future rethrows what the save threw, and that becomes false. False
    // doesn't mean that nothing was written: the file may hold the new service although the rows
    // were refused.
    bool save(const ServiceOrderDocument& document)
    {
        QFuture<void> saving = persistence.saveToAutosave(document);
        // The event loop keeps running during the wait, so work that the save hands to this thread
        // can still be done.
        waitUntil([&] { return saving.isFinished(); });
        try {
            saving.waitForFinished();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
};

TEST_F(DatabaseAutosaveTest, RowsRoundTripThroughTheDatabase)
{
    // A new database answers with no rows at all, which is different from a saved service without
    // items.
    EXPECT_FALSE(store->loadAutosaveRows().has_value());
    const ServiceOrderDocument document = sampleServiceDocument();
    ASSERT_TRUE(save(document));
    const std::optional<AutosaveRows> rows = store->loadAutosaveRows();
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, autosaveRowsFromDocument(document));

    // A later, shorter service replaces every item row.
    ASSERT_TRUE(save(at(20, {ServiceTextItem{{.uniqueId = QStringLiteral("only")}}})));
    // The sample's rows must be gone, not merely overwritten where an id matches; otherwise old
    // items would mix with the new one.
    EXPECT_EQ(store->loadAutosaveRows()->items.size(), 1U);
}

TEST_F(DatabaseAutosaveTest, RefusedRowsKeepThePreviousSaveAndTheFileWins)
{
    // This accepted save gives the refused ones below something to destroy, so its survival can be
    // checked.
    ASSERT_TRUE(save(at(1, {ServiceTextItem{{.uniqueId = QStringLiteral("first")}}})));
    struct Case {
        const char* name;
        ServiceOrderDocument document;
    };
    // The first title has 256 characters, one over the limit. In the second case the first twin is
    // acceptable by itself and only the second collides, so keeping the old row requires that the
    // whole replacement is undone.
    const Case cases[] = {
        {"title over 255 characters",
         at(3, {ServiceTextItem{{.uniqueId = QStringLiteral("long")}}}, QString(256, QLatin1Char('t')))},
        {"two items with one id", at(5, {ServiceTextItem{{.uniqueId = QStringLiteral("twin")}},
                                         ServiceTextItem{{.uniqueId = QStringLiteral("twin")}}})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(save(c.document)) << c.name;
        const std::optional<AutosaveRows> rows = store->loadAutosaveRows();
        ASSERT_TRUE(rows.has_value());
        ASSERT_EQ(rows->items.size(), 1U) << c.name;
        EXPECT_EQ(rows->items[0].id, QStringLiteral("first")) << c.name;
        // The restore must return the refused service, which only the file holds, and not the
        // older one still in the rows.
        const std::optional<ServiceOrderDocument> restored = resultOf(persistence.loadFromAutosave());
        ASSERT_TRUE(restored.has_value());
        ASSERT_EQ(restored->items.size(), c.document.items.size()) << c.name;
        for (std::size_t i = 0; i < restored->items.size(); ++i) {
            // The restore gives a later twin a fresh id (see below); everything else is the file's.
            const QString& id = itemUniqueId(c.document.items[i]);
            // Only an item after the first can be a later twin. For it, the expected item takes
            // over the restored id before the comparison, so every other field still has to match.
            const bool laterTwin = i > 0 && id == itemUniqueId(c.document.items[0]);
            EXPECT_EQ(restored->items[i], laterTwin ? withItemUniqueId(c.document.items[i], itemUniqueId(restored->items[i]))
                                                    : c.document.items[i])
                << c.name;
        }
    }
}

TEST_F(DatabaseAutosaveTest, AServiceWithTwinIdsLoadsWithFreshIdsSoFileAndRowsAgree)
{
    const QString file = dir.filePath(QStringLiteral("twins.vsp"));
    {
        // The inner scope closes the file, so all its bytes are written before it is loaded.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The id \"twin\" occurs at positions 0, 2 and 3, once on an item of another type, so ids
        // must be unique across types and not only within one.
        out.write(R"({"version":1,"title":"Twins","items":[)"
                  R"({"type":"text","uniqueId":"twin","content":"one"},)"
                  R"({"type":"text","uniqueId":"other","content":"two"},)"
                  R"({"type":"blank","uniqueId":"twin"},)"
                  R"({"type":"text","uniqueId":"twin","content":"four"}]})");
    }
    // The capture has to be listening before the load, because the warning is logged while the
    // file is read.
    LogLines lines(QStringLiteral("vsp.db"));
    std::optional<ServiceOrderDocument> loaded = resultOf(persistence.loadDocumentFromFile(file));
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->items.size(), 4U);
    QStringList ids;
    for (const ServiceItem& item : loaded->items) {
        ids.append(itemUniqueId(item));
    }
    EXPECT_EQ(ids[0], QStringLiteral("twin"));
    EXPECT_EQ(ids[1], QStringLiteral("other"));
    EXPECT_TRUE(ids[2].startsWith(QStringLiteral("twin_copy_"))) << ids[2].toStdString();
    EXPECT_TRUE(ids[3].startsWith(QStringLiteral("twin_copy_"))) << ids[3].toStdString();
    // Four different ids also prove that the two fresh ones differ from each other.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 4);
    EXPECT_EQ(std::get<ServiceTextItem>(loaded->items[3]).content, QStringLiteral("four"));
    // Two items were changed, yet a single warning reports them together with their number.
    EXPECT_EQ(lines.count(log::Level::Warning, QStringLiteral("Gave fresh ids to 2 items")), 1);

    // The program's autosave of that service writes both the file and the rows, which agree.
    loaded->savedAt = DateTime::fromFields(2025, 3, 9, 11, 0, 30, 0);
    // The same items with their ids repeated would be refused by the database, so this save
    // succeeds only because the load replaced them.
    ASSERT_TRUE(save(*loaded));
    const std::optional<AutosaveRows> rows = store->loadAutosaveRows();
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, autosaveRowsFromDocument(*loaded));
    // The rows and the file are each read back and compared with the loaded service, so the two
    // copies must also equal each other.
    EXPECT_EQ(documentFromAutosaveRows(*rows).items, loaded->items);
    EXPECT_EQ(resultOf(persistence.loadFromAutosave())->items, loaded->items);
}

} // namespace
} // namespace vsp
