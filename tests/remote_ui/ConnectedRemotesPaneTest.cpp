/*
 * Drives the remote control pane through its widgets, found by object name, against a real
 * `RemoteServerService`. The fixture's tests run without a worker: they write the client list
 * straight into the service, or press controls and compare what the pane, its dialogs and the
 * interaction log show. A further test starts a real worker on loopback and follows the pane
 * through start, stop and restart, and the last one checks the QR image alone. Most effects are
 * checked right after the call, but the device list and the worker's progress need the event loop,
 * which `showsDevices` and `processUntil` run.
 */
#include "remote/ui/ConnectedRemotesPane.h"

#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/AppToast.h"
#include "design/AppToastCard.h"
#include "design/DesignTelemetry.h"
#include "design/ElidedLabel.h"
#include "design/EmptyStateView.h"
#include "design/SegmentedToggle.h"
#include "design/Spinner.h"
#include "design/StatusBadge.h"
#include "model/PreferenceStore.h"
#include "remote/RemoteServerService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vsp::remote {
namespace {

// A shown pane on a service that has no worker and whose feature flag is off. The order of the
// members matters: the service reads `store` and `flag` through its callbacks and the pane is
// built on the service, so each is declared after what it uses and destroyed before it.
class ConnectedRemotesPaneTest : public ::testing::Test {
protected:
    ConnectedRemotesPaneTest()
    {
        design::testing::setInteractionHook([this](const QString& id, bool) { interactions << id; });
        pane.resize(360, 760);
        // Qt reports a child of a window that is not shown as invisible, so the `isVisible()`
        // checks mean something only after this.
        pane.show();
    }
    // The hook is global and points to this fixture. It is removed here, before the members go,
    // because `interactions` is declared last and destroyed first, while the pane still exists.
    ~ConnectedRemotesPaneTest() override { design::testing::setInteractionHook({}); }

