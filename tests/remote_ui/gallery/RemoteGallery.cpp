#include "model/PreferenceStore.h"
#include "model/ServiceItem.h"
#include "remote/RemoteServerService.h"
#include "remote/ui/ConnectedRemotesPane.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace vsp;
using namespace vsp::remote;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("out"), QStringLiteral("Folder for the screenshots"), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1"), QStringLiteral("port")});
    parser.addOption(
        {QStringLiteral("serve-seconds"), QStringLiteral("How long to serve"), QStringLiteral("s")});
    parser.process(app);
    const QString out = parser.value(QStringLiteral("out"));
    const int port = parser.value(QStringLiteral("port")).toInt();
    const int seconds = std::clamp(parser.value(QStringLiteral("serve-seconds")).toInt(), 1, 120);
    QDir().mkpath(out);

    QTemporaryDir home;
    static MemoryPreferenceStore store;
    RemoteServerOptions worker;
    worker.bindAddress = "127.0.0.1";
    worker.beaconAddress = "127.0.0.1";
    configureRemoteServerService(RemoteServiceDeps{.preferences = [] { return &store; },
                                                   .isFlagEnabled = [] { return true; },
                                                   .applicationSupport = home.path()},
                                 RemoteServiceSettings{.port = port, .worker = worker, .syncAssets = false});

    studioState().serviceItems.set({
        ServiceTextItem{.uniqueId = QStringLiteral("welcome"),
                        .label = QStringLiteral("Welcome"),
                        .notes = QStringLiteral("Greet the visitors; mention the choir."),
                        .content = QStringLiteral("Welcome to Evening Prayer <script>alert(1)</script>")},
        ServiceTextItem{.uniqueId = QStringLiteral("psalm"),
                        .label = QStringLiteral("Psalm 141"),
                        .content = QStringLiteral("Let my prayer be set forth\nin thy sight as the incense")},
    });
    RemoteServerService& service = remoteServerService();
    service.setServerName(QStringLiteral("Main Sanctuary <b>Display</b>"));
    service.init();

    auto* pane = new ConnectedRemotesPane(service);
    pane->resize(360, 760);
    pane->show();
    QTimer::singleShot(1500, [&] {
        QWidget* dialog = pane->showQrDialog();
        dialog->adjustSize();
        QTimer::singleShot(300, [dialog, out] {
            dialog->grab().save(QDir(out).filePath(QStringLiteral("remote-qr-dialog.png")));
            dialog->close();
        });
        std::printf("listening %d pin %s\n", service.serverPort.peek(),
                    qPrintable(service.controllerPin.peek()));
        std::fflush(stdout);
    });
    QTimer::singleShot(seconds * 1000, [&] {
        pane->grab().save(QDir(out).filePath(QStringLiteral("remote-pane.png")));
        service.stopServer();
        app.quit();
    });
    return app.exec();
}
