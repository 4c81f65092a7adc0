#include "RemoteTestSupport.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace vsp::remote {
namespace {

using namespace testing;

Json parse(const std::optional<std::string>& text) { return text ? Json::parse(*text) : Json(); }

Json clientsOf(const std::optional<WorkerMessage>& message)
{
    return message ? message->body["clients"] : Json();
}

TEST(RemoteClients, IdentifyRolesAndCommands)
{
    RunningServer server;
    server.updateState(Json{{"slide", 1}});
    WsClient viewer(server.port);
    ASSERT_TRUE(viewer.ok());
    EXPECT_EQ(parse(viewer.readType("state_sync")),
              (Json{{"type", "state_sync"}, {"payload", {{"slide", 1}}}}));
    const Json listed = clientsOf(server.inbox.next(QStringLiteral("clients")));
    ASSERT_EQ(listed.size(), 1u);
    const std::string firstId = listed[0]["id"];
    EXPECT_EQ(firstId.rfind("client_", 0), 0u);
    EXPECT_EQ(firstId.size(), 7u + 32u); // 128 random bits, not a clock reading
    EXPECT_EQ(listed[0]["name"], "Remote Device (127.0.0.1)");
    EXPECT_EQ(listed[0]["role"], "viewer");

    // A wrong PIN leaves a viewer a viewer.
    viewer.send(
        R"({"type":"identify","payload":{"id":"phone-1","name":"Ann","platform":"ios","role":"controller","pin":"999999"}})");
    Json update = parse(viewer.readType("permission_update"));
    EXPECT_EQ(update["payload"], (Json{{"clientId", "phone-1"}, {"role", "viewer"}}));
    // A viewer's command changes nothing and gets no answer: the next frame is the pong.
    viewer.send(R"({"type":"command","payload":{"action":"next"}})");
    viewer.send(R"({"type":"ping","payload":{}})");
    Json pong = parse(viewer.read());
    EXPECT_EQ(pong["type"], "pong");
    EXPECT_EQ(pong["senderId"], "phone-1");
    EXPECT_FALSE(server.inbox.next(QStringLiteral("command"), 100ms));

    // With the PIN (blanks around it, any letter case of the role) it becomes a controller.
    viewer.send(R"({"type":"identify","payload":{"id":"phone-1","role":" Controller ","pin":" 123456 "}})");
    update = parse(viewer.readType("permission_update"));
    EXPECT_EQ(update["payload"]["role"], "controller");
    viewer.send(R"({"type":"identify","payload":{"id":"phone-1","role":"viewer"}})");
    update = parse(viewer.readType("permission_update"));
    EXPECT_EQ(update["payload"]["role"], "controller") << "a controller stays a controller";
    viewer.send(R"({"type":"command","payload":{"action":"goTo","index":4}})");
    const auto command = server.inbox.next(QStringLiteral("command"));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->body["action"], "goTo");
    EXPECT_EQ(command->body["payload"], (Json{{"action", "goTo"}, {"index", 4}}));

    // A payload key of the wrong type drops the message; the connection stays.
    viewer.send(R"({"type":"identify","payload":{"id":42}})");
    viewer.send(R"({"type":"ping","payload":{}})");
    EXPECT_EQ(parse(viewer.read())["type"], "pong");
    EXPECT_TRUE(waitUntil([&] { return server.inbox.errorTexts().size() == 1; }));
    viewer.send("this is not json");
    viewer.send(R"({"type":"ping","payload":{}})");
    EXPECT_EQ(parse(viewer.read())["type"], "pong");
}