    // Finds a descendant by object name, or gives null. Names such as "roleToggle" occur once per
    // device, so pass the device's row as `in` to get the right one.
    template <class W = QWidget> W* child(const QString& name, QWidget* in = nullptr)
    {
        return (in ? in : static_cast<QWidget*>(&pane))->findChild<W*>(name);
    }
    QList<design::AppDialog*> dialogs() const { return design::AppDialog::openDialogs(pane.window()); }
    // The pane gathers the lists of a burst into one update: waits (with a generous guard) until
    // it shows `count` devices.
    bool showsDevices(int count)
    {
        QElapsedTimer guard;
        guard.start();
        // The rows and the header must both agree with `count`. If they already do, this returns
        // at once without running the event loop, so it does not prove that a pending update has
        // been applied.
        while (pane.findChildren<QWidget*>(QStringLiteral("device")).size() != count ||
               child<QLabel>(QStringLiteral("devicesHeader"))->text() !=
                   QStringLiteral("Active Devices (%1)").arg(count)) {
            if (guard.elapsed() > 30'000) {
                // Gives up after 30 seconds, so that a list that never settles fails the test
                // instead of hanging it.
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    MemoryPreferenceStore store;
    // Off by default: the service refuses to start, which the switch test relies on.
    reactive::Value<bool> flag{false};
    RemoteServerService service{RemoteServiceDeps{.preferences = [this] { return &store; },
                                                  .isFlagEnabled = [this] { return flag.get(); }}};
    ConnectedRemotesPane pane{service};
    QStringList interactions;
};

TEST_F(ConnectedRemotesPaneTest, DevicesShowTheirNamesAsPlainTextWithTheirRole)
{
    EXPECT_TRUE(pane.findChildren<QWidget*>(QStringLiteral("device")).isEmpty());
    EXPECT_TRUE(child(QStringLiteral("noDevices"))->isVisible());
    EXPECT_FALSE(child(QStringLiteral("onlineBadge"))->isVisible());
    EXPECT_EQ(child<QLabel>(QStringLiteral("devicesHeader"))->text(), QStringLiteral("Active Devices (0)"));

    // Setting the list here takes the place of a report from a worker. The second device leaves
    // out its role and address to show what the defaults look like.
    service.clients.set({RemoteClientInfo{.id = QStringLiteral("a"),
                                          .name = QStringLiteral("<b>Phone</b>"),
                                          .platform = QStringLiteral("WeB-Safari"),
                                          .role = RemoteRole::Controller,
                                          .ipAddress = QStringLiteral("127.0.0.1")},
                         RemoteClientInfo{.id = QStringLiteral("b"),
                                          .name = QStringLiteral("Tablet"),
                                          .platform = QStringLiteral("android")}});
    ASSERT_TRUE(showsDevices(2));
    EXPECT_EQ(child<QLabel>(QStringLiteral("devicesHeader"))->text(), QStringLiteral("Active Devices (2)"));
    EXPECT_EQ(child<design::StatusBadge>(QStringLiteral("onlineBadge"))->label(), QStringLiteral("2 online"));
    EXPECT_FALSE(child(QStringLiteral("noDevices"))->isVisible());
    const auto entries = pane.findChildren<QWidget*>(QStringLiteral("device"));
    ASSERT_EQ(entries.size(), 2);
    const auto* name = child<QLabel>(QStringLiteral("deviceName"), entries[0]);
    EXPECT_EQ(name->text(), QStringLiteral("<b>Phone</b>"));
    // A `QLabel` left to detect the format itself would render the tags as bold text; a name
    // chosen on a device must appear literally.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_TRUE(child(QStringLiteral("browserIcon"), entries[0])) << "a platform with \"web\" in any case";
    EXPECT_TRUE(child(QStringLiteral("deviceIcon"), entries[1]));
    EXPECT_EQ(child<QLabel>(QStringLiteral("deviceAddress"), entries[0])->text(),
              QStringLiteral("127.0.0.1"));
    // Without an address the label is not created at all, unlike "noDevices", which exists and is
    // only hidden.
    EXPECT_FALSE(child(QStringLiteral("deviceAddress"), entries[1]));
    auto* first = child<design::SegmentedToggleBase>(QStringLiteral("roleToggle"), entries[0]);
    auto* second = child<design::SegmentedToggleBase>(QStringLiteral("roleToggle"), entries[1]);
    // Index 1 is the controller role; the device that was given no role shows index 0.
    EXPECT_EQ(first->selectedIndex(), 1);
    EXPECT_EQ(second->selectedIndex(), 0);

    // The controls ask the service; without a worker nothing changes and nothing breaks.
    second->tapSegment(1);
    child<QAbstractButton>(QStringLiteral("disconnect"), entries[0])->click();
    // Pressing "disconnect" does not take the device off the list by itself, so both are still
    // there.
    EXPECT_EQ(service.clients.peek().size(), 2u);
    EXPECT_TRUE(interactions.contains(QStringLiteral("connected_remotes_pane.segmented_toggle.change")));
    EXPECT_TRUE(interactions.contains(QStringLiteral("connected_remotes_pane.discnect_client.click")));
    service.clients.set({});
    ASSERT_TRUE(showsDevices(0));
    EXPECT_TRUE(child(QStringLiteral("noDevices"))->isVisible());
}

// A crowd churning at the server changes the list many times a second: the pane shows where a
// burst ends, keeping the rows of devices that are still there, and never what passed between.
TEST_F(ConnectedRemotesPaneTest, ABurstOfListChangesIsShownOnceKeepingTheRows)
{
    std::vector<RemoteClientInfo> congregation;
    for (int i = 0; i < 5; ++i) {
        congregation.push_back(RemoteClientInfo{.id = QStringLiteral("phone-%1").arg(i),
                                                .name = QStringLiteral("Phone %1").arg(i),
                                                .platform = QStringLiteral("web")});
    }
    service.clients.set(congregation);
    ASSERT_TRUE(showsDevices(5));
    // A `QPointer` turns null when its widget is deleted, so it tells a kept row from a new one
    // built for the same device.
    std::vector<QPointer<QWidget>> rows;
    for (QWidget* row : pane.findChildren<QWidget*>(QStringLiteral("device"))) {
        rows.emplace_back(row);
    }
    // Newcomers come and go, the list even empties for a moment, all within one burst.
    for (int i = 0; i < 200; ++i) {
        // At 0, 50, 100 and 150 the list holds nothing but that turn's newcomer, so all five
        // phones are missing from it; in the other turns it holds six devices. A pane that
        // followed each change would delete the five rows at the first turn.
        std::vector<RemoteClientInfo> now = i % 50 == 0 ? std::vector<RemoteClientInfo>{} : congregation;
        now.push_back(RemoteClientInfo{.id = QStringLiteral("newcomer-%1").arg(i),
                                       .name = QStringLiteral("Newcomer %1").arg(i),
                                       .platform = QStringLiteral("web")});
        // No events are processed inside this loop, so a gathered update cannot run between two
        // changes.
        service.clients.set(now);
    }
    service.clients.set(congregation);
    EXPECT_EQ(pane.findChildren<QWidget*>(QStringLiteral("device")).size(), 5) << "nothing rebuilt meanwhile";
    ASSERT_TRUE(showsDevices(5));
    // The pane showed five devices before the burst too, so the wait above may have returned
    // without running the loop. This gives pending events a turn before the rows are judged.
    QCoreApplication::processEvents();
    for (const QPointer<QWidget>& row : rows) {
        EXPECT_TRUE(row) << "the row of a device that stayed is kept";
    }
    for (QWidget* row : pane.findChildren<QWidget*>(QStringLiteral("device"))) {
        // Guards against the right number of rows with the wrong devices in them: no newcomer may
        // be left over.
        EXPECT_TRUE(row->property("clientId").toString().startsWith(QStringLiteral("phone-")));
    }
}

TEST_F(ConnectedRemotesPaneTest, SwitchWithTheFlagOffShowsTheFailureInTheCardAndADialog)
{
    EXPECT_EQ(child<QLabel>(QStringLiteral("serverStatus"))->text(), QStringLiteral("Server is offline"));
    auto* sw = child<QCheckBox>(QStringLiteral("serverSwitch"));
    ASSERT_TRUE(sw);
    // The flag is off, so the service refuses within this call; the state, the card and the dialog
    // are all checked without running the event loop.
    sw->setChecked(true);
    EXPECT_EQ(service.serverState().peek(),
              RemoteServerState(RemoteServerFailed{QStringLiteral("Mobile app remote control is disabled")}));
    // The switch follows the service and not the click, so it falls back to off after the refusal.
    EXPECT_FALSE(sw->isChecked());
    EXPECT_TRUE(interactions.contains(QStringLiteral("connected_remotes_pane.switch.change")));
    EXPECT_EQ(child<QLabel>(QStringLiteral("serverStatus"))->text(),
              QStringLiteral("Failed to Start Remote Server"));
    EXPECT_TRUE(child(QStringLiteral("failureText"))->isVisible());
    EXPECT_EQ(child<QLabel>(QStringLiteral("failureText"))->text(),
              QStringLiteral("Mobile app remote control is disabled"));
    EXPECT_FALSE(child(QStringLiteral("serverAddress"))->isVisible());
    const auto open = dialogs();
    ASSERT_EQ(open.size(), 1);
    // Gathers the text of the labels in the dialog's shell, so the checks do not depend on which
    // label holds the title and which the reason.
    const QStringList texts = [&] {
        QStringList all;
        for (auto* label : open[0]->shell()->findChildren<QLabel*>()) {
            all << label->text();
        }
        return all;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("Failed to Start Remote Server")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Mobile app remote control is disabled")));
}

TEST_F(ConnectedRemotesPaneTest, NameDialogTrimsAndRefusesBlanks)
{
    const QString before = service.serverName.peek();
    child<QAbstractButton>(QStringLiteral("editName"))->click();
    EXPECT_TRUE(
        interactions.contains(QStringLiteral("connected_remotes_pane.show_edit_server_name_dialog.click")));
    ASSERT_EQ(dialogs().size(), 1);
    design::AppDialog* dialog = dialogs()[0];
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), before);
    // Three spaces trim to nothing: saving must keep the old name and leave the dialog open for
    // another try.
    field->setText(QStringLiteral("   "));
    dialog->findChild<QAbstractButton*>(QStringLiteral("save"))->click();
    EXPECT_EQ(service.serverName.peek(), before);
    EXPECT_FALSE(dialog->isFinished());
    // The press is logged even though the name was refused.
    EXPECT_TRUE(interactions.contains(QStringLiteral("connected_remotes_pane.trim.click")));
    field->setText(QStringLiteral("  Main Hall  "));
    // Emits the signal that the Enter key would cause, the second way to save. It is logged as
    // "submit" where the button logs "click".
    QMetaObject::invokeMethod(field, "returnPressed");
    EXPECT_TRUE(interactions.contains(QStringLiteral("connected_remotes_pane.trim.submit")));
    // The two spaces on either side are cut off, while the one between the words stays.
    EXPECT_EQ(service.serverName.peek(), QStringLiteral("Main Hall"));
    EXPECT_TRUE(dialog->isFinished());
    EXPECT_EQ(child<design::ElidedLabel>(QStringLiteral("serverName"))->text(), QStringLiteral("Main Hall"));
}

TEST_F(ConnectedRemotesPaneTest, QrDialogCopiesTheAddressAndShowsAToast)
{
    design::AppDialog* dialog = pane.showQrDialog();
    ASSERT_TRUE(dialog);
    // No start yet: no PIN, and the payload leaves it out.
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("pin")));
    auto* url = dialog->findChild<QAbstractButton*>(QStringLiteral("qrPayload"));
    ASSERT_TRUE(url);
    // Before a start the address falls back to loopback and port 4848, and the text ends after the
    // role, with no "&pin=" part.
    EXPECT_EQ(url->property("payload").toString(),
              QStringLiteral("http://127.0.0.1:4848/remote?role=controller"));
    url->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("http://127.0.0.1:4848/remote?role=controller"));
    EXPECT_TRUE(interactions.contains(QStringLiteral("connected_remotes_pane.copy_to_clipboard.click")));
    // The toast is looked up through the pane's window, not through the dialog whose button was
    // pressed.
    design::ToastHost* host = design::ToastHost::find(pane.window());
    ASSERT_TRUE(host);
    ASSERT_FALSE(host->toasts().isEmpty());
    EXPECT_EQ(host->toasts().back()->title(), QStringLiteral("Direct Wi-Fi URL copied to clipboard"));
}

