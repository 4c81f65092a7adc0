#include "accounts/AccountState.h"

#include "accounts/AccountAsync.h"
#include "accounts/AccountStoreLock.h"
#include "accounts/SecureTokenStore.h"
#include "model/ErrorText.h"
#include "model/JsonParse.h"
#include "model/Logger.h"
#include "model/Overloaded.h"
#include "model/PreferenceStore.h"

#include <QMultiHash>
#include <QSet>
#include <algorithm>

namespace vsp {
namespace {

log::Logger accountsLog() { return log::Logger::get(QStringLiteral("vsp.accounts")); }

const QString accountsKey = QStringLiteral("connected_accounts_v1");
const QString migratedFlagKey = QStringLiteral("migrated_legacy_accounts_v1");
/// In the preference store, not secret: set once the keyring held an account list, so that a
/// later "not found" is known to be a keyring that did not open rather than an empty list.
const QString listStoredKey = QStringLiteral("connected_accounts_stored_v1");
/// Set once an open keyring was proven to hold no account list, so that a later start with
/// nothing to write does not ask to unlock the keyring again only to learn the same.
const QString confirmedEmptyKey = QStringLiteral("connected_accounts_confirmed_empty_v1");
/// A harmless keyring entry whose write proves the keyring unlocked.
const QString keyringCheckKey = QStringLiteral("keyring_unlocked_check_v1");
/// Writes of one save while another studio keeps replacing the list under it; the next save
/// tries again.
constexpr int maxSaveRounds = 4;

/// A stored list as read: the accounts this version takes and the records it keeps as stored.
struct DecodedAccountList {
    std::vector<ConnectedHymnAccount> accounts{};
    std::vector<KeptAccountRecord> kept{};
};

/// The stored list: every account this version can take, in order, and the records it cannot
/// (damaged, past a bound, of a provider it does not know), kept as stored. One such record does
/// not take the others with it, and a save writes it back unchanged: it may be a newer version's.
DecodedAccountList decodeStoredAccounts(const QString& text, bool report = true)
{
    DecodedAccountList stored;
    if (text.isEmpty()) {
        return stored;
    }
    Json list;
    try {
        const QByteArray bytes = text.toUtf8();
        list = json::parse(bytes);
        if (!list.is_array()) {
            throw JsonTypeError("the stored accounts are not a JSON array");
        }
    } catch (const std::exception& e) {
        if (report) {
            accountsLog().warning(QStringLiteral("Failed to decode saved accounts JSON"),
                                  log::ErrorInfo::from(e));
        }
        return stored;
    }
    int kept = 0;
    QString firstError;
    QStringList before;
    for (const Json& element : list) {
        try {
            if (!element.is_object()) {
                throw JsonTypeError("a stored account is not a JSON object");
            }
            ConnectedHymnAccount account = connectedHymnAccountFromJson(element);
            if (const std::optional<QString> breach = accountBoundsBreach(account)) {
                throw JsonTypeError(("a stored account was refused: " + *breach).toStdString());
            }
            if (const std::optional<QString> error = account.lastError()) {
                account =
                    account.copyWith({.lastError = ConnectedHymnAccount::normalizeErrorMessage(*error)});
            }
            before.prepend(account.id);
            stored.accounts.push_back(std::move(account));
        } catch (const std::exception& e) {
            if (kept++ == 0) {
                firstError = QString::fromUtf8(e.what());
            }
            stored.kept.push_back(KeptAccountRecord{.raw = element, .after = before});
        }
    }
    if (kept > 0 && report) {
        accountsLog().warning(
            QStringLiteral("Failed to decode saved accounts JSON"),
            log::ErrorInfo{.text = QStringLiteral("%1 stored account(s) could not be read; they are kept as "
                                                  "stored: %2")
                                       .arg(kept)
                                       .arg(firstError),
                           .type = QStringLiteral("vsp::JsonTypeError")});
    }
    return stored;
}

/// The list as stored: the accounts in order, each kept record after the first account still in
/// the list that stood before it when it was read (at the start when none does).
QString encodeAccounts(const std::vector<ConnectedHymnAccount>& accounts,
                       const std::vector<KeptAccountRecord>& kept)
{
    Json list = Json::array();
    if (kept.empty()) {
        for (const ConnectedHymnAccount& account : accounts) {
            list.push_back(toJson(account));
        }
        return QString::fromStdString(list.dump());
    }
    QSet<QString> present;
    for (const ConnectedHymnAccount& account : accounts) {
        present.insert(account.id);
    }
    // Each kept record by the account it goes after ("" for the start), in their stored order.
    QMultiHash<QString, std::size_t> after;
    for (std::size_t i = kept.size(); i-- > 0;) {
        QString anchor;
        for (const QString& id : kept[i].after) {
            if (present.contains(id)) {
                anchor = id;
                break;
            }
        }
        after.insert(anchor, i);
    }
    const auto keptAfter = [&](const QString& anchor) {
        for (auto it = after.find(anchor); it != after.end() && it.key() == anchor; ++it) {
            list.push_back(kept[*it].raw);
        }
        after.remove(anchor);
    };
    keptAfter(QString());
    for (const ConnectedHymnAccount& account : accounts) {
        list.push_back(toJson(account));
        keptAfter(account.id);
    }
    return QString::fromStdString(list.dump());
}

bool sameAccountAs(const ConnectedHymnAccount& existing, const ConnectedHymnAccount& account)
{
    return existing.providerType == account.providerType &&
           (existing.token == account.token ||
            (!existing.email.isEmpty() && existing.email.compare(account.email, Qt::CaseInsensitive) == 0));
}

QSet<QString> purchasesOf(const std::vector<ConnectedHymnAccount>& accounts, HymnProviderType provider)
{
    QSet<QString> ids;
    for (const ConnectedHymnAccount& account : accounts) {
        if (account.providerType == provider) {
            ids.unite(account.purchasedIds);
        }
    }
    return ids;
}

std::optional<QString> firstTokenOf(const std::vector<ConnectedHymnAccount>& accounts,
                                    HymnProviderType provider)
{
    for (const ConnectedHymnAccount& account : accounts) {
        if (account.providerType == provider && !account.token.isEmpty()) {
            return account.token;
        }
    }
    return std::nullopt;
}

bool hasProvider(const std::vector<ConnectedHymnAccount>& accounts, HymnProviderType provider)
{
    return std::any_of(accounts.begin(), accounts.end(),
                       [provider](const ConnectedHymnAccount& a) { return a.providerType == provider; });
}

/// The stored list with the accounts of `session` (signed in or changed while the stored list
/// could not be read) put in: each replaces the stored account it is (same id, or the same
/// account by token or e-mail) in its place, or is appended; duplicates of it go.
std::vector<ConnectedHymnAccount> mergeAccounts(std::vector<ConnectedHymnAccount> stored,
                                                const std::vector<ConnectedHymnAccount>& session)
{
    for (const ConnectedHymnAccount& account : session) {
        const auto matches = [&](const ConnectedHymnAccount& a) {
            return a.id == account.id || sameAccountAs(a, account);
        };
        const auto first = std::find_if(stored.begin(), stored.end(), matches);
        if (first == stored.end()) {
            stored.push_back(account);
            continue;
        }
        *first = account;
        const auto position = first - stored.begin();
        for (auto i = static_cast<std::ptrdiff_t>(stored.size()) - 1; i > position; --i) {
            if (matches(stored[std::size_t(i)])) {
                stored.erase(stored.begin() + i);
            }
        }
    }
    return stored;
}

/// What the store would hold of the account is the same (purchases included, passing sync
/// states not).
bool sameStoredForm(const ConnectedHymnAccount& a, const ConnectedHymnAccount& b)
{
    return toJson(a) == toJson(b);
}

/// The stored list with what this run changed since `base` (the list the store held when it was
/// last read or written): accounts removed here go, accounts added or changed here go in
/// (mergeAccounts), and what another writer changed meanwhile stays.
std::vector<ConnectedHymnAccount> mergeChanges(std::vector<ConnectedHymnAccount> stored,
                                               const std::vector<ConnectedHymnAccount>& base,
                                               const std::vector<ConnectedHymnAccount>& session)
{
    const auto inList = [](const std::vector<ConnectedHymnAccount>& list, const QString& id) {
        return std::any_of(list.begin(), list.end(),
                           [&](const ConnectedHymnAccount& a) { return a.id == id; });
    };
    for (const ConnectedHymnAccount& was : base) {
        if (!inList(session, was.id)) {
            std::erase_if(stored, [&](const ConnectedHymnAccount& a) { return a.id == was.id; });
        }
    }
    std::vector<ConnectedHymnAccount> changed;
    for (const ConnectedHymnAccount& account : session) {
        const auto was = std::find_if(base.begin(), base.end(),
                                      [&](const ConnectedHymnAccount& a) { return a.id == account.id; });
        if (was == base.end() || !sameStoredForm(*was, account)) {
            changed.push_back(account);
        }
    }
    std::vector<ConnectedHymnAccount> merged = mergeAccounts(std::move(stored), changed);
    // Where the store holds what this run shows, the run's own copy stays (a sync under way
    // keeps its state on screen).
    for (ConnectedHymnAccount& account : merged) {
        const auto shown = std::find_if(session.begin(), session.end(),
                                        [&](const ConnectedHymnAccount& a) { return a.id == account.id; });
        if (shown != session.end() && sameStoredForm(*shown, account)) {
            account = *shown;
        }
    }
    return merged;
}

/// Equal in every field, purchases included (operator== leaves those out).
bool identicalLists(const std::vector<ConnectedHymnAccount>& a, const std::vector<ConnectedHymnAccount>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ConnectedHymnAccount& x, const ConnectedHymnAccount& y) {
                          return x == y && x.purchasedIds == y.purchasedIds;
                      });
}

} // namespace

