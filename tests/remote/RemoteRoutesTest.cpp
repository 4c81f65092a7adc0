/*
 * Starts a real server for each test and talks to it from both sides: as a browser over HTTP and
 * WebSocket, and as the studio through the inbox that carries messages to and from the worker. The
 * worker handles studio messages on its own thread, so a test that sends one waits for a visible
 * effect before checking anything that depends on it. PIN failures, cached files and state belong
 * to one server, and a fresh one per test keeps them apart. Checks that nothing reached the studio
 * wait a short time on the inbox and expect it to stay empty.
 */
#include "RemoteTestSupport.h"
#include "model/Logger.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <iostream>

namespace vsp::remote {
namespace {

using namespace testing;

// Creates missing folders first, so callers can name nested files. The file is closed when the
// function returns, which puts the bytes on disk before the next request. A failed ASSERT leaves
// only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(RemoteRoutes, AnswersTheFixedRoutesExactly)
{
    RunningServer server;
    // Port 0 means that the server did not start, and every request below would then fail for the
    // wrong reason.
    ASSERT_GT(server.port, 0);

    // OPTIONS is answered for any ordinary path, even one that does not exist, and open to every
    // origin; the control route differs, as a later test shows.
    const HttpAnswer options = request(server.port, http::verb::options, "/anything");
    EXPECT_EQ(options.status, 200);
    EXPECT_EQ(options.body, "");
    EXPECT_EQ(options.header("access-control-allow-origin"), "*");
    EXPECT_EQ(options.header("access-control-allow-methods"), "GET, POST, OPTIONS");
    EXPECT_EQ(options.header("access-control-allow-headers"), "*");

    const HttpAnswer health = request(server.port, http::verb::get, "/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.header("content-type"), "application/json; charset=utf-8");
    // Compared as text, so the order of the keys is fixed as well. "/status" has to give the very
    // same body.
    EXPECT_EQ(health.body, R"({"status":"ok","server":"Test Studio","version":"1.0.25"})");
    EXPECT_EQ(request(server.port, http::verb::get, "/status").body, health.body);

    const HttpAnswer noUpgrade = request(server.port, http::verb::get, "/ws");
    EXPECT_EQ(noUpgrade.status, 400);
    EXPECT_EQ(noUpgrade.body, "Expected WebSocket upgrade");

    // This is a plain GET like the one before, yet it gets 401 and not 400: for a controller the
    // PIN is judged before the missing upgrade.
    const HttpAnswer badPin = request(server.port, http::verb::get, "/ws?role=controller&pin=000000");
    EXPECT_EQ(badPin.status, 401);
    EXPECT_EQ(badPin.body, R"({"status":"error","error":"Invalid or missing Controller PIN"})");

    // Until the studio has sent a state the route answers an empty object, which other tests use
    // to tell when an update has arrived.
    EXPECT_EQ(request(server.port, http::verb::get, "/api/v1/remote/state").body, "{}");
    EXPECT_EQ(request(server.port, http::verb::get, "/no/such/thing.txt").status, 404);
    // A missing source map gets an empty object, unlike other missing files, which get 404.
    EXPECT_EQ(request(server.port, http::verb::get, "/missing.js.map").body, "{}");

    // No web client cached and no web service configured: the built-in page.
    const HttpAnswer page = request(server.port, http::verb::get, "/remote");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("<html"), std::string::npos);
}

TEST(RemoteRoutes, ServesSlidePicturesByIndexOnly)
{
    // Slide 7 exists but has no bytes, and has to be answered like a slide that is not there.
    RunningServer server(Json::object(), RunningServer::defaultOptions(),
                         SlideImages{{3, QByteArray("PNG3")}, {7, QByteArray()}});
    struct Case {
        const char* target;
        int status;
        const char* body;
    };
    // Image and thumbnail give the same bytes. 99999999999 is beyond a 32-bit int and must end in
    // 404, not wrap round to some other slide.
    const Case cases[] = {
        {"/api/slides/3/image", 200, "PNG3"}, {"/api/slides/3/thumbnail", 200, "PNG3"},
        {"/api/slides/abc/image", 404, ""},   {"/api/slides/7/image", 404, ""},
        {"/api/slides/3", 404, ""},           {"/api/slides/99999999999/image", 404, ""},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = request(server.port, http::verb::get, c.target);
        EXPECT_EQ(answer.status, c.status) << c.target;
        EXPECT_EQ(answer.body, c.body) << c.target;
        if (c.status == 200) {
            EXPECT_EQ(answer.header("content-type"), "image/png");
            EXPECT_EQ(answer.header("cache-control"), "public, max-age=3600");
        }
    }
}

TEST(RemoteRoutes, ControlNeedsThePinAndAnswersTheStateBeforeTheCommand)
{
    RunningServer server;
    server.updateState(Json{{"activeSlideIndex", 2}});
    // updateState returns before the worker has taken in the state. Without this wait the control
    // answer below could still carry an empty one.
    ASSERT_TRUE(waitUntil(
        [&] { return request(server.port, http::verb::get, "/api/v1/remote/state").body != "{}"; }));

    // The blanks around the PIN in the header are trimmed before it is compared.
    const HttpAnswer ok = request(server.port, http::verb::post, "/api/v1/control",
                                  {{"x-remote-pin", " 123456 "}}, R"({"action":"next"})");
    EXPECT_EQ(ok.status, 200);
    // The answer goes out before the studio has acted, so the index is still 2 although "next" was
    // accepted.
    EXPECT_EQ(ok.body, R"({"status":"ok","action":"next","state":{"activeSlideIndex":2}})");
    // A control route never answers every origin.
    EXPECT_EQ(ok.header("access-control-allow-origin"), "");
    const auto command = server.inbox.next(QStringLiteral("command"));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->body["action"], "next");
    // The studio gets the action by itself and also the whole body as payload.
    EXPECT_EQ(command->body["payload"], (Json{{"action", "next"}}));

