// The downloads pane over the studio's catalogue: filters, their counts and the search, with a
// 120-hymn catalogue.

#include "accounts/ui/DownloadsPane.h"

#include "AccountsUiTestSupport.h"
#include "database/AppDatabase.h"
#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "design/AppToast.h"
#include "design/AppToastCard.h"
#include "hymns/HymnObjectBuilder.h"
#include "shell/StudioPanes.h"
#include "studio/StudioState.h"

#include <QFile>
#include <QLabel>
#include <QListView>
#include <QTest>

namespace vsp {
namespace {

using namespace vsp::testing;
using namespace vsp::accounts_ui;

class DownloadsPaneTest : public AccountsUiFixture {
protected:
    DownloadsPaneTest()
    {
        std::vector<HymnMetadata> entries(catalogue->begin(), catalogue->end());
        for (int i = 1; i <= 4; ++i) {
            entries.push_back({.id = QStringLiteral("custom_%1").arg(i),
                               .number = QString(),
                               .hymnalId = QStringLiteral("custom"),
                               .title = QStringLiteral("Our Own Song %1").arg(i),
                               .isCustom = true});
        }
        studioState().hymnCatalog.set(entries);
        // The pane reads the cached ids back from the hymn cache when it opens: the cache holds
        // hymns 1 to 30 and nothing else.
        QFuture<QStringList> ids = appDatabase().hymnsCache().selectIds();
        EXPECT_TRUE(testing::waitUntil([&] { return ids.isFinished(); }));
        for (const QString& id : ids.result()) {
            appDatabase().hymnsCache().deleteById(id).waitForFinished();
        }
        QSet<QString> cached;
        for (int i = 1; i <= 30; ++i) {
            cached.insert(QString::number(i));
            appDatabase()
                .hymnsCache()
                .insert({.id = QString::number(i), .flatbufferBytes = QByteArray("cached record")})
                .waitForFinished();
        }
        studioState().cachedHymnIds.set(cached);
    }
    ~DownloadsPaneTest() override
    {
        studioState().hymnCatalog.set({});
        studioState().cachedHymnIds.set({});
    }
    static QStringList ids(const DownloadsPane& pane)
    {
        QStringList result;
        for (int row = 0; row < pane.model()->rowCount(); ++row) {
            result << pane.model()->index(row).data(HymnCatalogModel::HymnIdRole).toString();
        }
        return result;
    }
};

TEST_F(DownloadsPaneTest, FiltersCountAndNarrowTheListAndFollowPurchasesAndTheCache)
{
    DownloadsPane pane;
    EXPECT_EQ(pane.catalogBadge(), QStringLiteral("124"));
    EXPECT_EQ(pane.chipLabels(), (QStringList{QStringLiteral("All"), QStringLiteral("Cached (30)"),
                                              QStringLiteral("Purchased (0)"), QStringLiteral("Custom (4)"),
                                              QStringLiteral("Not Cached (94)")}));
    EXPECT_EQ(pane.model()->rowCount(), 124);

    struct Case {
        DownloadsFilter filter;
        int rows;
    };
    for (const Case& c : {Case{DownloadsFilter::cached, 30}, Case{DownloadsFilter::purchased, 0},
                          Case{DownloadsFilter::custom, 4}, Case{DownloadsFilter::available, 94},
                          Case{DownloadsFilter::all, 124}}) {
        pane.setFilter(c.filter);
        EXPECT_EQ(pane.model()->rowCount(), c.rows) << static_cast<int>(c.filter);
    }

    // A purchase sync and a new download reach the counts and the rows at once.
    state.publishAccounts(
        {{.id = QStringLiteral("tlm_1"),
          .providerType = HymnProviderType::tlm,
          .purchasedIds = {QStringLiteral("7"), QStringLiteral("50"), QStringLiteral("51")}}});
    studioState().cachedHymnIds.update([](QSet<QString>& ids) { ids.insert(QStringLiteral("50")); });
    EXPECT_EQ(pane.chipLabels()[1], QStringLiteral("Cached (31)"));
    EXPECT_EQ(pane.chipLabels()[2], QStringLiteral("Purchased (3)"));
    pane.setFilter(DownloadsFilter::purchased);
    EXPECT_EQ(ids(pane), (QStringList{QStringLiteral("7"), QStringLiteral("50"), QStringLiteral("51")}));
    const QModelIndex fifty = pane.model()->index(1);
    EXPECT_TRUE(fifty.data(HymnCatalogModel::CachedRole).toBool());
    EXPECT_TRUE(fifty.data(HymnCatalogModel::PurchasedRole).toBool());
    EXPECT_TRUE(fifty.data(Qt::DisplayRole).toString().contains(QStringLiteral("Cached")));

    // The search combines with the filter.
    pane.setFilter(DownloadsFilter::custom);
    pane.setQuery(QStringLiteral("  OWN SONG 3 "));
    ASSERT_GE(pane.model()->rowCount(), 1);
    EXPECT_EQ(ids(pane).front(), QStringLiteral("custom_3"));
    pane.setQuery(QString());
    pane.setFilter(DownloadsFilter::all);
    pane.setQuery(QStringLiteral("115"));
    ASSERT_GE(pane.model()->rowCount(), 1);
    EXPECT_EQ(ids(pane).front(), QStringLiteral("115"));
}

TEST(DownloadsCountsOf, NotCachedNeverGoesBelowZero)
{
    const QList<HymnMetadata> two{{.id = QStringLiteral("a")}, {.id = QStringLiteral("b")}};
    EXPECT_EQ(
        downloadsCounts(two, {QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("y")}, {}).available,
        0);
}

TEST_F(DownloadsPaneTest, TheStudiosDownloadsTabIsThisPane)
{
    std::unique_ptr<QWidget> pane(shell::buildStudioLeftPane(QStringLiteral("downloads")));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->objectName(), QStringLiteral("downloadsPane"));
    EXPECT_EQ(pane->findChild<QListView*>()->model()->rowCount(), 124);
}

// A custom hymn record as a ".hymn" file holds it.
QByteArray customHymnFile(const QString& title)
{
    HymnPartObjectBuilder part{
        .type = HymnPartype::Verse1, .label = QStringLiteral("Verse 1"), .content = QStringLiteral("words")};
    return HymnObjectBuilder{.title = title, .parts = QList<HymnPartObjectBuilder>{part}}.toBytes();
}

class DownloadsImportTest : public DownloadsPaneTest {
protected:
    DownloadsImportTest()
    {
        pane = new DownloadsPane(&window);
        pane->resize(360, 600);
        pane->show();
        accounts_ui::AccountsUiServices services = accounts_ui::accountsUiServices();
        services.chooseHymnFiles = [this](QWidget*) { return chosen; };
        accounts_ui::setAccountsUiServices(services);
    }
    ~DownloadsImportTest() override { delete pane; }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Presses "Import .hymn File(s)" as a user would and waits for the toast it ends with.
    void pressImport()
    {
        design::AppButton* button = nullptr;
        for (design::AppButton* b : pane->findChildren<design::AppButton*>()) {
            if (b->findChild<QLabel*>() &&
                b->findChild<QLabel*>()->text() == QStringLiteral("Import .hymn File(s)")) {
                button = b;
            }
        }
        ASSERT_NE(button, nullptr);
        const qsizetype before = toasts().size();
        QTest::mouseClick(button, Qt::LeftButton);
        if (!chosen.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return toasts().size() > before; }, 5000));
        }
    }
    // Title and texts of each toast shown.
    QStringList toasts() const
    {
        QStringList result;
        if (design::ToastHost* host = design::ToastHost::find(&window)) {
            for (design::AppToastCard* card : host->toasts()) {
                QStringList texts{card->title()};
                for (const QLabel* label : card->findChildren<QLabel*>()) {
                    texts << label->text();
                }
                result << texts.join(QLatin1Char('|'));
            }
        }
        return result;
    }
    bool inCatalogue(const QString& title) const
    {
        const auto& entries = studioState().hymnCatalog.peek();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const HymnMetadata& h) { return h.title == title && h.isCustom; });
    }

    QTemporaryDir dir;
    QStringList chosen;
    DownloadsPane* pane = nullptr;
};