AccountState::AccountState()
    : batchMachine_(std::make_unique<SignalStateMachine<BatchDownloadState, BatchDownloadEvent>>(
          BatchDownloadIdle{}, &transitionBatchDownload))
    , allPurchasedIds_([this] {
        QSet<QString> ids = customEntitlements_.get();
        for (const ConnectedHymnAccount& account : accounts_.get()) {
            ids.unite(account.purchasedIds);
        }
        return ids;
    })
    , cnmPurchasedIds_([this] { return purchasesOf(accounts_.get(), HymnProviderType::cnm); })
    , tlmPurchasedIds_([this] { return purchasesOf(accounts_.get(), HymnProviderType::tlm); })
    , cnmToken_([this] { return firstTokenOf(accounts_.get(), HymnProviderType::cnm); })
    , tlmToken_([this] { return firstTokenOf(accounts_.get(), HymnProviderType::tlm); })
    , cnmEmail_([this]() -> std::optional<QString> {
        for (const ConnectedHymnAccount& account : accounts_.get()) {
            if (account.providerType == HymnProviderType::cnm) {
                return account.email;
            }
        }
        return std::nullopt;
    })
{
}

void AccountState::publishAccounts(std::vector<ConnectedHymnAccount> accounts)
{
    accounts_.set(std::move(accounts));
}

void AccountState::addCustomEntitlement(const QString& hymnId) { addCustomEntitlements(QStringList{hymnId}); }

void AccountState::addCustomEntitlements(const QStringList& hymnIds)
{
    QSet<QString> next = customEntitlements_.peek();
    for (const QString& id : hymnIds) {
        next.insert(id);
    }
    customEntitlements_.set(std::move(next));
}

bool AccountState::isCnmLoggedIn() const { return hasProvider(accounts_.get(), HymnProviderType::cnm); }

bool AccountState::isTlmLoggedIn() const { return hasProvider(accounts_.get(), HymnProviderType::tlm); }

