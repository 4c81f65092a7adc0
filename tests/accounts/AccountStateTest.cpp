/*
 * Checks how AccountState turns a published list of connected accounts into purchase checks,
 * per-provider tokens and the provider and token chosen for a hymn. Each test builds its own
 * state, feeds it whole lists through publishAccounts and reads the derived answers back, so
 * within a test the order of publishes matters: every publish replaces the list before it.
 * Provider candidates come from a static function of the hymn alone, and the provider and token
 * lookups then combine them with the accounts present. The last test covers the account value
 * itself: its equality, sync states and provider names.
 */
#include "accounts/AccountState.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

ConnectedHymnAccount account(const char* id, HymnProviderType provider, const char* token,
                             QSet<QString> purchased = {}, const char* email = "")
{
    // Designated initializers must follow the declaration order of the struct's members, so
    // reordering those members breaks this helper. Members not named here, such as syncState, keep
    // their defaults.
    return {.id = QString::fromUtf8(id),
            .providerType = provider,
            .email = QString::fromUtf8(email),
            .token = QString::fromUtf8(token),
            .purchasedIds = std::move(purchased)};
}

HymnMetadata hymn(const char* id, const char* hymnalId, bool isCustom = false)
{
    return {.id = QString::fromUtf8(id),
            .number = QStringLiteral("1"),
            .hymnalId = QString::fromUtf8(hymnalId),
            .title = QStringLiteral("T"),
            .isCustom = isCustom};
}

using enum HymnProviderType;

TEST(AccountState, IsPurchasedCoversCustomIdsEntitlementsAndAccountPurchases)
{
    AccountState state;
    EXPECT_TRUE(state.isPurchased(QStringLiteral("custom_anything")));
    EXPECT_FALSE(state.isPurchased(QStringLiteral("customer_x"))) << "only the prefix custom_ counts";
    EXPECT_FALSE(state.isPurchased(QStringLiteral("205")));

    state.addCustomEntitlement(QStringLiteral("my_import"));
    EXPECT_TRUE(state.isPurchased(QStringLiteral("my_import")));

    // The purchases sit in accounts of different providers, so the two checks below show that
    // isPurchased looks across all accounts, not just one provider.
    state.publishAccounts({account("cnm_1", cnm, "a", {QStringLiteral("205")}),
                           account("tlm_1", tlm, "b", {QStringLiteral("tlm_9")})});
    EXPECT_TRUE(state.isPurchased(QStringLiteral("205")));
    EXPECT_TRUE(state.isPurchased(QStringLiteral("tlm_9")));
    EXPECT_FALSE(state.isPurchased(QStringLiteral("342")));
    EXPECT_TRUE(state.isPurchased(QStringLiteral("my_import"))) << "entitlements survive an account change";

    state.publishAccounts({});
    EXPECT_FALSE(state.isPurchased(QStringLiteral("205"))) << "a removed account takes its purchases with it";
}

