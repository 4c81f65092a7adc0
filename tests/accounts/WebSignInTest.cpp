// Browser sign-in at the catalogue service: the loopback listener, its state check and time
// limit, pasted callbacks, and what reaches the log.

#include "AccountTestSupport.h"
#include "accounts/CnmProviderStrategy.h"
#include "model/ExternalUrl.h"
#include "model/Scheduler.h"
#include "net/HttpClient.h"

#include <QTcpSocket>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace vsp::testing;

// A default value, status 0 with no body, stands for a connection that was not made. The tests
// poll for that 0 to learn that the listener has closed.
struct BrowserReply {
    int status = 0;
    QByteArray body;
};

/// What a browser does with the callback address: one GET on 127.0.0.1.
BrowserReply browserGet(int port, const QByteArray& target)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    // A refused connection drops back to the unconnected state, so waiting for both states ends
    // the wait on either outcome. The check after it tells them apart.
    if (!waitUntil([&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        })) {
        return {};
    }
    if (socket.state() != QAbstractSocket::ConnectedState) {
        return {};
    }
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray all;
    // The reply counts as complete when the listener hangs up. No Content-Length is read, so a
    // listener that kept the connection open would hold this wait until it gave up.
    waitUntil([&] {
        all += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    all += socket.readAll();
    const qsizetype end = all.indexOf("\r\n\r\n");
    // "HTTP/1.1 " is nine characters long, so for "HTTP/1.1 403 Forbidden" the three characters
    // from index 9 give 403. An empty reply gives 0, the same as no connection.
    return {.status = all.mid(9, 3).toInt(), .body = end < 0 ? QByteArray() : all.mid(end + 4)};
}

// The URL alphabet without padding leaves out '+', '/' and '=', so the result can go into a query
// string without percent-encoding.
QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

class WebSignIn : public ::testing::Test {
protected:
    WebSignIn()
    {
        // The handler reads verifiedToken when a request arrives. The token it returns differs
        // from the one the browser brings, which lets a test see which of the two ends up in the
        // account.
        api.setHandler([this](const FakeRequest& r) -> FakeResponse {
            if (r.target == "/api/collections/users/auth-refresh") {
                return jsonReply(200, R"({"token":")" + verifiedToken.toUtf8() +
                                          R"(","record":{"id":"user_7","email":"reader@example.org"}})");
            }
            if (r.target.startsWith("/v1/users/")) {
                return jsonReply(200, R"({"accessible_hymns":[{"id":"h9"}]})");
            }
            return FakeResponse{.status = 404};
        });
        http.setBaseUrl(net::Host::CatalogApi, api.baseUrl());
        http.setBaseUrl(net::Host::CatalogDownload, QStringLiteral("http://127.0.0.1:1"));
        http.setBaseUrl(net::Host::CatalogWeb, QStringLiteral("http://127.0.0.1:2"));
        // Stands in for the real browser: the address is recorded, and browserWorks is read at the
        // time of the call, so a test can make opening fail halfway through.
        setExternalUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return browserWorks;
        });
    }
    // The opener is set through a free function and outlives the fixture, while the lambda
    // captures this. Without the reset, a later call would reach a destroyed object.
    ~WebSignIn() override { setExternalUrlOpener({}); }

    /// The listener's port and the state of the last login page the browser was asked to open.
    std::pair<int, QByteArray> lastLogin() const
    {
        // Needs at least one opened page, since back() on an empty vector is undefined.
        const QUrlQuery query(opened.back());
        // The callback is an address nested inside a query value. It has to be fully decoded
        // before QUrl can find the port in it.
        const QUrl callback(query.queryItemValue(QStringLiteral("app_callback"), QUrl::FullyDecoded));
        return {callback.port(), query.queryItemValue(QStringLiteral("state")).toLatin1()};
    }

    FakeHttpServer api;
    net::HttpClient http{net::BaseUrls{}};
    ManualScheduler scheduler;
    // Built from http and scheduler, so it has to be declared after them. Reverse destruction then
    // also takes it down before them.
    CnmProviderStrategy cnm{http, scheduler};
    std::vector<QUrl> opened;
    bool browserWorks = true;
    QString verifiedToken = jwtWith(R"({"id":"user_7"})");
};