bool AccountState::hasAnyAccountLoggedIn() const { return !accounts_.get().empty(); }

bool AccountState::isPurchased(const QString& hymnId) const
{
    return isPurchasedIn(allPurchasedIds_.get(), hymnId);
}

bool AccountState::isPurchasedIn(const QSet<QString>& purchasedIds, const QString& hymnId)
{
    return hymnId.startsWith(QLatin1String("custom_")) || purchasedIds.contains(hymnId);
}

std::vector<ConnectedHymnAccount> AccountState::accountsForProvider(HymnProviderType provider) const
{
    std::vector<ConnectedHymnAccount> result;
    for (const ConnectedHymnAccount& account : accounts_.get()) {
        if (account.providerType == provider) {
            result.push_back(account);
        }
    }
    return result;
}

std::vector<HymnProviderType> AccountState::providersForHymn(const HymnMetadata& hymn)
{
    using enum HymnProviderType;
    const QString code = hymn.hymnalCode();
    if (code == QLatin1String("TLM") || hymn.hymnalId.toLower() == QLatin1String("tlm") ||
        hymn.id.toLower().startsWith(QLatin1String("tlm"))) {
        return {tlm};
    }
    if (code == QLatin1String("CNMR") || code == QLatin1String("CNMS") || code == QLatin1String("SoloPick")) {
        return {tlm, cnm};
    }
    return {cnm, tlm};
}

HymnProviderType AccountState::providerForHymn(const HymnMetadata& hymn) const
{
    const std::vector<HymnProviderType> candidates = providersForHymn(hymn);
    if (candidates.size() == 1) {
        return candidates.front();
    }
    const std::vector<ConnectedHymnAccount>& accounts = accounts_.get();
    for (HymnProviderType candidate : candidates) {
        if (hasProvider(accounts, candidate)) {
            return candidate;
        }
    }
    return hymn.hymnalCode() == QLatin1String("SoloPick") ? HymnProviderType::tlm : HymnProviderType::cnm;
}

std::optional<QString> AccountState::getAuthTokenForHymn(const HymnMetadata& hymn) const
{
    const std::vector<ConnectedHymnAccount>& accounts = accounts_.get();
    if (accounts.empty()) {
        return std::nullopt;
    }
    for (const ConnectedHymnAccount& account : accounts) {
        if (!account.token.isEmpty() && account.purchasedIds.contains(hymn.id)) {
            return account.token;
        }
    }
    if (std::optional<QString> token = firstTokenOf(accounts, providerForHymn(hymn))) {
        return token;
    }
    for (const ConnectedHymnAccount& account : accounts) {
        if (!account.token.isEmpty()) {
            return account.token;
        }
    }
    return std::nullopt;
}

AccountState::~AccountState() = default;

BatchDownloadState transitionBatchDownload(const BatchDownloadState& state, const BatchDownloadEvent& event)
{
    const auto* running = std::get_if<BatchDownloadInProgress>(&state);
    return std::visit(
        overloaded{
            [&](const BatchDownloadStarted& e) -> BatchDownloadState {
                if (running == nullptr && e.total > 0) {
                    return BatchDownloadInProgress{.completed = 0, .total = e.total};
                }
                return state;
            },
            [&](const BatchDownloadProgressed& e) -> BatchDownloadState {
                if (running == nullptr) {
                    return state;
                }
                return BatchDownloadInProgress{.completed = std::clamp(e.completed, 0, running->total),
                                               .total = running->total};
            },
            [&](const BatchDownloadSucceeded&) -> BatchDownloadState {
                return running != nullptr ? BatchDownloadState(BatchDownloadCompleted{running->total})
                                          : state;
            },
            [&](const BatchDownloadErrored& e) -> BatchDownloadState {
                return running != nullptr
                           ? BatchDownloadState(BatchDownloadFailed{.message = e.message,
                                                                    .completed = running->completed,
                                                                    .total = running->total})
                           : state;
            },
        },
        event);
}

void AccountState::configure(AccountStateServices services)
{
    services_ = std::move(services);
    storeLock_ = services_.storeLockPath.isEmpty()
                     ? nullptr
                     : std::make_unique<AccountStoreLock>(services_.storeLockPath, defaultScheduler(),
                                                          kKeychainJobDeadline);
    // What another store held says nothing about this one.
    storedBase_.clear();
}

bool AccountState::isConfigured() const
{
    return services_.tokenStore != nullptr && services_.preferences && services_.cnm != nullptr &&
           services_.tlm != nullptr && services_.downloadHymn && storeLock_ != nullptr;
}

const HymnProviderStrategy& AccountState::strategyFor(HymnProviderType provider) const
{
    if (!isConfigured()) {
        throw AccountError(QStringLiteral("Music-library accounts are not available in this build"));
    }
    return provider == HymnProviderType::cnm ? *services_.cnm : *services_.tlm;
}

HymnCatalogRef AccountState::resolveCatalog(const HymnCatalogRef& catalog)
{
    if (catalog != nullptr && !catalog->empty()) {
        lastCatalog_ = catalog;
        return catalog;
    }
    return lastCatalog_;
}

QFuture<bool> AccountState::saveAccounts()
{
    if (!isConfigured()) {
        return readyFuture(false);
    }
    // A save waiting for its turn reads the list in memory only when it runs: it covers this
    // change as well, so changes in a row cost one keyring round (and at most one prompt).
    if (queuedSave_) {
        return *queuedSave_;
    }
    QFuture<bool> save = enqueueSync(SyncReason::save, false);
    queuedSave_ = save;
    runNextSync();
    return save;
}

QFuture<bool> AccountState::enqueueSync(SyncReason reason, bool start)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    pendingSyncs_.push_back(PendingSync{.reason = reason, .promise = promise});
    if (reason != SyncReason::start) {
        ++pendingSaves_;
        lastSave_ = promise->future();
        updateSaveStatus();
    }
    if (start) {
        runNextSync();
    }
    return promise->future();
}