TEST(RemoteClients, ReconnectTakesOverItsIdOnlyFromTheSameAddressOrWithThePin)
{
    RunningServer server;
    WsClient first(server.port);
    ASSERT_TRUE(first.ok());
    first.send(R"({"type":"identify","payload":{"id":"tablet"}})");
    ASSERT_TRUE(first.readType("permission_update"));

    // The studio grants the id the controller role.
    server.inbox.send(
        WorkerMessage::ofType("updateRole", Json{{"clientId", "tablet"}, {"role", "controller"}}));
    EXPECT_EQ(parse(first.readType("permission_update"))["payload"]["role"], "controller");

    // A second connection from the same address identifies with that id: the first is closed
    // and the new one inherits the role without a PIN.
    WsClient second(server.port);
    ASSERT_TRUE(second.ok());
    second.send(R"({"type":"identify","payload":{"id":"tablet"}})");
    EXPECT_EQ(parse(second.readType("permission_update"))["payload"]["role"], "controller");
    EXPECT_FALSE(first.read()) << "closed";
    EXPECT_EQ(first.closeReason().code, 1000);
    EXPECT_EQ(std::string(first.closeReason().reason.c_str()), "Reconnected from new connection");
    ASSERT_TRUE(waitUntil([&] {
        auto clients = clientsOf(server.inbox.next(QStringLiteral("clients"), 100ms));
        return clients.size() == 1 && clients[0]["id"] == "tablet";
    }));

    // The studio disconnects it: closed with "Disconnected by host", listed no more.
    server.inbox.send(WorkerMessage::ofType("disconnectClient", Json{{"clientId", "tablet"}}));
    EXPECT_FALSE(second.read()) << "closed";
    EXPECT_EQ(std::string(second.closeReason().reason.c_str()), "Disconnected by host");
    ASSERT_TRUE(
        waitUntil([&] { return clientsOf(server.inbox.next(QStringLiteral("clients"), 100ms)).empty(); }));
}

TEST(RemoteClients, AnIdFromAnotherAddressNeedsThePin)
{
    RunningServer server;
    WsClient owner(server.port);
    ASSERT_TRUE(owner.ok());
    owner.send(R"({"type":"identify","payload":{"id":"tablet"}})");
    ASSERT_TRUE(owner.readType("permission_update"));
    server.inbox.send(
        WorkerMessage::ofType("updateRole", Json{{"clientId", "tablet"}, {"role", "controller"}}));
    ASSERT_TRUE(owner.readType("permission_update"));

    // Another machine claims the id without the PIN: it keeps its own id and stays a viewer,
    // and the owner's connection is left alone.
    WsClient intruder(server.port, "/ws", "127.0.0.2");
    ASSERT_TRUE(intruder.ok());
    intruder.send(R"({"type":"identify","payload":{"id":"tablet"}})");
    const Json update = parse(intruder.readType("permission_update"));
    EXPECT_NE(update["payload"]["clientId"], "tablet");
    EXPECT_EQ(update["payload"]["role"], "viewer");
    owner.send(R"({"type":"ping","payload":{}})");
    EXPECT_EQ(parse(owner.readType("pong"))["senderId"], "tablet");

    // With the PIN it may take the id over.
    intruder.send(R"({"type":"identify","payload":{"id":"tablet","pin":"123456"}})");
    EXPECT_EQ(parse(intruder.readType("permission_update"))["payload"],
              (Json{{"clientId", "tablet"}, {"role", "controller"}}));
    EXPECT_FALSE(owner.read()) << "closed";
    EXPECT_EQ(std::string(owner.closeReason().reason.c_str()), "Reconnected from new connection");
}

TEST(RemoteClients, AClientThatDoesNotReadIsDroppedWithoutHoldingUpTheOthers)
{
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.maxQueuedFrames = 4;
    options.stateSyncDebounce = 1ms;
    RunningServer server(Json::object(), options);
    WsClient stalled(server.port);
    WsClient healthy(server.port);
    ASSERT_TRUE(stalled.ok() && healthy.ok());
    ASSERT_TRUE(waitUntil([&] { return clientsOf(server.inbox.next("clients", 50ms)).size() == 2; }));
    const std::string filler(512 * 1024, 'x');
    for (int n = 1; n <= 60; ++n) {
        server.updateState(Json{{"n", n}, {"filler", filler}});
        // The healthy client keeps up; the stalled one never reads.
        const Json frame = parse(healthy.readType("state_sync"));
        ASSERT_EQ(frame["payload"]["n"], n);
    }
    EXPECT_TRUE(waitUntil([&] { return clientsOf(server.inbox.next("clients", 50ms)).size() == 1; }));
}

