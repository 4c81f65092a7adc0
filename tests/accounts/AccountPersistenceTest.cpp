// The secure token store and what the account state keeps in it: loading, the one-time move
// of older versions' plain accounts, sign-in upserts, refresh failures and batch downloads.

#include "AccountTestSupport.h"
#include "accounts/AccountAsync.h"
#include "accounts/AccountState.h"
#include "accounts/SecureTokenStore.h"
#include "model/PreferenceStore.h"
#include "support/FakeSecretService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

namespace vsp {
namespace {

using namespace vsp::testing;

// Fragment of the warning that tests count in the captured log. The count has to stay at one
// however many reads and saves meet the missing keyring.
const QString keyringUnavailable = QStringLiteral("secure keyring is unavailable");

/// A provider that answers at once with what the test set.
class FakeStrategy final : public HymnProviderStrategy {
public:
    explicit FakeStrategy(HymnProviderType provider)
        : provider_(provider)
    {
    }
    QFuture<ConnectedHymnAccount> authenticate(const HymnCatalogRef&,
                                               const std::optional<QString>& displayName,
                                               const QString& password,
                                               const QString& username) const override
    {
        // A wrong password comes back as a failed future, not as an exception thrown from the
        // call.
        if (password != QLatin1String("right")) {
            return failedFuture<ConnectedHymnAccount>(
                AccountError(QStringLiteral("Invalid username or password")));
        }
        ConnectedHymnAccount account{.id = newAccountId(QStringLiteral("x_")),
                                     .providerType = provider_,
                                     .displayName = displayName.value_or(QStringLiteral("Fake")),
                                     .email = username,
                                     .token = QStringLiteral("token-") + username.toLower(),
                                     .purchasedIds = {QStringLiteral("p1")}};
        // Runs after the defaults are filled in, so a test can overwrite a single field, such as
        // an oversized token, and leave the others valid.
        if (signInAnswer) {
            signInAnswer(account);
        }
        return readyFuture(std::move(account));
    }
    // A failure text takes precedence over syncAnswer, and a failed sync is not counted in syncs.
    QFuture<QSet<QString>> syncPurchases(const ConnectedHymnAccount&) const override
    {
        if (!syncFailure.isEmpty()) {
            return failedFuture<QSet<QString>>(AccountError(syncFailure));
        }
        ++syncs;
        return readyFuture(syncAnswer.value_or(QSet<QString>{QStringLiteral("fresh")}));
    }
    /// Changes what a sign-in answers.
    std::function<void(ConnectedHymnAccount&)> signInAnswer;
    /// The purchases a sync answers, when set.
    std::optional<QSet<QString>> syncAnswer;
    // Empty means that syncs succeed; otherwise it is the message of the AccountError they fail
    // with.
    QString syncFailure;
    // Mutable because syncPurchases is const in the interface it overrides.
    mutable int syncs = 0;

private:
    HymnProviderType provider_;
};

// Each test gets its own in-memory keyring, preferences and lock folder. The constructor
// configures state without starting it, so a test can first put stored accounts, plain keys or
// failures in place and then call init(). Some tests leave init() out and sign in on the
// configured state directly.
class AccountPersistence : public ::testing::Test {
protected:
    AccountPersistence()
    {
        // Done in the constructor body, when the members exist, because the configuration takes
        // their addresses and its lambdas capture this.
        state.configure({.tokenStore = &store,
                         .preferences = [this]() -> PreferenceStore& { return prefs; },
                         .cnm = &cnm,
                         .tlm = &tlm,
                         .downloadHymn =
                             [this](const HymnMetadata& hymn, const std::optional<QString>& token) {
                                 // Recorded before the failure is decided, so a failing hymn
                                 // appears in downloads too. A missing token is recorded as an
                                 // empty string.
                                 downloads.push_back({hymn.id, token.value_or(QString())});
                                 if (hymn.id == failingHymn) {
                                     return failedFuture<void>(
                                         AccountError(QStringLiteral("Exception: Hymn gone")));
                                 }
                                 return readyFuture();
                             },
                         .storeLockPath = lockPath()});
    }

    // Gives the cnm account a token, e-mail, user id and purchases but the tlm account a token
    // alone, so that migration is also tried with the other details absent.
    void putLegacyAccounts()
    {
        prefs.setString(QStringLiteral("cnm_token"), QStringLiteral("legacy-cnm"));
        prefs.setString(QStringLiteral("cnm_email"), QStringLiteral("old@example.org"));
        prefs.setString(QStringLiteral("cnm_user_id"), QStringLiteral("u_old"));
        prefs.setRaw(QStringLiteral("cnm_purchased_ids"),
                     QStringList{QStringLiteral("205"), QStringLiteral("342")});
        prefs.setString(QStringLiteral("tlm_token"), QStringLiteral("legacy-tlm"));
    }

    // True as soon as one plain key is left. Expecting false therefore demands that every one of
    // them is gone, while expecting true is satisfied by a single survivor.
    bool anyLegacyKey() const
    {
        for (const QString& key : SecureTokenStore::legacyPlaintextKeys()) {
            if (prefs.contains(key)) {
                return true;
            }
        }
        return false;
    }

    void init()
    {
        // The future of init() ends before the background refresh does, so both waits are needed
        // before a test looks at purchases or at what was written.
        ASSERT_TRUE(finishes(state.init({})));
        settle(); // the refresh started by init
    }

    // state and the studios set up by configureAnother() use this same path, so their saves take
    // turns on one lock.
    QString lockPath() const { return lockDir.filePath(QStringLiteral("accounts.lock")); }
    /// Another start of the program on the same stores (its downloads do nothing).
    void configureAnother(AccountState& another)
    {
        // Shares the store, preferences, strategies and lock with state, so one studio reads what
        // the other saved. Callers declare the other studio inside the test body, which destroys
        // it before the fixture members its configuration points at.
        another.configure(
            {.tokenStore = &store,
             .preferences = [this]() -> PreferenceStore& { return prefs; },
             .cnm = &cnm,
             .tlm = &tlm,
             .downloadHymn = [](const HymnMetadata&, const std::optional<QString>&) { return readyFuture(); },
             .storeLockPath = lockPath()});
    }

