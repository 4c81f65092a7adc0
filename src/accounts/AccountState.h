#pragma once

// The process-wide holder of the user's connected music-library accounts (accountState()):
// which hymns may show their sheet music (isPurchased) and which access token downloads a hymn
// (getAuthTokenForHymn). It also holds the custom entitlements, the ids of the custom hymns the
// user imported, which count as purchased.
//
// The account list is a reactive value that is only ever replaced as a whole (publishAccounts);
// the purchase sets and tokens derived from it are recomputed on their next read after a
// change, so asking isPurchased once per hymn item on every slide compilation stays cheap.
// Loading the stored accounts, sign-in, purchase sync and removal build new lists and publish
// them here; every change of the list is saved to the secure store (only there: tokens never
// go to the preference store or a log). A stored list is never replaced by one built without
// reading it: every save reads the stored list again and merges what this run changed into it
// (added, changed and removed accounts), one save after another. While the keyring cannot be
// read, the stored list is left alone and the changes wait in memory (storeStatus). Another
// studio on the same keyring may save at the same time: the saves of the studios take turns
// (a shared lock file), and each reads the list back after writing it and merges again until
// the stored list holds this run's changes. A save whose turn waits for another studio's is
// shown as waiting (saveStatus), and a save still pending is known (savePending, whenSaved), so
// that closing the studio's window waits for it or says that it is not stored. Records of the
// stored list that this version cannot take are kept as stored and written back unchanged
// (KeptAccountRecord). Accounts beyond the bounds of an account
// (accountBoundsBreach) are refused wherever they come in: sign-in, purchase sync, stored list.
//
// "Not found" is not always "nothing stored": the Secret Service answers so for a locked keyring
// whose unlock prompt was dismissed. A marker in the preference store (not secret) says that a
// list was written before; a "not found" while it is set counts as "unknown" (the banner with
// "Try Again"), and nothing is written. Without the marker, and on "Try Again", "not found" is
// double-checked: a harmless entry is written first, which needs the keyring unlocked (its
// prompt answered); only after that succeeds, and a second read still finds nothing, is it
// believed. Once that proved the keyring empty, a start with nothing to write reads the harmless
// entry back instead of writing it: a keyring that does not give it is not open, and the list is
// unknown. A list is written only when it holds something the keyring lacks.
//
// It also downloads the purchased hymns in one batch, one at a time, with a progress machine.
//
// The services it needs (secure store, preference store, the two provider strategies, the
// hymn downloader) are wired once at start-up with configure(); until then the account
// operations fail and the routing answers stay empty. UI thread only, like every reactive value.

#include "accounts/ConnectedHymnAccount.h"
#include "accounts/HymnProviderStrategy.h"
#include "model/HymnMetadata.h"
#include "model/Reactive.h"
#include "model/StateMachine.h"

#include <QFuture>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vsp {

class AccountStoreLock;
class PreferenceStore;
class SecureTokenStore;

// Progress of a batch download: a closed family with a pure transition.
struct BatchDownloadIdle {
    friend bool operator==(const BatchDownloadIdle&, const BatchDownloadIdle&) = default;
};
struct BatchDownloadInProgress {
    /// The 1-based position of the hymn being fetched (0 before the first).
    int completed = 0;
    int total = 0;
    friend bool operator==(const BatchDownloadInProgress&, const BatchDownloadInProgress&) = default;
};
struct BatchDownloadCompleted {
    int total = 0;
    friend bool operator==(const BatchDownloadCompleted&, const BatchDownloadCompleted&) = default;
};
struct BatchDownloadFailed {
    QString message{};
    int completed = 0;
    int total = 0;
    friend bool operator==(const BatchDownloadFailed&, const BatchDownloadFailed&) = default;
};
using BatchDownloadState =
    std::variant<BatchDownloadIdle, BatchDownloadInProgress, BatchDownloadCompleted, BatchDownloadFailed>;

struct BatchDownloadStarted {
    int total = 0;
};
struct BatchDownloadProgressed {
    int completed = 0;
};
struct BatchDownloadSucceeded {};
struct BatchDownloadErrored {
    QString message{};
};
using BatchDownloadEvent =
    std::variant<BatchDownloadStarted, BatchDownloadProgressed, BatchDownloadSucceeded, BatchDownloadErrored>;

BatchDownloadState transitionBatchDownload(const BatchDownloadState& state, const BatchDownloadEvent& event);

