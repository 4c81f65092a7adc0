#include "documents/DatabaseAutosaveRowStore.h"

#include "DocumentsTestSupport.h"
#include "database/AppDatabase.h"
#include "documents/ServiceOrderPersistence.h"
#include "model/SampleService.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace vsp::test;

class DatabaseAutosaveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AppDatabase database{DatabaseFolders::fixed(dir.path())};
    std::shared_ptr<DatabaseAutosaveRowStore> store = std::make_shared<DatabaseAutosaveRowStore>(database);
    ServiceOrderPersistence persistence{{.dialogs = {},
                                         .supportedPortions = {},
                                         .autosaveFolders = AutosaveFolders::fixed(dir.path()),
                                         .autosaveRows = store}};

    static ServiceOrderDocument at(int second, std::vector<ServiceItem> items, QString title = defaultTitle())
    {
        return ServiceOrderDocument{.title = std::move(title),
                                    .items = std::move(items),
                                    .savedAt = DateTime::fromFields(2025, 3, 9, 11, 0, second, 500'000)};
    }
    static QString defaultTitle() { return QStringLiteral("Vespra Service"); }
    bool save(const ServiceOrderDocument& document)
    {
        QFuture<void> saving = persistence.saveToAutosave(document);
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
    EXPECT_FALSE(store->loadAutosaveRows().has_value());
    const ServiceOrderDocument document = sampleServiceDocument();
    ASSERT_TRUE(save(document));
    const std::optional<AutosaveRows> rows = store->loadAutosaveRows();
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, autosaveRowsFromDocument(document));

    // A later, shorter service replaces every item row.
    ASSERT_TRUE(save(at(20, {ServiceTextItem{{.uniqueId = QStringLiteral("only")}}})));
    EXPECT_EQ(store->loadAutosaveRows()->items.size(), 1U);
}

TEST_F(DatabaseAutosaveTest, RefusedRowsKeepThePreviousSaveAndTheFileWins)
{
    ASSERT_TRUE(save(at(1, {ServiceTextItem{{.uniqueId = QStringLiteral("first")}}})));
    struct Case {
        const char* name;
        ServiceOrderDocument document;
    };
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
        const std::optional<ServiceOrderDocument> restored = resultOf(persistence.loadFromAutosave());
        ASSERT_TRUE(restored.has_value());
        EXPECT_EQ(restored->items, c.document.items) << c.name;
    }
}

} // namespace
} // namespace vsp