TEST_F(WebSignIn, TheCallbackWithTheRightStateSignsIn)
{
    // Starts capturing before the sign-in begins, so the search for secrets at the end covers the
    // whole flow.
    LogCapture log;
    QFuture<ConnectedHymnAccount> signIn = *cnm.authenticateWithWeb({}, QStringLiteral(" Choir loft "));
    // The page is requested before authenticateWithWeb returns, so no waiting is needed here.
    ASSERT_EQ(opened.size(), 1u);
    const QUrl login = opened[0];
    EXPECT_EQ(login.path(), QStringLiteral("/login"));
    const auto [port, state] = lastLogin();
    EXPECT_EQ(QUrlQuery(login).queryItemValue(QStringLiteral("app_callback"), QUrl::FullyDecoded),
              QStringLiteral("http://127.0.0.1:%1/auth/callback").arg(port));
    EXPECT_EQ(QUrlQuery(login).queryItemValue(QStringLiteral("prompt")), QStringLiteral("login"));
    EXPECT_EQ(state.size(), 32);

    // An unknown path gets 404 and is not logged as a refused callback. Of the three requests
    // here, the forged state and the missing state make up the two warnings counted below.
    EXPECT_EQ(browserGet(port, "/favicon.ico").status, 404);
    const BrowserReply wrong = browserGet(port, "/auth/callback?token=abc&state=forged");
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(wrong.body, "Invalid OAuth state");
    EXPECT_EQ(browserGet(port, "/auth/callback?token=abc").status, 403);
    EXPECT_EQ(log.count(log::Level::Warning, QStringLiteral("Rejected loopback OAuth callback")), 2);
    EXPECT_FALSE(signIn.isFinished()) << "refused callbacks do not end the sign-in";

    const QByteArray user = base64Url(R"({"id":"user_7","email":"reader@example.org"})");
    // The token comes as access_token here and as token in the refused requests, so the listener
    // has to know both names.
    const BrowserReply ok =
        browserGet(port, "/auth/callback?access_token=browser-token&state=" + state + "&user=" + user);
    EXPECT_EQ(ok.status, 200);
    EXPECT_TRUE(ok.body.contains("Signed in to Cantorium"));
    ASSERT_TRUE(finishes(signIn));
    const ConnectedHymnAccount account = signIn.result();
    EXPECT_EQ(account.displayName, QStringLiteral("Choir loft"));
    EXPECT_EQ(account.email, QStringLiteral("reader@example.org"));
    EXPECT_EQ(account.userId, QStringLiteral("user_7"));
    // The stored token is the one returned by auth-refresh. The browser's own token appears as the
    // bearer of the first API request, which is how it gets exchanged.
    EXPECT_EQ(account.token, verifiedToken);
    EXPECT_EQ(account.purchasedIds, QSet<QString>{QStringLiteral("h9")});
    EXPECT_EQ(api.requests().front().headers.value("authorization"), "Bearer browser-token");

    // While the listener is open, a callback gets an HTTP status. Status 0 therefore means that
    // the connection itself failed, and polling allows for a close that comes slightly later.
    EXPECT_TRUE(waitUntil([&] {
        return browserGet(port, "/auth/callback?token=x&state=" + state).status == 0;
    })) << "the listener is closed";

    // Nothing secret reached a line: not the tokens, the state or the callback address.
    const QString lines = log.text();
    // The port is searched together with its host, so an unrelated number in a log line cannot
    // match by chance.
    for (const QString& secret :
         {QStringLiteral("browser-token"), verifiedToken, QString::fromLatin1(state),
          QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("auth/callback")}) {
        EXPECT_FALSE(lines.contains(secret)) << secret.toStdString() << " in:\n" << lines.toStdString();
    }
}