/// Finds a hymn in the hymn cache or downloads it there, with that token; fails when the hymn
/// could not be had. Wired at start-up (the hymn area sits above the accounts).
using HymnDownloader =
    std::function<QFuture<void>(const HymnMetadata& hymn, const std::optional<QString>& authToken)>;

/// What the account state needs from the rest of the program; all required.
struct AccountStateServices {
    /// Keeps the account list (key "connected_accounts_v1").
    SecureTokenStore* tokenStore = nullptr;
    /// The preference store of the migration flag and the legacy keys.
    std::function<PreferenceStore&()> preferences{};
    const HymnProviderStrategy* cnm = nullptr;
    const HymnProviderStrategy* tlm = nullptr;
    HymnDownloader downloadHymn{};
    /// The lock file that the studios on one keyring share, so that their saves run one at a
    /// time (AccountStoreLock).
    QString storeLockPath{};
};

/// Whether the account list in memory is the stored one.
enum class AccountStoreStatus {
    /// The stored list is being read (or init has not run).
    loading,
    /// The list was read from the secure store; changes are saved whole.
    loaded,
    /// The keyring could not be read or written (missing, locked, its prompt dismissed, access
    /// denied): the stored list is unknown and is never replaced. Changes last in memory until
    /// the keyring answers again (retryStoredAccounts, the next save or the next start); they
    /// are then merged into the stored list.
    keyringUnavailable,
};

/// A stored account record this version cannot take (damaged, past a bound, of a provider it does
/// not know, as a newer version may write), kept as it was stored: it is never shown, and every
/// save writes it back unchanged.
struct KeptAccountRecord {
    Json raw{};
    /// The ids of the accounts stored before it, nearest first: it is written back after the
    /// first of them still in the list.
    QStringList after{};
};

/// Where this run's account saves stand.
enum class AccountSaveStatus {
    /// No save is queued or under way.
    idle,
    /// A save is queued or under way.
    saving,
    /// The stored list waits for another studio's save on this keyring to end (the shared lock):
    /// a save of this run may wait up to the lock's patience.
    waitingForOtherStudio,
};

/// The options of a sign-in.
struct SignInOptions {
    HymnCatalogRef catalog{};
    std::optional<QString> displayName = std::nullopt;
    /// Reconnecting an existing account: it keeps its id and place.
    std::optional<QString> replaceAccountId = std::nullopt;
};

class AccountState {
public:
    AccountState();
    ~AccountState();
    AccountState(const AccountState&) = delete;
    AccountState& operator=(const AccountState&) = delete;

    /// Wires the services; the objects must outlive the account state. Call once, before init.
    void configure(AccountStateServices services);
    bool isConfigured() const;

    /// Loads the stored accounts (moving the plain accounts of older versions into the secure
    /// store once), publishes them and starts their refresh without waiting for it. Never fails:
    /// problems are WARNING lines and the accounts that could be read stay.
    QFuture<void> init(const HymnCatalogRef& catalog);

    /// Whether the accounts in memory are the stored ones; reading it in a derived value or
    /// effect subscribes.
    const reactive::Value<AccountStoreStatus>& storeStatus() const { return storeStatus_; }
    /// Whether a save is queued or under way, and whether it waits for another studio; reading it
    /// in a derived value or effect subscribes.
    const reactive::Value<AccountSaveStatus>& saveStatus() const { return saveStatus_; }
    /// Whether a change of this run is still on its way to the keyring (a save or "Try Again"
    /// queued or under way): quitting now would lose it.
    bool savePending() const { return pendingSaves_ > 0; }
    /// Finishes once the saves queued so far have ended (at once when none is pending); true when
    /// the last of them stored the list. Never fails.
    QFuture<bool> whenSaved() const;
    /// Asks the keyring again after it was unavailable: the stored list is read, the changes
    /// made meanwhile are merged into it, and the result is shown and saved. Never fails.
    QFuture<void> retryStoredAccounts();

    /// Password sign-in, then the account is added (or replaces the same account) and saved.
    /// Fails with the provider's message, worded for users; nothing is stored then.
    QFuture<bool> addAccount(HymnProviderType provider, const QString& username, const QString& password,
                             const SignInOptions& options = {});
    /// Browser sign-in (the catalogue service only), then as addAccount.
    QFuture<bool> addAccountWithWeb(HymnProviderType provider, const SignInOptions& options = {});
    /// Removes every account with that id and saves.
    QFuture<void> removeAccount(const QString& accountId);
    /// One purchase sync of one account; a failure ends in the account's error state.
    QFuture<void> refreshAccount(const QString& accountId, const HymnCatalogRef& catalog = {});
    /// Every account at once.
    QFuture<void> refreshAllPurchases(const HymnCatalogRef& catalog = {});
    /// The accounts of one provider, one after another.
    QFuture<void> fetchCnmPurchases(const HymnCatalogRef& catalog);
    QFuture<void> fetchTlmPurchases(const HymnCatalogRef& catalog);

