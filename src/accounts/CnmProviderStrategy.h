#pragma once

// The catalogue service's provider strategy: password sign-in (its user accounts, with the
// sign-in proxy of its download host as fallback), browser sign-in through a loopback
// listener, token refresh with retries while the service answers its health probe, and the
// purchase sync that turns the user's grants into hymn ids by means of the hymn catalogue.
//
// Tokens, passwords and callback addresses never reach a log line. UI thread only.

#include "accounts/HymnProviderStrategy.h"
#include "model/Json.h"
#include "model/StateMachine.h"

#include <QFuture>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace vsp {

class Scheduler;
namespace net {
class HttpClient;
}

/// A successful token refresh.
struct CnmAuthRefreshResult {
    /// Trimmed, never empty.
    QString token{};
    std::optional<QString> userId{};
    std::optional<QString> email{};
    /// The user record of the reply; an empty object when there was none.
    Json record = Json::object();
};

// The browser sign-in's flow: a closed family of states and events with a pure transition.

inline const QString webSignInTimedOutMessage = QStringLiteral("Web sign-in timed out. Please try again.");

struct OAuthIdle {
    friend bool operator==(const OAuthIdle&, const OAuthIdle&) = default;
};
struct OAuthAwaitingBrowserCallback {
    int port = 0;
    friend bool operator==(const OAuthAwaitingBrowserCallback&,
                           const OAuthAwaitingBrowserCallback&) = default;
};
struct OAuthCallbackReceived {
    /// Holds the token: never logged.
    QString callbackUrl{};
    friend bool operator==(const OAuthCallbackReceived&, const OAuthCallbackReceived&) = default;
};
struct OAuthRefreshingToken {
    int attempt = 0;
    int maxAttempts = 3;
    friend bool operator==(const OAuthRefreshingToken&, const OAuthRefreshingToken&) = default;
};
struct OAuthAuthenticated {
    ConnectedHymnAccount account{};
    friend bool operator==(const OAuthAuthenticated&, const OAuthAuthenticated&) = default;
};
struct OAuthTimedOut {
    QString message = webSignInTimedOutMessage;
    friend bool operator==(const OAuthTimedOut&, const OAuthTimedOut&) = default;
};
struct OAuthFailed {
    QString message{};
    friend bool operator==(const OAuthFailed&, const OAuthFailed&) = default;
};
using OAuthFlowState = std::variant<OAuthIdle, OAuthAwaitingBrowserCallback, OAuthCallbackReceived,
                                    OAuthRefreshingToken, OAuthAuthenticated, OAuthTimedOut, OAuthFailed>;

struct OAuthBrowserAuthStarted {
    int port = 0;
};
struct OAuthCallbackArrived {
    QString callbackUrl{};
};
struct OAuthTokenRefreshAttempted {
    int attempt = 0;
    int maxAttempts = 3;
};
struct OAuthFlowSucceeded {
    ConnectedHymnAccount account{};
};
struct OAuthFlowTimedOut {};
struct OAuthFlowErrored {
    QString message{};
};
using OAuthFlowEvent = std::variant<OAuthBrowserAuthStarted, OAuthCallbackArrived, OAuthTokenRefreshAttempted,
                                    OAuthFlowSucceeded, OAuthFlowTimedOut, OAuthFlowErrored>;
using OAuthFlowMachine = StateMachine<OAuthFlowState, OAuthFlowEvent>;

OAuthFlowState transitionOAuthFlow(const OAuthFlowState& state, const OAuthFlowEvent& event);

/// The state values this process handed to the browser, each valid for the browser sign-in's
/// time limit. A callback address pasted by the user is accepted only with one of them, once.
class OAuthStateRegistry {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit OAuthStateRegistry(std::chrono::milliseconds lifetime, Clock clock = {});

    void issue(const QString& state);
    /// True, and forgets it, when `state` was issued within the lifetime and not used yet.
    bool consume(const QString& state);
    void revoke(const QString& state);

private:
    std::chrono::milliseconds lifetime_;
    Clock clock_;
    std::map<QString, std::chrono::steady_clock::time_point> issued_;
};