TEST_F(WebSignIn, EndsAfterTheTimeLimitOrWhenTheBrowserCannotOpen)
{
    QFuture<ConnectedHymnAccount> signIn = *cnm.authenticateWithWeb({}, {});
    const int port = lastLogin().first;
    // The limit is 300 seconds on the manual clock: at 299 the sign-in is still pending, and one
    // more second ends it. Settling in between gives an early finish the chance to show.
    scheduler.advance(std::chrono::seconds(299));
    settle();
    EXPECT_FALSE(signIn.isFinished());
    scheduler.advance(std::chrono::seconds(1));
    ASSERT_TRUE(finishes(signIn));
    EXPECT_EQ(failureOf(signIn), QStringLiteral("Web sign-in timed out. Please try again."));
    EXPECT_TRUE(waitUntil([&] { return browserGet(port, "/auth/callback?token=x").status == 0; }))
        << "the listener is closed";

    // When the opener reports failure, the error arrives through the returned future. The timer
    // count at the end shows that neither attempt left its time limit running.
    browserWorks = false;
    QFuture<ConnectedHymnAccount> refused = *cnm.authenticateWithWeb({}, {});
    ASSERT_TRUE(finishes(refused));
    EXPECT_EQ(failureOf(refused), QStringLiteral("Could not open browser for web sign-in."));
    EXPECT_EQ(scheduler.activeTimerCount(), 0u);
}

TEST_F(WebSignIn, APastedCallbackNeedsAStateThisProcessIssued)
{
    const QString rejected = QStringLiteral("This sign-in link was not started in Vesperline or has expired. "
                                            "Please start the browser sign-in again.");
    // An unknown state and a missing state get the same message. The second link comes with the
    // marker in the third argument and uses the vsp scheme, so both ways in are covered.
    EXPECT_EQ(
        failureOf(cnm.authenticate(
            {}, {}, QString(), QStringLiteral("http://127.0.0.1:5555/auth/callback?token=t&state=made-up"))),
        rejected);
    EXPECT_EQ(failureOf(cnm.authenticate({}, {}, QStringLiteral("__WEB_CALLBACK__"),
                                         QStringLiteral("vsp://auth/callback?token=t"))),
              rejected);
    EXPECT_TRUE(api.requests().empty()) << "nothing was sent for a refused link";

    // Starting a browser sign-in is what issues a state. The browser never answers here, and the
    // state is taken from the login page to build the pasted link.
    QFuture<ConnectedHymnAccount> waiting = *cnm.authenticateWithWeb({}, {});
    const QByteArray state = lastLogin().second;
    // The leading space imitates a careless paste and must not spoil the link.
    const QString pasted =
        QStringLiteral(" vsp://auth/callback?token=pasted-token&state=") + QString::fromLatin1(state);
    QFuture<ConnectedHymnAccount> byPaste = cnm.authenticate({}, {}, QString(), pasted);
    ASSERT_TRUE(finishes(byPaste));
    EXPECT_EQ(byPaste.result().email, QStringLiteral("reader@example.org"));
    EXPECT_EQ(failureOf(cnm.authenticate({}, {}, QString(), pasted)), rejected)
        << "a state is good for one sign-in";
    // Runs out the limit of the browser sign-in started above, so it does not stay pending when
    // the test ends.
    scheduler.advance(std::chrono::seconds(300));
    ASSERT_TRUE(finishes(waiting));
}