    // Members are destroyed in reverse order. The keyring, preferences, store and strategies stand
    // before state so that they outlive it, and store stands after the backend it is built on.
    QTemporaryDir lockDir;
    MemorySecureStorageBackend backend;
    MemoryPreferenceStore prefs;
    SecureTokenStore store{backend, [this]() -> PreferenceStore& { return prefs; }};
    FakeStrategy cnm{HymnProviderType::cnm};
    FakeStrategy tlm{HymnProviderType::tlm};
    AccountState state;
    std::vector<std::pair<QString, QString>> downloads;
    // Id of the hymn whose download fails. While it is empty, the downloads in these tests
    // succeed.
    QString failingHymn;
};

// Follows the whole move: plain keys are read, the accounts reach the keyring, the plain copies go
// and the mark is set. A second start on the same stores must then find the two accounts in the
// keyring without moving anything again.
TEST_F(AccountPersistence, LegacyAccountsMoveOnceIntoTheSecureStore)
{
    putLegacyAccounts();
    init();
    const std::vector<ConnectedHymnAccount> accounts = state.accounts().peek();
    // Stops the test here if the count is wrong, since the lines below index both accounts.
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_TRUE(accounts[0].id.startsWith(QLatin1String("cnm_migrated_")));
    EXPECT_EQ(accounts[0].email, QStringLiteral("old@example.org"));
    EXPECT_EQ(accounts[0].userId, QStringLiteral("u_old"));
    EXPECT_TRUE(accounts[1].id.startsWith(QLatin1String("tlm_migrated_")));
    EXPECT_TRUE(state.isPurchased(QStringLiteral("fresh"))) << "the refresh started by init ran";
    EXPECT_FALSE(anyLegacyKey()) << "plain copies are gone once the secure store holds them";
    EXPECT_EQ(prefs.getBool(QStringLiteral("migrated_legacy_accounts_v1")), true);
    // at() throws when the key was never written, so a list that did not reach the keyring fails
    // the test here.
    const QString stored = backend.values().at(QStringLiteral("connected_accounts_v1"));
    EXPECT_TRUE(stored.contains(QLatin1String("legacy-cnm")));

    // A second start reads the secure store and migrates nothing.
    AccountState again;
    configureAnother(again);
    // Taken just before the second start, so that the difference below counts that start's writes
    // and not those of the first.
    const int writes = backend.writeCount();
    ASSERT_TRUE(finishes(again.init({})));
    EXPECT_EQ(again.accounts().peek().size(), 2u);
    settle();
    // Each save reads the stored list first, so a save that finds both refreshes stored
    // already writes nothing.
    EXPECT_GE(backend.writeCount(), writes + 1) << "only the two refreshes saved";
    // The upper bound is what shows that nothing was migrated again: the two refreshes account for
    // two writes at most, and a repeated move would add another.
    EXPECT_LE(backend.writeCount(), writes + 2) << "only the two refreshes saved";
}

// Covers a start that still finds a plain key although the mark is set and the keyring already
// holds the same token. The account keeps its stored id cnm_1 and gains no cnm_migrated_ twin, and
// the key is removed all the same.
TEST_F(AccountPersistence, ALegacyTokenAlreadyStoredIsNotMigratedTwice)
{
    backend.put(QStringLiteral("connected_accounts_v1"),
                QStringLiteral(R"([{"id":"cnm_1","providerType":"cnm","token":"legacy-cnm"}])"));
    prefs.setString(QStringLiteral("cnm_token"), QStringLiteral("legacy-cnm"));
    prefs.setBool(QStringLiteral("migrated_legacy_accounts_v1"), true);
    init();
    ASSERT_EQ(state.accounts().peek().size(), 1u);
    EXPECT_EQ(state.accounts().peek()[0].id, QStringLiteral("cnm_1"));
    EXPECT_FALSE(anyLegacyKey()) << "the leftover key is still purged";
    EXPECT_EQ(prefs.getBool(QStringLiteral("migrated_legacy_accounts_v1")), true);
}

// With no keyring to move to, the accounts are usable in memory while the plain keys remain their
// only stored copy. Removing those keys or setting the mark here would lose the accounts at the
// next start.
TEST_F(AccountPersistence, WithoutASecureStoreLegacyAccountsStayWithOneWarning)
{
    // Created before init() so that warnings from start-up are captured as well.
    LogCapture log;
    backend.setAvailable(false);
    putLegacyAccounts();
    init();
    EXPECT_EQ(state.accounts().peek().size(), 2u) << "usable for this run";
    EXPECT_TRUE(prefs.contains(QStringLiteral("cnm_token")));
    EXPECT_TRUE(prefs.contains(QStringLiteral("tlm_token")));
    // The mark must be absent, which leaves a later start with a keyring free to do the move.
    EXPECT_EQ(prefs.getBool(QStringLiteral("migrated_legacy_accounts_v1")), std::nullopt);
    EXPECT_EQ(log.count(log::Level::Warning, keyringUnavailable), 1);
    EXPECT_FALSE(prefs.contains(QStringLiteral("connected_accounts_v1")))
        << "nothing secret goes to the preferences";
    EXPECT_FALSE(log.text().contains(QLatin1String("legacy-cnm")));

    // Saving again (a refresh, a sign-in) warns no more.
    ASSERT_TRUE(finishes(
        state.addAccount(HymnProviderType::tlm, QStringLiteral("b@example.org"), QStringLiteral("right"))));
    // The capture has run since before init(), so the total covers start-up and this sign-in
    // together.
    EXPECT_EQ(log.count(log::Level::Warning, keyringUnavailable), 1);
}

// The keyring can be reached here but refuses to store, unlike the missing keyring above. The
// plain keys may be purged and the mark set only after a write succeeded; otherwise the tokens
// would be stored nowhere.
TEST_F(AccountPersistence, AFailedWriteKeepsTheLegacyKeys)
{
    backend.setWriteFailure(QStringLiteral("Access denied by the user"));
    putLegacyAccounts();
    LogCapture log;
    init();
    EXPECT_TRUE(anyLegacyKey());
    EXPECT_EQ(prefs.getBool(QStringLiteral("migrated_legacy_accounts_v1")), std::nullopt);
    // A lower bound, because the save after the refresh can fail and warn as well as the one made
    // by the migration.
    EXPECT_GE(log.count(log::Level::Warning, QStringLiteral("Failed to persist connected accounts")), 1);
}

TEST_F(AccountPersistence, AnUnreadableStoredAccountIsLeftOutAndWrittenBackAsStored)
{
    // With the mark set, this start reads the stored list and attempts no migration, so the list
    // saved below comes from the stored records alone.
    prefs.setBool(QStringLiteral("migrated_legacy_accounts_v1"), true);
    const QString first =
        QStringLiteral(R"({"id":"cnm_1","providerType":"cnm","displayName":"A","email":"a@x.org",)"
                       R"("token":"t1","purchasedIds":["1"]})");
    // The second half needs the js delimiter: its text contains a closing bracket followed by a
    // quote, in "Failed (401)", which would end a plain raw string too early.
    const QString fourth =
        QStringLiteral(R"({"id":"tlm_4","providerType":"tlm","displayName":"D","email":"d@x.org",)"
                       R"js("token":"t4","purchasedIds":[],"lastError":"Failed (401)"})js");
    // Builds an array of four records: a readable account, the number 5, an object without an id,
    // and another readable account. The unreadable ones stand in the middle so that losing their
    // place would show.
    backend.put(QStringLiteral("connected_accounts_v1"), QStringLiteral("[") + first +
                                                             QStringLiteral(R"(,5,{"email":"no id"},)") +
                                                             fourth + QStringLiteral("]"));
    // Failing syncs still change the accounts' error state and so cause a save, but leave the
    // purchases as loaded, which lets the saved records be compared with the stored ones.
    cnm.syncFailure = QStringLiteral("Server busy");
    tlm.syncFailure = QStringLiteral("Server busy");
    LogCapture log;
    init();
    const std::vector<ConnectedHymnAccount> accounts = state.accounts().peek();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].id, QStringLiteral("cnm_1"));
    EXPECT_EQ(accounts[1].id, QStringLiteral("tlm_4"));
    // One warning covers the whole list, although two records in it could not be read.
    EXPECT_EQ(log.count(log::Level::Warning, QStringLiteral("Failed to decode saved accounts JSON")), 1);

    // Saved back after the refreshes: both readable accounts, with their tokens and purchases, and
    // the two records that could not be read as they were, in their place.
    const Json saved =
        Json::parse(backend.values().at(QStringLiteral("connected_accounts_v1")).toStdString());
    // Two accounts are shown but four records must be saved. Had the unreadable ones been dropped,
    // tlm_4 would have moved from index 3 to index 1.
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0]["token"], "t1");
    EXPECT_EQ(saved[0]["purchasedIds"], Json::parse(R"(["1"])"));
    EXPECT_EQ(saved[1], Json(5));
    EXPECT_EQ(saved[2], Json::parse(R"({"email":"no id"})"));
    EXPECT_EQ(saved[3]["lastError"], "Server busy") << "refresh failed: old purchases, new error";
    EXPECT_EQ(prefs.getString(QStringLiteral("cnm_token")), std::nullopt) << "no migration was attempted";
}