    // The PIN may come in the query too. A body without an action is still a command and is
    // answered with null.
    const HttpAnswer viaQuery =
        request(server.port, http::verb::post, "/api/v1/control?pin=123456", {}, "{}");
    EXPECT_EQ(viaQuery.body, R"({"status":"ok","action":null,"state":{"activeSlideIndex":2}})");
    // Takes this command out of the inbox, so that the check at the end of the test sees only what
    // came later.
    EXPECT_TRUE(server.inbox.next(QStringLiteral("command")));

    struct Case {
        std::string body;
        int status;
    };
    // All of these carry the right PIN, so the status comes from the body alone: not an object, an
    // action that is not text, not JSON, invalid UTF-8, and 70 KiB, which is over the size limit
    // and gets 413 in place of 400.
    for (const Case& c : {Case{"[1]", 400}, Case{"{\"action\":5}", 400}, Case{"not json", 400},
                          Case{"{\"a\":\"\xff\"}", 400}, Case{std::string(70 * 1024, ' '), 413}}) {
        const HttpAnswer answer =
            request(server.port, http::verb::post, "/api/v1/control", {{"x-remote-pin", "123456"}}, c.body);
        EXPECT_EQ(answer.status, c.status) << c.body.substr(0, 20);
    }

    // From a page of another origin: refused before the PIN is looked at.
    const HttpAnswer foreign =
        request(server.port, http::verb::post, "/api/v1/control",
                {{"x-remote-pin", "123456"}, {"origin", "http://evil.example"}}, R"({"action":"next"})");
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.header("access-control-allow-origin"), "");
    // The control route names the caller's own origin back instead of "*", port included.
    const HttpAnswer sameOrigin = request(server.port, http::verb::options, "/api/v1/control",
                                          {{"origin", "http://127.0.0.1:" + std::to_string(server.port)}});
    EXPECT_EQ(sameOrigin.header("access-control-allow-origin"),
              "http://127.0.0.1:" + std::to_string(server.port));