TEST_F(DownloadsImportTest, ImportedFilesJoinTheCatalogueAndTheToastCountsThem)
{
    chosen = {writeFile(QStringLiteral("evening_hymn.hymn"), customHymnFile(QStringLiteral("Evening Hymn"))),
              writeFile(QStringLiteral("morning_hymn.hymn"), customHymnFile(QStringLiteral("Morning Hymn")))};
    pressImport();
    ASSERT_FALSE(toasts().isEmpty());
    EXPECT_TRUE(toasts().back().startsWith(QStringLiteral("Custom Hymn Import|")))
        << toasts().back().toStdString();
    EXPECT_TRUE(toasts().back().contains(QStringLiteral("Successfully imported 2 .hymn file(s).")));
    EXPECT_TRUE(inCatalogue(QStringLiteral("Evening Hymn")));
    EXPECT_TRUE(inCatalogue(QStringLiteral("Morning Hymn")));
    pane->setFilter(DownloadsFilter::custom);
    pane->setQuery(QStringLiteral("morning"));
    ASSERT_GE(pane->model()->rowCount(), 1);
    EXPECT_TRUE(
        pane->model()->index(0).data(Qt::DisplayRole).toString().contains(QStringLiteral("Morning Hymn")));
}

TEST_F(DownloadsImportTest, ABadFileStopsTheImportWithAClearErrorAndNeverASuccess)
{
    // The first file is imported, the second is not a hymn record, the third is never reached.
    chosen = {writeFile(QStringLiteral("first.hymn"), customHymnFile(QStringLiteral("First Song"))),
              writeFile(QStringLiteral("broken.hymn"), QByteArray("this is not a hymn record")),
              writeFile(QStringLiteral("third.hymn"), customHymnFile(QStringLiteral("Third Song")))};
    pressImport();
    ASSERT_EQ(toasts().size(), 1) << toasts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(toasts().front().startsWith(QStringLiteral("Import Error|")));
    EXPECT_TRUE(toasts().front().contains(QStringLiteral("Failed to import .hymn file: ")));
    EXPECT_TRUE(inCatalogue(QStringLiteral("First Song")));
    EXPECT_FALSE(inCatalogue(QStringLiteral("Third Song")));

    // A file that cannot be read is an error too.
    chosen = {dir.filePath(QStringLiteral("missing.hymn"))};
    pressImport();
    ASSERT_EQ(toasts().size(), 2);
    EXPECT_TRUE(toasts().back().startsWith(QStringLiteral("Import Error|")));
    EXPECT_TRUE(toasts().back().contains(QStringLiteral("missing.hymn")));
}

