// The downloads pane over the studio's catalogue: filters, their counts and the search, with a
// 120-hymn catalogue.

#include "accounts/ui/DownloadsPane.h"

#include "AccountsUiTestSupport.h"
#include "shell/StudioPanes.h"
#include "studio/StudioState.h"

#include <QListView>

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
        QSet<QString> cached;
        for (int i = 1; i <= 30; ++i) {
            cached.insert(QString::number(i));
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

} // namespace
} // namespace vsp
