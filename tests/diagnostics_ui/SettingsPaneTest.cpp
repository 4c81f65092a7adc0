/*
 * These tests drive the settings pane through its real widgets, found by object name, and read the
 * result back from the toasts, dialogs, banner and cards a user would see. Most cases hand the
 * pane small hooks in place of the log, the browser and the licence page, while the first builds
 * it through the shell and replaces a process-wide default instead. The theme, the updater and the
 * HTTP client belong to the whole process, so what a case sets there outlives its pane and window.
 * Keep that in mind when cases are added or reordered.
 */
#include "diagnostics/ui/SettingsPane.h"

#include "app/ApplicationFolders.h"
#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppToast.h"
#include "design/AppToastCard.h"
#include "design/InlineBanner.h"
#include "diagnostics/UpdaterService.h"
#include "model/Logger.h"
#include "model/VspLogging.h"
#include "net/HttpClient.h"
#include "shell/StudioPanes.h"
#include "studio/StudioState.h"
#include "support/FakeHttpServer.h"
#include "support/FloodHttpServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp::diagnostics {
namespace {

template <class T> T* child(QWidget* root, const QString& name) { return root->findChild<T*>(name); }

// The list is empty both when the window has no toast host and when the host holds no toast, so a
// check that a title is absent can't tell the two apart.
QStringList toastTitles(QWidget* window)
{
    QStringList titles;
    if (design::ToastHost* host = design::ToastHost::find(window)) {
        for (design::AppToastCard* card : host->toasts()) {
            titles << card->title();
        }
    }
    return titles;
}

// The pane as the studio's side bar builds it, over the real services, with folders in a
// temporary home. The log export writes the redacted log, never the secrets written before.
TEST(SettingsPaneComposition, ExportWritesTheRedactedLogOfTheRunningStudio)
{
    const QString home = qEnvironmentVariable("HOME");
    // Everything below writes under HOME, so the test stops here rather than touch a real home
    // folder.
    ASSERT_TRUE(home.startsWith(QDir::tempPath())) << "the test main moves HOME to a temporary folder";
    const QString support = app::resolveApplicationSupportFolder();
    // Logging has to be running before the line below is written, because that line must reach the
    // log that is exported.
    VspLogging::init(app::logsFolderOf(support), nullptr);
    // One line carries three secrets of different kinds: a token and a password in a URL's query,
    // and an e-mail address. The harmless words at its start let the test recognise the line after
    // redaction.
    log::Logger::get(QStringLiteral("vsp.test"))
        .info(QStringLiteral(
            "Signed in https://example.test/cb?access_token=tok-SECRET-42&password=hunter2 for "
            "alice.organist@example.org"));

    const QString target = home + QStringLiteral("/export.log");
    QString suggested;
    // The shell builds the pane without taking options, so the save dialog is replaced through the
    // shared defaults. The hook answers at once with a path and keeps the suggested name.
    settingsPaneDefaults().chooseSavePath = [&](QWidget*, const QString& name) {
        suggested = name;
        return target;
    };
    QWidget window;
    window.resize(420, 900);
    QWidget* pane = shell::buildStudioLeftPane(QStringLiteral("settings"));
    // The window becomes the pane's owner and deletes it. Toasts and dialogs are looked up by this
    // same window later on.
    pane->setParent(&window);
    window.show();
    ASSERT_EQ(pane->objectName(), QStringLiteral("pane_settings"));
    child<design::AppButton>(pane, QStringLiteral("export_logs"))->click();

    // Only the two ends of the suggested name are fixed; what stands between them is left open.
    EXPECT_TRUE(suggested.startsWith(QStringLiteral("vsp_diagnostics_")) &&
                suggested.endsWith(QStringLiteral(".log")))
        << suggested.toStdString();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // This check gives the next three their meaning: an empty export would contain no secrets
    // either.
    EXPECT_TRUE(text.contains(QStringLiteral("Signed in"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("tok-SECRET-42")));
    EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(text.contains(QStringLiteral("alice.organist@example.org")));
    EXPECT_TRUE(toastTitles(&window).contains(QStringLiteral("Diagnostics logs exported")));

    child<design::AppButton>(pane, QStringLiteral("show_licenses"))->click();
    const QList<design::AppDialog*> dialogs = design::AppDialog::openDialogs(&window);
    ASSERT_EQ(dialogs.size(), 1);
    QStringList texts;
    // All label texts are gathered first, so the check doesn't depend on where in the dialog the
    // title sits.
    for (QLabel* label : dialogs.front()->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Open Source Licenses")))
        << texts.join(QLatin1Char('|')).toStdString();
    // The hook refers to this test's local variables, so it has to be gone before they are.
    settingsPaneDefaults() = {};
    VspLogging::shutdownForTesting();
}

TEST(SettingsPane, EmptyLogShowsANoteAndOpensNoSaveDialog)
{
    bool asked = false;
    QWidget window;
    // Two spaces and a line break count as an empty log, so the test covers more than a
    // zero-length string. The save hook would set the flag if the pane got as far as asking for a
    // path.
    auto* pane = new SettingsPane({.sanitizedLogs = [] { return QStringLiteral("  \n"); },
                                   .chooseSavePath =
                                       [&](QWidget*, const QString&) {
                                           asked = true;
                                           return QString();
                                       },
                                   .showLicensePage = [](QWidget*) {}},
                                  &window);
    window.show();
    pane->exportDiagnosticsLogs();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(toastTitles(&window).contains(QStringLiteral("No diagnostics logs available yet.")));
}

TEST(SettingsPane, ForumLinksSayWhenThereIsNoAddressOrTheBrowserCannotOpenIt)
{
    QList<QUrl> opened;
    bool browserOpens = false;
    // The first round has no address at all; the second has one, but the browser hook answers
    // false. Each round has a window of its own, so a toast from the first can't be counted in the
    // second.
    for (const QString& base : {QString(), QStringLiteral("https://forum.example.org/")}) {
        QWidget window;
        window.resize(420, 900);
        auto* pane = new SettingsPane({.sanitizedLogs = [] { return QString(); },
                                       .openUrl =
                                           [&](const QUrl& url) {
                                               // The address is noted before the hook reports
                                               // failure, so the attempt can be checked after the
                                               // loop.
                                               opened.append(url);
                                               return browserOpens;
                                           },
                                       .showLicensePage = [](QWidget*) {},
                                       .forumBaseUrl = base},
                                      &window);
        window.show();
        QTest::mouseClick(child<design::AppButton>(pane, QStringLiteral("report_bug")), Qt::LeftButton);
        const QStringList toasts = toastTitles(&window);
        ASSERT_EQ(toasts.size(), 1) << toasts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(toasts.front(), base.isEmpty() ? QStringLiteral("This build has no community forum address")
                                                 : QStringLiteral("The community forum could not be opened"));
    }
    // One entry for two rounds shows that the round without an address never reached the browser.
    // The base already ends in a slash, and the path must follow it without a second one.
    EXPECT_EQ(opened,
              QList<QUrl>{QUrl(QStringLiteral("https://forum.example.org/c/vesperline/issues-bugs/14"))});
}

// The licence hook is required, and the constructor throws when it is missing. This is why the
// other cases pass at least an empty one, even when they never open the page.
TEST(SettingsPane, IsRefusedWithoutTheLicencePage) { EXPECT_THROW(SettingsPane({}), std::invalid_argument); }

TEST(SettingsPane, ThemeCardsFollowAndSetTheStudioMode)
{
    StudioState& studio = studioState();
    // The mode is set before the pane exists, so the first two checks cover what the pane reads at
    // construction, not a change it is told of.
    studio.themeMode.set(ThemeMode::dark);
    QWidget window;
    auto* pane = new SettingsPane({.showLicensePage = [](QWidget*) {}}, &window);
    auto* light = child<QAbstractButton>(pane, QStringLiteral("theme_card_light"));
    auto* dark = child<QAbstractButton>(pane, QStringLiteral("theme_card_dark"));
    EXPECT_TRUE(dark->isChecked());
    EXPECT_FALSE(light->isChecked());
    light->click();
    EXPECT_EQ(studio.themeMode.get(), ThemeMode::light);
    EXPECT_TRUE(light->isChecked());
    EXPECT_FALSE(dark->isChecked());
    // Now the change comes from outside the pane, the opposite way to the click above, and the
    // cards must still follow.
    studio.themeMode.set(ThemeMode::system);
    EXPECT_TRUE(child<QAbstractButton>(pane, QStringLiteral("theme_card_system"))->isChecked());
    EXPECT_FALSE(light->isChecked());
    // The mode is shared by the process, so it goes back to the value this test began with.
    studio.themeMode.set(ThemeMode::dark);
}

TEST(SettingsPane, UpdateBannerFollowsTheUpdaterState)
{
    QWidget window;
    auto* pane = new SettingsPane({.showLicensePage = [](QWidget*) {}}, &window);
    window.show();
    auto& machine = updaterService().stateMachine();
    // Pending events run first, so that a change the pane has queued is in place before the banner
    // is read. The banner is looked up anew at each call, and no pointer is kept across a state
    // change. A hidden banner counts as no text, which is why the window must be shown.
    auto bannerText = [&]() -> QString {
        QCoreApplication::processEvents();
        auto* banner = child<design::InlineBanner>(pane, QStringLiteral("update_banner"));
        return banner && banner->isVisible() ? banner->message() : QString();
    };
    machine.dispatch(UpdaterPlatformSupported{});
    machine.dispatch(UpdaterCheckStarted{});
    EXPECT_EQ(bannerText(), QStringLiteral("Checking for updates..."));
    machine.dispatch(
        UpdaterCheckFailed{.message = QStringLiteral("The update server could not be reached.")});
    EXPECT_EQ(bannerText(), QStringLiteral("The update server could not be reached."));
    EXPECT_NE(child<design::AppButton>(pane, QStringLiteral("retry_update_check")), nullptr);
    // The download is reported straight after a failure, with no new check between them. The
    // banner must drop the error and put a \"v\" before the version, so 2027.1.1 reads as
    // v2027.1.1.
    machine.dispatch(UpdaterUpdateDownloaded{.version = QStringLiteral("2027.1.1")});
    EXPECT_EQ(bannerText(), QStringLiteral("Vesperline v2027.1.1 is available."));
    auto* install = child<design::AppButton>(pane, QStringLiteral("install_update"));
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->label(), QStringLiteral("Restart to Update"));
}

TEST(SettingsPane, AnOversizedUpdateFeedIsToldInTheBannerLikeTheOtherFailures)
{
    // The feed offers 300 MiB against a limit of 16 MiB. Chunked framing declares no total length,
    // so the excess can only be noticed by counting the bytes as they arrive.
    testing::FloodHttpServer feed(300LL * 1024 * 1024, testing::FloodHttpServer::Framing::Chunked);
    // The client is shared by the process and the server ends with this test, so the old address
    // is kept and put back at the end.
    const QString before = net::httpClient().baseUrls().of(net::Host::MakerService);
    net::httpClient().setBaseUrl(net::Host::MakerService, feed.baseUrl());
    QWidget window;
    window.resize(420, 900);
    auto* pane = new SettingsPane({.showLicensePage = [](QWidget*) {}}, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* check = child<design::AppButton>(pane, QStringLiteral("check_updates"));
    ASSERT_NE(check, nullptr);
    QTest::mouseClick(check, Qt::LeftButton);
    const auto bannerText = [&]() -> QString {
        auto* banner = child<design::InlineBanner>(pane, QStringLiteral("update_banner"));
        return banner && banner->isVisible() ? banner->message() : QString();
    };
    const QString told =
        QStringLiteral("Update server returned a feed larger than 16 MiB. Please try again later.");
    // The download runs over a real local connection, so the banner is polled for up to 60,000 ms,
    // one minute. On a timeout the failure shows the text it had last.
    EXPECT_TRUE(testing::waitUntil([&] { return bannerText() == told; }, 60'000))
        << bannerText().toStdString();
    EXPECT_NE(child<design::AppButton>(pane, QStringLiteral("retry_update_check")), nullptr);
    net::httpClient().setBaseUrl(net::Host::MakerService, before);
}

} // namespace
} // namespace vsp::diagnostics