QFuture<bool> AccountState::whenSaved() const
{
    return pendingSaves_ > 0 && lastSave_ ? *lastSave_ : readyFuture(true);
}

void AccountState::updateSaveStatus()
{
    const AccountSaveStatus status = waitingForLock_     ? AccountSaveStatus::waitingForOtherStudio
                                     : pendingSaves_ > 0 ? AccountSaveStatus::saving
                                                         : AccountSaveStatus::idle;
    if (saveStatus_.peek() != status) {
        saveStatus_.set(status);
    }
}

void AccountState::runNextSync()
{
    if (syncRunning_ || pendingSyncs_.empty()) {
        return;
    }
    const PendingSync next = pendingSyncs_.front();
    pendingSyncs_.pop_front();
    syncRunning_ = true;
    if (next.reason == SyncReason::save) {
        queuedSave_.reset();
    }
    QFuture<bool> run;
    try {
        run = syncWithStore(next.reason);
    } catch (...) {
        run = failedFuture<bool>(std::current_exception());
    }
    run.then(accountsContext(), [this, reason = next.reason, promise = next.promise](QFuture<bool> done) {
        bool confirmed = false;
        try {
            confirmed = done.result();
        } catch (const std::exception& e) {
            accountsLog().warning(QStringLiteral("Failed to persist connected accounts"),
                                  log::ErrorInfo::from(e));
        }
        syncRunning_ = false;
        if (reason != SyncReason::start) {
            --pendingSaves_;
            updateSaveStatus();
        }
        promise->addResult(confirmed);
        promise->finish();
        runNextSync();
    });
}

QFuture<bool> AccountState::writeAccounts(const std::vector<ConnectedHymnAccount>& accounts,
                                          const std::vector<KeptAccountRecord>& kept)
{
    return services_.tokenStore->write(accountsKey, encodeAccounts(accounts, kept))
        .onFailed(accountsContext(),
                  [](const std::exception& e) {
                      accountsLog().warning(QStringLiteral("Failed to persist connected accounts"),
                                            log::ErrorInfo::from(e));
                      return false;
                  })
        .then(accountsContext(), [this, accounts](bool confirmed) {
            if (confirmed) {
                storedBase_ = accounts;
                rememberListStored();
            }
            storeStatus_.set(confirmed ? AccountStoreStatus::loaded : AccountStoreStatus::keyringUnavailable);
            return confirmed;
        });
}

bool AccountState::legacyMigrationDue() const
{
    PreferenceStore& prefs = services_.preferences();
    if (!prefs.getBool(migratedFlagKey).value_or(false)) {
        return true;
    }
    const QStringList& legacyKeys = SecureTokenStore::legacyPlaintextKeys();
    return std::any_of(legacyKeys.begin(), legacyKeys.end(),
                       [&](const QString& key) { return prefs.contains(key); });
}

bool AccountState::listStoredBefore() const
{
    try {
        PreferenceStore& prefs = services_.preferences();
        // The move of older versions' accounts is marked done only after the keyring confirmed
        // a written list, so its flag tells the same for the runs before the marker existed.
        return prefs.getBool(listStoredKey).value_or(false) || prefs.getBool(migratedFlagKey).value_or(false);
    } catch (const std::exception& e) {
        accountsLog().warning(QStringLiteral("Failed to read the stored-accounts marker"),
                              log::ErrorInfo::from(e));
        // Not knowing, "nothing stored" is the answer that can cost accounts.
        return true;
    }
}

bool AccountState::quietStartAllowed() const
{
    try {
        PreferenceStore& prefs = services_.preferences();
        if (!prefs.getBool(confirmedEmptyKey).value_or(false) || !accounts_.peek().empty()) {
            return false;
        }
        const QStringList& legacyKeys = SecureTokenStore::legacyPlaintextKeys();
        return std::none_of(legacyKeys.begin(), legacyKeys.end(),
                            [&](const QString& key) { return prefs.contains(key); });
    } catch (const std::exception& e) {
        accountsLog().warning(QStringLiteral("Failed to read the stored-accounts marker"),
                              log::ErrorInfo::from(e));
        return false;
    }
}

void AccountState::rememberConfirmedEmpty()
{
    try {
        PreferenceStore& prefs = services_.preferences();
        if (!prefs.getBool(confirmedEmptyKey).value_or(false)) {
            prefs.setBool(confirmedEmptyKey, true);
        }
    } catch (const std::exception& e) {
        accountsLog().warning(QStringLiteral("Failed to write the stored-accounts marker"),
                              log::ErrorInfo::from(e));
    }
}

void AccountState::rememberListStored()
{
    try {
        PreferenceStore& prefs = services_.preferences();
        if (!prefs.getBool(listStoredKey).value_or(false)) {
            prefs.setBool(listStoredKey, true);
        }
        // A keyring found empty before holds a list now.
        if (prefs.contains(confirmedEmptyKey)) {
            prefs.remove(confirmedEmptyKey);
        }
    } catch (const std::exception& e) {
        accountsLog().warning(QStringLiteral("Failed to write the stored-accounts marker"),
                              log::ErrorInfo::from(e));
    }
}

QFuture<AccountState::StoredList> AccountState::readStoredList(bool confirmMissing, bool quietStart)
{
    if (!quietStart) {
        return readList(confirmMissing, false);
    }
    // The mark spares the check write, never the proof that the keyring is open: a locked keyring
    // whose unlock prompt was dismissed answers "not found" for a list stored since (by a studio
    // of another HOME on this keyring, or while this settings file could not be written) as for
    // none. The check entry written when the keyring was proven empty is read first; only a
    // keyring that gives it is believed when it holds no list.
    return services_.tokenStore->readSecret(keyringCheckKey)
        .then(accountsContext(),
              [this, confirmMissing](const SecretRead& check) -> QFuture<StoredList> {
                  if (!check.fromSecureStore || !check.value) {
                      accountsLog().info(QStringLiteral(
                          "The keyring did not open (its unlock prompt may have been dismissed); the "
                          "stored accounts are unknown"));
                      return readyFuture(StoredList{.known = false});
                  }
                  return readList(confirmMissing, true);
              })
        .unwrap()
        .onFailed(accountsContext(), [](const std::exception& e) {
            accountsLog().warning(QStringLiteral("Failed to read the stored accounts"),
                                  log::ErrorInfo::from(e));
            return StoredList{.known = false};
        });
}