TEST(AccountState, DerivedSetsAndTokensFollowTheAccountList)
{
    AccountState state;
    EXPECT_FALSE(state.hasAnyAccountLoggedIn());
    EXPECT_EQ(state.cnmToken(), std::nullopt);
    EXPECT_EQ(state.cnmEmail(), std::nullopt);

    // The first account of each provider has an empty token, which forces the token lookups to
    // move past it to cnm_2 and tlm_2.
    state.publishAccounts({account("tlm_1", tlm, "", {QStringLiteral("x")}),
                           account("cnm_1", cnm, "", {QStringLiteral("a")}, ""),
                           account("cnm_2", cnm, "second", {QStringLiteral("b")}, "two@example.org"),
                           account("tlm_2", tlm, "pub", {QStringLiteral("y")})});
    EXPECT_TRUE(state.isCnmLoggedIn());
    EXPECT_TRUE(state.isTlmLoggedIn());
    EXPECT_EQ(state.cnmToken(), QStringLiteral("second")) << "the first non-empty token";
    EXPECT_EQ(state.tlmToken(), QStringLiteral("pub"));
    EXPECT_EQ(state.cnmEmail(), QString()) << "the first catalogue account's e-mail, even when empty";
    // The union includes "a" from cnm_1, so an account with an empty token still contributes its
    // purchases.
    EXPECT_EQ(state.cnmPurchasedIds(), (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(state.tlmPurchasedIds(), (QSet<QString>{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(state.accountsForProvider(cnm).size(), 2u);
}

TEST(AccountState, PurchaseChangesReachEffectsThatAskIsPurchased)
{
    AccountState state;
    std::vector<bool> seen;
    // The lambda holds references to state and seen, so both must be declared before the watcher,
    // which is then destroyed first.
    reactive::Effect watcher =
        reactive::effect([&] { seen.push_back(state.isPurchased(QStringLiteral("205"))); });
    state.publishAccounts({account("cnm_1", cnm, "t")});
    state.publishAccounts({account("cnm_1", cnm, "t", {QStringLiteral("205")})});
    // Just the token differs from the previous list, so a rerun here would append a second true.
    state.publishAccounts({account("cnm_1", cnm, "refreshed", {QStringLiteral("205")})});
    // The list was replaced three times, but the purchased set changed only once.
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST(AccountState, ProvidersForHymnFollowTheHymnalCodeAndId)
{
    struct Case {
        const char* id;
        const char* hymnalId;
        bool isCustom;
        std::vector<HymnProviderType> expected;
    };
    // The order within each expected list is part of the contract, because providerForHymn takes
    // the first candidate that has an account. For example, "cnmr" gives tlm before cnm, but the
    // same code on a custom hymn gives cnm before tlm.
    const Case cases[] = {
        {"a", "tlm", false, {tlm}},
        {"a", "Tessaline Hymnal", false, {tlm}},
        {"TLM_55", "", false, {tlm}},
        {"a", "cnmr", false, {tlm, cnm}},
        {"a", "supplement", false, {tlm, cnm}},
        {"a", "solopick", false, {tlm, cnm}},
        {"a", "", false, {cnm, tlm}},
        {"a", "other", false, {cnm, tlm}},
        {"a", "tlm", true, {tlm}}, // custom code, but the hymnal id still names the publisher
        {"a", "cnmr", true, {cnm, tlm}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AccountState::providersForHymn(hymn(c.id, c.hymnalId, c.isCustom)), c.expected)
            << c.id << " / " << c.hymnalId;
    }
}

TEST(AccountState, TokenForHymnPrefersPurchaseThenProviderThenAnyToken)
{
    AccountState state;
    const HymnMetadata cnmr = hymn("205", "cnmr");
    EXPECT_EQ(state.getAuthTokenForHymn(cnmr), std::nullopt) << "no accounts, no token";

    state.publishAccounts({account("cnm_1", cnm, "cnm-token")});
    // The candidates for "cnmr" are tlm then cnm; with no tlm account present, the lookup moves on
    // to cnm.
    EXPECT_EQ(state.getAuthTokenForHymn(cnmr), QStringLiteral("cnm-token")) << "only a catalogue account";

    state.publishAccounts({account("cnm_1", cnm, "cnm-token"), account("tlm_1", tlm, "tlm-token")});
    EXPECT_EQ(state.providerForHymn(cnmr), tlm);
    EXPECT_EQ(state.getAuthTokenForHymn(cnmr), QStringLiteral("tlm-token"))
        << "the publisher comes first for CNMR";

    // Here tlm is both first in the list and the first candidate, yet cnm_1 owns 205, so ownership
    // outranks both orders.
    state.publishAccounts({account("tlm_1", tlm, "tlm-token"), account("cnm_1", cnm, "cnm-token", {"205"})});
    EXPECT_EQ(state.getAuthTokenForHymn(cnmr), QStringLiteral("cnm-token")) << "the purchasing account wins";

    // cnm_1 owns the hymn but its token is empty. The result must be nullopt, not an empty string,
    // so callers can tell that there is no token to use.
    state.publishAccounts({account("cnm_1", cnm, "", {"205"}), account("cnm_2", cnm, "")});
    EXPECT_EQ(state.getAuthTokenForHymn(cnmr), std::nullopt) << "accounts without tokens give none";

    state.publishAccounts({account("cnm_1", cnm, "only-cnm")});
    // The id prefix makes tlm the sole candidate and nobody owns TLM_7, so neither earlier step
    // yields a token and the cnm account's is used.
    EXPECT_EQ(state.getAuthTokenForHymn(hymn("TLM_7", "")), QStringLiteral("only-cnm"))
        << "any non-empty token is the last resort";
}

TEST(AccountState, ProviderForHymnWithoutAccountsFallsBackByCode)
{
    AccountState state;
    EXPECT_EQ(state.providerForHymn(hymn("a", "solopick")), tlm);
    // With no accounts the answer is not simply the first candidate: "cnmr" lists tlm first but
    // falls back to cnm, while "solopick", with the same candidates, falls back to tlm.
    EXPECT_EQ(state.providerForHymn(hymn("a", "cnmr")), cnm);
    EXPECT_EQ(state.providerForHymn(hymn("a", "")), cnm);
    state.publishAccounts({account("tlm_1", tlm, "t")});
    EXPECT_EQ(state.providerForHymn(hymn("a", "")), tlm) << "the first candidate with an account";
}

TEST(ConnectedHymnAccount, EqualityIgnoresPurchasesAndStatesExposeTheirFields)
{
    ConnectedHymnAccount a = account("cnm_1", cnm, "t", {QStringLiteral("1")});
    ConnectedHymnAccount b = a;
    // Because equality skips purchasedIds, comparing two accounts cannot reveal a purchase change;
    // compare the sets themselves for that.
    b.purchasedIds = {QStringLiteral("2")};
    EXPECT_EQ(a, b);
    b.token = QStringLiteral("other");
    EXPECT_NE(a, b);

    const DateTime t = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    a.syncState = AccountSyncError{.lastError = QStringLiteral("boom"), .lastSyncedAt = t};
    EXPECT_EQ(a.lastError(), QStringLiteral("boom"));
    EXPECT_EQ(a.lastSyncedAt(), t);
    EXPECT_FALSE(a.isLoading());
    // Assigning a new state replaces the old one whole, so the error text disappears while the
    // sync time survives because it is passed in again.
    a.syncState = AccountSyncing{.lastSyncedAt = t};
    EXPECT_TRUE(a.isLoading());
    EXPECT_EQ(a.lastError(), std::nullopt);
    a.syncState = AccountSyncIdle{};
    EXPECT_EQ(a.lastSyncedAt(), std::nullopt);

    // Upper-case input is accepted, and an unknown name gives nullopt rather than a default
    // provider.
    EXPECT_EQ(hymnProviderTypeFromString(u"TLM"), tlm);
    EXPECT_EQ(hymnProviderTypeFromString(u"other"), std::nullopt);
    EXPECT_EQ(textForm(tlm), QStringLiteral("HymnProviderType.tlm"));
}

} // namespace
} // namespace vsp
