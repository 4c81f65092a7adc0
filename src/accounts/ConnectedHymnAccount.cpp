#include "accounts/ConnectedHymnAccount.h"

#include "model/CopyWith.h"
#include "model/Overloaded.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace vsp {

QString toName(HymnProviderType value)
{
    const std::string_view name = hymnProviderTypeNames[static_cast<std::size_t>(value)];
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString textForm(HymnProviderType value) { return QStringLiteral("HymnProviderType.") + toName(value); }

std::optional<HymnProviderType> hymnProviderTypeFromString(QStringView text)
{
    for (std::size_t i = 0; i < hymnProviderTypeNames.size(); ++i) {
        const auto value = static_cast<HymnProviderType>(i);
        if (text.compare(toName(value), Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<DateTime> lastSyncedAtOf(const AccountSyncState& state)
{
    return std::visit(
        [](const auto& s) -> std::optional<DateTime> {
            if constexpr (std::is_same_v<std::decay_t<decltype(s)>, AccountSyncIdle>) {
                return std::nullopt;
            } else {
                return s.lastSyncedAt;
            }
        },
        state);
}

std::optional<QString> lastErrorOf(const AccountSyncState& state)
{
    if (const auto* error = std::get_if<AccountSyncError>(&state)) {
        return error->lastError;
    }
    if (const auto* reauth = std::get_if<AccountReauthRequired>(&state)) {
        return reauth->lastError;
    }
    return std::nullopt;
}

} // namespace vsp

namespace vsp {

AccountSyncState transitionAccountSync(const AccountSyncState& state, const AccountSyncEvent& event)
{
    return std::visit(overloaded{
                          [&](const AccountSyncStarted&) -> AccountSyncState {
                              return AccountSyncing{.lastSyncedAt = lastSyncedAtOf(state)};
                          },
                          [](const AccountSyncSucceeded& e) -> AccountSyncState {
                              return AccountSynced{.lastSyncedAt = e.syncedAt};
                          },
                          [&](const AccountSyncFailed& e) -> AccountSyncState {
                              if (ConnectedHymnAccount::isAuthError(e.message)) {
                                  return AccountReauthRequired{.lastError = e.message,
                                                               .lastSyncedAt = lastSyncedAtOf(state)};
                              }
                              return AccountSyncError{.lastError = e.message,
                                                      .lastSyncedAt = lastSyncedAtOf(state)};
                          },
                      },
                      event);
}

AccountSyncState accountSyncStateFromLegacy(bool isLoading, const std::optional<QString>& lastError,
                                            const std::optional<DateTime>& lastSyncedAt)
{
    if (isLoading) {
        return AccountSyncing{.lastSyncedAt = lastSyncedAt};
    }
    if (lastError && !lastError->isEmpty()) {
        if (ConnectedHymnAccount::isAuthError(*lastError)) {
            return AccountReauthRequired{.lastError = *lastError, .lastSyncedAt = lastSyncedAt};
        }
        return AccountSyncError{.lastError = *lastError, .lastSyncedAt = lastSyncedAt};
    }
    if (lastSyncedAt) {
        return AccountSynced{.lastSyncedAt = *lastSyncedAt};
    }
    return AccountSyncIdle{};
}

ConnectedHymnAccount ConnectedHymnAccount::copyWith(const AccountChanges& changes) const
{
    ConnectedHymnAccount next = *this;
    applyChange(next.id, changes.id);
    applyChange(next.email, changes.email);
    applyChange(next.token, changes.token);
    if (changes.userId) {
        next.userId = changes.userId;
    }
    applyChange(next.purchasedIds, changes.purchasedIds);
    if (changes.syncState) {
        next.syncState = *changes.syncState;
        return next;
    }
    const std::optional<QString> error =
        changes.clearLastError ? std::nullopt : (changes.lastError ? changes.lastError : lastError());
    const bool loading = changes.isLoading ? *changes.isLoading : (changes.lastError ? false : isLoading());
    const std::optional<DateTime> time = changes.lastSyncedAt ? changes.lastSyncedAt : lastSyncedAt();
    next.syncState = accountSyncStateFromLegacy(loading, error, time);
    return next;
}

std::unique_ptr<AccountSyncMachine> ConnectedHymnAccount::createSyncMachine() const
{
    return std::make_unique<AccountSyncMachine>(syncState, &transitionAccountSync);
}

ConnectedHymnAccount ConnectedHymnAccount::applySyncEvent(const AccountSyncEvent& event) const
{
    const std::unique_ptr<AccountSyncMachine> machine = createSyncMachine();
    machine->dispatch(event);
    AccountSyncState next = machine->state();
    machine->dispose();
    return copyWith({.syncState = std::move(next)});
}

bool ConnectedHymnAccount::isAuthError(QStringView message)
{
    static const char* const markers[] = {
        "invalid pocketbase token",
        "user record",
        "missing or invalid authorization",
        "user id mismatch",
        "session expired",
        "sign in again",
        "unauthorized",
        "failed to authenticate",
        "invalid token",
        "token expired",
        "(401)",
        "(403)",
    };
    const QString lower = message.toString().toLower();
    for (const char* marker : markers) {
        if (lower.contains(QLatin1String(marker))) {
            return true;
        }
    }
    return false;
}

QString ConnectedHymnAccount::normalizeErrorMessage(const QString& message)
{
    QString m = message;
    const qsizetype prefix = m.indexOf(QLatin1String("Exception: "));
    if (prefix >= 0) {
        m.remove(prefix, 11);
    }
    m = m.trimmed();
    if (m.isEmpty()) {
        return QStringLiteral("Unable to sync account purchases. Please try again.");
    }
    if (isAuthError(m)) {
        return QStringLiteral("Session expired. Please sign in again to sync your purchases.");
    }
    // Besides the usual socket and time-out texts, the HTTP seam reports a failed connection
    // as "Connection failed: ..." (see NetworkFailure).
    static const char* const unreachable[] = {"socketexception", "clientexception",  "failed host lookup",
                                              "timed out",       "timeoutexception", "connection failed"};
    const QString lower = m.toLower();
    for (const char* marker : unreachable) {
        if (lower.contains(QLatin1String(marker))) {
            return QStringLiteral(
                "Unable to reach the server. Please check your internet connection and try again.");
        }
    }
    // A server's own error text is shown and stored with the account; a page of it is not.
    if (m.size() > kMaxAccountErrorChars) {
        m = m.left(kMaxAccountErrorChars - 1) + QChar(0x2026);
    }
    return m;
}

std::optional<QString> accountBoundsBreach(const ConnectedHymnAccount& account)
{
    const auto count = [](qsizetype n) { return QLocale(QLocale::English).toString(qlonglong(n)); };
    const auto tooLong = [&](const char* what, const QString& text,
                             qsizetype most) -> std::optional<QString> {
        if (text.size() <= most) {
            return std::nullopt;
        }
        return QStringLiteral("the %1 is too long (%2 characters; at most %3)")
            .arg(QLatin1String(what), count(text.size()), count(most));
    };
    const std::pair<const char*, QString> fields[] = {
        {"account id", account.id},
        {"display name", account.displayName},
        {"e-mail address", account.email},
        {"user id", account.userId.value_or(QString())},
    };
    for (const auto& [what, text] : fields) {
        if (std::optional<QString> breach = tooLong(what, text, kMaxAccountFieldChars)) {
            return breach;
        }
    }
    if (std::optional<QString> breach = tooLong("access token", account.token, kMaxAccountTokenChars)) {
        return breach;
    }
    if (account.purchasedIds.size() > kMaxPurchasedIds) {
        return QStringLiteral("too many purchased hymns (%1; at most %2)")
            .arg(count(account.purchasedIds.size()), count(kMaxPurchasedIds));
    }
    for (const QString& id : account.purchasedIds) {
        if (std::optional<QString> breach = tooLong("purchased hymn id", id, kMaxPurchasedIdChars)) {
            return breach;
        }
    }
    return std::nullopt;
}

Json toJson(const ConnectedHymnAccount& account)
{
    Json out = Json::object();
    out["id"] = account.id;
    out["providerType"] = toName(account.providerType);
    out["displayName"] = account.displayName;
    out["email"] = account.email;
    out["token"] = account.token;
    if (account.userId) {
        out["userId"] = *account.userId;
    }
    QStringList ids(account.purchasedIds.begin(), account.purchasedIds.end());
    ids.sort();
    Json purchased = Json::array();
    for (const QString& id : ids) {
        purchased.push_back(id);
    }
    out["purchasedIds"] = std::move(purchased);
    if (const std::optional<DateTime> time = account.lastSyncedAt()) {
        out["lastSyncedAt"] = time->toLocal().toIso8601();
    }
    if (const std::optional<QString> error = account.lastError()) {
        out["lastError"] = *error;
    }
    for (const auto& [key, value] : account.otherFields.items()) {
        if (!out.contains(key)) {
            out[key] = value;
        }
    }
    return out;
}

ConnectedHymnAccount connectedHymnAccountFromJson(const Json& json)
{
    json::requireObject(json, "connected account");
    const std::optional<QString> id = json::optionalStrictText(json, "id");
    if (!id) {
        throw JsonTypeError("A connected account needs an \"id\"");
    }
    const QString providerName = json::strictText(json, "providerType", QStringLiteral("cnm"));
    const std::optional<HymnProviderType> provider = hymnProviderTypeFromString(providerName);
    if (!provider) {
        throw JsonTypeError(QStringLiteral("the provider \"%1\" of a connected account is not known to this "
                                           "version")
                                .arg(providerName.left(kMaxAccountFieldChars))
                                .toStdString());
    }
    ConnectedHymnAccount account{
        .id = *id,
        .providerType = *provider,
        .displayName = json::strictText(json, "displayName", QStringLiteral("Account")),
        .email = json::strictText(json, "email"),
        .token = json::strictText(json, "token"),
        .userId = json::optionalStrictText(json, "userId"),
    };
    if (const Json* ids = json::array(json, "purchasedIds")) {
        for (const Json& element : *ids) {
            account.purchasedIds.insert(json::textForm(element));
        }
    }
    std::optional<DateTime> lastSyncedAt;
    if (const std::optional<QString> text = json::optionalStrictText(json, "lastSyncedAt")) {
        lastSyncedAt = DateTime::parse(*text);
    }
    account.syncState =
        accountSyncStateFromLegacy(false, json::optionalStrictText(json, "lastError"), lastSyncedAt);
    static constexpr std::string_view knownKeys[] = {"id",           "providerType", "displayName",
                                                     "email",        "token",        "userId",
                                                     "purchasedIds", "lastSyncedAt", "lastError"};
    for (const auto& [key, value] : json.items()) {
        if (std::find(std::begin(knownKeys), std::end(knownKeys), key) == std::end(knownKeys)) {
            account.otherFields[key] = value;
        }
    }
    return account;
}

} // namespace vsp