    // GET is not a command: it falls through to the page routes and ends in 404.
    EXPECT_EQ(request(server.port, http::verb::get, "/api/v1/control?pin=123456").status, 404);
    // Covers everything since the inbox was emptied: neither the bad bodies, nor the foreign page,
    // nor the GET may have produced a command.
    EXPECT_FALSE(server.inbox.next(QStringLiteral("command"), 200ms));
}

TEST(RemoteRoutes, StaticFilesNeverLeaveTheCache)
{
    RunningServer server;
    // Written while the server is already running, so the cache has to be looked up for each
    // request and not once at the start.
    writeFile(server.cacheFolder() + "/index.html", "<html>client</html>");
    writeFile(server.cacheFolder() + "/app/main.js", "console.log(1)");
    writeFile(server.dir.path() + "/secret.txt", "SECRET");
    ASSERT_TRUE(QFile::link(server.dir.path() + "/secret.txt", server.cacheFolder() + "/link.txt"));

    const HttpAnswer index = request(server.port, http::verb::get, "/");
    EXPECT_EQ(index.body, "<html>client</html>");
    // The start page has to be checked again each time, while other files may be kept for a day
    // (86400 s).
    EXPECT_EQ(index.header("cache-control"), "no-cache");
    const HttpAnswer script = request(server.port, http::verb::get, "/app/main.js");
    EXPECT_EQ(script.header("content-type"), "application/javascript; charset=utf-8");
    EXPECT_EQ(script.header("cache-control"), "public, max-age=86400");
    // The web client's own routes get its start page.
    EXPECT_EQ(request(server.port, http::verb::get, "/settings").body, "<html>client</html>");

    // The same few escapes in different spellings: dots, slashes and backslashes both plain and
    // percent-encoded, a link, absolute paths, a drive letter and a NUL. "%252e" is decoded only
    // once, to the literal text "%2e", and must not be decoded again into a dot.
    for (const char* target :
         {"/../secret.txt", "/..%2Fsecret.txt", "/..%2fsecret.txt", "/%2E%2E/secret.txt",
          "/app/../../secret.txt", "/..\\secret.txt", "/..%5Csecret.txt", "/app%2F..%2F..%2Fsecret.txt",
          "/link.txt", "/..%2F..%2F..%2F..%2F..%2F..%2Fetc%2Fpasswd", "/%2Fetc%2Fpasswd", "//etc/passwd",
          "/C:%5Cwindows", "/secret.txt%00.html", "/%252e%252e/secret.txt"}) {
        const HttpAnswer answer = request(server.port, http::verb::get, target);
        EXPECT_EQ(answer.body.find("SECRET"), std::string::npos) << target;
        // "root:" is how the password file of a Unix system usually begins.
        EXPECT_EQ(answer.body.find("root:"), std::string::npos) << target;
        // The start page is cached here and answers unknown client routes with 200, so another
        // status shows that the path was refused and did not merely fall through to that page.
        EXPECT_NE(answer.status, 200) << target;
    }
}

