// Screenshots of the Connected Remotes pane for looking at under Xvfb:
// "remote_gallery --out DIR [--serve-seconds S]" starts the server on 127.0.0.1 at a free port,
// connects two devices over WebSocket (a phone made controller and a browser viewer), then writes
// the pane in the dark and the light theme and the QR dialog as PNGs. It serves for S seconds
// (at most 120, default 3) and prints the address and the QR payload.
// With --flood, twelve more phones join, one of them renames itself 200 times at once and wrong
// controller PINs close pairing (a budget of 5 here); the pane is written again in both themes
// ("remote-pane-flood-*.png") with the QR dialog that reopens pairing ("remote-qr-renewed.png").

#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/Theme.h"
#include "model/PreferenceStore.h"
#include "model/ServiceItem.h"
#include "remote/RemoteServerService.h"
#include "remote/ui/ConnectedRemotesPane.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QWebSocket>
#include <cstdio>
#include <memory>

using namespace vsp;
using namespace vsp::remote;

namespace {

// Processes events in slices of up to 20 ms until the condition holds or the time is up. The
// condition is checked once more at the end, so a change in the last slice still counts; it is
// called repeatedly and must have no side effects. With a condition that is always false this is a
// pause during which windows and sockets keep working.
template <class Pred> bool waitUntil(Pred done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// A device on 127.0.0.1 that names itself.
std::unique_ptr<QWebSocket> connectDevice(int port, const QString& name, const QString& platform)
{
    auto socket = std::make_unique<QWebSocket>();
    // The caller takes over the unique_ptr, so the handler captures the bare pointer. The socket
    // is also the context object of the connection, which therefore ends with it.
    QWebSocket* raw = socket.get();
    QObject::connect(raw, &QWebSocket::connected, raw, [raw, name, platform] {
        // Sent from the connected handler because open() returns before the connection exists. The
        // two texts go into the JSON unescaped, so they must not contain double quotes or
        // backslashes. Passing both to one arg() call keeps a "%2" inside the name from being
        // replaced.
        raw->sendTextMessage(QStringLiteral(R"({"type":"identify","payload":{"name":"%1","platform":"%2"}})")
                                 .arg(name, platform));
    });
    raw->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
    return socket;
}

// Paints at once and then handles pending events before taking the picture. The ending of the file
// name decides the image format.
void grabWindow(QWidget* window, const QString& file)
{
    window->repaint();
    QCoreApplication::processEvents();
    window->grab().save(file);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("out"), QStringLiteral("Folder for the screenshots"), QStringLiteral("dir")});
    parser.addOption(
        {QStringLiteral("serve-seconds"), QStringLiteral("How long to serve"), QStringLiteral("s")});
    parser.addOption({QStringLiteral("flood"), QStringLiteral("Shows the pane after a flood")});
    parser.process(app);
    const bool flood = parser.isSet(QStringLiteral("flood"));
    const QString out = parser.value(QStringLiteral("out"));
    // Text that is not a number becomes 0 and is raised to 1, while 500 is lowered to 120.
    const int seconds = parser.isSet(QStringLiteral("serve-seconds"))
                            ? std::clamp(parser.value(QStringLiteral("serve-seconds")).toInt(), 1, 120)
                            : 3;
    QDir().mkpath(out);

    QTemporaryDir home;
    // Being static, the store can be used by the lambda below without a capture, and it outlives
    // the local variables of main.
    static MemoryPreferenceStore store;
    RemoteServerOptions worker;
    worker.bindAddress = "127.0.0.1";
    worker.beaconAddress = "127.0.0.1";
    if (flood) {
        // Matches the five wrong PINs sent further down; change both together.
        worker.pinFailureBudget = 5;
    }
    configureRemoteServerService(RemoteServiceDeps{.preferences = [] { return &store; },
                                                   .isFlagEnabled = [] { return true; },
                                                   .applicationSupport = home.path()},
                                 RemoteServiceSettings{.port = 0, .worker = worker, .syncAssets = false});

