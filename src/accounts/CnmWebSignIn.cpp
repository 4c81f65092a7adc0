// The catalogue service's browser sign-in: the login page opens in the default browser, which
// comes back to a listener on 127.0.0.1 with an access token; the token is verified by a
// refresh at the service before an account is made of it.

#include "accounts/AccountAsync.h"
#include "accounts/CnmProviderStrategy.h"
#include "model/ExternalUrl.h"
#include "model/JsonParse.h"
#include "model/Logger.h"
#include "model/Overloaded.h"
#include "model/Scheduler.h"
#include "net/HttpClient.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace vsp {

namespace {

log::Logger cnmLog() { return log::Logger::get(QStringLiteral("vsp.hymns.cnm")); }

const QString guestMessage = QStringLiteral(
    "Browser sign-in returned an anonymous or guest session. Please sign in with your Cantorium account.");
const QString unverifiedMessage =
    QStringLiteral("Browser sign-in session could not be verified. Please sign in again.");
const QString invalidAccountMessage =
    QStringLiteral("Browser sign-in did not return a valid Cantorium account. Please sign in again.");

// A browser sends a short request line and a few headers; anything longer is not a callback.
constexpr qsizetype maxCallbackRequestBytes = 16 * 1024;

const char* const successPage = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Signed In - Vesperline</title>
<style>
  html, body { height: 100%; margin: 0; }
  body { display: flex; align-items: center; justify-content: center; background: #0b0b0f; color: #e8e8ee;
         font-family: system-ui, -apple-system, "Segoe UI", sans-serif; }
  .card { background: #17171e; border-radius: 16px; padding: 40px 48px; text-align: center; max-width: 420px;
          box-shadow: 0 8px 32px rgba(0, 0, 0, 0.45); }
  .badge { width: 56px; height: 56px; margin: 0 auto 20px; border-radius: 50%; background: #22c55e; color: #0b0b0f;
           font-size: 30px; line-height: 56px; font-weight: 700; }
  h1 { font-size: 22px; margin: 0 0 12px; }
  p { margin: 0; color: #b4b4c0; line-height: 1.5; }
</style>
</head>
<body>
<div class="card">
  <div class="badge">&#x2713;</div>
  <h1>Signed in to Cantorium</h1>
  <p>Your account is now connected. You can close this browser tab and return to Vesperline.</p>
</div>
<script>try { window.close(); } catch (e) {}</script>
</body>
</html>
)";

QString queryValue(const QUrlQuery& query, const QString& key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded).trimmed();
}

QString tokenOf(const QUrlQuery& query)
{
    const QString token = queryValue(query, QStringLiteral("token"));
    return token.isEmpty() ? queryValue(query, QStringLiteral("access_token")) : token;
}

bool isTerminal(const OAuthFlowState& state)
{
    return std::holds_alternative<OAuthFailed>(state) || std::holds_alternative<OAuthTimedOut>(state) ||
           std::holds_alternative<OAuthAuthenticated>(state);
}