QFuture<AccountState::StoredList> AccountState::readList(bool confirmMissing, bool keyringOpen)
{
    const auto unknown = [] { return StoredList{.known = false}; };
    return services_.tokenStore->readSecret(accountsKey)
        .then(accountsContext(),
              [this, confirmMissing, keyringOpen, unknown](const SecretRead& read) -> QFuture<StoredList> {
                  if (!read.fromSecureStore) {
                      return readyFuture(unknown());
                  }
                  if (read.value) {
                      rememberListStored();
                      return readyFuture(StoredList{.text = *read.value});
                  }
                  // "Not found" is also the answer of a locked keyring whose unlock prompt was
                  // dismissed. Once a list was written, it is unknown (the banner offers "Try
                  // Again", which double-checks); a save whose prompt was dismissed asks no second
                  // time.
                  const bool storedBefore = listStoredBefore();
                  if (storedBefore && !confirmMissing) {
                      accountsLog().info(
                          QStringLiteral("The keyring did not give the stored accounts; it may be locked"));
                      return readyFuture(unknown());
                  }
                  // No list was ever stored, and the keyring just gave the check entry: it is open,
                  // and this "not found" is no list. Nothing is written (a check write would ask a
                  // locked keyring at every start); the first save proves it open again.
                  if (!storedBefore && keyringOpen) {
                      return readyFuture(StoredList{});
                  }
                  // A write needs the keyring unlocked (its prompt answered); once a harmless one
                  // went through, a second read tells the truth.
                  return services_.tokenStore->write(keyringCheckKey, QStringLiteral("1"))
                      .onFailed(accountsContext(),
                                [](const std::exception& e) {
                                    // Nothing can be saved while the keyring refuses writes.
                                    accountsLog().warning(
                                        QStringLiteral("Failed to persist connected accounts"),
                                        log::ErrorInfo::from(e));
                                    return false;
                                })
                      .then(accountsContext(),
                            [this, storedBefore, unknown](bool unlocked) -> QFuture<StoredList> {
                                if (!unlocked) {
                                    return readyFuture(unknown());
                                }
                                return services_.tokenStore->readSecret(accountsKey)
                                    .then(accountsContext(), [this, storedBefore,
                                                              unknown](const SecretRead& again) {
                                        if (!again.fromSecureStore) {
                                            return unknown();
                                        }
                                        if (again.value) {
                                            rememberListStored();
                                            return StoredList{.text = *again.value};
                                        }
                                        if (storedBefore) {
                                            accountsLog().warning(QStringLiteral(
                                                "The stored accounts are gone from the unlocked keyring; "
                                                "a new list is started"));
                                        } else {
                                            rememberConfirmedEmpty();
                                        }
                                        return StoredList{.gone = storedBefore};
                                    });
                            })
                      .unwrap();
              })
        .unwrap()
        .onFailed(accountsContext(), [unknown](const std::exception& e) {
            // Access refused or a keyring fault: the stored list is as unknown as with no
            // keyring at all.
            accountsLog().warning(QStringLiteral("Failed to read the stored accounts"),
                                  log::ErrorInfo::from(e));
            return unknown();
        });
}

QFuture<bool> AccountState::syncWithStore(SyncReason reason)
{
    // The saves of the studios on this keyring take turns; past its patience the lock is not
    // waited for, and the read-back after the write finds another studio's write all the same. A
    // lock that is not settled at once is held by another studio, and the wait is shown; a lock
    // file that cannot be made or judged settles at once, and the save goes on without it.
    QFuture<bool> turn = storeLock_->acquire();
    if (!turn.isFinished()) {
        accountsLog().info(QStringLiteral("Another studio is saving its accounts; waiting for it to finish"));
        waitingForLock_ = true;
        updateSaveStatus();
    }
    return turn
        .then(accountsContext(),
              [this, reason](bool) {
                  if (waitingForLock_) {
                      waitingForLock_ = false;
                      updateSaveStatus();
                  }
                  return syncUnderLock(reason);
              })
        .unwrap()
        .then(accountsContext(), [this](QFuture<bool> done) {
            storeLock_->release();
            return done.result();
        });
}

void AccountState::showMerged(const std::vector<ConnectedHymnAccount>& merged,
                              const std::vector<ConnectedHymnAccount>& shown)
{
    if (!identicalLists(merged, shown)) {
        publishAccounts(merged);
    }
    // The accounts that were not shown yet start their refresh, not waited for: the studio
    // starts with the stored purchases.
    for (const ConnectedHymnAccount& account : merged) {
        const bool wasShown = std::any_of(shown.begin(), shown.end(),
                                          [&](const ConnectedHymnAccount& a) { return a.id == account.id; });
        if (!wasShown) {
            refreshAccount(account.id, lastCatalog_);
        }
    }
}

void AccountState::finishLegacyMigration()
{
    services_.tokenStore->purgeLegacyPlaintextKeys();
    try {
        services_.preferences().setBool(migratedFlagKey, true);
    } catch (const std::exception& e) {
        accountsLog().warning(QStringLiteral("Failed to initialize AccountState"), log::ErrorInfo::from(e));
    }
}