    /// Downloads the hymns one by one into the hymn cache. Ignored while a batch runs or for
    /// an empty list; the first failure ends the batch (BatchDownloadFailed) and fails the future.
    QFuture<void> batchDownloadHymns(const std::vector<HymnMetadata>& hymns);
    /// The catalogue entries whose id is purchased, in catalogue order.
    QFuture<void> batchDownloadAllPurchased(const std::vector<HymnMetadata>& catalog);
    /// The batch's progress; reading it in a derived value or effect subscribes.
    const reactive::Value<BatchDownloadState>& batchDownloadState() const;

    /// The account the last successful sign-in stored.
    const std::optional<ConnectedHymnAccount>& lastAuthenticatedAccount() const { return lastAuthenticated_; }

    /// The connected accounts in stored order (a new account is appended). Reading it inside
    /// a derived value or effect subscribes.
    const reactive::Value<std::vector<ConnectedHymnAccount>>& accounts() const { return accounts_; }
    /// Replaces the whole account list and notifies its readers.
    void publishAccounts(std::vector<ConnectedHymnAccount> accounts);

    /// Ids of imported custom hymns; in memory only, filled again at every start.
    const reactive::Value<QSet<QString>>& customEntitlements() const { return customEntitlements_; }
    /// Publishes a new set: the old ids and `hymnId`.
    void addCustomEntitlement(const QString& hymnId);
    /// Publishes one new set: the old ids and `hymnIds`.
    void addCustomEntitlements(const QStringList& hymnIds);

    /// The custom entitlements and the purchased ids of every account.
    const QSet<QString>& allPurchasedIds() const { return allPurchasedIds_.get(); }
    /// Union of the purchased ids of the catalogue-service accounts.
    const QSet<QString>& cnmPurchasedIds() const { return cnmPurchasedIds_.get(); }
    /// Union of the purchased ids of the publisher accounts.
    const QSet<QString>& tlmPurchasedIds() const { return tlmPurchasedIds_.get(); }
    /// The first non-empty token of a catalogue-service account.
    const std::optional<QString>& cnmToken() const { return cnmToken_.get(); }
    /// The first non-empty token of a publisher account.
    const std::optional<QString>& tlmToken() const { return tlmToken_.get(); }
    /// The e-mail of the first catalogue-service account (possibly empty); none without one.
    const std::optional<QString>& cnmEmail() const { return cnmEmail_.get(); }

    /// An account counts whatever its token or sync state.
    bool isCnmLoggedIn() const;
    bool isTlmLoggedIn() const;
    bool hasAnyAccountLoggedIn() const;

    /// True for ids beginning "custom_"; otherwise whether any account or the custom
    /// entitlements hold the id. Never throws.
    bool isPurchased(const QString& hymnId) const;
    /// isPurchased against a copy of allPurchasedIds(), for work off the UI thread. Any thread.
    static bool isPurchasedIn(const QSet<QString>& purchasedIds, const QString& hymnId);

    /// The accounts of `provider`, in list order.
    std::vector<ConnectedHymnAccount> accountsForProvider(HymnProviderType provider) const;