/// One browser sign-in's listener, time limit and completion. Lives until the sign-in ends.
// The listener answers one GET per connection on the UI thread's event loop; a QTcpServer
// with a bounded request reader does that without running a second event loop (Asio) beside
// Qt's, and Qt's own HTTP server module is not part of this platform's Qt.
class WebSignInSession final : public QObject {
public:
    WebSignInSession(std::shared_ptr<OAuthFlowMachine> machine, QString expectedState)
        : machine_(std::move(machine))
        , expectedState_(std::move(expectedState))
    {
        completion_.start();
        connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    /// Listens on 127.0.0.1 with a port the system chooses; throws when it cannot.
    int listen()
    {
        server_.setMaxPendingConnections(1);
        if (!server_.listen(QHostAddress(QHostAddress::LocalHost), 0)) {
            throw AccountError(QStringLiteral("Could not start the sign-in listener: ") +
                               server_.errorString());
        }
        port_ = server_.serverPort();
        return port_;
    }

    QFuture<QString> callback() { return completion_.future(); }

    void startTimer(Scheduler& scheduler, std::chrono::milliseconds limit)
    {
        timer_ = scheduler.singleShot(limit, [this] {
            machine_->dispatch(OAuthFlowTimedOut{});
            if (!completed_) {
                completed_ = true;
                completion_.setException(std::make_exception_ptr(AccountError(webSignInTimedOutMessage)));
                completion_.finish();
            }
            server_.close();
        });
    }

    void fail(const QString& message)
    {
        if (!completed_) {
            completed_ = true;
            completion_.setException(std::make_exception_ptr(AccountError(message)));
            completion_.finish();
        }
    }

    /// Ends the sign-in: no timer, no listener, no open connections.
    void close()
    {
        timer_.cancel();
        server_.close();
        for (const QPointer<QTcpSocket>& socket : sockets_) {
            if (socket) {
                socket->abort();
            }
        }
        sockets_.clear();
        fail(QStringLiteral("The browser sign-in ended"));
    }

    int port() const { return port_; }

private:
    void accept()
    {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            sockets_.append(socket);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->size() > maxCallbackRequestBytes) {
                    socket->abort();
                    return;
                }
                if (buffer->contains("\r\n\r\n")) {
                    answer(socket, *buffer);
                }
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void reply(QTcpSocket* socket, int status, const char* reason, const QByteArray& type,
               const QByteArray& body)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
        if (!type.isEmpty()) {
            out += "Content-Type: " + type + "\r\n";
        }
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    void answer(QTcpSocket* socket, const QByteArray& request)
    {
        socket->disconnect(this);
        const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
        const QByteArray target = requestLine.value(1);
        const QUrl url(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(target));
        const QUrlQuery query(url);
        const QString token = tokenOf(query);
        const QString state = queryValue(query, QStringLiteral("state"));
        if (!url.path().contains(QLatin1String("callback")) || token.isEmpty()) {
            reply(socket, 404, "Not Found", {}, {});
            return;
        }
        if (state != expectedState_ || completed_) {
            cnmLog().warning(
                QStringLiteral("Rejected loopback OAuth callback with missing or mismatched state"));
            reply(socket, 403, "Forbidden", "text/plain; charset=utf-8", "Invalid OAuth state");
            return;
        }
        reply(socket, 200, "OK", "text/html; charset=utf-8", QByteArray(successPage));
        const QString callbackUrl =
            QStringLiteral("http://127.0.0.1:%1").arg(port_) + QString::fromLatin1(target);
        machine_->dispatch(OAuthCallbackArrived{.callbackUrl = callbackUrl});
        completed_ = true;
        completion_.addResult(callbackUrl);
        completion_.finish();
        server_.close();
    }

    std::shared_ptr<OAuthFlowMachine> machine_;
    QString expectedState_;
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> sockets_;
    QPromise<QString> completion_;
    bool completed_ = false;
    TimerHandle timer_;
    int port_ = 0;
};

/// The user record a callback carries as base64url JSON or as plain JSON; none when absent or
/// not an object.
std::optional<Json> userRecordOf(const QString& userParam)
{
    if (userParam.isEmpty()) {
        return std::nullopt;
    }
    QByteArray encoded = userParam.toLatin1();
    while (encoded.size() % 4 != 0) {
        encoded.append('=');
    }
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64UrlEncoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) {
        try {
            const QByteArray& bytes = decoded.decoded;
            const Json json = json::parse(bytes);
            return json.is_object() ? std::optional<Json>(json) : std::nullopt;
        } catch (const std::exception&) {
        }
    }
    cnmLog().fine(QStringLiteral("User param was not base64url JSON; trying raw JSON"));
    try {
        const QByteArray raw = userParam.toUtf8();
        const Json json = json::parse(raw);
        return json.is_object() ? std::optional<Json>(json) : std::nullopt;
    } catch (const std::exception&) {
        cnmLog().fine(QStringLiteral("Failed to parse raw JSON user param from callback"));
        return std::nullopt;
    }
}

} // namespace

