#pragma once

// One signed-in music-library account at one of the two hymn providers: its access token, the
// identity the provider returned, the hymn ids it may download with sheet music, and the state
// of its last purchase sync. Pure values; any thread.

#include "model/DateTime.h"
#include "model/Json.h"
#include "model/StateMachine.h"

#include <QSet>
#include <QString>
#include <QStringView>
#include <array>
#include <memory>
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
/// The value whose name equals `text` exactly or ignoring case; none for a name this version does
/// not know (a newer version's provider): such an account is never taken for another provider's,
/// whose host would then receive its token.
std::optional<HymnProviderType> hymnProviderTypeFromString(QStringView text);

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

// What happens to a sync.

struct AccountSyncStarted {};
struct AccountSyncSucceeded {
    DateTime syncedAt{};
};
/// `message` is already worded for users (normalizeErrorMessage).
struct AccountSyncFailed {
    QString message{};
};

using AccountSyncEvent = std::variant<AccountSyncStarted, AccountSyncSucceeded, AccountSyncFailed>;
using AccountSyncMachine = StateMachine<AccountSyncState, AccountSyncEvent>;

/// The same from every state: started keeps the last success time, a failure becomes
/// AccountReauthRequired for authentication errors and AccountSyncError otherwise. Pure.
AccountSyncState transitionAccountSync(const AccountSyncState& state, const AccountSyncEvent& event);

/// The state of the fields older versions stored: loading, else an error (re-authentication
/// for authentication errors), else synced at that time, else idle.
AccountSyncState accountSyncStateFromLegacy(bool isLoading, const std::optional<QString>& lastError,
                                            const std::optional<DateTime>& lastSyncedAt);

/// The time a state carries (none for AccountSyncIdle).
std::optional<DateTime> lastSyncedAtOf(const AccountSyncState& state);
/// The message of AccountSyncError and AccountReauthRequired; none for the other states.
std::optional<QString> lastErrorOf(const AccountSyncState& state);

/// The changes of ConnectedHymnAccount::copyWith; an absent field keeps the current value.
struct AccountChanges {
    std::optional<QString> id = std::nullopt;
    std::optional<QString> email = std::nullopt;
    std::optional<QString> token = std::nullopt;
    std::optional<QString> userId = std::nullopt;
    std::optional<QSet<QString>> purchasedIds = std::nullopt;
    std::optional<DateTime> lastSyncedAt = std::nullopt;
    std::optional<QString> lastError = std::nullopt;
    bool clearLastError = false;
    std::optional<bool> isLoading = std::nullopt;
    /// Given: the new state as is; otherwise it is derived from the error, loading and time.
    std::optional<AccountSyncState> syncState = std::nullopt;
};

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
    /// The stored keys this version does not know (a newer version's), in their stored order;
    /// written back unchanged after the known ones. Kept by copyWith.
    Json otherFields = Json::object();

    std::optional<DateTime> lastSyncedAt() const { return lastSyncedAtOf(syncState); }
    std::optional<QString> lastError() const { return lastErrorOf(syncState); }
    bool isLoading() const { return std::holds_alternative<AccountSyncing>(syncState); }

    /// A new account; provider and display name never change, and a user id cannot be cleared.
    ConnectedHymnAccount copyWith(const AccountChanges& changes) const;
    /// A machine over this account's sync state; the caller owns it.
    std::unique_ptr<AccountSyncMachine> createSyncMachine() const;
    /// The account in the state the event leads to.
    ConnectedHymnAccount applySyncEvent(const AccountSyncEvent& event) const;

    /// Whether a sync error means the user must sign in again (token or session refused).
    static bool isAuthError(QStringView message);
    /// The text users see for a failure's text form: authentication and network failures get
    /// fixed texts, other messages lose a leading "Exception: " and are cut to
    /// kMaxAccountErrorChars. Idempotent.
    static QString normalizeErrorMessage(const QString& message);

    // Two accounts that differ only in their purchases are the same account: a purchase sync
    // replaces an account without making it a different one.
    friend bool operator==(const ConnectedHymnAccount& a, const ConnectedHymnAccount& b)
    {
        return a.id == b.id && a.providerType == b.providerType && a.displayName == b.displayName &&
               a.email == b.email && a.token == b.token && a.userId == b.userId && a.syncState == b.syncState;
    }
};

/// The bounds of an account: a sign-in answer, a purchase sync or a stored record holding more is
/// refused, so that no answer can make the account list (saved whole at every change) costly to
/// keep. Each is far above what a provider gives: tokens of a few hundred characters, a
/// catalogue of a few thousand hymns.
/// The access token; a longer one would not pass the header limits of most web servers anyway.
inline constexpr qsizetype kMaxAccountTokenChars = 16'384;
/// The id, display name, e-mail (at most 320 characters by the mail standards) and user id.
inline constexpr qsizetype kMaxAccountFieldChars = 320;
/// Hymn ids an account may have purchased, and the length of each.
inline constexpr qsizetype kMaxPurchasedIds = 50'000;
inline constexpr qsizetype kMaxPurchasedIdChars = 200;
/// A sync error as users read it; a longer message is cut (normalizeErrorMessage).
inline constexpr qsizetype kMaxAccountErrorChars = 500;

/// The first bound that `account` passes, as a phrase naming it ("the access token is too long
/// (8,388,608 characters; at most 16,384)"); none when it is within every bound. Any thread.
std::optional<QString> accountBoundsBreach(const ConnectedHymnAccount& account);

/// The stored form (keys "id", "providerType", "displayName", "email", "token", "userId",
/// "purchasedIds", "lastSyncedAt", "lastError", then the account's otherFields). It holds the
/// token: it goes only to the secure store, never to a log or a preference.
Json toJson(const ConnectedHymnAccount& account);
/// Reads the stored form; keys it does not know go to otherFields. JsonTypeError when "id" is
/// missing, a present key holds another JSON type than its own, or "providerType" names a
/// provider this version does not know; the sync state is derived from "lastError" and
/// "lastSyncedAt".
ConnectedHymnAccount connectedHymnAccountFromJson(const Json& json);

} // namespace vsp
