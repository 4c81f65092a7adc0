// Password sign-in and purchase sync at the catalogue service and at the publisher, against
// fakes of both services on 127.0.0.1.

#include "AccountTestSupport.h"
#include "accounts/CnmProviderStrategy.h"
#include "model/Scheduler.h"
#include "net/HttpClient.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace vsp::testing;

// Runs the two sign-in strategies over real HTTP against local fakes, and checks both the
// resulting account and the requests that arrived. The fixture points the client's two hosts at
// FakeCatalogService, whose public members are the switches of a test: they are read at each
// request, so they must be set before the call they are meant for. Refusal counters run down with
// each refused request, which lets one call fail first and succeed later. The last two tests need
// no server and feed texts and tokens straight to the static helpers of CnmProviderStrategy.
const QString invalidCredentials =
    QStringLiteral("Invalid email or password. Please check your credentials and try again.");

// The catalogue is shared and const. A null reference is a valid value too and stands for having
// no catalogue, as in several calls below.
HymnCatalogRef catalogOf(std::vector<HymnMetadata> entries)
{
    return std::make_shared<const std::vector<HymnMetadata>>(std::move(entries));
}

// Fits the fake's default accessBody: h1 comes in through the grant for hymnal cnmr, h3 through
// its own id. h2 shares its hymnal with h3 and must stay out, which shows that a single hymn does
// not open its whole hymnal.
HymnCatalogRef sampleCatalog()
{
    return catalogOf({
        {.id = QStringLiteral("h1"),
         .number = QStringLiteral("1"),
         .hymnalId = QStringLiteral("cnmr"),
         .title = QStringLiteral("A")},
        {.id = QStringLiteral("h2"),
         .number = QStringLiteral("2"),
         .hymnalId = QStringLiteral("other"),
         .title = QStringLiteral("B")},
        {.id = QStringLiteral("h3"),
         .number = QStringLiteral("3"),
         .hymnalId = QStringLiteral("other"),
         .title = QStringLiteral("C")},
    });
}

Json bodyOf(const FakeRequest& request) { return Json::parse(request.body.toStdString()); }

/// The catalogue service's API and download hosts with one user ("singer", password "right").
class FakeCatalogService {
public:
    // The handlers hold this, so the fake has to stay where it was built for as long as its
    // servers answer.
    FakeCatalogService()
    {
        api.setHandler([this](const FakeRequest& r) { return onApi(r); });
        download.setHandler([this](const FakeRequest& r) { return onDownload(r); });
    }