TEST_F(WebSignIn, GuestsAreRefusedBeforeAnyRequest)
{
    const QString guest = QStringLiteral("Browser sign-in returned an anonymous or guest session. Please "
                                         "sign in with your Cantorium account.");
    // Four ways a guest can show: a base64url user object, a percent-encoded one, a token claim
    // and a plain user_id. " Guest " shows that case and surrounding spaces are ignored. The links
    // carry no state and still get as far as the guest check.
    const QString callbacks[] = {
        QStringLiteral("http://127.0.0.1:9/auth/callback?token=t&user=") +
            QString::fromLatin1(base64Url(R"({"is_guest":true})")),
        QStringLiteral("http://127.0.0.1:9/auth/callback?token=t&user=") +
            QString::fromLatin1(QUrl::toPercentEncoding(R"({"email":"guest@example.org"})")),
        QStringLiteral("http://127.0.0.1:9/auth/callback?token=") + jwtWith(R"({"role":" Guest "})"),
        QStringLiteral("http://127.0.0.1:9/auth/callback?token=t&user_id=anonymous"),
    };
    for (const QString& callback : callbacks) {
        // A new machine for each link, so the failed state compared below comes from this link and
        // not from the one before.
        auto machine = std::make_shared<OAuthFlowMachine>(OAuthIdle{}, &transitionOAuthFlow);
        EXPECT_EQ(failureOf(cnm.authenticateFromWebCallback(callback, {}, {}, machine)), guest)
            << callback.toStdString();
        EXPECT_EQ(machine->state(), OAuthFlowState(OAuthFailed{guest}));
    }
    // The machine is optional: with nullptr the call still reports its failure through the future.
    EXPECT_EQ(failureOf(cnm.authenticateFromWebCallback(
                  QStringLiteral("http://127.0.0.1:9/auth/callback?state=s"), {}, {}, nullptr)),
              QStringLiteral("Authentication token is missing from web sign-in."));
    EXPECT_TRUE(api.requests().empty());
}

TEST(OAuthFlow, TransitionsAndStateValues)
{
    using S = OAuthFlowState;
    EXPECT_EQ(transitionOAuthFlow(OAuthIdle{}, OAuthBrowserAuthStarted{4000}),
              S(OAuthAwaitingBrowserCallback{4000}));
    EXPECT_EQ(transitionOAuthFlow(OAuthAwaitingBrowserCallback{1}, OAuthFlowTimedOut{}), S(OAuthTimedOut{}));
    EXPECT_EQ(transitionOAuthFlow(OAuthCallbackReceived{}, OAuthFlowTimedOut{}), S(OAuthCallbackReceived{}))
        << "a late timer changes nothing";
    // The attempt number 2 passes through, while the second value 9 comes out as 3.
    EXPECT_EQ(transitionOAuthFlow(OAuthCallbackReceived{}, OAuthTokenRefreshAttempted{2, 9}),
              S(OAuthRefreshingToken{2, 3}));
    EXPECT_EQ(transitionOAuthFlow(OAuthTimedOut{}, OAuthFlowErrored{QStringLiteral("x")}),
              S(OAuthTimedOut{}));
    // Success does not count while the browser is still awaited; the callback has to be received
    // first.
    EXPECT_EQ(transitionOAuthFlow(OAuthAwaitingBrowserCallback{1}, OAuthFlowSucceeded{}),
              S(OAuthAwaitingBrowserCallback{1}));
    // Repeated because a single value could lack the unwanted characters by chance.
    for (int i = 0; i < 20; ++i) {
        const QString state = CnmProviderStrategy::generateOAuthState();
        EXPECT_EQ(state.size(), 32);
        EXPECT_FALSE(state.contains(QLatin1Char('=')) || state.contains(QLatin1Char('+')) ||
                     state.contains(QLatin1Char('/')));
    }
}

TEST(OAuthStateRegistry, StatesExpireAndAreUsedOnce)
{
    auto now = std::chrono::steady_clock::time_point{};
    // The clock is passed in and reads now by reference, so moving now ages the issued states
    // without real waiting.
    OAuthStateRegistry registry(std::chrono::seconds(300), [&] { return now; });
    registry.issue(QStringLiteral("a"));
    registry.issue(QStringLiteral("b"));
    EXPECT_TRUE(registry.consume(QStringLiteral("a")));
    EXPECT_FALSE(registry.consume(QStringLiteral("a")));
    // "b" was issued at 0 and is tried at 301 seconds, just past its 300-second life. It was not
    // used before, so age alone is the reason for the refusal.
    now += std::chrono::seconds(301);
    EXPECT_FALSE(registry.consume(QStringLiteral("b")));
    EXPECT_FALSE(registry.consume(QString()));
}

} // namespace
} // namespace vsp
