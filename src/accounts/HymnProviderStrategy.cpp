/*
 * Signs accounts in at the music publisher with a user name and password, fetches the hymn ids
 * they may download, and supplies the default behaviour other providers inherit. A sign-in posts
 * the credentials, builds an account from the reply, then calls the purchase sync with the new
 * token, so one future covers both requests. Failures travel as exceptions inside the futures, and
 * once an account exists a failed sync becomes part of its state instead of failing the sign-in.
 * Accounts are values here: each step returns a changed copy, and storing it is left to the
 * caller.
 */
#include "accounts/HymnProviderStrategy.h"

#include "accounts/AccountAsync.h"
#include "model/Json.h"
#include "model/JsonParse.h"
#include "model/Logger.h"

namespace vsp {

namespace {

log::Logger tlmLog() { return log::Logger::get(QStringLiteral("vsp.hymns.tlm")); }

// The publisher's requests name no time limit; they get the catalogue service's usual one.
constexpr std::chrono::milliseconds tlmTimeout{10'000};

} // namespace

QString newAccountId(const QString& prefix)
{
    return prefix + QString::number(DateTime::now().microsecondsSinceEpoch());
}

// A name of blanks only counts as none: "  " gives the fallback, while " Home " gives "Home".
QString displayNameOr(const std::optional<QString>& displayName, const QString& fallback)
{
    const QString trimmed = displayName ? displayName->trimmed() : QString();
    return trimmed.isEmpty() ? fallback : trimmed;
}

std::optional<QFuture<ConnectedHymnAccount>>
HymnProviderStrategy::authenticateWithWeb(const HymnCatalogRef&, const std::optional<QString>&) const
{
    // No future at all, rather than a failed one, so a caller can tell at once that there is no
    // browser sign-in.
    return std::nullopt;
}

QFuture<QSet<QString>> HymnProviderStrategy::syncPurchases(const ConnectedHymnAccount&) const
{
    // The default refresh below builds on this call, so a provider that overrides neither method
    // gets this failure from both.
    return failedFuture<QSet<QString>>(AccountError(QStringLiteral("This provider has no purchase list")));
}

QFuture<ConnectedHymnAccount>
HymnProviderStrategy::refreshAccountSessionAndPurchases(const ConnectedHymnAccount& account,
                                                        const HymnCatalogRef&) const
{
    // The account is captured by value because the caller's reference may be gone when the ids
    // arrive. A failed sync skips this step and reaches the caller as the future's failure,
    // leaving the caller's account as it was.
    return syncPurchases(account).then(accountsContext(), [account](const QSet<QString>& ids) {
        // No state is passed, so copyWith derives it: with the error cleared, loading off and a
        // time given, the result is AccountSynced.
        return account.copyWith({.purchasedIds = ids,
                                 .lastSyncedAt = DateTime::now(),
                                 .clearLastError = true,
                                 .isLoading = false});
    });
}

QString TlmProviderStrategy::parseError(const QByteArray& body, const QString& fallback)
{
    try {
        const Json json = json::parse(body);
        if (!json.is_object()) {
            // Caught below, so a reply such as a bare list ends in the fallback just like
            // unreadable JSON.
            throw JsonTypeError("not an object");
        }
        // The order is the precedence: a reply holding both "message" and "details" yields
        // "message". A value that is not a string is still used, in its text form.
        for (const char* key : {"error", "message", "details"}) {
            if (const Json* value = json::find(json, key)) {
                return json::textForm(*value);
            }
        }
        return fallback;
    } catch (const std::exception&) {
        tlmLog().fine(QStringLiteral("Failed to parse TLM error response JSON"));
        return fallback;
    }
}

QFuture<ConnectedHymnAccount> TlmProviderStrategy::authenticate(const HymnCatalogRef&,
                                                                const std::optional<QString>& displayName,
                                                                const QString& password,
                                                                const QString& username) const
{
    // Only the user name is trimmed; blanks in a password may be part of it, so it is sent as
    // typed.
    const QString user = username.trimmed();
    if (user.isEmpty() || password.isEmpty()) {
        return failedFuture<ConnectedHymnAccount>(
            AccountError(QStringLiteral("Please enter both username and password")));
    }
    Json body = Json::object();
    body["username"] = user;
    body["password"] = password;
    net::HttpRequest request{
        .method = QByteArrayLiteral("POST"),
        .host = net::Host::CatalogDownload,
        .path = QStringLiteral("/api/tlm/auth"),
        .headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
                    {QByteArrayLiteral("Origin"), http_.baseUrls().of(net::Host::CatalogDownload).toUtf8()}},
        .body = QByteArray::fromStdString(body.dump()),
        .timeout = tlmTimeout,
    };
    // Settled before the request goes out, since the displayName reference need not live until the
    // reply.
    const QString name = displayNameOr(displayName, QStringLiteral("Tessaline Music"));
    return sendRequest(http_, std::move(request))
        .then(accountsContext(),
              [this, name](const net::HttpResult& result) -> QFuture<ConnectedHymnAccount> {
                  // A throw in this continuation becomes the failure of the returned future. The
                  // continuation also uses this strategy, which must therefore live until the
                  // reply has been handled.
                  if (!result.hasResponse()) {
                      throw NetworkFailure(result.error());
                  }
                  const net::HttpResponse& response = result.response();
                  if (response.status != 200) {
                      throw AccountError(parseError(
                          response.body, QStringLiteral("Authentication failed (%1)").arg(response.status)));
                  }
                  Json reply;
                  try {
                      reply = json::parse(response.body);
                  } catch (const std::exception&) {
                      throw AccountError(QStringLiteral("The sign-in reply could not be read"));
                  }
                  const Json* token = json::find(reply, "access_token");
                  const Json* email = json::find(reply, "email");
                  if (token == nullptr || !token->is_string() || email == nullptr || !email->is_string()) {
                      throw AccountError(QStringLiteral("The sign-in reply could not be read"));
                  }
                  const ConnectedHymnAccount account{
                      .id = newAccountId(QStringLiteral("tlm_")),
                      .providerType = HymnProviderType::tlm,
                      .displayName = name,
                      .email = email->get<QString>(),
                      .token = token->get<QString>(),
                  };
                  // From here on the sign-in has succeeded. The failure handler sits on this inner
                  // chain only, so it catches sync errors but not the refusals thrown above.
                  return syncPurchases(account)
                      .then(accountsContext(),
                            [account](const QSet<QString>& ids) {
                                if (ids.isEmpty()) {
                                    tlmLog().warning(QStringLiteral(
                                        "TLM sign-in succeeded but purchase sync returned 0 songs"));
                                }
                                return account.copyWith(
                                    {.purchasedIds = ids,
                                     .syncState = AccountSynced{.lastSyncedAt = DateTime::now()}});
                            })
                      .onFailed(accountsContext(), [account](const std::exception& e) {
                          tlmLog().warning(QStringLiteral("TLM purchase sync failed after sign-in"),
                                           log::ErrorInfo::from(e));
                          // The account keeps its token and has no purchases yet; the message
                          // decides between AccountReauthRequired and AccountSyncError.
                          return account.applySyncEvent(AccountSyncFailed{
                              ConnectedHymnAccount::normalizeErrorMessage(QString::fromUtf8(e.what()))});
                      });
              })
        .unwrap();
}

QFuture<QSet<QString>> TlmProviderStrategy::syncPurchases(const ConnectedHymnAccount& account) const
{
    if (account.token.isEmpty()) {
        // Without a token no request is sent, and the ids already known come back unchanged.
        return readyFuture(account.purchasedIds);
    }
    net::HttpRequest request{
        .method = QByteArrayLiteral("GET"),
        .host = net::Host::CatalogDownload,
        .path = QStringLiteral("/api/hymns?provider=tlm"),
        .headers = {{QByteArrayLiteral("Authorization"), "Bearer " + account.token.toUtf8()},
                    {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
        .timeout = tlmTimeout,
    };
    return sendRequest(http_, std::move(request)).then(accountsContext(), [](const net::HttpResult& result) {
        if (!result.hasResponse()) {
            throw NetworkFailure(result.error());
        }
        const net::HttpResponse& response = result.response();
        if (response.status != 200) {
            throw AccountError(parseError(
                response.body, QStringLiteral("Failed to fetch purchases (%1)").arg(response.status)));
        }
        Json list;
        try {
            list = json::parse(response.body);
        } catch (const std::exception&) {
            throw AccountError(QStringLiteral("The purchase list could not be read"));
        }
        // Valid JSON of another shape is refused, so it cannot pass for an account with no
        // purchases; an empty list can, and gives an empty set.
        if (!list.is_array()) {
            throw AccountError(QStringLiteral("The purchase list could not be read"));
        }
        QSet<QString> ids;
        for (const Json& element : list) {
            // Elements without an id are skipped, and repeated ids merge: three elements with the
            // ids 12, 12 and none give a set of one.
            if (const Json* id = json::find(element, "id")) {
                ids.insert(json::textForm(*id));
            }
        }
        return ids;
    });
}

} // namespace vsp