    FakeResponse onApi(const FakeRequest& r)
    {
        // Targets are compared whole, so an unexpected query or slash ends in the 404 at the
        // bottom. Only the access path is matched by its beginning, since it contains the user id.
        if (r.target == "/api/collections/users/auth-with-password") {
            const Json body = bodyOf(r);
            if (body.value("identity", "") == "singer" &&
                body.value("password", "") == password.toStdString()) {
                return jsonReply(200, R"({"token":")" + signInToken.toUtf8() +
                                          R"(","record":{"id":"user_1","email":"singer@example.org"}})");
            }
            return jsonReply(400, R"({"code":400,"message":"Failed to authenticate.","data":{}})");
        }
        // A refused refresh is counted too, and the refusals are used up before the bearer token
        // is looked at.
        if (r.target == "/api/collections/users/auth-refresh") {
            ++refreshes;
            if (refreshRefusals > 0) {
                --refreshRefusals;
                return jsonReply(401,
                                 R"({"message":"The request requires valid record authorization token."})");
            }
            // "Bearer " has 7 characters, so a header with nothing after it is refused. Any other
            // token is accepted, even one this service never gave out, which lets tests start from
            // a made-up old token.
            const QByteArray bearer = r.headers.value("authorization");
            if (!bearer.startsWith("Bearer ") || bearer.size() <= 7) {
                return jsonReply(401, "{}");
            }
            return jsonReply(200, R"({"token":")" + refreshedToken.toUtf8() + R"(","record":{"id":")" +
                                      refreshedUser + R"(","email":"singer@example.org"}})");
        }
        // Target and token are recorded before the refusal is decided, so the two lists contain
        // the failed attempts as well, in order of arrival.
        if (r.target.startsWith("/v1/users/")) {
            accessTargets.push_back(r.target);
            accessTokens.push_back(r.headers.value("authorization"));
            if (accessRefusals > 0) {
                --accessRefusals;
                return jsonReply(accessRefusalStatus, R"({"error":"Database offline"})");
            }
            return jsonReply(200, accessBody);
        }
        if (r.target == "/health") {
            return FakeResponse{.status = healthy ? 200 : 503};
        }
        return FakeResponse{.status = 404};
    }

    FakeResponse onDownload(const FakeRequest& r)
    {
        // The proxy's reply does not depend on the credentials sent: a test chooses it through
        // proxyReply, which is a refusal unless changed.
        if (r.target == "/api/cnm/auth") {
            return proxyReply;
        }
        if (r.target == "/api/tlm/auth") {
            const Json body = bodyOf(r);
            if (body.value("username", "") == "organist" &&
                body.value("password", "") == password.toStdString()) {
                return jsonReply(200, R"({"access_token":"tlm-token-1","email":"organist@example.org"})");
            }
            return tlmRefusal;
        }
        // The list mixes a number, a string and a repeated id, so a correct reader ends with the
        // two ids "10" and "11". The token is not checked here; the test looks at the recorded
        // header instead.
        if (r.target == "/api/hymns?provider=tlm") {
            return jsonReply(200, R"([{"id":10},{"id":"11"},{"id":10}])");
        }
        if (r.target == "/api/health") {
            return FakeResponse{.status = healthy ? 200 : 503};
        }
        return FakeResponse{.status = 404};
    }

    FakeHttpServer api;
    FakeHttpServer download;
    QString password = QStringLiteral("right");
    // Both tokens name user_1 but differ in the claim n, so a test can tell which of the two an
    // account kept.
    QString signInToken = jwtWith(R"({"id":"user_1"})");
    QString refreshedToken = jwtWith(R"({"id":"user_1","n":2})");
    QByteArray refreshedUser = "user_1";
    QByteArray accessBody =
        R"({"access":{"full_access_hymnal_ids":["cnmr"]},"accessible_hymns":[{"id":"h3"}]})";
    // The number of access requests still to be refused: with 2, the first two fail with
    // accessRefusalStatus and the third gets accessBody.
    int accessRefusals = 0;
    int accessRefusalStatus = 403;
    int refreshRefusals = 0;
    int refreshes = 0;
    // Answers the health probes of both hosts, so they are up or down together.
    bool healthy = true;
    FakeResponse proxyReply = jsonReply(401, R"({"error":"Failed to authenticate."})");
    FakeResponse tlmRefusal = jsonReply(401, R"({"error":"Invalid username or password"})");
    std::vector<QByteArray> accessTargets;
    std::vector<QByteArray> accessTokens;
};

// Members are built in the order they are declared, so the client has to stand before the
// strategies that are given it. The fake's addresses replace the default ones in the constructor,
// before a test can send a request.
class ProviderSignIn : public ::testing::Test {
protected:
    ProviderSignIn()
    {
        http.setBaseUrl(net::Host::CatalogApi, service.api.baseUrl());
        http.setBaseUrl(net::Host::CatalogDownload, service.download.baseUrl());
    }

    // A failed future throws its exception again from result(), which fails the test. Calls that
    // are expected to fail go through failureOf instead.
    template <class T> T await(QFuture<T> future)
    {
        EXPECT_TRUE(finishes(future));
        return future.result();
    }

    FakeCatalogService service;
    net::HttpClient http{net::BaseUrls{}};
    // The short delay keeps the tests that go through retries fast.
    CnmProviderStrategy cnm{http, defaultScheduler(),
                            CnmProviderStrategy::Settings{.retryDelay = std::chrono::milliseconds(2)}};
    TlmProviderStrategy tlm{http};
};