class CnmProviderStrategy final : public HymnProviderStrategy {
public:
    struct Settings {
        int maxRefreshAttempts = 3;
        /// Attempt n waits n times this.
        std::chrono::milliseconds retryDelay{250};
        /// How long a browser sign-in waits for its callback.
        std::chrono::milliseconds webSignInTimeout{300'000};
    };

    /// `http` and `scheduler` (retry waits, the browser sign-in's time limit) must outlive the
    /// strategy. The browser is opened through openExternalUrl.
    CnmProviderStrategy(net::HttpClient& http, Scheduler& scheduler, Settings settings);
    CnmProviderStrategy(net::HttpClient& http, Scheduler& scheduler);

    QFuture<ConnectedHymnAccount> authenticate(const HymnCatalogRef& catalog,
                                               const std::optional<QString>& displayName,
                                               const QString& password,
                                               const QString& username) const override;
    std::optional<QFuture<ConnectedHymnAccount>>
    authenticateWithWeb(const HymnCatalogRef& catalog,
                        const std::optional<QString>& displayName) const override;
    QFuture<ConnectedHymnAccount>
    refreshAccountSessionAndPurchases(const ConnectedHymnAccount& account,
                                      const HymnCatalogRef& catalog) const override;

    /// Whether the user-name field holds a pasted browser callback instead of a user name.
    static bool isWebCallbackInput(const QString& username, const QString& password);

    /// True when the API host's or else the download host's health probe answers 200. Never fails.
    QFuture<bool> checkHealth() const;
    /// One token refresh; none for an empty token or any failure. Never fails.
    QFuture<std::optional<CnmAuthRefreshResult>> tryRefreshAuthOnce(const QString& token) const;
    /// A refresh, then up to maxRefreshAttempts retries while the service is healthy.
    QFuture<std::optional<CnmAuthRefreshResult>>
    refreshAuthWithRetry(const QString& token, std::shared_ptr<OAuthFlowMachine> flowMachine) const;
    /// The account with the token and user id that worked, and its purchases.
    QFuture<std::pair<ConnectedHymnAccount, QSet<QString>>>
    syncPurchasesWithAccountUpdate(const ConnectedHymnAccount& account, const HymnCatalogRef& catalog) const;
    /// A browser callback address (from the listener or pasted) turned into a verified account.
    QFuture<ConnectedHymnAccount>
    authenticateFromWebCallback(const QString& callbackUrl, const HymnCatalogRef& catalog,
                                const std::optional<QString>& displayName,
                                std::shared_ptr<OAuthFlowMachine> flowMachine) const;

    /// The hymn ids of an access reply; throws when the reply is not of the expected form.
    static QSet<QString> parseAccessibleHymnIds(const QByteArray& body, const HymnCatalogRef& catalog,
                                                const QSet<QString>& previousIds);
    static QString parseError(const QByteArray& body, const QString& fallback);
    static std::optional<Json> decodeJwtPayload(const QString& token);
    static std::optional<QString> extractJwtUserId(const QString& token);
    static std::optional<QString> resolveUserId(const ConnectedHymnAccount& account);
    static bool isAnonymousOrInvalidIdentifier(const std::optional<QString>& value);
    static bool isAnonymousUserRecord(const Json* record, const QString& token);
    /// 24 secure random bytes as base64url without "=": 32 characters.
    static QString generateOAuthState();
    /// The web host's login page with "app_callback", "prompt" and "state".
    QUrl buildWebAuthUri(const QString& callbackUrl, const QString& state) const;

    OAuthStateRegistry& issuedStates() const { return *issuedStates_; }

private:
    net::HttpClient& http_;
    Scheduler& scheduler_;
    Settings settings_;
    std::shared_ptr<OAuthStateRegistry> issuedStates_;
};

} // namespace vsp