TEST_F(DownloadsImportTest, CancellingTheFileDialogChangesNothing)
{
    const std::size_t before = studioState().hymnCatalog.peek().size();
    chosen = {};
    pressImport();
    QTest::qWait(50);
    EXPECT_TRUE(toasts().isEmpty());
    EXPECT_EQ(studioState().hymnCatalog.peek().size(), before);
}

class DownloadsRowTest : public DownloadsImportTest {
protected:
    QModelIndex rowOf(const QString& id) const
    {
        for (int row = 0; row < pane->model()->rowCount(); ++row) {
            if (pane->model()->index(row).data(HymnCatalogModel::HymnIdRole).toString() == id) {
                return pane->model()->index(row);
            }
        }
        return {};
    }
    // Clicks the row's action button as a user would; false when the row does not show it.
    bool clickAction(const QString& id, HymnRowAction expected)
    {
        const QModelIndex index = rowOf(id);
        pane->list()->scrollTo(index);
        for (const auto& [action, rect] : hymnRowActions(index, pane->list()->visualRect(index))) {
            if (action == expected) {
                QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {}, rect.center());
                return true;
            }
        }
        return false;
    }
    static QList<HymnRowAction> actionsOf(const QModelIndex& index)
    {
        QList<HymnRowAction> result;
        for (const auto& [action, rect] : hymnRowActions(index, {0, 0, 300, 46})) {
            result << action;
        }
        return result;
    }
};