TEST_F(ProviderSignIn, CatalogueSignInVerifiesTheTokenAndSyncsPurchasesFromGrants)
{
    // The name made of blanks gives way to the provider's own name. The user name must be trimmed
    // before it is sent, since the fake compares it with "singer" exactly.
    const ConnectedHymnAccount account = await(cnm.authenticate(
        sampleCatalog(), QStringLiteral("  "), QStringLiteral("right"), QStringLiteral(" singer ")));
    EXPECT_TRUE(account.id.startsWith(QLatin1String("cnm_")));
    EXPECT_EQ(account.displayName, QStringLiteral("Cantorium"));
    EXPECT_EQ(account.email, QStringLiteral("singer@example.org"));
    EXPECT_EQ(account.userId, QStringLiteral("user_1"));
    EXPECT_EQ(account.token, service.refreshedToken) << "the refreshed token is kept";
    EXPECT_EQ(account.purchasedIds, (QSet<QString>{QStringLiteral("h1"), QStringLiteral("h3")}))
        << "hymnal grant and single hymn";
    EXPECT_TRUE(std::holds_alternative<AccountSynced>(account.syncState));

    const FakeRequest& first = service.api.requests().front();
    EXPECT_EQ(first.headers.value("user-agent"), "Mozilla/5.0 (Vesperline)");
    EXPECT_EQ(first.headers.value("content-type"), "application/json");
    // A single access request, carrying the refreshed token, shows that the refresh came before
    // the purchase sync and that nothing was retried.
    ASSERT_EQ(service.accessTargets.size(), 1u);
    EXPECT_EQ(service.accessTargets[0], "/v1/users/user_1/access");
    EXPECT_EQ(service.accessTokens[0], "Bearer " + service.refreshedToken.toUtf8());
}

TEST_F(ProviderSignIn, PublisherSignInGoesThroughTheProxyAndReadsThePurchaseList)
{
    // No catalogue is passed: the publisher's list already consists of hymn ids, so no grants have
    // to be turned into hymns.
    const ConnectedHymnAccount account = await(
        tlm.authenticate({}, QStringLiteral("   "), QStringLiteral("right"), QStringLiteral("organist")));
    EXPECT_EQ(account.providerType, HymnProviderType::tlm);
    EXPECT_EQ(account.displayName, QStringLiteral("Tessaline Music"));
    EXPECT_EQ(account.token, QStringLiteral("tlm-token-1"));
    EXPECT_EQ(account.userId, std::nullopt);
    EXPECT_EQ(account.purchasedIds, (QSet<QString>{QStringLiteral("10"), QStringLiteral("11")}));
    EXPECT_TRUE(std::holds_alternative<AccountSynced>(account.syncState));
    // The first request is the sign-in, the last one the purchase list, which must carry the token
    // the sign-in has just returned.
    const FakeRequest& signIn = service.download.requests().front();
    EXPECT_EQ(signIn.headers.value("origin"), service.download.baseUrl().toUtf8());
    EXPECT_EQ(service.download.requests().back().headers.value("authorization"), "Bearer tlm-token-1");

    // An account without a token keeps its purchases without a request.
    const std::size_t before = service.download.requests().size();
    const ConnectedHymnAccount empty{.id = QStringLiteral("t"),
                                     .providerType = HymnProviderType::tlm,
                                     .purchasedIds = {QStringLiteral("5")}};
    const ConnectedHymnAccount refreshed = await(tlm.refreshAccountSessionAndPurchases(empty, {}));
    EXPECT_EQ(refreshed.purchasedIds, QSet<QString>{QStringLiteral("5")});
    EXPECT_TRUE(std::holds_alternative<AccountSynced>(refreshed.syncState));
    EXPECT_EQ(service.download.requests().size(), before);
}

