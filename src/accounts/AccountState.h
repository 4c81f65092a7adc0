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
// them here.
//
// UI thread only, like every reactive value.

#include "accounts/ConnectedHymnAccount.h"
#include "model/HymnMetadata.h"
#include "model/Reactive.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vsp {

class AccountState {
public:
    AccountState();
    AccountState(const AccountState&) = delete;
    AccountState& operator=(const AccountState&) = delete;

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
    reactive::Value<std::vector<ConnectedHymnAccount>> accounts_;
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
