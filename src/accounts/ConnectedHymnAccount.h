#pragma once

// One signed-in music-library account at one of the two hymn providers: its access token, the
// identity the provider returned, the hymn ids it may download with sheet music, and the state
// of its last purchase sync. Pure values; any thread.

#include "model/DateTime.h"

#include <QSet>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <string_view>
#include <variant>

namespace vsp {

/// The two hymn providers, in index order (the index chooses the provider strategy).
enum class HymnProviderType { cnm, tlm };

inline constexpr std::array<std::string_view, 2> hymnProviderTypeNames{"cnm", "tlm"};

/// "cnm" or "tlm".
QString toName(HymnProviderType value);
/// "HymnProviderType.cnm".
QString textForm(HymnProviderType value);
/// The first value whose name equals `text` exactly or ignoring case; `cnm` when none does.
HymnProviderType hymnProviderTypeFromString(QStringView text);

// The state of an account's purchase sync: a closed family with value equality.

/// Never synced.
struct AccountSyncIdle {
    friend bool operator==(const AccountSyncIdle&, const AccountSyncIdle&) = default;
};
/// A sync runs; keeps the time of the previous success.
struct AccountSyncing {
    std::optional<DateTime> lastSyncedAt{};
    friend bool operator==(const AccountSyncing&, const AccountSyncing&) = default;
};
/// The last sync succeeded at that time.
struct AccountSynced {
    DateTime lastSyncedAt{};
    friend bool operator==(const AccountSynced&, const AccountSynced&) = default;
};
/// The last sync failed.
struct AccountSyncError {
    QString lastError{};
    std::optional<DateTime> lastSyncedAt{};
    friend bool operator==(const AccountSyncError&, const AccountSyncError&) = default;
};
/// The last sync failed for an authentication reason: the user must sign in again.
struct AccountReauthRequired {
    QString lastError{};
    std::optional<DateTime> lastSyncedAt{};
    friend bool operator==(const AccountReauthRequired&, const AccountReauthRequired&) = default;
};

using AccountSyncState =
    std::variant<AccountSyncIdle, AccountSyncing, AccountSynced, AccountSyncError, AccountReauthRequired>;

/// The time a state carries (none for AccountSyncIdle).
std::optional<DateTime> lastSyncedAtOf(const AccountSyncState& state);
/// The message of AccountSyncError and AccountReauthRequired; none for the other states.
std::optional<QString> lastErrorOf(const AccountSyncState& state);

struct ConnectedHymnAccount {
    /// Unique within the account list ("cnm_<micros>", "tlm_<micros>", "cnm_migrated_<micros>").
    QString id{};
    /// Never changes for an account.
    HymnProviderType providerType = HymnProviderType::cnm;
    /// Never changes for an account.
    QString displayName = QStringLiteral("Account");
    /// "" when the provider returned none.
    QString email{};
    /// Sent as "Bearer <token>"; "" when none. A secret: never logged or shown.
    QString token{};
    /// The provider's user id (catalogue accounts); none for publisher accounts.
    std::optional<QString> userId{};
    /// Catalogue ids the account may download with sheet music.
    QSet<QString> purchasedIds{};
    AccountSyncState syncState = AccountSyncIdle{};

    std::optional<DateTime> lastSyncedAt() const { return lastSyncedAtOf(syncState); }
    std::optional<QString> lastError() const { return lastErrorOf(syncState); }
    bool isLoading() const { return std::holds_alternative<AccountSyncing>(syncState); }

    // Two accounts that differ only in their purchases are the same account: a purchase sync
    // replaces an account without making it a different one.
    friend bool operator==(const ConnectedHymnAccount& a, const ConnectedHymnAccount& b)
    {
        return a.id == b.id && a.providerType == b.providerType && a.displayName == b.displayName &&
               a.email == b.email && a.token == b.token && a.userId == b.userId && a.syncState == b.syncState;
    }
};

} // namespace vsp