QFuture<bool> AccountState::syncUnderLock(SyncReason reason)
{
    // Only "Try Again" double-checks a "not found" after a list was stored (readStoredList).
    return readStoredList(reason == SyncReason::retry, reason == SyncReason::start && quietStartAllowed())
        .then(accountsContext(),
              [this, reason](const StoredList& read) -> QFuture<bool> {
                  bool migrationDue = false;
                  try {
                      migrationDue = legacyMigrationDue();
                  } catch (const std::exception& e) {
                      // The stored accounts still load; the move of older ones waits for a
                      // start whose preference store can be read.
                      accountsLog().warning(QStringLiteral("Failed to initialize AccountState"),
                                            log::ErrorInfo::from(e));
                  }
                  if (!read.known) {
                      storeStatus_.set(AccountStoreStatus::keyringUnavailable);
                      // The accounts of older versions still show for this run; their plain
                      // copies stay until the keyring holds them.
                      if (migrationDue && reason == SyncReason::start) {
                          std::vector<ConnectedHymnAccount> list = migrateLegacyAccounts(accounts_.peek());
                          if (list != accounts_.peek()) {
                              publishAccounts(std::move(list));
                          }
                      }
                      return readyFuture(false);
                  }
                  // What cannot be read was reported when the list was loaded; every save
                  // reads it again.
                  const DecodedAccountList decoded =
                      decodeStoredAccounts(read.text, reason != SyncReason::save);
                  const std::vector<ConnectedHymnAccount>& stored = decoded.accounts;
                  const std::vector<ConnectedHymnAccount> base = storedBase_;
                  const std::vector<ConnectedHymnAccount> session = accounts_.peek();
                  std::vector<ConnectedHymnAccount> merged = mergeChanges(stored, base, session);
                  if (migrationDue) {
                      merged = migrateLegacyAccounts(std::move(merged));
                  }
                  storedBase_ = stored;
                  showMerged(merged, session);
                  // Nothing is written that the keyring already holds: a move of older accounts
                  // with nothing to move writes nothing. A list found gone is written again at
                  // once, so that the next save finds it.
                  if (encodeAccounts(merged, decoded.kept) == encodeAccounts(stored, decoded.kept) &&
                      !read.gone) {
                      // The move is marked done only where the keyring holds a list (the mark
                      // tells that one was stored).
                      if (migrationDue && !read.text.isEmpty()) {
                          finishLegacyMigration();
                      }
                      storeStatus_.set(AccountStoreStatus::loaded);
                      return readyFuture(true);
                  }
                  return writeAccounts(merged, decoded.kept)
                      .then(accountsContext(),
                            [this, migrationDue, base](bool confirmed) -> QFuture<bool> {
                                // The plain copies go only once the secure store holds the
                                // accounts; without one they stay for the next run, and so does
                                // the migration.
                                if (!confirmed) {
                                    return readyFuture(false);
                                }
                                if (migrationDue) {
                                    finishLegacyMigration();
                                }
                                return confirmWritten(base, 1);
                            })
                      .unwrap();
              })
        .unwrap()
        .onFailed(accountsContext(), [](const std::exception& e) {
            accountsLog().warning(QStringLiteral("Failed to persist connected accounts"),
                                  log::ErrorInfo::from(e));
            return false;
        });
}

QFuture<bool> AccountState::confirmWritten(std::vector<ConnectedHymnAccount> base, int round)
{
    return services_.tokenStore->readSecret(accountsKey)
        .then(
            accountsContext(),
            [this, base, round](const SecretRead& read) -> QFuture<bool> {
                if (!read.fromSecureStore || !read.value) {
                    // Nothing to compare with; the keyring confirmed the write, and the next
                    // save reads the list again.
                    accountsLog().fine(QStringLiteral("The saved accounts could not be read back"));
                    return readyFuture(true);
                }
                const DecodedAccountList again = decodeStoredAccounts(*read.value, false);
                const std::vector<ConnectedHymnAccount>& stored = again.accounts;
                const std::vector<ConnectedHymnAccount> session = accounts_.peek();
                const std::vector<ConnectedHymnAccount> merged = mergeChanges(stored, base, session);
                storedBase_ = stored;
                showMerged(merged, session);
                if (encodeAccounts(merged, again.kept) == encodeAccounts(stored, again.kept)) {
                    return readyFuture(true);
                }
                // Another studio wrote its list over this one, or this run changed again
                // meanwhile: what this run changed goes in again. Told against the list before
                // this save, so the next save still sees it as this run's change should the
                // rounds run out.
                if (round >= maxSaveRounds) {
                    accountsLog().warning(QStringLiteral(
                        "Another studio kept replacing the stored accounts; they are saved again at the "
                        "next change"));
                    return readyFuture(true);
                }
                accountsLog().info(QStringLiteral(
                    "The stored accounts lack a change of this run (another studio's save or a later change "
                    "here); merging it in again"));
                return writeAccounts(merged, again.kept)
                    .then(accountsContext(),
                          [this, base, round](bool confirmed) -> QFuture<bool> {
                              return confirmed ? confirmWritten(base, round + 1) : readyFuture(false);
                          })
                    .unwrap();
            })
        .unwrap();
}

QFuture<void> AccountState::retryStoredAccounts()
{
    if (!isConfigured()) {
        return readyFuture();
    }
    return enqueueSync(SyncReason::retry).then(accountsContext(), [](bool) {});
}