OAuthFlowState transitionOAuthFlow(const OAuthFlowState& state, const OAuthFlowEvent& event)
{
    const bool idle = std::holds_alternative<OAuthIdle>(state);
    const bool awaiting = std::holds_alternative<OAuthAwaitingBrowserCallback>(state);
    const bool received = std::holds_alternative<OAuthCallbackReceived>(state);
    const bool refreshing = std::holds_alternative<OAuthRefreshingToken>(state);
    return std::visit(
        overloaded{
            [&](const OAuthBrowserAuthStarted& e) -> OAuthFlowState {
                return idle ? OAuthFlowState(OAuthAwaitingBrowserCallback{e.port}) : state;
            },
            [&](const OAuthCallbackArrived& e) -> OAuthFlowState {
                return idle || awaiting ? OAuthFlowState(OAuthCallbackReceived{e.callbackUrl}) : state;
            },
            [&](const OAuthTokenRefreshAttempted& e) -> OAuthFlowState {
                return idle || received || refreshing
                           ? OAuthFlowState(OAuthRefreshingToken{.attempt = e.attempt, .maxAttempts = 3})
                           : state;
            },
            [&](const OAuthFlowSucceeded& e) -> OAuthFlowState {
                return received || refreshing ? OAuthFlowState(OAuthAuthenticated{e.account}) : state;
            },
            [&](const OAuthFlowTimedOut&) -> OAuthFlowState {
                return awaiting ? OAuthFlowState(OAuthTimedOut{}) : state;
            },
            [&](const OAuthFlowErrored& e) -> OAuthFlowState {
                return idle || awaiting || received || refreshing ? OAuthFlowState(OAuthFailed{e.message})
                                                                  : state;
            },
        },
        event);
}

QFuture<ConnectedHymnAccount>
CnmProviderStrategy::authenticateFromWebCallback(const QString& callbackUrl, const HymnCatalogRef& catalog,
                                                 const std::optional<QString>& displayName,
                                                 std::shared_ptr<OAuthFlowMachine> flowMachine) const
{
    auto failWith = [flowMachine](const QString& message) {
        if (flowMachine) {
            flowMachine->dispatch(OAuthFlowErrored{message});
        }
        return failedFuture<ConnectedHymnAccount>(AccountError(message));
    };
    const QUrlQuery query{QUrl(callbackUrl.trimmed())};
    const QString token = tokenOf(query);
    if (token.isEmpty()) {
        return failWith(QStringLiteral("Authentication token is missing from web sign-in."));
    }
    QString userId = queryValue(query, QStringLiteral("user_id"));
    if (userId.isEmpty()) {
        userId = queryValue(query, QStringLiteral("userId"));
    }
    const std::optional<Json> record = userRecordOf(queryValue(query, QStringLiteral("user")));
    std::optional<QString> userEmail;
    if (record) {
        if (const Json* email = json::find(*record, "email")) {
            if (!email->is_string()) {
                return failWith(invalidAccountMessage);
            }
            userEmail = email->get<QString>().trimmed();
        }
    }
    if (isAnonymousUserRecord(record ? &*record : nullptr, token) ||
        (!userId.isEmpty() && isAnonymousOrInvalidIdentifier(userId))) {
        return failWith(guestMessage);
    }
    const QString name = displayNameOr(displayName, QStringLiteral("Cantorium"));
    return refreshAuthWithRetry(token, flowMachine)
        .then(accountsContext(),
              [this, flowMachine, failWith, userId, userEmail, name, catalog](
                  const std::optional<CnmAuthRefreshResult>& refreshed) -> QFuture<ConnectedHymnAccount> {
                  if (!refreshed) {
                      return failWith(unverifiedMessage);
                  }
                  if (isAnonymousUserRecord(&refreshed->record, refreshed->token)) {
                      return failWith(guestMessage);
                  }
                  QString id = userId;
                  if (refreshed->userId && !isAnonymousOrInvalidIdentifier(refreshed->userId->trimmed())) {
                      id = refreshed->userId->trimmed();
                  }
                  QString email;
                  if (refreshed->email && !refreshed->email->trimmed().isEmpty()) {
                      email = refreshed->email->trimmed();
                  } else if (userEmail) {
                      email = *userEmail;
                  }
                  if (isAnonymousOrInvalidIdentifier(id)) {
                      if (const Json* recordId = json::find(refreshed->record, "id")) {
                          id = json::textForm(*recordId).trimmed();
                      } else {
                          id.clear();
                      }
                  }
                  if (isAnonymousOrInvalidIdentifier(id)) {
                      id = extractJwtUserId(refreshed->token).value_or(QString());
                  }
                  if (isAnonymousOrInvalidIdentifier(id) || isAnonymousOrInvalidIdentifier(email) ||
                      !email.contains(QLatin1Char('@'))) {
                      return failWith(invalidAccountMessage);
                  }
                  const ConnectedHymnAccount account{
                      .id = newAccountId(QStringLiteral("cnm_")),
                      .providerType = HymnProviderType::cnm,
                      .displayName = name,
                      .email = email,
                      .token = refreshed->token,
                      .userId = id,
                  };
                  return syncPurchasesWithAccountUpdate(account, catalog)
                      .then(accountsContext(),
                            [](const std::pair<ConnectedHymnAccount, QSet<QString>>& synced) {
                                return synced.first.copyWith(
                                    {.purchasedIds = synced.second,
                                     .syncState = AccountSynced{.lastSyncedAt = DateTime::now()}});
                            })
                      .onFailed(
                          accountsContext(),
                          [account](const std::exception& e) {
                              return account.applySyncEvent(AccountSyncFailed{
                                  ConnectedHymnAccount::normalizeErrorMessage(QString::fromUtf8(e.what()))});
                          })
                      .then(accountsContext(), [flowMachine](const ConnectedHymnAccount& done) {
                          if (flowMachine) {
                              flowMachine->dispatch(OAuthFlowSucceeded{done});
                          }
                          return done;
                      });
              })
        .unwrap();
}