TEST_F(DownloadsRowTest, RemovingADownloadAsksFirstThenLeavesTheCache)
{
    QFuture<void> put = appDatabase().hymnsCache().insertOrUpdate(
        {.id = QStringLiteral("5"), .flatbufferBytes = customHymnFile(QStringLiteral("Hymn 5"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return put.isFinished(); }, 5000));
    QFuture<void> refresh = studioState().refreshCachedHymns();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refresh.isFinished(); }, 5000));
    ASSERT_TRUE(studioState().cachedHymnIds.peek().contains(QStringLiteral("5")));
    ASSERT_TRUE(rowOf(QStringLiteral("custom_1")).isValid());
    EXPECT_EQ(actionsOf(rowOf(QStringLiteral("custom_1"))),
              (QList{HymnRowAction::updateCustom, HymnRowAction::deleteCustom}))
        << "a custom hymn offers no download button";
    EXPECT_EQ(actionsOf(rowOf(QStringLiteral("5"))),
              (QList{HymnRowAction::updateDownload, HymnRowAction::removeDownload}));

    // Cancel keeps the download.
    ASSERT_TRUE(clickAction(QStringLiteral("5"), HymnRowAction::removeDownload));
    auto dialogs = design::AppDialog::openDialogs(&window);
    ASSERT_EQ(dialogs.size(), 1);
    auto* confirm = qobject_cast<design::AppConfirmDialog*>(dialogs.front()->shell());
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(studioState().cachedHymnIds.peek().contains(QStringLiteral("5")));
    EXPECT_TRUE(toasts().isEmpty());

    ASSERT_TRUE(clickAction(QStringLiteral("5"), HymnRowAction::removeDownload));
    dialogs = design::AppDialog::openDialogs(&window);
    ASSERT_EQ(dialogs.size(), 1);
    confirm = qobject_cast<design::AppConfirmDialog*>(dialogs.front()->shell());
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts().isEmpty(); }, 5000));
    EXPECT_TRUE(toasts().front().startsWith(QStringLiteral("Download Removed|")));
    EXPECT_FALSE(studioState().cachedHymnIds.peek().contains(QStringLiteral("5")));
    EXPECT_EQ(hymnRowActions(rowOf(QStringLiteral("5")), {0, 0, 300, 28}).front().first,
              HymnRowAction::download);
}

TEST_F(DownloadsRowTest, ADownloadShowsItsRowBusyAndIsNotStartedTwice)
{
    // No download host is configured here: the hymn is not delivered, so it stays uncached and
    // no error is shown.
    ASSERT_TRUE(clickAction(QStringLiteral("77"), HymnRowAction::download));
    EXPECT_TRUE(pane->isDownloading(QStringLiteral("77")));
    EXPECT_TRUE(rowOf(QStringLiteral("77")).data(HymnCatalogModel::DownloadingRole).toBool());
    EXPECT_TRUE(hymnRowActions(rowOf(QStringLiteral("77")), {0, 0, 300, 28}).isEmpty());
    pane->downloadHymn(pane->model()->hymnAt(rowOf(QStringLiteral("77")).row()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isDownloading(QStringLiteral("77")); }, 8000));
    EXPECT_FALSE(studioState().cachedHymnIds.peek().contains(QStringLiteral("77")));
    EXPECT_TRUE(toasts().isEmpty());
    EXPECT_FALSE(hymnRowActions(rowOf(QStringLiteral("77")), {0, 0, 300, 28}).isEmpty());
}

} // namespace
} // namespace vsp