std::vector<ConnectedHymnAccount>
AccountState::migrateLegacyAccounts(std::vector<ConnectedHymnAccount> accounts)
{
    PreferenceStore& prefs = services_.preferences();
    auto hasToken = [&](HymnProviderType provider, const QString& token) {
        return std::any_of(accounts.begin(), accounts.end(), [&](const ConnectedHymnAccount& a) {
            return a.providerType == provider && a.token == token;
        });
    };
    auto purchased = [&](const QString& key) {
        const std::optional<QStringList> ids = prefs.getStringList(key);
        return ids ? QSet<QString>(ids->begin(), ids->end()) : QSet<QString>();
    };
    const std::optional<QString> cnmToken = prefs.getString(QStringLiteral("cnm_token"));
    if (cnmToken && !cnmToken->isEmpty() && !hasToken(HymnProviderType::cnm, *cnmToken)) {
        accounts.push_back(ConnectedHymnAccount{
            .id = newAccountId(QStringLiteral("cnm_migrated_")),
            .providerType = HymnProviderType::cnm,
            .displayName = QStringLiteral("Cantorium"),
            .email = prefs.getString(QStringLiteral("cnm_email")).value_or(QString()),
            .token = *cnmToken,
            .userId = prefs.getString(QStringLiteral("cnm_user_id")),
            .purchasedIds = purchased(QStringLiteral("cnm_purchased_ids")),
            .syncState = AccountSynced{.lastSyncedAt = DateTime::now()},
        });
    }
    const std::optional<QString> tlmToken = prefs.getString(QStringLiteral("tlm_token"));
    if (tlmToken && !tlmToken->isEmpty() && !hasToken(HymnProviderType::tlm, *tlmToken)) {
        accounts.push_back(ConnectedHymnAccount{
            .id = newAccountId(QStringLiteral("tlm_migrated_")),
            .providerType = HymnProviderType::tlm,
            .displayName = QStringLiteral("Tessaline Music"),
            .email = prefs.getString(QStringLiteral("tlm_email")).value_or(QString()),
            .token = *tlmToken,
            .purchasedIds = purchased(QStringLiteral("tlm_purchased_ids")),
            .syncState = AccountSynced{.lastSyncedAt = DateTime::now()},
        });
    }
    // Older versions took any token.
    std::erase_if(accounts, [](const ConnectedHymnAccount& a) {
        const std::optional<QString> breach = accountBoundsBreach(a);
        if (breach) {
            accountsLog().warning(QStringLiteral("An account of an older version was left out: ") + *breach);
        }
        return breach.has_value();
    });
    return accounts;
}

QFuture<void> AccountState::init(const HymnCatalogRef& catalog)
{
    auto initFailed = [](const std::exception& e) {
        accountsLog().warning(QStringLiteral("Failed to initialize AccountState"), log::ErrorInfo::from(e));
    };
    if (!isConfigured()) {
        initFailed(AccountError(QStringLiteral("the account services are not wired")));
        return readyFuture();
    }
    resolveCatalog(catalog);
    return enqueueSync(SyncReason::start).then(accountsContext(), [](bool) {});
}

QFuture<bool> AccountState::upsertAuthenticatedAccount(const ConnectedHymnAccount& account,
                                                       const std::optional<QString>& replaceAccountId)
{
    if (const std::optional<QString> breach = accountBoundsBreach(account)) {
        return failedFuture<bool>(AccountError(QStringLiteral("The sign-in was refused: %1.").arg(*breach)));
    }
    std::vector<ConnectedHymnAccount> list = accounts_.peek();
    ConnectedHymnAccount stored = account;
    const auto replaced =
        replaceAccountId && !replaceAccountId->isEmpty()
            ? std::find_if(list.begin(), list.end(),
                           [&](const ConnectedHymnAccount& a) { return a.id == *replaceAccountId; })
            : list.end();
    if (replaced != list.end()) {
        const auto position = static_cast<std::size_t>(replaced - list.begin());
        stored = account.copyWith({.id = *replaceAccountId});
        // Signing in again is the same account: what a newer version stored with it stays.
        stored.otherFields = replaced->otherFields;
        list[position] = stored;
        for (std::size_t i = list.size(); i-- > 0;) {
            if (i != position && sameAccountAs(list[i], stored)) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    } else {
        std::erase_if(list, [&](const ConnectedHymnAccount& a) { return sameAccountAs(a, account); });
        list.push_back(account);
    }
    lastAuthenticated_ = stored;
    publishAccounts(list);
    return saveAccounts().then(accountsContext(), [](bool) { return true; });
}

QFuture<bool> AccountState::addAccount(HymnProviderType provider, const QString& username,
                                       const QString& password, const SignInOptions& options)
{
    try {
        const HymnCatalogRef catalog = resolveCatalog(options.catalog);
        const std::optional<QString> replaceId = options.replaceAccountId;
        return strategyFor(provider)
            .authenticate(catalog, options.displayName, password, username)
            .then(accountsContext(),
                  [this, replaceId](const ConnectedHymnAccount& account) {
                      return upsertAuthenticatedAccount(account, replaceId);
                  })
            .unwrap();
    } catch (...) {
        return failedFuture<bool>(std::current_exception());
    }
}

QFuture<bool> AccountState::addAccountWithWeb(HymnProviderType provider, const SignInOptions& options)
{
    try {
        const HymnCatalogRef catalog = resolveCatalog(options.catalog);
        std::optional<QFuture<ConnectedHymnAccount>> signIn =
            strategyFor(provider).authenticateWithWeb(catalog, options.displayName);
        if (!signIn) {
            return failedFuture<bool>(AccountError(QStringLiteral("Browser sign-in is not supported for %1.")
                                                       .arg(QStringLiteral("Tessaline Music"))));
        }
        const std::optional<QString> replaceId = options.replaceAccountId;
        return signIn
            ->then(accountsContext(),
                   [this, replaceId](const ConnectedHymnAccount& account) {
                       return upsertAuthenticatedAccount(account, replaceId);
                   })
            .unwrap();
    } catch (...) {
        return failedFuture<bool>(std::current_exception());
    }
}

QFuture<void> AccountState::removeAccount(const QString& accountId)
{
    std::vector<ConnectedHymnAccount> list = accounts_.peek();
    std::erase_if(list, [&](const ConnectedHymnAccount& a) { return a.id == accountId; });
    publishAccounts(list);
    return saveAccounts().then(accountsContext(), [](bool) {});
}

void AccountState::replaceAccount(const ConnectedHymnAccount& account)
{
    std::vector<ConnectedHymnAccount> list = accounts_.peek();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const ConnectedHymnAccount& a) { return a.id == account.id; });
    if (it == list.end()) {
        return;
    }
    *it = account;
    publishAccounts(std::move(list));
}

