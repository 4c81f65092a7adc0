// Which warning the stage shows for a hymn whose sheet music is not unlocked.

#include "design/AppLocalizations.h"
#include "shell/UnpurchasedHymnBanner.h"

#include <gtest/gtest.h>

namespace vsp::shell {
namespace {

// These tests pin down when a service item gets a warning, and which text, action and account ids
// it carries. The two helpers build the inputs: one makes a hymn with a chosen id and view mode,
// the other bundles purchase and provider lookups with a list of accounts. Both go into
// unpurchasedBannerFor together with the localized messages, and the tests read the optional it
// returns. No state passes from one test to the next, so they can run in any order.
ServiceItem hymn(const QString& id, const QString& viewMode = QStringLiteral("images"))
{
    ServiceHymnItem item{{.uniqueId = QStringLiteral("hymn_1")}};
    item.metadata = {.id = id, .number = QStringLiteral("205"), .title = QStringLiteral("Abide")};
    item.viewMode = viewMode;
    return item;
}

HymnAccess access(std::vector<BannerAccount> accounts)
{
    return HymnAccess{
        .isPurchased =
            [](const QString& id) {
                // Ids with the custom_ prefix and the exact id "bought" count as purchased, so
                // "custom_1" gets no banner while "h1" does.
                return id.startsWith(QLatin1String("custom_")) || id == QLatin1String("bought");
            },
        .providersForHymn =
            [](const HymnMetadata&) {
                return QStringList{QStringLiteral("cnm"), QStringLiteral("tlm")};
            },
        .accounts = std::move(accounts),
    };
}

TEST(UnpurchasedBanner, ShownOnlyForUnpurchasedSheetMusic)
{
    const auto& messages = design::AppLocalizations::of();
    // With no accounts throughout, each refusal has a single cause: no item, a lyrics view, a
    // purchased id twice, or an item that is no hymn. The last check drops them all and must give
    // a banner.
    EXPECT_FALSE(unpurchasedBannerFor(std::nullopt, access({}), messages));
    EXPECT_FALSE(
        unpurchasedBannerFor(hymn(QStringLiteral("h1"), QStringLiteral("lyrics")), access({}), messages));
    EXPECT_FALSE(unpurchasedBannerFor(hymn(QStringLiteral("custom_1")), access({}), messages));
    EXPECT_FALSE(unpurchasedBannerFor(hymn(QStringLiteral("bought")), access({}), messages));
    EXPECT_FALSE(unpurchasedBannerFor(ServiceItem(ServiceTextItem{}), access({}), messages));
    EXPECT_TRUE(unpurchasedBannerFor(hymn(QStringLiteral("h1")), access({}), messages));
}

TEST(UnpurchasedBanner, MessageAndActionFollowTheAccounts)
{
    const auto& m = design::AppLocalizations::of();
    const QString label = QStringLiteral("205 • Abide");
    using Sync = BannerAccount::Sync;
    struct Case {
        const char* name;
        std::vector<BannerAccount> accounts;
        QString message;
        BannerAction action;
    };
    // Expected texts come from the same message functions, so a change of wording does not break
    // the table. In the last row one connected account outweighs the expired one, giving Refresh
    // instead of SignIn, and the names stand in the order of the accounts.
    const Case cases[] = {
        {"no account", {}, m.unpurchasedHymnBannerWithTitle(label), BannerAction::SignIn},
        {"expired catalogue account",
         {{QStringLiteral("c1"), QStringLiteral("cnm"), Sync::ReauthRequired}},
         m.unpurchasedHymnBannerSessionExpired(QStringLiteral("Cantorium"), label),
         BannerAction::SignIn},
        {"syncing",
         {{QStringLiteral("c1"), QStringLiteral("cnm"), Sync::Syncing}},
         m.unpurchasedHymnBannerSyncing(label),
         BannerAction::Syncing},
        {"both providers connected",
         {{QStringLiteral("t1"), QStringLiteral("tlm"), Sync::Other},
          {QStringLiteral("c1"), QStringLiteral("cnm"), Sync::ReauthRequired}},
         m.unpurchasedHymnBannerConnectedNotFound(QStringLiteral("Tessaline Music / Cantorium"), label),
         BannerAction::Refresh},
    };
    for (const Case& c : cases) {
        const auto banner = unpurchasedBannerFor(hymn(QStringLiteral("h1")), access(c.accounts), m);
        // Stops the test before an empty optional is dereferenced below.
        ASSERT_TRUE(banner) << c.name;
        EXPECT_EQ(banner->message, c.message) << c.name;
        EXPECT_EQ(banner->action, c.action) << c.name;
    }
    // The accounts go in as t1, c1 but come out as c1, t1, because the provider list puts cnm
    // before tlm.
    const auto refresh =
        unpurchasedBannerFor(hymn(QStringLiteral("h1")),
                             access({{QStringLiteral("t1"), QStringLiteral("tlm"), Sync::Other},
                                     {QStringLiteral("c1"), QStringLiteral("cnm"), Sync::Other}}),
                             m);
    EXPECT_EQ(refresh->accountIds, (QStringList{QStringLiteral("c1"), QStringLiteral("t1")}))
        << "accounts in the order of the hymn's providers";
}

} // namespace
} // namespace vsp::shell