    studioState().serviceItems.set({
        ServiceTextItem{{.uniqueId = QStringLiteral("welcome"),
                         .label = QStringLiteral("Welcome"),
                         .notes = QStringLiteral("Greet the visitors; mention the choir.")},
                        QStringLiteral("Welcome to Evening Prayer")},
        ServiceTextItem{{.uniqueId = QStringLiteral("psalm"), .label = QStringLiteral("Psalm 141")},
                        QStringLiteral("Let my prayer be set forth\nin thy sight as the incense")},
    });
    RemoteServerService& service = remoteServerService();
    // A widget that took this name for rich text would show a bold word in place of the tags.
    service.setServerName(QStringLiteral("Main Sanctuary <b>Display</b>"));
    service.init();
    if (!waitUntil([&] { return service.isRunning(); }, 15'000)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    // The port was requested as 0, so the real number is known only now that the server runs.
    const int port = service.serverPort.peek();

    auto* pane = new ConnectedRemotesPane(service);
    pane->resize(360, 820);
    pane->show();

    // Both sockets are held until main returns. Dropping either variable, though browser is not
    // used again, would close its connection and remove the device from the pictures.
    const auto phone = connectDevice(port, QStringLiteral("Pastor's iPhone"), QStringLiteral("ios"));
    const auto browser = connectDevice(port, QStringLiteral("Web Full Screen Viewer"), QStringLiteral("web"));
    waitUntil([&] { return service.clients.peek().size() == 2; }, 10'000);
    // The phone is recognised by the platform it sent in its identify message, since the ids are
    // given out by the service.
    for (const RemoteClientInfo& client : service.clients.peek()) {
        if (client.platform == QStringLiteral("ios")) {
            service.updateClientRole(client.id, RemoteRole::Controller);
        }
    }
    // The new role has to appear in the client list before the first picture is taken. The result
    // is not checked: after five seconds the pictures are made anyway.
    waitUntil(
        [&] {
            const auto& clients = service.clients.peek();
            return std::any_of(clients.begin(), clients.end(),
                               [](const RemoteClientInfo& c) { return c.role == RemoteRole::Controller; });
        },
        5'000);

    for (const auto mode : {design::ThemeMode::Dark, design::ThemeMode::Light}) {
        design::themeManager().setMode(mode);
        // A plain pause that gives the windows time to repaint in the new theme.
        waitUntil([] { return false; }, 300);
        const QString suffix =
            mode == design::ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        grabWindow(pane, QDir(out).filePath(QStringLiteral("remote-pane-%1.png").arg(suffix)));
    }
    // The loop ends in the light theme, so dark is set again for the dialog.
    design::themeManager().setMode(design::ThemeMode::Dark);
    design::AppDialog* dialog = pane->showQrDialog();
    waitUntil([] { return false; }, 400);
    grabWindow(pane, QDir(out).filePath(QStringLiteral("remote-qr-dialog.png")));
    // Without a dialog only the picture of its shell is skipped. finish() ends it before another
    // one is opened after the flood.
    if (dialog) {
        dialog->shell()->grab().save(QDir(out).filePath(QStringLiteral("remote-qr-dialog-shell.png")));
        dialog->finish();
    }
    if (flood) {
        std::vector<std::unique_ptr<QWebSocket>> phones;
        // Every third phone, starting with the first, is a web device: Phone 1, 4, 7 and 10. The
        // rest are Android.
        for (int n = 0; n < 12; ++n) {
            phones.push_back(connectDevice(port, QStringLiteral("Phone %1").arg(n + 1),
                                           n % 3 == 0 ? QStringLiteral("web") : QStringLiteral("android")));
        }
        // The two devices from before plus these twelve make 14.
        waitUntil([&] { return service.clients.peek().size() == 14; }, 10'000);
        // The last phone, Phone 12, renames itself from "Flood 0" to "Flood 199" and also changes
        // its platform from android to web.
        QWebSocket* flooder = phones.back().get();
        for (int i = 0; i < 200; ++i) {
            flooder->sendTextMessage(
                QStringLiteral(R"({"type":"identify","payload":{"name":"Flood %1","platform":"web"}})").arg(i));
        }
        QNetworkAccessManager network;
        // Sends the PINs 999990 to 999994 one after another. Each answer is awaited for up to five
        // seconds before the next guess.
        for (int i = 0; i < 5; ++i) {
            QNetworkRequest guess(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/control").arg(port)));
            guess.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            guess.setRawHeader("x-remote-pin", QByteArray("99999") + QByteArray::number(i));
            QNetworkReply* reply = network.post(guess, QByteArray(R"({"action":"next"})"));
            waitUntil([reply] { return reply->isFinished(); }, 5'000);
            // The reply belongs to the network manager and would otherwise stay until the end of
            // this block. deleteLater() is the way to release it while its own events may still be
            // pending.
            reply->deleteLater();
        }
        waitUntil([&] { return service.pairingClosed.peek(); }, 5'000);
        // Pairing being closed does not mean the pane has finished updating, so it gets another
        // 800 ms.
        waitUntil([] { return false; }, 800);
        for (const auto mode : {design::ThemeMode::Dark, design::ThemeMode::Light}) {
            design::themeManager().setMode(mode);
            waitUntil([] { return false; }, 300);
            const QString suffix =
                mode == design::ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light");
            // Much taller than the usual 820, to give the longer device list room; the height is
            // restored after the loop.
            pane->resize(360, 1900);
            grabWindow(pane, QDir(out).filePath(QStringLiteral("remote-pane-flood-%1.png").arg(suffix)));
        }
        pane->resize(360, 820);
        design::AppDialog* renewed = pane->showQrDialog();
        waitUntil([] { return false; }, 400);
        if (renewed) {
            renewed->shell()->grab().save(QDir(out).filePath(QStringLiteral("remote-qr-renewed.png")));
            renewed->finish();
        }
        // Read after the dialog has opened pairing again, so "open" is the expected word. The
        // twelve phones disconnect when this block ends, and the count in the next message can
        // therefore be lower.
        std::printf("after the flood: %d devices, pairing %s\n", int(service.clients.peek().size()),
                    service.pairingClosed.peek() ? "closed" : "open");
    }
    std::printf("listening http://127.0.0.1:%d clients %d payload %s\n", port,
                int(service.clients.peek().size()), qPrintable(service.qrConnectionPayload()));
    // Output to a pipe or file is buffered, so without this a script waiting for the address would
    // get it only at exit.
    std::fflush(stdout);

    // Serves by running the event loop, so the pane and the two devices stay active.
    waitUntil([] { return false; }, seconds * 1000);
    service.stopServer();
    return 0;
}