TEST_F(ProviderSignIn, RefusedSignInsGiveTheWordedErrors)
{
    service.password = QStringLiteral("other");
    // The catalogue service's refusal is replaced by a fixed wording, while the publisher's own
    // error text is passed on as it came.
    EXPECT_EQ(failureOf(cnm.authenticate({}, {}, QStringLiteral("wrong"), QStringLiteral("singer"))),
              invalidCredentials);
    EXPECT_EQ(failureOf(tlm.authenticate({}, {}, QStringLiteral("wrong"), QStringLiteral("organist"))),
              QStringLiteral("Invalid username or password"));
    // An HTML page holds no error text to quote, so the message falls back to the status.
    service.tlmRefusal = FakeResponse{.status = 502, .body = "<html>Bad gateway</html>"};
    EXPECT_EQ(failureOf(tlm.authenticate({}, {}, QStringLiteral("wrong"), QStringLiteral("organist"))),
              QStringLiteral("Authentication failed (502)"));
    // A user name of blanks counts as missing, just like an empty one, and both strategies word it
    // the same.
    for (const auto& [user, password] : {std::pair{"", "x"}, std::pair{"  ", "x"}, std::pair{"a", ""}}) {
        EXPECT_EQ(failureOf(cnm.authenticate({}, {}, QString::fromUtf8(password), QString::fromUtf8(user))),
                  QStringLiteral("Please enter both username and password"));
        EXPECT_EQ(failureOf(tlm.authenticate({}, {}, QString::fromUtf8(password), QString::fromUtf8(user))),
                  QStringLiteral("Please enter both username and password"));
    }
}

TEST_F(ProviderSignIn, NoPasswordOrTokenReachesTheLog)
{
    // Has to exist before the first request, since it lowers the log level to FINE and sees just
    // the records published from then on.
    LogCapture log;
    service.password = QStringLiteral("Zq9-unguessable");
    const ConnectedHymnAccount catalogue =
        await(cnm.authenticate(sampleCatalog(), {}, service.password, QStringLiteral("singer")));
    const ConnectedHymnAccount publisher =
        await(tlm.authenticate({}, {}, service.password, QStringLiteral("organist")));
    // The refused sign-in is part of the check because a failure takes another path, on which the
    // request or its error could be logged.
    EXPECT_FALSE(
        failureOf(cnm.authenticate({}, {}, QStringLiteral("Wrong-Zq9"), QStringLiteral("singer"))).isEmpty());
    // With nothing captured, the loop below would pass without having checked anything.
    EXPECT_FALSE(log.records.empty()) << "the requests were logged at FINE";
    const QString lines = log.text();
    for (const QString& secret : {service.password, QStringLiteral("Wrong-Zq9"), service.signInToken,
                                  service.refreshedToken, catalogue.token, publisher.token}) {
        EXPECT_FALSE(lines.contains(secret)) << secret.toStdString() << " in:\n" << lines.toStdString();
    }
}

TEST_F(ProviderSignIn, AnUnreachableApiFallsBackToTheProxy)
{
    // Only the client's address changes; the fake API keeps running but is no longer asked.
    http.setBaseUrl(net::Host::CatalogApi, QStringLiteral("http://127.0.0.1:1"));
    // The proxy answers 200 but without a token, which must count as a failed sign-in. The 400 in
    // the message is therefore not the status of the proxy's reply.
    service.proxyReply = jsonReply(200, R"({"email":"x@example.org"})");
    EXPECT_EQ(failureOf(cnm.authenticate({}, {}, QStringLiteral("right"), QStringLiteral("singer"))),
              QStringLiteral("Authentication failed (400)"))
        << "no token from either host, and no refusal to quote";

    // The token is trimmed, and as the reply has no user record, its username becomes the user id.
    service.proxyReply = jsonReply(
        200, R"({"access_token":" proxy-token ","email":"singer@example.org","username":"user_9"})");
    const ConnectedHymnAccount account =
        await(cnm.authenticate({}, {}, QStringLiteral("right"), QStringLiteral("singer")));
    EXPECT_EQ(account.token, QStringLiteral("proxy-token"));
    EXPECT_EQ(account.userId, QStringLiteral("user_9"));
    EXPECT_TRUE(std::holds_alternative<AccountSyncError>(account.syncState))
        << "the purchase sync failed (API unreachable), the sign-in still succeeds";
    EXPECT_EQ(
        account.lastError(),
        QStringLiteral("Unable to reach the server. Please check your internet connection and try again."));
}