TEST(RemoteRoutes, PinGuessingIsStoppedAfterFiveWrongAttempts)
{
    RunningServer server;
    int unauthorized = 0;
    int throttled = 0;
    std::string retryAfter;
    // The guesses run from 000000 to 000999, padded to six digits, so none of them is the right
    // PIN 123456.
    for (int guess = 0; guess < 1000; ++guess) {
        const HttpAnswer answer = request(
            server.port, http::verb::post, "/api/v1/control",
            {{"x-remote-pin", QStringLiteral("%1").arg(guess, 6, 10, QLatin1Char('0')).toStdString()}},
            R"({"action":"next"})");
        // 401 means that the PIN was compared and found wrong, 429 that the address was still
        // waiting and the PIN was not looked at.
        if (answer.status == 401) {
            ++unauthorized;
        } else if (answer.status == 429) {
            ++throttled;
            retryAfter = answer.header("retry-after");
        }
    }
    // Five free attempts, then 1 s, 2 s, 4 s, ... between counted ones and a 15-minute lockout
    // from the tenth: a burst of 1,000 gets at most ten PINs checked.
    std::cout << "PIN guesses: " << unauthorized << " checked, " << throttled << " refused (last Retry-After "
              << retryAfter << " s)\n";
    // A range, because the count depends on how long the loop runs: each wait that ends in the
    // meantime lets one more guess be checked. The sum then shows that no request got any other
    // status.
    EXPECT_GE(unauthorized, 5);
    EXPECT_LE(unauthorized, 10);
    EXPECT_EQ(unauthorized + throttled, 1000);
    // While the address waits, even the right PIN is refused, and nothing reached the studio.
    EXPECT_EQ(
        request(server.port, http::verb::post, "/api/v1/control", {{"x-remote-pin", "123456"}}, "{}").status,
        429);
    EXPECT_FALSE(server.inbox.next(QStringLiteral("command"), 100ms));
}

TEST(RemoteRoutes, MalformedStudioMessagesAreDroppedAndTheWorkerGoesOn)
{
    std::vector<log::LogRecord> severe;
    // The log listener may be called from the worker's thread while this one goes on, so the list
    // is guarded. Both are declared before the server and therefore outlive it.
    std::mutex mutex;
    auto unsubscribe = log::addRecordListener([&](const log::LogRecord& record) {
        if (record.level == log::Level::Severe) {
            std::lock_guard lock(mutex);
            severe.push_back(record);
        }
    });
    RunningServer server;
    server.inbox.send(WorkerMessage::ofType("updateRole", Json{{"clientId", 5}, {"role", "controller"}}));
    server.inbox.send(WorkerMessage::ofType("updateState", Json{{"state", "not a map"}}));
    server.inbox.send(WorkerMessage::ofType("noSuchType"));
    // Waits until the failures have come back over the error channel. Only then does the health
    // request prove that the worker still answers after them.
    ASSERT_TRUE(waitUntil([&] { return server.inbox.errorTexts().size() == 2; }));
    EXPECT_EQ(request(server.port, http::verb::get, "/health").status, 200);
    // The listener refers to local variables, so it has to be removed before they go out of scope.
    unsubscribe();
    // Each failure is logged once, by the studio that receives it on the error channel; the
    // worker does not log it a second time.
    std::lock_guard lock(mutex);
    EXPECT_EQ(severe.size(), 0u);
}

TEST(RemoteRoutes, RequestsAndConnectionsAreCapped)
{
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.maxConnections = 3;
    RunningServer server(Json::object(), options);
    // Three idle WebSocket clients fill the server; a fourth request is refused and told when to
    // come back.
    WsClient a(server.port), b(server.port), c(server.port);
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    const HttpAnswer refused = request(server.port, http::verb::get, "/health");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.header("retry-after"), "10");
    EXPECT_EQ(refused.header("connection"), "close");
    a.close();
    // The place becomes free only once the server has noticed the close, so the request is
    // repeated until it succeeds.
    EXPECT_TRUE(waitUntil([&] { return request(server.port, http::verb::get, "/health").status == 200; }));
}

TEST(RemoteRoutes, OversizedRequestsAreRefusedWithAnAnswer)
{
    RunningServer server;
    // The server refuses before it has read everything. Closing a connection with unread bytes can
    // reset it and lose the answer on the way, so the repeats give such a loss more chances to
    // show.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(
            request(server.port, http::verb::get, "/health", {{"x-filler", std::string(16 * 1024, 'a')}})
                .status,
            431);
        // The PIN is right, so the 413 is due to the size of the body and not to the PIN.
        EXPECT_EQ(request(server.port, http::verb::post, "/api/v1/control", {{"x-remote-pin", "123456"}},
                          std::string(200 * 1024, ' '))
                      .status,
                  413);
    }
}