TEST(RemoteClients, FanOutSendsOnlyTheNewestSnapshotAfterTheDebounce)
{
    // A debounce long enough that the two updates below fall into it on a busy machine too.
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.stateSyncDebounce = 1s;
    RunningServer server(Json::object(), options);
    // No clients: nothing is scheduled, but a new client still gets the newest state at connect.
    server.updateState(Json{{"n", 0}});
    WsClient ws(server.port);
    ASSERT_TRUE(ws.ok());
    EXPECT_EQ(parse(ws.readType("state_sync"))["payload"]["n"], 0);
    EventStreamClient sse(server.port);
    ASSERT_TRUE(sse.waitFor("event: state\ndata: {\"n\":0}\n\n"));
    EXPECT_NE(sse.text().find("Content-Type: text/event-stream; charset=utf-8"), std::string::npos);
    EXPECT_NE(sse.text().find("Access-Control-Allow-Methods: GET, OPTIONS"), std::string::npos);

    server.updateState(Json{{"n", 1}});
    server.updateState(Json{{"n", 2}});
    EXPECT_EQ(parse(ws.readType("state_sync"))["payload"]["n"], 2);
    EXPECT_FALSE(ws.read(300ms)) << "the two updates within the debounce give one state_sync";
    ASSERT_TRUE(sse.waitFor("data: {\"n\":2}"));
    EXPECT_EQ(sse.occurrences("data: {\"n\":1}"), 0);

    // A null state clears it: the state route answers {}.
    server.updateState(nullptr);
    EXPECT_TRUE(waitUntil(
        [&] { return request(server.port, http::verb::get, "/api/v1/remote/state").body == "{}"; }));
}

TEST(RemoteClients, HeartbeatAndBeaconAndOrderlyStop)
{
    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.beaconPeriod = 100ms;
    options.beaconPort = listener.localPort();
    options.heartbeatPeriod = 100ms;
    RunningServer server(Json{{"presentationTitle", "Evensong"}}, options);
    ASSERT_GT(server.port, 0);

    ASSERT_TRUE(waitUntil([&] { return listener.hasPendingDatagrams(); }));
    const QByteArray datagram = listener.receiveDatagram().data();
    const Json beacon = Json::parse(datagram.toStdString());
    EXPECT_EQ(beacon["protocol"], "vsp-discovery-v1");
    EXPECT_EQ(beacon["name"], "Test Studio");
    EXPECT_EQ(beacon["title"], "Evensong");
    EXPECT_EQ(beacon["port"], server.port);

    server.inbox.send(WorkerMessage::ofType("updateServerName", Json{{"serverName", "Chapel"}}));
    EXPECT_TRUE(waitUntil([&] {
        while (listener.hasPendingDatagrams()) {
            if (Json::parse(listener.receiveDatagram().data().toStdString())["name"] == "Chapel") {
                return true;
            }
        }
        return false;
    }));

    EventStreamClient sse(server.port);
    EXPECT_TRUE(sse.waitFor(": ping\n\n", 2));

    WsClient ws(server.port);
    ASSERT_TRUE(ws.ok());
    ASSERT_TRUE(server.inbox.next(QStringLiteral("clients")));
    server.inbox.send(WorkerMessage::ofType("stop"));
    EXPECT_FALSE(ws.read()) << "closed";
    EXPECT_EQ(ws.closeReason().code, 1000);
    EXPECT_EQ(std::string(ws.closeReason().reason.c_str()), "Server stopped");
    EXPECT_TRUE(server.inbox.next(QStringLiteral("stopped")));
    EXPECT_TRUE(waitUntil([&] { return server.thread->isFinished(); }));
    EXPECT_FALSE(server.inbox.next(QStringLiteral("clients"), 100ms)) << "the stop posts no client list";
    server.inbox.send(WorkerMessage::ofType("stop")); // a second stop does nothing
}

} // namespace
} // namespace vsp::remote