TEST_F(ProviderSignIn, RefusedAccessIsRetriedWithARefreshedTokenWhileTheServiceIsHealthy)
{
    // The first request with old-token is refused. The first retry gets no new token and is
    // refused with old-token again. The second retry refreshes, sends the new token and gets the
    // grants, which makes three requests in all.
    service.accessRefusals = 2;
    service.refreshRefusals = 1; // the first retry's refresh is refused, the second succeeds
    const ConnectedHymnAccount account{.id = QStringLiteral("cnm_1"),
                                       .token = QStringLiteral("old-token"),
                                       .userId = QStringLiteral("user_1")};
    const auto [updated, ids] = await(cnm.syncPurchasesWithAccountUpdate(account, sampleCatalog()));
    EXPECT_EQ(ids, (QSet<QString>{QStringLiteral("h1"), QStringLiteral("h3")}));
    EXPECT_EQ(updated.token, service.refreshedToken);
    ASSERT_EQ(service.accessTokens.size(), 3u);
    EXPECT_EQ(service.accessTokens[1], "Bearer old-token");
    EXPECT_EQ(service.accessTokens[2], "Bearer " + service.refreshedToken.toUtf8());

    service.accessTargets.clear();
    service.healthy = false;
    // More refusals than the one request expected, so a retry could not succeed unnoticed. The
    // message is the error text from the body of the 500 reply.
    service.accessRefusals = 5;
    service.accessRefusalStatus = 500;
    EXPECT_EQ(failureOf(cnm.syncPurchasesWithAccountUpdate(account, sampleCatalog())),
              QStringLiteral("Database offline"));
    EXPECT_EQ(service.accessTargets.size(), 1u) << "no retry while the health probes fail";
}

TEST_F(ProviderSignIn, UserIdsTravelAsOnePathSegment)
{
    // Sent unescaped, the slashes would split the id into several segments, "?" would start a
    // query and "#" a fragment, and the request would address something else. The dots may stay,
    // as they no longer stand between real slashes.
    const ConnectedHymnAccount account{
        .id = QStringLiteral("cnm_1"), .token = QStringLiteral("t"), .userId = QStringLiteral("a/../b?x#y")};
    (void)await(cnm.syncPurchasesWithAccountUpdate(account, sampleCatalog()));
    ASSERT_FALSE(service.accessTargets.empty());
    EXPECT_EQ(service.accessTargets[0], "/v1/users/a%2F..%2Fb%3Fx%23y/access");

    // "guest" is not accepted as a user id, and the token "t" has no claims to take another one
    // from.
    EXPECT_EQ(failureOf(cnm.syncPurchasesWithAccountUpdate(
                  account.copyWith({.userId = QStringLiteral("guest")}), {})),
              QStringLiteral("Invalid PocketBase token or user record"));
}