// Signing in again with the same provider and token replaces the earlier entry and puts the new
// one at the end, while a sign-in that names an account to replace keeps that account's id and
// position. The later part checks that refused sign-ins leave the list untouched.
TEST_F(AccountPersistence, SignInUpsertsByTokenOrEmailAndReconnectKeepsThePlace)
{
    using enum HymnProviderType;
    // The using enum above makes cnm and tlm mean the provider values in this test, hiding the
    // fixture's strategies of the same names. The first and fourth sign-ins share provider and
    // token, so the first entry disappears. The tlm account has that same token too but stays,
    // because its provider differs.
    ASSERT_TRUE(finishes(state.addAccount(cnm, QStringLiteral("Me@Example.org"), QStringLiteral("right"))));
    ASSERT_TRUE(finishes(state.addAccount(tlm, QStringLiteral("me@example.org"), QStringLiteral("right"))));
    ASSERT_TRUE(
        finishes(state.addAccount(cnm, QStringLiteral("other@example.org"), QStringLiteral("right"))));
    ASSERT_TRUE(finishes(state.addAccount(cnm, QStringLiteral("me@example.org"), QStringLiteral("right"))));
    // Lists provider and e-mail in the order of the accounts, so one comparison checks identity,
    // spelling and position.
    auto ids = [&] {
        QStringList out;
        for (const ConnectedHymnAccount& a : state.accounts().peek()) {
            out << toName(a.providerType) + QLatin1Char(':') + a.email;
        }
        return out;
    };
    EXPECT_EQ(ids(),
              (QStringList{QStringLiteral("tlm:me@example.org"), QStringLiteral("cnm:other@example.org"),
                           QStringLiteral("cnm:me@example.org")}));

    const QString keptId = state.accounts().peek()[1].id;
    ASSERT_TRUE(finishes(state.addAccount(cnm, QStringLiteral("ME@example.org"), QStringLiteral("right"),
                                          {.replaceAccountId = keptId})));
    ASSERT_EQ(state.accounts().peek().size(), 2u) << "the duplicate at the end was removed";
    EXPECT_EQ(state.accounts().peek()[1].id, keptId);
    EXPECT_EQ(state.accounts().peek()[1].email, QStringLiteral("ME@example.org"));
    EXPECT_EQ(state.lastAuthenticatedAccount()->id, keptId);

    // Neither a wrong password nor an unsupported browser sign-in may alter the list; the size is
    // checked after both.
    const QString error = failureOf(state.addAccount(cnm, QStringLiteral("x"), QStringLiteral("wrong")));
    EXPECT_EQ(error, QStringLiteral("Invalid username or password"));
    EXPECT_EQ(failureOf(state.addAccountWithWeb(tlm)),
              QStringLiteral("Browser sign-in is not supported for Tessaline Music."));
    EXPECT_EQ(state.accounts().peek().size(), 2u);

    ASSERT_TRUE(finishes(state.removeAccount(keptId)));
    // Looks at the keyring and not just at the list shown. The tlm account is the one left.
    EXPECT_EQ(Json::parse(backend.values().at(QStringLiteral("connected_accounts_v1")).toStdString()).size(),
              1u);
}

// Moves one account from signed in to a failed refresh and back. The failure is looked for in the
// account's syncState, and the purchases known from the sign-in have to survive it.
TEST_F(AccountPersistence, RefreshFailureKeepsTheOldPurchasesInAnErrorState)
{
    ASSERT_TRUE(
        finishes(state.addAccount(HymnProviderType::cnm, QStringLiteral("a"), QStringLiteral("right"))));
    const QString id = state.accounts().peek()[0].id;
    // The 401 in this text makes the account ask for a new sign-in, with a message of its own. A
    // text without it, such as "Server busy" in the unreadable-record test, is kept as the error
    // word for word.
    cnm.syncFailure = QStringLiteral("Failed to fetch purchases (401)");
    QFuture<void> refresh = state.refreshAccount(id);
    ASSERT_TRUE(finishes(refresh));
    const ConnectedHymnAccount after = state.accounts().peek()[0];
    EXPECT_EQ(
        after.syncState,
        AccountSyncState(AccountReauthRequired{
            .lastError = QStringLiteral("Session expired. Please sign in again to sync your purchases.")}));
    // p1 came with the sign-in, so finding exactly that set shows that the failed sync neither
    // cleared nor replaced the purchases.
    EXPECT_EQ(after.purchasedIds, QSet<QString>{QStringLiteral("p1")});

    // Once the failure text is empty the strategy answers "fresh" again, and a single good sync
    // has to end the error state.
    cnm.syncFailure.clear();
    ASSERT_TRUE(finishes(state.fetchCnmPurchases({})));
    EXPECT_TRUE(std::holds_alternative<AccountSynced>(state.accounts().peek()[0].syncState));
    EXPECT_TRUE(state.isPurchased(QStringLiteral("fresh")));
}

// Covers which hymns of a catalog are fetched and with which token, the sequence of states an
// observer sees, a failing download, and a batch with nothing to do.
TEST_F(AccountPersistence, BatchDownloadFetchesPurchasedHymnsWithTheirTokens)
{
    ASSERT_TRUE(
        finishes(state.addAccount(HymnProviderType::tlm, QStringLiteral("pub"), QStringLiteral("right"))));
    std::vector<BatchDownloadState> seen;
    // The effect runs once when it is created and again on each change, which is why the recorded
    // states begin with BatchDownloadIdle.
    reactive::Effect watch = reactive::effect([&] { seen.push_back(state.batchDownloadState().get()); });
    const auto hymn = [](const char* id) {
        return HymnMetadata{
            .id = QString::fromUtf8(id), .number = QStringLiteral("1"), .title = QStringLiteral("T")};
    };
    // Of these four, p1 is a purchase of the account and p2 becomes available through the
    // entitlement added next. The other two must be left out, so the total is 2 and the downloads
    // keep the catalog's order.
    const std::vector<HymnMetadata> catalog{hymn("p1"), hymn("not-bought"), hymn("custom_9"), hymn("p2")};
    // p2 is in no account's purchases, yet its download is still expected to carry the signed-in
    // account's token.
    state.addCustomEntitlement(QStringLiteral("p2"));
    ASSERT_TRUE(finishes(state.batchDownloadAllPurchased(catalog)));
    EXPECT_EQ(downloads, (std::vector<std::pair<QString, QString>>{
                             {QStringLiteral("p1"), QStringLiteral("token-pub")},
                             {QStringLiteral("p2"), QStringLiteral("token-pub")}}));
    // Progress starts at 0 of 2 before the first download and reaches 2 of 2 before the completed
    // state follows as a separate step.
    EXPECT_EQ(seen, (std::vector<BatchDownloadState>{
                        BatchDownloadIdle{}, BatchDownloadInProgress{0, 2}, BatchDownloadInProgress{1, 2},
                        BatchDownloadInProgress{2, 2}, BatchDownloadCompleted{2}}));

    // batchDownloadHymns() takes its list as given, so a, b and c are requested although no
    // account bought them.
    failingHymn = QStringLiteral("b");
    QFuture<void> failing = state.batchDownloadHymns({hymn("a"), hymn("b"), hymn("c")});
    ASSERT_TRUE(finishes(failing));
    // The future keeps the error text as it came, with its "Exception: " prefix. The state that is
    // shown drops the prefix and says "Hymn gone".
    EXPECT_EQ(failureOf(failing), QStringLiteral("Exception: Hymn gone"));
    EXPECT_EQ(state.batchDownloadState().peek(),
              BatchDownloadState(
                  BatchDownloadFailed{.message = QStringLiteral("Hymn gone"), .completed = 2, .total = 3}));

    // Calls the transition directly with a count beyond the total: 9 of 3 is limited to 3 of 3.
    EXPECT_EQ(transitionBatchDownload(BatchDownloadInProgress{1, 3}, BatchDownloadProgressed{9}),
              BatchDownloadState(BatchDownloadInProgress{3, 3}));
    // The effect is still watching, so any state change during the next call, even a brief one,
    // would lengthen seen.
    const std::size_t before = seen.size();
    ASSERT_TRUE(finishes(state.batchDownloadAllPurchased({hymn("not-bought")})));
    EXPECT_EQ(seen.size(), before) << "nothing purchased: nothing changes";
}