TEST(RemoteRoutes, ATakenPortReportsErrorThenStopped)
{
    RunningServer first;
    // Asks for the port that the first server is holding, so binding has to fail. first stays
    // alive until the end of the test and keeps the port taken.
    RunningServer second(Json{{"port", first.port}});
    EXPECT_EQ(second.port, 0);
    const auto error = second.inbox.next(QStringLiteral("error"));
    ASSERT_TRUE(error);
    // indexOf gives -1 when the text is not found, so this asks that the error mentions "in use".
    EXPECT_NE(
        QString::fromStdString(error->body["error"].get<std::string>()).indexOf(QStringLiteral("in use")),
        -1);
    EXPECT_TRUE(second.inbox.next(QStringLiteral("stopped")));
    // The worker's thread ends by itself after the failed start; nobody has to ask it to stop.
    EXPECT_TRUE(waitUntil([&] { return second.thread->isFinished(); }));
    const auto types = second.inbox.types();
    ASSERT_FALSE(types.empty());
    // Even a start that fails begins with "init", so the studio hears from the worker before it
    // hears of the error.
    EXPECT_EQ(types.front(), QStringLiteral("init"));
}

} // namespace
} // namespace vsp::remote

namespace vsp::remote {
namespace {

using namespace testing;

TEST(RemoteRoutes, StartUpMapAndStateUpdatesKeepOrReplaceWhatTheySay)
{
    QTemporaryDir favicons;
    QDir().mkpath(favicons.path() + "/assets");
    QFile icon(favicons.path() + "/assets/icon.png");
    ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    icon.write("ICON");
    // Closed at once so that the bytes are on disk when the server reads the icon for
    // "/favicon.ico".
    icon.close();
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.faviconFolder = favicons.path();
    RunningServer server(Json{{"controllerPin", "   "}}, options, SlideImages{{0, QByteArray("P0")}});
    // The worker reports the PIN it uses in its started message, and the upgrade further down
    // relies on that one.
    const QString pin = QString::fromStdString(server.startedMessage["controllerPin"].get<std::string>());
    EXPECT_EQ(pin.size(), 6) << "a blank PIN makes the worker draw its own";
    EXPECT_EQ(request(server.port, http::verb::get, "/favicon.ico").body, "ICON");

    // Without "slideImages" the pictures stay; an empty map removes them.
    server.updateState(Json{{"n", 1}});
    // Once the new state is visible the update has been handled, so the picture found below has
    // really survived it.
    ASSERT_TRUE(waitUntil(
        [&] { return request(server.port, http::verb::get, "/api/v1/remote/state").body != "{}"; }));
    EXPECT_EQ(request(server.port, http::verb::get, "/api/slides/0/image").body, "P0");
    server.updateState(Json{{"n", 2}}, SlideImages{});
    EXPECT_TRUE(waitUntil(
        [&] { return request(server.port, http::verb::get, "/api/slides/0/image").status == 404; }));

    // The drawn PIN works over the WebSocket upgrade; the role text is read without case or blanks.
    WsClient controller(server.port, "/ws?role=%20Controller%20&pin=%20" + pin.toStdString() + "%20");
    ASSERT_TRUE(controller.ok());
    // A new client is sent the current state without asking. It has to be the second one, which
    // the wait for the missing picture above showed to be in place.
    const Json update = Json::parse(controller.readType("state_sync").value_or("{}"));
    EXPECT_EQ(update["payload"]["n"], 2);
    // Several client lists may arrive while the connection is being set up, so the loop takes one
    // after another until a list holds exactly one client with the role in lower case.
    ASSERT_TRUE(waitUntil([&] {
        const auto clients = server.inbox.next(QStringLiteral("clients"), 50ms);
        return clients && clients->body["clients"].size() == 1 &&
               clients->body["clients"][0]["role"] == "controller";
    }));
}

} // namespace
} // namespace vsp::remote
