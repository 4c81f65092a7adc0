// The built-in remote page in a real browser: the system's headless Chromium, driven by
// playwright-core, opens the page of the remote service the program composes (server on
// 127.0.0.1), the studio user grants it the controller role in the Connected Remotes pane, the
// page's "Next" moves the studio's slide and its "B" blacks the output out. The page's
// screenshots go to $VSP_BROWSER_SHOTS when it is set.

#include "app/RemoteWiring.h"
#include "design/SegmentedToggle.h"
#include "diagnostics/FeatureFlagService.h"
#include "model/PreferenceStore.h"
#include "model/ServiceItem.h"
#include "remote/ui/ConnectedRemotesPane.h"
#include "shell/ProgramStudio.h"
#include "studio/StudioState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <class Pred> bool waitUntil(Pred done, std::chrono::milliseconds timeout)
{
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

const QString chromium = QStringLiteral("/usr/bin/chromium");
const QString playwright = QStringLiteral(VSP_PLAYWRIGHT_CORE);

// The page's script, one line at a time.
class PageDriver {
public:
    PageDriver(const QString& address, const QString& shots)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(node(), {QStringLiteral(VSP_BROWSER_SCRIPT), playwright, chromium, address, shots});
    }
    ~PageDriver()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    static QString node() { return QStandardPaths::findExecutable(QStringLiteral("node")); }

    /// The script's next line; "" when it ended or said nothing for `timeout`.
    QString next(std::chrono::milliseconds timeout = 60s)
    {
        waitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
                  timeout);
        if (!process_.canReadLine()) {
            return {};
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    void say(const QByteArray& line) { process_.write(line + '\n'); }
    bool finished() { return process_.waitForFinished(60'000) && process_.exitCode() == 0; }

private:
    QProcess process_;
};

std::optional<RemoteClientInfo> clientNamed(const QString& name)
{
    for (const RemoteClientInfo& client : remote::remoteServerService().clients.get()) {
        if (client.name == name) {
            return client;
        }
    }
    return std::nullopt;
}

// What the studio user does: the role toggle of the device's entry in the pane.
bool grantInPane(QWidget& pane, const QString& clientId)
{
    for (QWidget* entry : pane.findChildren<QWidget*>(QStringLiteral("device"))) {
        if (entry->property("clientId").toString() == clientId) {
            if (auto* toggle = entry->findChild<design::SegmentedToggleBase*>(QStringLiteral("roleToggle"))) {
                toggle->tapSegment(1); // Controller
                return true;
            }
        }
    }
    return false;
}

TEST(RemotePageInABrowser, TheStudioGrantsControlAndThePageMovesTheSlideAndBlacksOut)
{
    if (!QFileInfo(chromium).isExecutable() || PageDriver::node().isEmpty() ||
        !QFileInfo::exists(playwright + QStringLiteral("/index.js"))) {
        GTEST_SKIP() << "needs /usr/bin/chromium, node and playwright-core in .deps (scripts/setup)";
    }
    QTemporaryDir ownShots;
    const QString shots = qEnvironmentVariableIsSet("VSP_BROWSER_SHOTS")
                              ? qEnvironmentVariable("VSP_BROWSER_SHOTS")
                              : ownShots.path();
    QDir().mkpath(shots);

    // A user whose flag snapshot has the LAN server on.
    preferenceStore().setString(FeatureFlagService::activeSnapshotKey,
                                QStringLiteral(R"({"config_version":"v1","flags":{"lan_remote_server":)"
                                               R"({"type":"bool","value":true}}})"));
    featureFlagService().init(shell::currentDesktopFlagContext());

    std::vector<ServiceItem> items;
    const QStringList words = {QStringLiteral("Welcome to Evening Prayer"),
                               QStringLiteral("O Gladsome Light"), QStringLiteral("The Lord be with you")};
    for (int i = 0; i < words.size(); ++i) {
        items.emplace_back(ServiceTextItem{
            {.uniqueId = QStringLiteral("text_%1").arg(i), .label = QStringLiteral("Part %1").arg(i + 1)},
            words[i]});
    }
    studioState().serviceItems.set(items);
    studioState().activeSlideIndex.set(0);

    remote::RemoteServerOptions worker;
    worker.bindAddress = "127.0.0.1";
    worker.beaconAddress = "127.0.0.1";
    QTemporaryDir support;
    app::startRemoteService(support.path(),
                            remote::RemoteServiceSettings{.port = 0, .worker = worker, .syncAssets = false});
    remote::RemoteServerService& service = remote::remoteServerService();
    ASSERT_TRUE(waitUntil([&] { return service.isRunning(); }, 60s)) << "the server did not start";

    remote::ConnectedRemotesPane pane(service);
    pane.resize(360, 720);
    pane.show();

    PageDriver page(QStringLiteral("http://127.0.0.1:%1").arg(service.serverPort.peek()), shots);
    ASSERT_EQ(page.next(), QStringLiteral("viewer"));
    ASSERT_EQ(page.next(), QStringLiteral("waiting-for-grant"));

    // The page asked for control; it stays a viewer until the studio user grants it.
    ASSERT_TRUE(waitUntil([] { return clientNamed(QStringLiteral("Web Controller")).has_value(); }, 60s));
    const RemoteClientInfo device = *clientNamed(QStringLiteral("Web Controller"));
    EXPECT_EQ(device.role, RemoteRole::Viewer);
    ASSERT_TRUE(grantInPane(pane, device.id));
    ASSERT_TRUE(waitUntil(
        [] {
            const auto client = clientNamed(QStringLiteral("Web Controller"));
            return client && client->role == RemoteRole::Controller;
        },
        60s));
    page.say("granted");

    ASSERT_EQ(page.next(), QStringLiteral("pressed-next"));
    EXPECT_TRUE(waitUntil([] { return studioState().activeSlideIndex.get() == 1; }, 60s))
        << "the studio's slide did not move";
    ASSERT_EQ(page.next(), QStringLiteral("done"));
    EXPECT_TRUE(studioState().isLiveBlackout.get());
    EXPECT_TRUE(page.finished());
    for (const char* shot : {"page-viewer.png", "page-controller.png", "page-controller-blackout.png",
                             "page-viewer-blackout.png"}) {
        EXPECT_GT(QFileInfo(QDir(shots).filePath(QString::fromLatin1(shot))).size(), 1000) << shot;
    }
    service.stopServer();
}

} // namespace
} // namespace vsp