// What an account takes in is bounded wherever it comes in: a sign-in answer beyond a bound is
// refused with a message naming it, a purchase sync beyond one ends in the account's error state
// with the old purchases, and a stored record beyond one is skipped like an unreadable one.
TEST_F(AccountPersistence, AccountsBeyondTheirBoundsAreRefusedWithAMessage)
{
    // Starts on empty stores, so the accounts found later come from the sign-ins below.
    init();
    // Gives n different ids, "0" up to n - 1, so the set really has n members and manyIds(50'001)
    // is one beyond the bound.
    const auto manyIds = [](int n) {
        QSet<QString> ids;
        for (int i = 0; i < n; ++i) {
            ids.insert(QString::number(i));
        }
        return ids;
    };
    // One altered sign-in answer and the message expected for it.
    struct SignIn {
        const char* name;
        std::function<void(ConnectedHymnAccount&)> answer;
        /// Empty: taken.
        QString refusal;
    };
    // Each answer breaks one bound and leaves the other fields valid, so the message must name
    // that field. The bounds are inclusive: a token of 16,384 characters is taken, while 321
    // characters of e-mail, 201 of hymn id and 50,001 purchases are each one too many. The 8 MiB
    // token has 8 * 1024 * 1024 = 8,388,608 characters.
    const std::vector<SignIn> signIns{
        {"an 8 MiB token",
         [](ConnectedHymnAccount& a) { a.token = QString(8 * 1024 * 1024, QLatin1Char('t')); },
         QStringLiteral(
             "The sign-in was refused: the access token is too long (8,388,608 characters; at most "
             "16,384).")},
        {"a token at the bound",
         [](ConnectedHymnAccount& a) { a.token = QString(16'384, QLatin1Char('t')); },
         {}},
        {"a long e-mail address", [](ConnectedHymnAccount& a) { a.email = QString(321, QLatin1Char('e')); },
         QStringLiteral(
             "The sign-in was refused: the e-mail address is too long (321 characters; at most 320).")},
        {"a long display name",
         [](ConnectedHymnAccount& a) { a.displayName = QString(5'000, QLatin1Char('n')); },
         QStringLiteral(
             "The sign-in was refused: the display name is too long (5,000 characters; at most 320).")},
        {"a long user id", [](ConnectedHymnAccount& a) { a.userId = QString(400, QLatin1Char('u')); },
         QStringLiteral("The sign-in was refused: the user id is too long (400 characters; at most 320).")},
        {"too many purchases", [&](ConnectedHymnAccount& a) { a.purchasedIds = manyIds(50'001); },
         QStringLiteral("The sign-in was refused: too many purchased hymns (50,001; at most 50,000).")},
        {"a long purchased id",
         [](ConnectedHymnAccount& a) { a.purchasedIds = {QString(201, QLatin1Char('h'))}; },
         QStringLiteral(
             "The sign-in was refused: the purchased hymn id is too long (201 characters; at most 200).")},
    };
    // Uses find() because the first refused sign-in may come before any list was stored; an absent
    // key reads as an empty text and can still be compared.
    const auto storedText = [&] {
        const auto it = backend.values().find(QStringLiteral("connected_accounts_v1"));
        return it == backend.values().end() ? QString() : it->second;
    };
    for (const SignIn& c : signIns) {
        SCOPED_TRACE(c.name);
        // Both the shown list and the stored text are noted before each sign-in, so a refusal is
        // compared with the state left by the preceding cases.
        const std::size_t before = state.accounts().peek().size();
        const QString stored = storedText();
        cnm.signInAnswer = c.answer;
        const QString failure = failureOf(state.addAccount(
            HymnProviderType::cnm, QStringLiteral("a@example.org"), QStringLiteral("right")));
        // For the case at the bound both sides are empty: no failure was reported and none was
        // expected.
        EXPECT_EQ(failure, c.refusal);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(state.accounts().peek().size(), before) << "nothing is shown";
            EXPECT_EQ(storedText(), stored) << "nothing is stored";
        }
    }
    // Restores plain answers. One account exists now, the one from the case at the bound, and the
    // refresh below works on it.
    cnm.signInAnswer = {};

    // A sync answering beyond the bound: the account keeps its purchases, in an error state.
    ASSERT_EQ(state.accounts().peek().size(), 1u);
    const QString id = state.accounts().peek()[0].id;
    // 60,000 ids are over the bound of 50,000. Unlike a refused sign-in, this concerns an existing
    // account, so the refusal is recorded on it.
    cnm.syncAnswer = manyIds(60'000);
    ASSERT_TRUE(finishes(state.refreshAccount(id)));
    const ConnectedHymnAccount refreshed = state.accounts().peek()[0];
    EXPECT_EQ(
        refreshed.lastError(),
        QStringLiteral("The purchase sync was refused: too many purchased hymns (60,000; at most 50,000)."));
    // p1 is from the accepted sign-in, which altered the token alone. No part of the oversized
    // answer may be taken in, not even its first 50,000 ids.
    EXPECT_EQ(refreshed.purchasedIds, QSet<QString>{QStringLiteral("p1")});
    cnm.syncAnswer.reset();

    // A stored record beyond a bound is skipped like an unreadable one; the others load.
    LogCapture log;
    // 20,000 characters exceed the token bound of 16,384 while the record remains well-formed
    // JSON, so it is the bound that excludes it.
    const QString huge = QString(20'000, QLatin1Char('t'));
    // The oversized record stands between two good ones, which shows that reading goes on after
    // it. The first record also has no providerType and still loads.
    backend.put(QStringLiteral("connected_accounts_v1"),
                QStringLiteral(R"([{"id":"cnm_1","token":"t1"},{"id":"cnm_2","token":")") + huge +
                    QStringLiteral(R"("},{"id":"tlm_3","providerType":"tlm","token":"t3"}])"));
    // A new AccountState is needed because the one in the fixture has already read its list.
    AccountState next;
    configureAnother(next);
    ASSERT_TRUE(finishes(next.init({})));
    QStringList ids;
    for (const ConnectedHymnAccount& a : next.accounts().peek()) {
        ids << a.id;
    }
    EXPECT_EQ(ids, (QStringList{QStringLiteral("cnm_1"), QStringLiteral("tlm_3")}));
    // The log names the field and both lengths, so a record left out at start-up can be explained
    // without showing the token.
    EXPECT_TRUE(log.text().contains(
        QLatin1String("the access token is too long (20,000 characters; at most 16,384)")));
    // The condition never holds, so this waits out its limit and gives the refreshes started by
    // init() time before next goes out of scope.
    waitUntil([] { return false; }, 20);
}

// A save whose turn waits for another studio's save says so while it waits, and is stored once
// that one ends; a lock file that cannot be made is not waited for, and nothing says "waiting".
TEST_F(AccountPersistence, ASaveWaitingForAnotherStudiosLockSaysSoAndIsStoredWhenItsTurnComes)
{
    // A plain file used as the parent of the second lock path. No file can be created beneath it,
    // so that lock fails for a reason that waiting cannot cure.
    QFile notAFolder(lockDir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    // The lock path and whether the test itself holds that lock while the studio saves.
    struct Case {
        const char* name;
        QString lock;
        bool heldByAnotherStudio;
    };
    const std::vector<Case> cases{
        {"another studio holds the lock", lockDir.filePath(QStringLiteral("held.lock")), true},
        {"the lock file cannot be made", lockDir.filePath(QStringLiteral("plain-file/accounts.lock")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the list for each case. Otherwise the account saved by the first case would make
        // stored() true at once in the second.
        backend.put(QStringLiteral("connected_accounts_v1"), QStringLiteral("[]"));
        AccountState studio;
        studio.configure(
            {.tokenStore = &store,
             .preferences = [this]() -> PreferenceStore& { return prefs; },
             .cnm = &cnm,
             .tlm = &tlm,
             .downloadHymn = [](const HymnMetadata&, const std::optional<QString>&) { return readyFuture(); },
             .storeLockPath = c.lock});
        // Finished before the lock is taken, so it is the sign-in's save that has to wait and not
        // the start-up.
        ASSERT_TRUE(finishes(studio.init({})));
        // A separate QLockFile on the same path competes with the studio's own even within one
        // process, and so plays the other studio. The timeout of 0 makes the attempt return at
        // once.
        QLockFile other(c.lock);
        if (c.heldByAnotherStudio) {
            ASSERT_TRUE(other.tryLock(0));
        }
        std::vector<AccountSaveStatus> seen;
        // Records every status the effect sees, so a "waiting" that lasted only briefly would
        // still be counted at the end.
        reactive::Effect watch = reactive::effect([&] { seen.push_back(studio.saveStatus().get()); });
        QFuture<bool> added = studio.addAccount(HymnProviderType::cnm, QStringLiteral("yves@example.org"),
                                                QStringLiteral("right"));
        // Checks the keyring itself for the new token, which the account list in memory could not
        // prove.
        const auto stored = [&] {
            return backend.values()
                .at(QStringLiteral("connected_accounts_v1"))
                .contains(QStringLiteral("token-yves@example.org"));
        };
        if (c.heldByAnotherStudio) {
            // Waits for the status to appear before checking the rest, since the studio first has
            // to find the lock taken.
            ASSERT_TRUE(waitUntil(
                [&] { return studio.saveStatus().peek() == AccountSaveStatus::waitingForOtherStudio; }));
            // While the lock is held, three views must agree: a save is pending, its future is
            // unfinished and the keyring lacks the account.
            EXPECT_TRUE(studio.savePending());
            EXPECT_FALSE(studio.whenSaved().isFinished());
            EXPECT_FALSE(stored());
            // Ends the other studio's turn. The save must continue on its own, without a further
            // sign-in.
            other.unlock();
        }
        QFuture<bool> saved = studio.whenSaved();
        ASSERT_TRUE(finishes(saved));
        // True is expected in both cases, so a lock that cannot be made does not keep the account
        // from being stored.
        EXPECT_TRUE(saved.result());
        EXPECT_TRUE(stored());
        EXPECT_FALSE(studio.savePending());
        EXPECT_EQ(seen.back(), AccountSaveStatus::idle);
        // Exactly one change to waiting when the lock was held, and none when it could not be
        // made.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), AccountSaveStatus::waitingForOtherStudio),
                  c.heldByAnotherStudio ? 1 : 0);
        ASSERT_TRUE(finishes(added));
        // Ends the recording before the remaining work runs and the studio is destroyed at the end
        // of this pass.
        watch.dispose();
        settle();
    }
}

// A keyring that cannot be read must not be mistaken for an empty one. Each case starts a new
// studio on a shut keyring, signs in, checks that the stored text is untouched, and then opens the
// keyring and expects the stored and new accounts together.
TEST_F(AccountPersistence, AnUnreadableKeyringNeverCostsAStoredAccount)
{
    const QString key = QStringLiteral("connected_accounts_v1");
    // An earlier run stored two accounts, one of each provider.
    init();
    ASSERT_TRUE(finishes(
        state.addAccount(HymnProviderType::cnm, QStringLiteral("ana@example.org"), QStringLiteral("right"))));
    ASSERT_TRUE(finishes(
        state.addAccount(HymnProviderType::tlm, QStringLiteral("pub@example.org"), QStringLiteral("right"))));
    settle();
    // The text every case starts from, and the one it is compared with while the keyring is shut.
    const QString storedBefore = backend.values().at(key);
    // Tokens serve as the identity of accounts here, because the fake derives them from the user
    // name and they can be searched for in the stored text.
    const auto tokensIn = [](const std::vector<ConnectedHymnAccount>& accounts) {
        QStringList tokens;
        for (const ConnectedHymnAccount& account : accounts) {
            tokens << account.token;
        }
        return tokens;
    };

    struct Case {
        const char* name;
        std::function<void()> lockKeyring;
        std::function<void()> openKeyring;
        /// How the keyring is asked again once open: the pane's "Try Again", or the next save.
        bool retry;
    };
    // Two ways to be shut: the keyring as a whole is absent, or it is there and reading fails.
    // They are also reopened differently, the first through an explicit retry and the second
    // through the next sign-in's save.
    const std::vector<Case> cases{
        {"no keyring running", [this] { backend.setAvailable(false); },
         [this] { backend.setAvailable(true); }, true},
        {"unlock prompt dismissed",
         [this] { backend.setReadFailure(QStringLiteral("Access denied by user")); },
         [this] { backend.setReadFailure({}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is put back before the keyring is shut, as the preceding case added accounts to
        // it.
        backend.put(key, storedBefore);
        c.lockKeyring();
        AccountState next;
        // Starts from nothing in memory. The fixture's state already knows both accounts and would
        // hide a failed load.
        configureAnother(next);
        ASSERT_TRUE(finishes(next.init({})));
        EXPECT_EQ(next.storeStatus().peek(), AccountStoreStatus::keyringUnavailable);
        EXPECT_TRUE(next.accounts().peek().empty());

        // A sign-in while the keyring is shut lasts in memory; the stored list stays whole.
        QFuture<bool> signIn = next.addAccount(HymnProviderType::cnm, QStringLiteral("new@example.org"),
                                               QStringLiteral("right"));
        ASSERT_TRUE(finishes(signIn));
        // The result speaks of the sign-in, which succeeded, although its account could not be
        // stored.
        EXPECT_TRUE(signIn.result());
        EXPECT_EQ(tokensIn(next.accounts().peek()), QStringList{QStringLiteral("token-new@example.org")});
        settle();
        // A write at this point would replace the two stored accounts with the single one in
        // memory.
        EXPECT_EQ(backend.values().at(key), storedBefore);
        EXPECT_EQ(next.storeStatus().peek(), AccountStoreStatus::keyringUnavailable);

        // The keyring opens: the stored accounts load and the new one joins them.
        c.openKeyring();
        // Without the retry, no call asks for the stored accounts; the save of the late sign-in
        // has to read and merge them by itself.
        if (c.retry) {
            ASSERT_TRUE(finishes(next.retryStoredAccounts()));
        } else {
            ASSERT_TRUE(finishes(next.addAccount(HymnProviderType::tlm, QStringLiteral("late@example.org"),
                                                 QStringLiteral("right"))));
        }
        settle();
        EXPECT_EQ(next.storeStatus().peek(), AccountStoreStatus::loaded);
        // Stored accounts come first in their old order, followed by those signed in while the
        // keyring was shut and then the latest.
        QStringList expected{QStringLiteral("token-ana@example.org"), QStringLiteral("token-pub@example.org"),
                             QStringLiteral("token-new@example.org")};
        if (!c.retry) {
            expected << QStringLiteral("token-late@example.org");
        }
        EXPECT_EQ(tokensIn(next.accounts().peek()), expected);
        const QString stored = backend.values().at(key);
        // The merged list has to reach the keyring too, not just the screen.
        for (const QString& token : expected) {
            EXPECT_TRUE(stored.contains(token)) << token.toStdString();
        }
    }
}

/// The account state on the desktop keyring as QtKeychain reports it (FakeSecretService at the
/// level of the job results), one AccountState per start of the program.
class KeyringPrompts : public ::testing::Test {
protected:
    using Prompt = FakeSecretService::Prompt;

    // Uses the store of the main process, so successive starts share one connection to the
    // keyring.
    std::unique_ptr<AccountState> start() { return start(*store); }
    // Returns a studio that has finished its start and its first saves, so prompts and writes
    // counted afterwards belong to the next action. Studios given the same lock name share a lock;
    // different names let their saves overlap. Resetting the returned pointer ends that run.
    std::unique_ptr<AccountState> start(SecureTokenStore& tokenStore,
                                        const QString& lock = QStringLiteral("accounts.lock"))
    {
        auto state = std::make_unique<AccountState>();
        state->configure(
            {.tokenStore = &tokenStore,
             .preferences = [this]() -> PreferenceStore& { return prefs; },
             .cnm = &cnm,
             .tlm = &tlm,
             .downloadHymn = [](const HymnMetadata&, const std::optional<QString>&) { return readyFuture(); },
             .storeLockPath = lockDir.filePath(lock)});
        // An EXPECT, because the fatal ASSERT form cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(finishes(state->init({})));
        settleSaves();
        return state;
    }
    static void settleSaves() { settle(); }
    // Returns after the account's save has been tried as well, so a test can look at the keyring
    // straight afterwards. Its result is true even if the save failed, because the account then
    // lives in memory.
    static void signIn(AccountState& state, const char* email)
    {
        QFuture<bool> added =
            state.addAccount(HymnProviderType::cnm, QString::fromLatin1(email), QStringLiteral("right"));
        ASSERT_TRUE(finishes(added));
        EXPECT_TRUE(added.result());
        settleSaves();
    }
    /// The e-mails of the list the keyring holds, in order.
    QStringList storedEmails() const
    {
        // Reads the fake's entries directly, which neither needs the keyring unlocked nor uses up
        // a prompt. No entry gives an empty list, and a record without an e-mail gives an empty
        // string.
        QStringList emails;
        const auto it = keyring.entries.find(QStringLiteral("connected_accounts_v1"));
        if (it == keyring.entries.end()) {
            return emails;
        }
        for (const QJsonValue& account : QJsonDocument::fromJson(it->second.toUtf8()).array()) {
            emails << account.toObject().value(QStringLiteral("email")).toString();
        }
        return emails;
    }
    // The counterpart in memory to storedEmails(); comparing the two shows whether the studio
    // displays what the keyring holds.
    static QStringList emailsOf(const AccountState& state)
    {
        QStringList emails;
        for (const ConnectedHymnAccount& account : state.accounts().peek()) {
            emails << account.email;
        }
        return emails;
    }
    /// An earlier run stored four accounts in the (then unlocked) keyring.
    void earlierRunStoredFour()
    {
        // The studio is destroyed when this function returns. The list and the marks in the
        // preferences remain, as after a finished run.
        std::unique_ptr<AccountState> earlier = start();
        for (const char* email : {"a@example.org", "b@example.org", "c@example.org", "d@example.org"}) {
            signIn(*earlier, email);
        }
        ASSERT_EQ(storedEmails().size(), 4);
    }

    /// The secret store of one process of the program: its own connection to the keyring.
    struct Process {
        // Declared before store, which refers to it, and so destroyed after it. Both are held by
        // pointer, so moving a Process leaves the backend at its address.
        std::unique_ptr<SecureStorageBackend> backend;
        std::unique_ptr<SecureTokenStore> store;
    };
    Process process()
    {
        Process p;
        // Each process gets its own backend on the same fake service, with timeouts taken from the
        // manual scheduler. Preferences are shared, as between windows of one user.
        p.backend = makeKeychainSecureStorageBackend({.runner = keyring.runner(), .scheduler = &deadlines});
        p.store =
            std::make_unique<SecureTokenStore>(*p.backend, [this]() -> PreferenceStore& { return prefs; });
        return p;
    }

    QTemporaryDir lockDir;
    FakeSecretService keyring;
    /// The keyring jobs' deadlines pass only when a test says so.
    ManualScheduler deadlines;
    MemoryPreferenceStore prefs;
    // Calls process() during construction, which uses keyring, deadlines and prefs, so those have
    // to be declared above it.
    Process main = process();
    SecureTokenStore* store = main.store.get();
    FakeStrategy cnm{HymnProviderType::cnm};
    FakeStrategy tlm{HymnProviderType::tlm};
};

// With a locked keyring, a dismissed prompt yields "not found", just as a missing list would. The
// studio has to treat that answer as unknown and write nothing until a later prompt is answered.
TEST_F(KeyringPrompts, ADismissedUnlockPromptNeverCostsTheStoredAccounts)
{
    earlierRunStoredFour();
    const QStringList four = storedEmails();
    // The raw text is kept next to the e-mails so that each case can restore the entry exactly.
    const QString fourText = keyring.entries.at(QStringLiteral("connected_accounts_v1"));

    struct Case {
        const char* name;
        /// The answers to the prompts of the save after the sign-in.
        std::vector<Prompt> savePrompts;
    };
    const std::vector<Case> cases{
        {"the save's prompt answered", {Prompt::answered}},
        {"the save's prompt dismissed too", {Prompt::dismissed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The keyring holds the four and is locked; the unlock prompt at start-up is dismissed.
        keyring.entries[QStringLiteral("connected_accounts_v1")] = fourText;
        keyring.locked = true;
        // One queued answer, used up by the start; the prompts for the save are queued separately
        // below.
        keyring.prompts = {Prompt::dismissed};
        std::unique_ptr<AccountState> state = start();
        EXPECT_EQ(state->storeStatus().peek(), AccountStoreStatus::keyringUnavailable)
            << "\"not found\" after a dismissed prompt is unknown, not empty";
        // The list is empty in memory while four accounts are stored, so saving it as it stands
        // would erase them.
        EXPECT_TRUE(state->accounts().peek().empty());

        keyring.prompts = {c.savePrompts.begin(), c.savePrompts.end()};
        signIn(*state, "new@example.org");
        // An answered prompt lets the save read the four, put the new account behind them and show
        // all five. That completes this case, while the dismissed one goes on below.
        if (c.savePrompts.front() == Prompt::answered) {
            EXPECT_EQ(storedEmails(), four + QStringList{QStringLiteral("new@example.org")});
            EXPECT_EQ(emailsOf(*state), storedEmails()) << "the stored accounts show again";
            EXPECT_EQ(state->storeStatus().peek(), AccountStoreStatus::loaded);
            continue;
        }
        EXPECT_EQ(storedEmails(), four) << "nothing is written while the keyring stays shut";
        EXPECT_EQ(state->storeStatus().peek(), AccountStoreStatus::keyringUnavailable);
        // The account whose save failed stays in memory, where the next save can pick it up.
        EXPECT_EQ(emailsOf(*state), QStringList{QStringLiteral("new@example.org")});

        // A later sign-in whose prompt is answered: everything is merged, nothing lost.
        keyring.prompts = {Prompt::answered};
        signIn(*state, "late@example.org");
        // One answered prompt stores both waiting accounts behind the four, in the order in which
        // they signed in.
        EXPECT_EQ(storedEmails(), (four + QStringList{QStringLiteral("new@example.org"),
                                                      QStringLiteral("late@example.org")}));
        EXPECT_EQ(state->storeStatus().peek(), AccountStoreStatus::loaded);
    }
}

TEST_F(KeyringPrompts, NotFoundIsBelievedOnlyWhenNothingWasStoredOrTheKeyringIsOpen)
{
    // A first run: nothing was ever stored, so "not found" is an empty list, even from a locked
    // keyring whose prompt was dismissed (the empty list is then written, at the second prompt).
    keyring.locked = true;
    // The first answer is for the read at start-up and the second for the write that follows it.
    keyring.prompts = {Prompt::dismissed, Prompt::answered};
    std::unique_ptr<AccountState> first = start();
    EXPECT_EQ(first->storeStatus().peek(), AccountStoreStatus::loaded);
    EXPECT_TRUE(first->accounts().peek().empty());
    EXPECT_EQ(keyring.promptsShown, 2);
    signIn(*first, "a@example.org");
    EXPECT_EQ(storedEmails(), QStringList{QStringLiteral("a@example.org")});
    // Ends the first run, but its mark that a list was stored stays in the preferences. That mark
    // is what makes "not found" doubtful at the next start.
    first.reset();

    // The list was removed from the keyring (by hand) while it stays unlocked: at start-up that
    // looks like a dismissed prompt; "Try Again" proves the keyring open and starts a new list.
    keyring.entries.erase(QStringLiteral("connected_accounts_v1"));
    std::unique_ptr<AccountState> state = start();
    EXPECT_EQ(state->storeStatus().peek(), AccountStoreStatus::keyringUnavailable);
    // The retry finds the keyring open, so "not found" can now be believed and the status changes
    // to loaded.
    ASSERT_TRUE(finishes(state->retryStoredAccounts()));
    settleSaves();
    EXPECT_EQ(state->storeStatus().peek(), AccountStoreStatus::loaded);
    signIn(*state, "b@example.org");
    EXPECT_EQ(storedEmails(), QStringList{QStringLiteral("b@example.org")});
    // promptsShown counts over the whole test, so 2 means that neither the second start nor the
    // retry showed a prompt.
    EXPECT_EQ(keyring.promptsShown, 2) << "only the first run's locked keyring asked";
}

// Once a keyring was proven empty, a start with nothing to write asks it no check write; but a
// start whose prompt was dismissed does not know what the keyring holds, whatever the mark says:
// a list may have been stored since by a studio with another HOME on the same keyring.
TEST_F(KeyringPrompts, TheProvenEmptyMarkSparesTheCheckWriteButNeverHidesAListStoredSince)
{
    // A first run on a locked keyring that holds no list: the prompt is answered, and the
    // keyring is proven to hold none.
    keyring.locked = true;
    keyring.prompts = {Prompt::answered};
    // A run that starts and ends at once, leaving behind just its settings and keyring entries.
    start().reset();
    ASSERT_EQ(prefs.getBool(QStringLiteral("connected_accounts_confirmed_empty_v1")), true);
    // A copy that each case starts from, so a list stored by one case does not reach the next.
    const auto entries = keyring.entries;
    // The settings as that run left them (the last case below stores a list).
    const auto forgetListStored = [this] {
        prefs.setBool(QStringLiteral("connected_accounts_confirmed_empty_v1"), true);
        prefs.remove(QStringLiteral("connected_accounts_stored_v1"));
        prefs.remove(QStringLiteral("migrated_legacy_accounts_v1"));
    };
    // A list written to the keyring without this program's preferences knowing of it.
    const QString elsewhere = QStringLiteral(
        R"([{"id":"cnm_else","providerType":"cnm","email":"else@example.org","token":"t-else"}])");

    struct Case {
        const char* name;
        bool listStoredElsewhere;
        Prompt prompt;
        AccountStoreStatus status;
        QStringList shown;
    };
    // Combines a list being stored or not with the prompt being answered or dismissed. Both
    // dismissed rows expect the same outcome, because the studio cannot tell them apart and so
    // must not claim that the list is empty.
    const std::vector<Case> cases{
        {"nothing stored since, the prompt answered",
         false,
         Prompt::answered,
         AccountStoreStatus::loaded,
         {}},
        {"nothing stored since, the prompt dismissed",
         false,
         Prompt::dismissed,
         AccountStoreStatus::keyringUnavailable,
         {}},
        {"a list stored from elsewhere, the prompt dismissed",
         true,
         Prompt::dismissed,
         AccountStoreStatus::keyringUnavailable,
         {}},
        {"a list stored from elsewhere, the prompt answered",
         true,
         Prompt::answered,
         AccountStoreStatus::loaded,
         {QStringLiteral("else@example.org")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyring.entries = entries;
        if (c.listStoredElsewhere) {
            keyring.entries[QStringLiteral("connected_accounts_v1")] = elsewhere;
        }
        forgetListStored();
        keyring.locked = true;
        keyring.prompts = {c.prompt};
        // The counters run through the whole test, so each case compares the difference.
        const int asked = keyring.promptsShown;
        const int writes = keyring.writes;
        std::unique_ptr<AccountState> state = start();
        EXPECT_EQ(keyring.promptsShown, asked + 1) << "one prompt, never a second after a dismissal";
        EXPECT_EQ(state->storeStatus().peek(), c.status);
        EXPECT_EQ(emailsOf(*state), c.shown);
        if (c.shown.isEmpty()) {
            EXPECT_EQ(keyring.writes, writes) << "no check write, nothing stored";
        }
    }

    // The first sign-in proves the keyring open before it writes.
    keyring.entries = entries;
    forgetListStored();
    keyring.locked = true;
    keyring.prompts = {Prompt::answered};
    std::unique_ptr<AccountState> state = start();
    // The answered prompt at start-up opened the keyring, so it is locked again to make the
    // sign-in's save show a prompt of its own.
    keyring.locked = true;
    keyring.prompts = {Prompt::answered};
    signIn(*state, "a@example.org");
    EXPECT_EQ(storedEmails(), QStringList{QStringLiteral("a@example.org")});
    EXPECT_EQ(state->storeStatus().peek(), AccountStoreStatus::loaded);
}

// A save applies its own change to the list as it is stored at that moment, not to the copy loaded
// at start-up. This studio loaded four accounts before the other added a fifth, and its removal
// must not undo that.
TEST_F(KeyringPrompts, EverySaveMergesIntoTheListStoredNow)
{
    earlierRunStoredFour();
    std::unique_ptr<AccountState> state = start();
    ASSERT_EQ(emailsOf(*state).size(), 4);
    // Another window of the program adds an account meanwhile.
    {
        std::unique_ptr<AccountState> other = start();
        signIn(*other, "other@example.org");
    }
    // This one removes one of the four: the other's account stays.
    const QString gone = state->accounts().peek()[1].id;
    ASSERT_TRUE(finishes(state->removeAccount(gone)));
    settleSaves();
    EXPECT_EQ(storedEmails(),
              (QStringList{QStringLiteral("a@example.org"), QStringLiteral("c@example.org"),
                           QStringLiteral("d@example.org"), QStringLiteral("other@example.org")}));
    // The save also brings the other window's account into this studio, which had never loaded it.
    EXPECT_EQ(emailsOf(*state), storedEmails());
}

/// The states of the keyring that cost accounts, each through AccountState with the keyring
/// answering as the real library does: after each step, the list the keyring holds and whether
/// the studios show the keyring banner. An earlier run stored four accounts.
TEST_F(KeyringPrompts, EveryStateOfTheKeyringKeepsTheStoredAccountsAndSaysWhenItCannot)
{
    earlierRunStoredFour();
    const QString fourText = keyring.entries.at(QStringLiteral("connected_accounts_v1"));
    const QStringList four = storedEmails();
    // The expected list when accounts were added behind the original four.
    const auto fourAnd = [&](QStringList more) { return four + more; };

    /// One process of the program: its own connection to the keyring, and its account state.
    struct Studio {
        // Declared before state, whose configuration points at this process's store, so that state
        // is destroyed first. The store itself is on the heap and keeps its address when the
        // vector grows.
        Process process;
        std::unique_ptr<AccountState> state;
    };
    using Studios = std::vector<Studio>;
    // Gives every studio its own process, so that a lost session or a hanging job belongs to one
    // connection and is not shared through main.
    const auto startStudio = [&](Studios& studios, const char* lock) {
        Studio studio{process(), nullptr};
        studio.state = start(*studio.process.store, QString::fromLatin1(lock));
        studios.push_back(std::move(studio));
    };
    // Hands back the future without waiting for it, unlike signIn(), because several steps need
    // the save to hang or to overlap with another.
    const auto signInLater = [](Studio& studio, const char* email) {
        return studio.state->addAccount(HymnProviderType::cnm, QString::fromLatin1(email),
                                        QStringLiteral("right"));
    };
    const auto shows = [](const Studio& studio, const char* email) {
        return emailsOf(*studio.state).contains(QString::fromLatin1(email));
    };
    /// Both studios sign in at once; their writes are held until `heldBeforeRelease` of them wait.
    const auto signInTogether = [&](Studios& studios, std::size_t heldBeforeRelease) {
        // Holding the writes fixes the order of events. With separate locks both studios read and
        // arrive at their writes, so 2 are held. On a shared lock the second cannot even read
        // until the first is done, so 1 is held.
        keyring.holdWrites = true;
        QFuture<bool> first = signInLater(studios[0], "first@example.org");
        QFuture<bool> second = signInLater(studios[1], "second@example.org");
        ASSERT_TRUE(waitUntil([&] { return keyring.heldWrites() == heldBeforeRelease; }));
        keyring.releaseWrites();
        ASSERT_TRUE(finishes(first));
        ASSERT_TRUE(finishes(second));
        settleSaves();
        EXPECT_TRUE(shows(studios[0], "first@example.org"));
        EXPECT_TRUE(shows(studios[1], "second@example.org"));
    };

    // What a step does, and what must hold once it is done. The stored list and banner are checked
    // after every step, not just at the end of a case.
    struct Step {
        const char* what;
        std::function<void(Studios&)> act;
        QStringList stored;
        /// Whether every studio shows the keyring banner afterwards.
        bool banner;
    };
    // keyringBefore runs while no studio exists yet, so it sets what the first start will meet.
    struct Case {
        const char* name;
        std::function<void()> keyringBefore;
        std::vector<Step> steps;
    };
    // The cases fall into three groups: lost settings with dismissed prompts, a keyring service
    // that hangs or restarts, and two studios saving at the same time. Each one states the stored
    // list explicitly, so a temporary loss fails at the step where it happens.
    const std::vector<Case> cases{
        {"the settings lost their markers; the first unlock prompt is dismissed, the second answered",
         [&] {
             // Without these marks the settings claim that nothing was ever stored, so the "not
             // found" after the first dismissal looks believable. The second prompt, once
             // answered, reveals the four, and they must be loaded and not overwritten.
             prefs.remove(QStringLiteral("connected_accounts_stored_v1"));
             prefs.remove(QStringLiteral("migrated_legacy_accounts_v1"));
             keyring.locked = true;
             keyring.prompts = {Prompt::dismissed, Prompt::answered};
         },
         {{"start", [&](Studios& s) { startStudio(s, "accounts.lock"); }, four, false},
          {"the four show", [&](Studios& s) { EXPECT_EQ(emailsOf(*s[0].state), four); }, four, false}}},
        {"the settings lost their markers; every unlock prompt is dismissed",
         [&] {
             prefs.remove(QStringLiteral("connected_accounts_stored_v1"));
             prefs.remove(QStringLiteral("migrated_legacy_accounts_v1"));
             keyring.locked = true;
             // No answers are queued, so no prompt opens the keyring; the studio shows the banner
             // and leaves the list alone.
             keyring.prompts = {};
         },
         {{"start", [&](Studios& s) { startStudio(s, "accounts.lock"); }, four, true},
          {"a sign-in whose prompt is answered",
           [&](Studios& s) {
               keyring.prompts = {Prompt::answered};
               ASSERT_TRUE(finishes(signInLater(s[0], "new@example.org")));
               settleSaves();
           },
           fourAnd({QStringLiteral("new@example.org")}), false}}},
        {"the keyring service ends while a save's prompt is up, and comes back",
         [] {},
         {{"start", [&](Studios& s) { startStudio(s, "accounts.lock"); }, four, false},
          {"a sign-in whose save never gets an answer",
           [&](Studios& s) {
               // The job neither succeeds nor fails. Until its deadline passes there is no outcome
               // to report, so this step expects no banner.
               keyring.unanswered = true;
               signInLater(s[0], "new@example.org");
               settleSaves();
           },
           four, false},
          {"the save's deadline passes",
           [&](Studios& s) {
               // Time moves only here. The hanging job is given up, the banner appears and the
               // account stays in memory.
               deadlines.advance(kKeychainJobDeadline);
               settleSaves();
               EXPECT_TRUE(shows(s[0], "new@example.org")) << "kept in memory";
           },
           four, true},
          {"the next sign-in's save is not stuck behind the first",
           [&](Studios& s) {
               // A second job with a deadline of its own. Two abandoned jobs in total prove that
               // this save really reached the keyring and was not queued behind the first one.
               signInLater(s[0], "late@example.org");
               settleSaves();
               deadlines.advance(kKeychainJobDeadline);
               settleSaves();
               EXPECT_EQ(keyring.abandoned, 2);
               EXPECT_TRUE(shows(s[0], "late@example.org"));
           },
           four, true},
          {"the service is back, restarted; Try Again",
           [&](Studios& s) {
               // Both accounts have been in memory alone until now. The retry reads the four and
               // stores the two behind them in sign-in order.
               keyring.unanswered = false;
               keyring.restart();
               ASSERT_TRUE(finishes(s[0].state->retryStoredAccounts()));
               settleSaves();
           },
           fourAnd({QStringLiteral("new@example.org"), QStringLiteral("late@example.org")}), false}}},
        {"the keyring service restarted: the session the studio opened is gone",
         [] {},
         {{"start", [&](Studios& s) { startStudio(s, "accounts.lock"); }, four, false},
          {"a sign-in after the restart",
           [&](Studios& s) {
               // Restarted while the studio still holds its old session. Exactly one reconnect is
               // expected, and the sign-in's save has to succeed without the user noticing.
               keyring.restart();
               ASSERT_TRUE(finishes(signInLater(s[0], "new@example.org")));
               settleSaves();
               EXPECT_EQ(keyring.reconnects, 1);
           },
           fourAnd({QStringLiteral("new@example.org")}), false}}},
        {"two studios whose reads both come before either write (no shared lock)",
         [] {},
         {{"start both",
           [&](Studios& s) {
               startStudio(s, "one.lock");
               startStudio(s, "other.lock");
           },
           four, false},
          {"both sign in at once", [&](Studios& s) { signInTogether(s, 2); },
           fourAnd({QStringLiteral("second@example.org"), QStringLiteral("first@example.org")}), false}}},
        {"two studios on one lock: the second reads after the first wrote",
         [] {},
         {{"start both",
           [&](Studios& s) {
               startStudio(s, "accounts.lock");
               startStudio(s, "accounts.lock");
           },
           four, false},
          {"both sign in at once", [&](Studios& s) { signInTogether(s, 1); },
           fourAnd({QStringLiteral("first@example.org"), QStringLiteral("second@example.org")}), false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with the same four accounts and with the mark that a list was stored;
        // keyringBefore may then remove that mark.
        keyring.entries[QStringLiteral("connected_accounts_v1")] = fourText;
        prefs.setBool(QStringLiteral("connected_accounts_stored_v1"), true);
        // The steps check these two counters as absolute numbers, so they start from zero in each
        // case.
        keyring.abandoned = 0;
        keyring.reconnects = 0;
        c.keyringBefore();
        Studios studios;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.what);
            step.act(studios);
            EXPECT_EQ(storedEmails(), step.stored);
            // The banner is expected to be the same in every studio of the case, so one value per
            // step is enough.
            for (const Studio& studio : studios) {
                EXPECT_EQ(studio.state->storeStatus().peek() == AccountStoreStatus::keyringUnavailable,
                          step.banner);
            }
        }
        ASSERT_FALSE(keyring.locked && keyring.unanswered);
        settleSaves();
    }
}

// The answers of a keyring service restarted under the library's connection are told from the
// other failures (only those are worth a new connection); the texts are gnome-keyring's.
TEST(KeychainBackend, TellsARestartedServiceFromOtherFailures)
{
    struct Case {
        int error;
        const char* text;
        bool restarted;
    };
    // The rejected rows are near misses: "session bus address" contains the word session without
    // meaning a lost one, and EntryNotFound carries a restart text under the wrong error code.
    // Text and code therefore both have to match.
    const Case cases[] = {
        {QKeychain::OtherError, "The session does not exist", true},
        {QKeychain::OtherError, "The session wrapping the secret does not exist", true},
        {QKeychain::OtherError, "No such interface on object at path /org/freedesktop/secrets/session/4",
         true},
        {QKeychain::OtherError, "The secret was transferred or encrypted in an invalid way", true},
        {QKeychain::OtherError, "Cannot create an item in a locked collection", false},
        {QKeychain::OtherError, "Could not determine the session bus address", false},
        {QKeychain::OtherError, "Cannot autolaunch D-Bus without X11 $DISPLAY", false},
        {QKeychain::EntryNotFound, "The session does not exist", false},
        {QKeychain::NoError, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keychainServiceRestarted({.error = c.error, .errorString = QString::fromLatin1(c.text)}),
                  c.restarted)
            << c.text;
    }
}

// Takes one key through three stores that share the preferences: a keyring that already holds it,
// an empty one, and a missing one.
TEST(SecureTokenStore, MovesPlainCopiesAndFallsBackWithoutAKeyring)
{
    MemorySecureStorageBackend backend;
    MemoryPreferenceStore prefs;
    SecureTokenStore store(backend, [&]() -> PreferenceStore& { return prefs; });
    const QString key = QStringLiteral("connected_accounts_v1");
    LogCapture log;

    // With a copy in both places, the keyring's value wins and the plain one is discarded, not
    // moved over it.
    backend.put(key, QStringLiteral("secure"));
    prefs.setString(key, QStringLiteral("plain"));
    auto read = store.read(key);
    ASSERT_TRUE(finishes(read));
    EXPECT_EQ(read.result(), QStringLiteral("secure"));
    EXPECT_FALSE(prefs.contains(key)) << "the plain copy is removed";

    // An empty keyring on the same preferences. Reading now has a side effect: the plain value is
    // written to the keyring, removed from the preferences and logged once.
    MemorySecureStorageBackend empty;
    SecureTokenStore moving(empty, [&]() -> PreferenceStore& { return prefs; });
    prefs.setString(key, QStringLiteral("left by an older version"));
    read = moving.read(key);
    ASSERT_TRUE(finishes(read));
    EXPECT_EQ(read.result(), QStringLiteral("left by an older version"));
    EXPECT_EQ(empty.values().at(key), QStringLiteral("left by an older version"));
    EXPECT_FALSE(prefs.contains(key));
    EXPECT_EQ(
        log.count(log::Level::Info, QStringLiteral("Migrated credential key \"connected_accounts_v1\"")), 1);

    // The entry exists but its text is empty, and the read must report it as if there were none.
    empty.put(key, QString());
    read = moving.read(key);
    ASSERT_TRUE(finishes(read));
    EXPECT_EQ(read.result(), std::nullopt) << "an empty secret counts as absent";

    MemorySecureStorageBackend missing;
    // Without a keyring the two directions differ: a write answers false and leaves the old plain
    // value alone, while a read still returns that value.
    missing.setAvailable(false);
    SecureTokenStore fallback(missing, [&]() -> PreferenceStore& { return prefs; });
    prefs.setString(key, QStringLiteral("plain"));
    auto write = fallback.write(key, QStringLiteral("new"));
    ASSERT_TRUE(finishes(write));
    EXPECT_FALSE(write.result());
    EXPECT_EQ(prefs.getString(key), QStringLiteral("plain")) << "writes store nothing anywhere";
    read = fallback.read(key);
    ASSERT_TRUE(finishes(read));
    EXPECT_EQ(read.result(), QStringLiteral("plain"));
    // The write and the read both met the missing keyring, yet they share a single warning.
    EXPECT_EQ(log.count(log::Level::Warning, keyringUnavailable), 1);

    // Compares the number of records at any level, since no cnm_ or tlm_ key was set in this test
    // and the purge should stay silent.
    const std::size_t lines = log.records.size();
    fallback.purgeLegacyPlaintextKeys();
    EXPECT_EQ(log.records.size(), lines) << "nothing to purge, nothing logged";
}

} // namespace
} // namespace vsp