std::optional<QFuture<ConnectedHymnAccount>>
CnmProviderStrategy::authenticateWithWeb(const HymnCatalogRef& catalog,
                                         const std::optional<QString>& displayName) const
{
    if (!http_.isConfigured(net::Host::CatalogWeb)) {
        return failedFuture<ConnectedHymnAccount>(
            AccountError(net::hostDescription(net::Host::CatalogWeb) +
                         QStringLiteral(" is not configured in this build")));
    }
    auto machine = std::make_shared<OAuthFlowMachine>(OAuthIdle{}, &transitionOAuthFlow);
    const QString state = generateOAuthState();
    // Deleted from the event loop once the sign-in has ended, never from inside its own signals.
    std::shared_ptr<WebSignInSession> session(new WebSignInSession(machine, state),
                                              [](WebSignInSession* s) { s->deleteLater(); });
    int port = 0;
    try {
        port = session->listen();
    } catch (...) {
        return failedFuture<ConnectedHymnAccount>(std::current_exception());
    }
    machine->dispatch(OAuthBrowserAuthStarted{port});
    issuedStates_->issue(state);
    const QString callbackAddress = QStringLiteral("http://127.0.0.1:%1/auth/callback").arg(port);
    session->startTimer(scheduler_, settings_.webSignInTimeout);
    if (!openExternalUrl(buildWebAuthUri(callbackAddress, state))) {
        const QString message = QStringLiteral("Could not open browser for web sign-in.");
        machine->dispatch(OAuthFlowErrored{message});
        session->fail(message);
    }

    auto registry = issuedStates_;
    auto end = [session, machine, registry, state] {
        registry->revoke(state);
        session->close();
    };
    return session->callback()
        .then(accountsContext(),
              [this, catalog, displayName, machine](const QString& callbackUrl) {
                  return authenticateFromWebCallback(callbackUrl, catalog, displayName, machine);
              })
        .unwrap()
        .then(accountsContext(),
              [end](const ConnectedHymnAccount& account) {
                  end();
                  return account;
              })
        .onFailed(accountsContext(), [end, machine](const std::exception& e) -> ConnectedHymnAccount {
            end();
            if (!isTerminal(machine->state())) {
                machine->dispatch(OAuthFlowErrored{
                    ConnectedHymnAccount::normalizeErrorMessage(QString::fromUtf8(e.what()))});
            }
            machine->dispose();
            throw;
        });
}

} // namespace vsp