    /// The providers that can serve `hymn`, in the order they are tried; never empty.
    static std::vector<HymnProviderType> providersForHymn(const HymnMetadata& hymn);
    /// The single candidate; else the first candidate with a connected account; else `tlm` for
    /// single publisher hymns ("SoloPick") and `cnm` for the rest.
    HymnProviderType providerForHymn(const HymnMetadata& hymn) const;
    /// The token that downloads `hymn`: that of the first account that purchased it, else the
    /// first of its provider's accounts, else the first of any account; none without accounts
    /// or tokens. Never throws.
    std::optional<QString> getAuthTokenForHymn(const HymnMetadata& hymn) const;

private:
    const HymnProviderStrategy& strategyFor(HymnProviderType provider) const;
    HymnCatalogRef resolveCatalog(const HymnCatalogRef& catalog);
    /// What a read of the stored list found; not `known` when the keyring did not answer.
    struct StoredList {
        bool known = true;
        QString text{};
        /// The keyring was proven open and the list is not in it: it was removed.
        bool gone = false;
    };
    enum class SyncReason { start, retry, save };
    QFuture<bool> saveAccounts();
    /// Runs after the syncs asked for before it (`start`: starts it if none runs); never fails.
    QFuture<bool> enqueueSync(SyncReason reason, bool start = true);
    void runNextSync();
    /// Reads the stored list, merges this run's changes into it, publishes and saves it.
    QFuture<bool> syncWithStore(SyncReason reason);
    QFuture<bool> syncUnderLock(SyncReason reason);
    /// `quietStart`: the keyring is proven open by reading the check entry an earlier start wrote
    /// when it proved the keyring empty, instead of by a check write, as a start with nothing to
    /// write may; a keyring that does not give it leaves the list unknown.
    QFuture<StoredList> readStoredList(bool confirmMissing, bool quietStart);
    /// `keyringOpen`: the keyring was just shown open, so a "not found" is no list.
    QFuture<StoredList> readList(bool confirmMissing, bool keyringOpen);
    /// Reads the list back after a write and, until it holds this run's changes (told against
    /// `base`, the list the store held before), merges them in again and writes it.
    QFuture<bool> confirmWritten(std::vector<ConnectedHymnAccount> base, int round);
    /// Publishes `merged` when it differs from `shown`, and starts the refresh of the accounts
    /// it adds.
    void showMerged(const std::vector<ConnectedHymnAccount>& merged,
                    const std::vector<ConnectedHymnAccount>& shown);
    /// The legacy plain keys go and the move is marked done; only once the keyring holds a list.
    void finishLegacyMigration();
    /// Writes the accounts with the stored records this version keeps unread.
    QFuture<bool> writeAccounts(const std::vector<ConnectedHymnAccount>& accounts,
                                const std::vector<KeptAccountRecord>& kept);
    bool legacyMigrationDue() const;
    bool listStoredBefore() const;
    void rememberListStored();
    /// Whether this start may take a "not found" as no list unproven: an open keyring was found
    /// empty before, and this run has no account and no older version's account to write.
    bool quietStartAllowed() const;
    void rememberConfirmedEmpty();
    QFuture<bool> upsertAuthenticatedAccount(const ConnectedHymnAccount& account,
                                             const std::optional<QString>& replaceAccountId);
    void replaceAccount(const ConnectedHymnAccount& account);
    QFuture<void> refreshOneByOne(HymnProviderType provider, const HymnCatalogRef& catalog);
    std::vector<ConnectedHymnAccount> migrateLegacyAccounts(std::vector<ConnectedHymnAccount> accounts);

    AccountStateServices services_;
    std::unique_ptr<AccountStoreLock> storeLock_;
    HymnCatalogRef lastCatalog_;
    std::optional<ConnectedHymnAccount> lastAuthenticated_;
    std::unique_ptr<SignalStateMachine<BatchDownloadState, BatchDownloadEvent>> batchMachine_;
    reactive::Value<std::vector<ConnectedHymnAccount>> accounts_;
    reactive::Value<AccountStoreStatus> storeStatus_{AccountStoreStatus::loading};
    /// The list the store held when it was last read or written (empty before): what this
    /// run changed is told against it.
    std::vector<ConnectedHymnAccount> storedBase_;
    /// The syncs with the store run one after another: the one running and those waiting.
    struct PendingSync {
        SyncReason reason = SyncReason::save;
        std::shared_ptr<QPromise<bool>> promise{};
    };
    std::deque<PendingSync> pendingSyncs_;
    bool syncRunning_ = false;
    /// Saves and retries queued or under way, the future of the last one queued, and whether the
    /// sync under way waits for another studio's lock.
    int pendingSaves_ = 0;
    std::optional<QFuture<bool>> lastSave_;
    bool waitingForLock_ = false;
    reactive::Value<AccountSaveStatus> saveStatus_{AccountSaveStatus::idle};
    void updateSaveStatus();
    /// A save that has not started yet.
    std::optional<QFuture<bool>> queuedSave_;
    reactive::Value<QSet<QString>> customEntitlements_;
    reactive::Derived<QSet<QString>> allPurchasedIds_;
    reactive::Derived<QSet<QString>> cnmPurchasedIds_;
    reactive::Derived<QSet<QString>> tlmPurchasedIds_;
    reactive::Derived<std::optional<QString>> cnmToken_;
    reactive::Derived<std::optional<QString>> tlmToken_;
    reactive::Derived<std::optional<QString>> cnmEmail_;
};

/// The process-wide account state, created on first use and kept until the process ends.
/// UI thread.
AccountState& accountState();

} // namespace vsp
