// The stored form of an account, its sync states and the wording of sync errors.

#include "accounts/ConnectedHymnAccount.h"

#include <gtest/gtest.h>
#include <string>

namespace vsp {
namespace {

// Follows an account from JSON text through connectedHymnAccountFromJson and back through toJson,
// and checks the copies, sync events and error wording that change it in between. The stored form
// has no field for the sync state: reading derives it from lastError and lastSyncedAt, so the
// wording of an error decides which state comes back. Equality of accounts leaves out
// purchasedIds, which is why the tests compare those on their own.
Json parse(const char* text) { return Json::parse(text); }

TEST(ConnectedHymnAccount, ReadsDefaultsAndDerivesTheSyncState)
{
    // An id alone makes a valid record. The result must equal an account built in code with that
    // id, so the defaults of the reader and of the struct have to stay the same.
    const ConnectedHymnAccount minimal = connectedHymnAccountFromJson(parse(R"({"id":"a"})"));
    EXPECT_EQ(minimal, (ConnectedHymnAccount{.id = QStringLiteral("a")}));
    EXPECT_EQ(minimal.displayName, QStringLiteral("Account"));
    EXPECT_EQ(minimal.userId, std::nullopt);

    EXPECT_EQ(connectedHymnAccountFromJson(parse(R"({"id":"a","providerType":"TLM"})")).providerType,
              HymnProviderType::tlm);

    // An empty lastError counts as no error, so the time makes this AccountSynced. The text with
    // (401) below gives AccountReauthRequired although no time is stored with it.
    const ConnectedHymnAccount synced = connectedHymnAccountFromJson(
        parse(R"({"id":"a","lastError":"","lastSyncedAt":"2026-03-01T10:00:00.000"})"));
    EXPECT_TRUE(std::holds_alternative<AccountSynced>(synced.syncState));
    const ConnectedHymnAccount reauth = connectedHymnAccountFromJson(
        parse(R"js({"id":"a","lastError":"Failed to fetch purchases (401)"})js"));
    EXPECT_TRUE(std::holds_alternative<AccountReauthRequired>(reauth.syncState));
    // An unreadable time is dropped and the record kept, unlike the values of a wrong JSON type in
    // the next test, which refuse the whole record.
    const ConnectedHymnAccount badTime =
        connectedHymnAccountFromJson(parse(R"({"id":"a","lastSyncedAt":"soon"})"));
    EXPECT_EQ(badTime.lastSyncedAt(), std::nullopt);

    const ConnectedHymnAccount mixed =
        connectedHymnAccountFromJson(parse(R"({"id":"a","purchasedIds":[205,"x"]})"));
    EXPECT_EQ(mixed.purchasedIds, (QSet<QString>{QStringLiteral("205"), QStringLiteral("x")}));
}

TEST(ConnectedHymnAccount, RefusesRecordsWithoutIdOrWithWrongTypes)
{
    // A provider this version does not know is refused, never read as another one: that one's
    // host would receive the account's token.
    for (const char* text :
         {R"({"email":"a@b.c"})", R"({"id":5})", R"({"id":"a","token":7})",
          R"({"id":"a","purchasedIds":"205"})", R"([1])", R"({"id":"a","providerType":"other","token":"t"})",
          R"({"id":"a","providerType":""})"}) {
        // Each text is valid JSON, so the exception comes from reading the record. An empty
        // providerType is refused like an unknown one, though a missing key gives the default.
        EXPECT_THROW(connectedHymnAccountFromJson(parse(text)), JsonTypeError) << text;
    }
}

TEST(ConnectedHymnAccount, RoundTripsThroughItsStoredForm)
{
    const DateTime when = DateTime::fromFields(2026, 4, 5, 6, 7, 8, 123456);
    // The first userId is set but empty, the second is not set at all. The stored form must keep
    // them apart: the first is written as "", an unset one gets no key.
    const ConnectedHymnAccount accounts[] = {
        {.id = QStringLiteral("cnm_1"),
         .displayName = QStringLiteral("Choir"),
         .email = QStringLiteral("me@example.org"),
         .token = QStringLiteral("t"),
         .userId = QString(),
         .purchasedIds = {QStringLiteral("1"), QStringLiteral("2")},
         .syncState = AccountSyncError{.lastError = QStringLiteral("boom"), .lastSyncedAt = when}},
        {.id = QStringLiteral("tlm_1"),
         .providerType = HymnProviderType::tlm,
         .syncState = AccountSynced{when}},
    };
    for (const ConnectedHymnAccount& account : accounts) {
        const Json stored = toJson(account);
        const ConnectedHymnAccount back = connectedHymnAccountFromJson(Json::parse(stored.dump()));
        EXPECT_EQ(back, account) << stored.dump();
        EXPECT_EQ(back.purchasedIds, account.purchasedIds);
    }
    // QSet iterates in no fixed order, so the ids have to be put in order on writing for this text
    // to match on every run. The time keeps all six digits of its microseconds.
    EXPECT_EQ(
        toJson(accounts[0]).dump(),
        R"({"id":"cnm_1","providerType":"cnm","displayName":"Choir","email":"me@example.org","token":"t",)"
        R"("userId":"","purchasedIds":["1","2"],"lastSyncedAt":"2026-04-05T06:07:08.123456","lastError":"boom"})");

    // Keys of a newer version survive, after the known ones in their stored order; a copy keeps
    // them.
    const char* newer = R"({"id":"n","zeta":{"a":[1,2]},"providerType":"tlm","alpha":"x","token":"t"})";
    // The known keys move to their fixed places and missing ones such as displayName are filled in
    // with defaults, while zeta stays before alpha as it was read.
    const ConnectedHymnAccount read = connectedHymnAccountFromJson(parse(newer));
    EXPECT_EQ(toJson(read.copyWith({.token = QStringLiteral("u")})).dump(),
              R"({"id":"n","providerType":"tlm","displayName":"Account","email":"","token":"u",)"
              R"("purchasedIds":[],"zeta":{"a":[1,2]},"alpha":"x"})");

    const ConnectedHymnAccount syncing{.id = QStringLiteral("s"), .syncState = AccountSyncing{when}};
    EXPECT_EQ(connectedHymnAccountFromJson(toJson(syncing)).syncState, AccountSyncState(AccountSynced{when}))
        << "a sync in progress is not stored";
}

TEST(ConnectedHymnAccount, CopyWithAndSyncEvents)
{
    const DateTime t = DateTime::fromFields(2026, 1, 2);
    const ConnectedHymnAccount synced{
        .id = QStringLiteral("a"), .userId = QStringLiteral("u"), .syncState = AccountSynced{t}};
    EXPECT_EQ(synced.copyWith({}).syncState, synced.syncState)
        << "a copy without sync arguments keeps the state";
    // A new lastError derives the state again from its text, here to AccountReauthRequired, and
    // the time of the last sync is carried over.
    EXPECT_EQ(synced.copyWith({.lastError = QStringLiteral("Session expired")}).syncState,
              AccountSyncState(
                  AccountReauthRequired{.lastError = QStringLiteral("Session expired"), .lastSyncedAt = t}));
    EXPECT_EQ(synced.copyWith({.isLoading = true}).syncState, AccountSyncState(AccountSyncing{t}));
    // An unset field in the changes means "leave as it is", so passing nullopt does not clear the
    // userId.
    EXPECT_EQ(synced.copyWith({.userId = std::nullopt}).userId, QStringLiteral("u"));

    // The time t of the last success passes through failure and restart unchanged. Success alone
    // replaces it, here with t plus 5 microseconds, and leaves the error behind.
    const ConnectedHymnAccount failed =
        synced.applySyncEvent(AccountSyncFailed{QStringLiteral("Server error")});
    EXPECT_EQ(failed.syncState, AccountSyncState(AccountSyncError{.lastError = QStringLiteral("Server error"),
                                                                  .lastSyncedAt = t}));
    const ConnectedHymnAccount started = failed.applySyncEvent(AccountSyncStarted{});
    EXPECT_TRUE(started.isLoading());
    EXPECT_EQ(started.lastSyncedAt(), t);
    EXPECT_EQ(started.applySyncEvent(AccountSyncSucceeded{t.addMicroseconds(5)}).syncState,
              AccountSyncState(AccountSynced{t.addMicroseconds(5)}));

    ConnectedHymnAccount more = synced;
    more.purchasedIds = {QStringLiteral("x")};
    EXPECT_EQ(more, synced) << "purchases take no part in equality";
}

TEST(ConnectedHymnAccount, NormalizesErrorMessagesForUsers)
{
    const QString expired = QStringLiteral("Session expired. Please sign in again to sync your purchases.");
    const QString unreachable =
        QStringLiteral("Unable to reach the server. Please check your internet connection and try again.");
    struct Case {
        const char* in;
        QString out;
    };
    // A server's own text is kept, cut to what the account tile can show and the list stores.
    static const std::string page = "Server says: " + std::string(2'000, 'x');
    // The cut text is 500 characters long: 13 of "Server says: ", 486 times x and the ellipsis.
    // "Exception: " is taken off first, so a text of nothing else is worded like an empty one.
    const Case cases[] = {
        {page.c_str(), QStringLiteral("Server says: ") + QString(486, QLatin1Char('x')) + QChar(0x2026)},
        {"", QStringLiteral("Unable to sync account purchases. Please try again.")},
        {"Exception: ", QStringLiteral("Unable to sync account purchases. Please try again.")},
        {"Exception: Hymnal not found", QStringLiteral("Hymnal not found")},
        {"Failed to fetch purchases (401)", expired},
        {"Invalid PocketBase token or user record", expired},
        {"Web sign-in timed out. Please try again.", unreachable},
        {"The request timed out after 10000 ms", unreachable},
        {"Connection failed: Connection refused", unreachable},
    };
    for (const Case& c : cases) {
        // A message may pass through here twice. The second pass must neither cut the 500
        // characters again nor reword a text that is already meant for users.
        const QString once = ConnectedHymnAccount::normalizeErrorMessage(QString::fromUtf8(c.in));
        EXPECT_EQ(once, c.out) << c.in;
        EXPECT_EQ(ConnectedHymnAccount::normalizeErrorMessage(once), once) << "idempotent: " << c.in;
    }
}

} // namespace
} // namespace vsp