TEST(CnmAccessGrants, TurnIntoHymnIdsThroughTheCatalogue)
{
    const auto entry = [](const char* id, const char* number, const char* hymnal) {
        return HymnMetadata{.id = QString::fromUtf8(id),
                            .number = QString::fromUtf8(number),
                            .hymnalId = QString::fromUtf8(hymnal),
                            .title = QStringLiteral("T")};
    };
    // The numbers 7, 007 and 70 tell a comparison by value from one by text or by beginning, and
    // hymnal z has two hymns, so a hymnal grant must find more than one.
    const HymnCatalogRef catalog =
        catalogOf({entry("a", "7", "x"), entry("b", "007", "y"), entry("c", "70", "x"), entry("d", "1", "z"),
                   entry("e", "2", "z")});
    // Stands for the purchases known before the sync. It should come back just where the grants
    // cannot be resolved.
    const QSet<QString> previous{QStringLiteral("old")};
    struct Case {
        const char* body;
        HymnCatalogRef catalog;
        QSet<QString> expected;
    };
    // The text "true" is not the boolean and grants nothing. The number 7 matches "7" and "007" by
    // value, the text "007" matches itself alone. Hymnals may be objects or plain texts and are
    // trimmed, so " z " gives d and e, "y" gives b, and 5 adds nothing. Without a catalogue a
    // hymnal grant cannot be resolved and the previous ids stay, but a hymn named by its id, here
    // 9, is enough to replace them.
    const Case cases[] = {
        {R"({"access":{"has_global_view_access":true}})",
         catalog,
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
          QStringLiteral("e")}},
        {R"({"access":{"has_global_view_access":"true"}})", catalog, {}},
        {R"({"access":{"full_access_hymn_numbers":[7]}})",
         catalog,
         {QStringLiteral("a"), QStringLiteral("b")}},
        {R"({"access":{"full_access_hymn_numbers":["007"]}})", catalog, {QStringLiteral("b")}},
        {R"({"accessible_hymnals":[{"hymnal_id":" z "},"y",5]})",
         catalog,
         {QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e")}},
        {R"({"access":{"view_only_hymnal_ids":["x"]}})", nullptr, previous},
        {R"({"access":{"view_only_hymnal_ids":["x"]},"accessible_hymns":[{"id":9}]})",
         nullptr,
         {QStringLiteral("9")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CnmProviderStrategy::parseAccessibleHymnIds(c.body, c.catalog, previous), c.expected)
            << c.body;
    }
    // A reply of the wrong shape must throw. An empty set would look like a valid answer without
    // grants, and the account would lose its purchases.
    for (const char* bad : {"[]", R"({"access":[]})", R"({"accessible_hymns":{}})", "not json"}) {
        EXPECT_ANY_THROW(CnmProviderStrategy::parseAccessibleHymnIds(bad, catalog, previous)) << bad;
    }
}

TEST(CnmTokens, UserIdsComeFromClaimsAndStoredIds)
{
    EXPECT_EQ(CnmProviderStrategy::extractJwtUserId(jwtWith(R"({"sub":"s1"})")), QStringLiteral("s1"));
    // A guest id is passed over and the next claim is used, trimmed. Further down, a leading
    // "Bearer " is ignored and the numeric claim 42 becomes text.
    EXPECT_EQ(CnmProviderStrategy::extractJwtUserId(jwtWith(R"({"id":"guest","sub":" s2 "})")),
              QStringLiteral("s2"));
    EXPECT_EQ(CnmProviderStrategy::extractJwtUserId(QStringLiteral("no-dots")), std::nullopt);
    EXPECT_EQ(CnmProviderStrategy::extractJwtUserId(QStringLiteral("Bearer ") + jwtWith(R"({"user_id":42})")),
              QStringLiteral("42"));

    const QString token = jwtWith(R"({"id":"from_token"})");
    // The stored id wins if it is usable. An email address or "guest" is not, so the id from the
    // token takes its place.
    const auto resolved = [&](const char* stored) {
        return CnmProviderStrategy::resolveUserId(
            {.id = QStringLiteral("a"), .token = token, .userId = QString::fromUtf8(stored)});
    };
    EXPECT_EQ(resolved("stored"), QStringLiteral("stored"));
    EXPECT_EQ(resolved("me@example.org"), QStringLiteral("from_token"));
    EXPECT_EQ(resolved("guest"), QStringLiteral("from_token"));
    // Without a token there is nothing better than the stored email address, so it is returned
    // after all.
    EXPECT_EQ(CnmProviderStrategy::resolveUserId(
                  {.id = QStringLiteral("a"), .userId = QStringLiteral("me@example.org")}),
              QStringLiteral("me@example.org"));

    // A null record leaves the token's claims to decide. Role and sub are compared without regard
    // to case, the role also without its surrounding blanks.
    EXPECT_TRUE(CnmProviderStrategy::isAnonymousUserRecord(nullptr, jwtWith(R"({"role":"  GuEsT "})")));
    EXPECT_TRUE(CnmProviderStrategy::isAnonymousUserRecord(nullptr, jwtWith(R"({"sub":"Anonymous"})")));
    const Json guestMail = Json::parse(R"({"email":"guest@example.org"})");
    // The record's guest address is enough by itself, as the token "x" has no claims to read.
    EXPECT_TRUE(CnmProviderStrategy::isAnonymousUserRecord(&guestMail, QStringLiteral("x")));
    const Json person = Json::parse(R"({"id":"u1","email":"me@example.org"})");
    EXPECT_FALSE(
        CnmProviderStrategy::isAnonymousUserRecord(&person, jwtWith(R"({"id":"u1","role":"user"})")));
}

} // namespace
} // namespace vsp