QFuture<void> AccountState::refreshAccount(const QString& accountId, const HymnCatalogRef& catalog)
{
    const std::vector<ConnectedHymnAccount>& list = accounts_.peek();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const ConnectedHymnAccount& a) { return a.id == accountId; });
    if (it == list.end()) {
        return readyFuture();
    }
    const ConnectedHymnAccount before = *it;
    std::shared_ptr<AccountSyncMachine> machine = before.createSyncMachine();
    machine->dispatch(AccountSyncStarted{});
    replaceAccount(before.copyWith({.syncState = machine->state()}));

    QFuture<ConnectedHymnAccount> refresh;
    try {
        refresh = strategyFor(before.providerType)
                      .refreshAccountSessionAndPurchases(before, resolveCatalog(catalog));
    } catch (...) {
        refresh = failedFuture<ConnectedHymnAccount>(std::current_exception());
    }
    return refresh
        .then(accountsContext(),
              [this, before, machine](QFuture<ConnectedHymnAccount> done) {
                  try {
                      const ConnectedHymnAccount refreshed = done.result();
                      if (const std::optional<QString> breach = accountBoundsBreach(refreshed)) {
                          throw AccountError(
                              QStringLiteral("The purchase sync was refused: %1.").arg(*breach));
                      }
                      machine->dispatch(
                          AccountSyncSucceeded{refreshed.lastSyncedAt().value_or(DateTime::now())});
                      replaceAccount(refreshed.copyWith({.syncState = machine->state()}));
                  } catch (...) {
                      machine->dispatch(AccountSyncFailed{ConnectedHymnAccount::normalizeErrorMessage(
                          errorText(std::current_exception(), QStringLiteral("Unknown error")))});
                      replaceAccount(before.copyWith({.syncState = machine->state()}));
                  }
                  machine->dispose();
                  return saveAccounts();
              })
        .unwrap()
        .then(accountsContext(), [](bool) {});
}

QFuture<void> AccountState::refreshAllPurchases(const HymnCatalogRef& catalog)
{
    QList<QFuture<void>> refreshes;
    for (const ConnectedHymnAccount& account : std::vector<ConnectedHymnAccount>(accounts_.peek())) {
        refreshes.append(refreshAccount(account.id, catalog));
    }
    if (refreshes.isEmpty()) {
        return readyFuture();
    }
    return QtFuture::whenAll(refreshes.begin(), refreshes.end())
        .then(accountsContext(), [](const QList<QFuture<void>>&) {});
}

QFuture<void> AccountState::refreshOneByOne(HymnProviderType provider, const HymnCatalogRef& catalog)
{
    QFuture<void> chain = readyFuture();
    for (const ConnectedHymnAccount& account : accountsForProvider(provider)) {
        const QString id = account.id;
        chain = chain.then(accountsContext(), [this, id, catalog] { return refreshAccount(id, catalog); })
                    .unwrap();
    }
    return chain;
}

QFuture<void> AccountState::fetchCnmPurchases(const HymnCatalogRef& catalog)
{
    return refreshOneByOne(HymnProviderType::cnm, catalog);
}

QFuture<void> AccountState::fetchTlmPurchases(const HymnCatalogRef& catalog)
{
    return refreshOneByOne(HymnProviderType::tlm, catalog);
}

const reactive::Value<BatchDownloadState>& AccountState::batchDownloadState() const
{
    return batchMachine_->stateSignal();
}

QFuture<void> AccountState::batchDownloadHymns(const std::vector<HymnMetadata>& hymns)
{
    if (hymns.empty() || batchMachine_->isIn<BatchDownloadInProgress>()) {
        return readyFuture();
    }
    batchMachine_->dispatch(BatchDownloadStarted{static_cast<int>(hymns.size())});
    auto queue = std::make_shared<const std::vector<HymnMetadata>>(hymns);
    auto step = std::make_shared<std::function<QFuture<void>(std::size_t)>>();
    *step = [this, queue, weakStep = std::weak_ptr(step)](std::size_t i) -> QFuture<void> {
        if (i == queue->size()) {
            batchMachine_->dispatch(BatchDownloadSucceeded{});
            return readyFuture();
        }
        batchMachine_->dispatch(BatchDownloadProgressed{static_cast<int>(i + 1)});
        const HymnMetadata& hymn = (*queue)[i];
        QFuture<void> fetch;
        try {
            if (!services_.downloadHymn) {
                throw AccountError(QStringLiteral("Hymn downloads are not available in this build"));
            }
            fetch = services_.downloadHymn(hymn, getAuthTokenForHymn(hymn));
        } catch (...) {
            fetch = failedFuture<void>(std::current_exception());
        }
        auto self = weakStep.lock();
        return fetch.then(accountsContext(), [self, i] { return (*self)(i + 1); }).unwrap();
    };
    return (*step)(0).onFailed(accountsContext(), [this](const std::exception& e) {
        batchMachine_->dispatch(
            BatchDownloadErrored{ConnectedHymnAccount::normalizeErrorMessage(QString::fromUtf8(e.what()))});
        throw;
    });
}

QFuture<void> AccountState::batchDownloadAllPurchased(const std::vector<HymnMetadata>& catalog)
{
    const QSet<QString>& purchased = allPurchasedIds();
    std::vector<HymnMetadata> hymns;
    for (const HymnMetadata& entry : catalog) {
        if (purchased.contains(entry.id)) {
            hymns.push_back(entry);
        }
    }
    return batchDownloadHymns(hymns);
}

AccountState& accountState()
{
    // Never destroyed: reactive observers elsewhere may still hold it at exit.
    static AccountState* const state = new AccountState();
    return *state;
}

} // namespace vsp