// Runs the Qt loop until `done` holds or `ms` have passed. The condition is evaluated once more
// for the result, so one that comes true during the last round still counts; it must therefore
// bear being called repeatedly.
template <class Pred> bool processUntil(Pred done, int ms = 60'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

TEST(ConnectedRemotesPaneWithAServer, ShowsTheStartAndKeepsTheQrDialogAsItOpened)
{
    QTemporaryDir support;
    MemoryPreferenceStore store;
    RemoteServerOptions worker;
    // Both the server and its beacon are kept on loopback, and port 0 below lets the system choose
    // a free port, so the test does not collide with a server already running on this machine.
    worker.bindAddress = "127.0.0.1";
    worker.beaconAddress = "127.0.0.1";
    RemoteServerService service(RemoteServiceDeps{.preferences = [&] { return &store; },
                                                  .isFlagEnabled = [] { return true; },
                                                  .applicationSupport = support.path()},
                                RemoteServiceSettings{.port = 0, .worker = worker, .syncAssets = false});
    ConnectedRemotesPane pane(service);
    pane.resize(360, 760);
    pane.show();
    auto* status = pane.findChild<QLabel*>(QStringLiteral("serverStatus"));
    auto* address = pane.findChild<QWidget*>(QStringLiteral("serverAddress"));

    pane.findChild<QCheckBox*>(QStringLiteral("serverSwitch"))->click();
    // Checked before the event loop has run, so the starting state must be set within the click
    // itself.
    ASSERT_TRUE(std::holds_alternative<RemoteServerStarting>(service.serverState().peek()));
    // The text names 4848 although the settings ask for port 0: the port really used is not known
    // yet.
    EXPECT_EQ(status->text(), QStringLiteral("Port: 4848"));
    EXPECT_TRUE(pane.findChild<design::Spinner*>());
    EXPECT_FALSE(address->isVisible()) << "no address while starting";
    // From here the worker's progress reaches the service while events are processed; a failed
    // start ends in the time-out.
    ASSERT_TRUE(processUntil([&] { return service.isRunning(); }));
    EXPECT_EQ(status->text(), QStringLiteral("Server is active"));
    EXPECT_TRUE(address->isVisible());

    design::AppDialog* dialog = pane.showQrDialog();
    auto* url = dialog->findChild<QAbstractButton*>(QStringLiteral("qrPayload"));
    auto* pin = dialog->findChild<QLabel*>(QStringLiteral("pinText"));
    // Kept as a copy, because the service's own payload changes with the PIN while the dialog must
    // not.
    const QString opened = service.qrConnectionPayload();
    EXPECT_EQ(url->property("payload").toString(), opened);
    // After a start the PIN is the last part of the address, in contrast to the payload of a
    // service that was never started.
    EXPECT_TRUE(opened.endsWith(QStringLiteral("&pin=") + service.controllerPin.peek()));
    EXPECT_EQ(pin->text(), service.controllerPin.peek());
    // The code the dialog shows reads back as that address.
    if (const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg")); !zbar.isEmpty()) {
        // Runs only where the `zbarimg` tool is installed; elsewhere this step is passed over and
        // the rest of the test goes on.
        QTemporaryDir dir;
        const QString file = QDir(dir.path()).filePath(QStringLiteral("dialog-qr.png"));
        ASSERT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("qrCode"))->pixmap().save(file));
        QProcess process;
        // With "--raw" the tool prints the decoded text without the kind of code in front of it;
        // the line break at the end is trimmed below.
        process.start(zbar, {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
        ASSERT_TRUE(process.waitForFinished(10'000));
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), opened);
    }

    // A restart draws a new PIN; the open dialog keeps what it showed.
    const QString firstPin = service.controllerPin.peek();
    service.stopServer();
    // The stop shows at once, without waiting for events.
    EXPECT_EQ(status->text(), QStringLiteral("Server is offline"));
    bool restarted = false;
    // `restarted` becomes true only if the start succeeds, so a failure shows up as a time-out of
    // the wait below. The callback refers to a local variable, which lives until the end of the
    // test.
    service.startServer([&](bool ok) { restarted = ok; });
    ASSERT_TRUE(processUntil([&] { return restarted; }));
    // `url` and `pin` belong to the dialog opened before the restart, which must stay open for
    // these pointers to remain valid.
    EXPECT_EQ(url->property("payload").toString(), opened);
    EXPECT_EQ(pin->text(), firstPin);
    service.stopServer();
}

TEST(ConnectionQrImage, DecodesToThePayload)
{
    // The PIN begins with a zero, which has to survive as text: read as a number it would come
    // back as 12345.
    const QString payload = QStringLiteral("http://127.0.0.1:4848/remote?role=controller&pin=012345");
    const QImage image = connectionQrImage(payload);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 180);
    // Without the margin this corner would fall into the dark frame of the code's finder pattern,
    // and scanners need the light border to find the code.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white)) << "a white quiet zone";
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbar.isEmpty()) {
        // Skipping leaves the test here; the checks on size and margin above have been made by
        // then.
        GTEST_SKIP() << "zbarimg is not installed";
    }
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("qr.png"));
    // The ".png" ending selects the format; PNG is lossless, so the tool reads exactly the pixels
    // that were drawn.
    ASSERT_TRUE(image.save(file));
    QProcess process;
    process.start(zbar, {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
    ASSERT_TRUE(process.waitForFinished(10'000));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), payload);
}

} // namespace
} // namespace vsp::remote
