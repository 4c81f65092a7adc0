// The Remotes pane open while the network is busy: many phones joining and one sending a flood of
// "identify" messages, and PIN guesses from many addresses, through the real service and server.

#include "../remote/RemoteTestSupport.h"
#include "design/AppDialog.h"
#include "model/PreferenceStore.h"
#include "remote/RemoteServerService.h"
#include "remote/ui/ConnectedRemotesPane.h"

#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace vsp::remote {
namespace {

using namespace vsp::remote::testing;

std::string address(int n) { return "127.0.2." + std::to_string(n + 1); }

// The members are declared in the order in which they depend on each other. The pane refers to the
// service, and the service gets a pointer to the store and a path inside the temporary folder.
// Since members are destroyed from last to first, moving the store or the folder below the service
// would leave it with dangling data.
class RemotesPaneUnderLoad : public ::testing::Test {
protected:
    RemotesPaneUnderLoad()
    {
        worker.bindAddress = "127.0.0.1";
        worker.beaconAddress = "127.0.0.1";
        // Port 0 asks the system for a free port, so the tests read the real one from serverPort
        // once the server runs.
        service = std::make_unique<RemoteServerService>(
            RemoteServiceDeps{.preferences = [this] { return &store; },
                              .isFlagEnabled = [] { return true; },
                              .applicationSupport = support.path()},
            RemoteServiceSettings{.port = 0, .worker = worker, .syncAssets = false});
        pane = std::make_unique<ConnectedRemotesPane>(*service);
        pane->resize(360, 760);
        pane->show();
        bool started = false;
        service->startServer([&](bool ok) { started = ok; });
        // The result of the wait is not checked here, because a constructor cannot use ASSERT.
        // Each test therefore begins by asserting isRunning().
        waitUntil([&] { return started; });
    }
    ~RemotesPaneUnderLoad() override
    {
        // The pane holds a reference to the service, so it goes first and no widget reacts while
        // the server shuts down.
        pane.reset();
        service->stopServer();
    }
    // Finds the entries by object name and keys them by client id. Two widgets for one client
    // would count once, so the sizes compared below are numbers of distinct devices.
    std::map<QString, QWidget*> entries() const
    {
        std::map<QString, QWidget*> byId;
        for (QWidget* entry : pane->findChildren<QWidget*>(QStringLiteral("device"))) {
            byId[entry->property("clientId").toString()] = entry;
        }
        return byId;
    }

    QTemporaryDir support;
    MemoryPreferenceStore store;
    RemoteServerOptions worker;
    std::unique_ptr<RemoteServerService> service;
    std::unique_ptr<ConnectedRemotesPane> pane;
};

TEST_F(RemotesPaneUnderLoad, AnIdentifyFloodUpdatesTheDevicesInPlaceAtMostEveryTenthOfASecond)
{
    ASSERT_TRUE(service->isRunning());
    const int port = service->serverPort.peek();
    std::vector<std::unique_ptr<WsClient>> phones;
    for (int n = 0; n < 30; ++n) {
        phones.push_back(std::make_unique<WsClient>(port, "/ws", address(n)));
        phones.back()->send(R"({"type":"identify","payload":{"name":"Phone )" + std::to_string(n) + R"("}})");
    }
    ASSERT_TRUE(waitUntil([&] { return entries().size() == 30; }));
    // A QPointer turns null when its widget is deleted. A raw pointer could match a new widget
    // that happened to get the same memory.
    std::map<QString, QPointer<QWidget>> guarded;
    for (const auto& [id, entry] : entries()) {
        guarded[id] = entry;
    }

    // One more PIN-less viewer renames itself 200 times as fast as it can (and, as it reads none
    // of the answers, is dropped once too many pile up for it).
    WsClient flooder(port, "/ws", address(50));
    // The flooder has not sent a name yet; being connected is enough to be listed.
    ASSERT_TRUE(waitUntil([&] { return entries().size() == 31; }));
    int updates = 0;
    // The effect runs again when the clients change, because it reads them with get(). The count
    // is set back to zero below so that only updates from the flood onwards remain.
    reactive::Effect counter = reactive::effect([&] {
        (void)service->clients.get();
        ++updates;
    });
    updates = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        flooder.send(R"({"type":"identify","payload":{"name":"Flood )" + std::to_string(i) + R"("}})");
    }
    // Either outcome ends the flood: the last name has reached a label, or the flooder was dropped
    // and the thirty phones are left.
    const auto flooded = [&] {
        for (auto* label : pane->findChildren<QLabel*>(QStringLiteral("deviceName"))) {
            if (label->text() == QStringLiteral("Flood 199")) {
                return true;
            }
        }
        return entries().size() == 30;
    };
    ASSERT_TRUE(waitUntil(flooded));
    // The condition is never true, so this just runs the event loop for 300 ms. Late updates are
    // still counted, and the time is part of elapsed.
    waitUntil([] { return false; }, 300ms);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    counter.dispose();
    // The division yields whole intervals: 1250 ms at 100 ms each gives 12, so 14 updates would
    // pass. The extra two cover the edges of the measured span.
    EXPECT_LE(updates, int(elapsed / worker.clientsUpdateInterval) + 2)
        << "the studio hears of the clients at most once per 100 ms";

    // The entries of the thirty phones are the same widgets as before: updated, not rebuilt.
    int kept = 0;
    const auto shown = entries();
    for (const auto& [id, entry] : guarded) {
        // Counts a phone only if its old widget is alive, its id is still listed and the listed
        // widget is that same one.
        kept += entry && shown.contains(id) && shown.at(id) == entry.data() ? 1 : 0;
    }
    EXPECT_EQ(kept, 30);
}

TEST_F(RemotesPaneUnderLoad, GuessingFromManyAddressesClosesPairingAndThePaneSaysSo)
{
    ASSERT_TRUE(service->isRunning());
    const int port = service->serverPort.peek();
    auto* notice = pane->findChild<QWidget*>(QStringLiteral("pairingClosed"));
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isVisible());
    const QString oldPin = service->controllerPin.peek();
    for (int n = 0; n < 40 && !service->pairingClosed.peek(); ++n) {
        request(port, http::verb::post, "/api/v1/control", {{"x-remote-pin", "999999x"}}, R"({"action":"next"})",
                address(100 + n));
        // Runs what is queued for this thread, so that the loop condition can see a change of
        // state.
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return service->pairingClosed.peek(); }));
    // isVisible() is false for a child of a hidden window, so this relies on the pane having been
    // shown in the constructor.
    EXPECT_TRUE(notice->isVisible());

    // Showing the PIN again makes a new one and opens pairing; the dialog says why it changed.
    design::AppDialog* dialog = pane->showQrDialog();
    ASSERT_TRUE(dialog);
    auto* pin = dialog->findChild<QLabel*>(QStringLiteral("pinText"));
    ASSERT_TRUE(pin);
    EXPECT_NE(pin->text(), oldPin);
    EXPECT_EQ(pin->text(), service->controllerPin.peek());
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("newPinNote")));
    EXPECT_FALSE(service->pairingClosed.peek());
    EXPECT_FALSE(notice->isVisible());
    // The new PIN is tried from an address that made no guesses, and the request is repeated until
    // it is answered with 200, so the server may take a moment to accept the PIN.
    ASSERT_TRUE(waitUntil([&] {
        return request(port, http::verb::post, "/api/v1/control", {{"x-remote-pin", pin->text().toStdString()}},
                       R"({"action":"next"})", address(200))
                   .status == 200;
    }));
}

} // namespace
} // namespace vsp::remote
