// The studio's entry point: the start-up steps in their order under one error guard, then the
// event loop. No command-line argument and no configuration file is read (Qt's own platform
// options aside).

#include "app/AccountWiring.h"
#include "app/ApplicationFolders.h"
#include "app/ErrorHooks.h"
#include "app/FirstFrameProbe.h"
#include "app/MainWindow.h"
#include "app/ProgramServices.h"
#include "app/ProgramViews.h"
#include "app/RemoteWiring.h"
#include "app/StartupSequence.h"
#include "design/Theme.h"
#include "design/WheelFocusRule.h"
#include "diagnostics/FeatureFlagService.h"
#include "diagnostics/TelemetryService.h"
#include "diagnostics/UpdaterService.h"
#include "editing/ServiceEditingServices.h"
#include "model/AppVersion.h"
#include "model/ExternalUrl.h"
#include "model/Logger.h"
#include "model/Scheduler.h"
#include "model/VspLogging.h"
#include "presentation/StudioPresentation.h"
#include "presentation/StudioWindowOrchestrator.h"
#include "render/PresentationFonts.h"
#include "shell/CommandSurfaces.h"
#include "shell/ProgramStudio.h"
#include "shell/VesperlineHome.h"
#include "studio/StudioState.h"

#include <QDesktopServices>
#include <chrono>
#include <optional>

namespace {

using namespace vsp;

log::Logger appLog() { return log::Logger::get(QStringLiteral("vsp.app")); }

// Everything the steps hand on to later steps.
struct StartupState {
    // Stays empty when the folder cannot be resolved; the logging, telemetry and remote service
    // steps receive it in that form.
    std::optional<QString> applicationSupport;
    // Set by the "startup span" step and emptied at the first drawn frame.
    std::optional<TelemetrySpanHandle> startupSpan;
    // Null until the "studio windows" step, which sets it before anything can call the window
    // builder that dereferences it.
    shell::ProgramStudio* studio = nullptr;
    // Kept here so that it outlives the step that creates it.
    reactive::Effect themeEffect;
};

// The switch has no default branch, so a compiler can warn when a mode is added without a mapping.
// A value outside the enumeration ends up as Dark.
design::ThemeMode designThemeOf(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system:
        return design::ThemeMode::System;
    case ThemeMode::light:
        return design::ThemeMode::Light;
    case ThemeMode::dark:
        return design::ThemeMode::Dark;
    }
    return design::ThemeMode::Dark;
}

// Turns Qt's state into the one telemetry takes: a minimised application that Qt reports as
// ApplicationHidden becomes Hidden, and ApplicationSuspended becomes Paused. An unlisted value
// counts as Resumed.
AppLifecycleState lifecycleOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationSuspended:
        return AppLifecycleState::Paused;
    case Qt::ApplicationHidden:
        return AppLifecycleState::Hidden;
    case Qt::ApplicationInactive:
        return AppLifecycleState::Inactive;
    case Qt::ApplicationActive:
        return AppLifecycleState::Resumed;
    }
    return AppLifecycleState::Resumed;
}

} // namespace

int main(int argc, char** argv)
{
    // Taken before the application object exists, so the first-frame measurement includes its
    // construction. The steady clock is not disturbed by changes to the system time.
    const auto processStart = std::chrono::steady_clock::now();
    // 1. The UI bindings.
    app::VesperlineApplication application(argc, argv);
    // Qt builds its application-specific standard paths from these names, so they are set before
    // any step runs.
    QCoreApplication::setOrganizationName(QStringLiteral("Vesperline"));
    QCoreApplication::setApplicationName(QStringLiteral("Vesperline"));
    QCoreApplication::setApplicationVersion(appVersion());

    // Process-wide objects live until the process ends.
    auto* state = new StartupState();
    // A child of the application, so it is deleted together with it.
    auto* sequence = new app::StartupSequence(&application);

    // Capturing the application by reference is fine in these steps: it lives on main()'s stack
    // until exec() has returned.
    sequence->add(QStringLiteral("ui bindings"), [&application] {
        QObject::connect(
            &application, &QGuiApplication::applicationStateChanged, &application,
            [](Qt::ApplicationState s) { telemetryService().onAppLifecycleStateChanged(lifecycleOf(s)); });
        // The main loop has stopped by now: the last flush waits in a loop of its own, within
        // telemetry's share of the quit.
        QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
                         [] { telemetryService().flushBeforeQuit(); });
        setExternalUrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
        design::themeManager();
        design::installWheelFocusRule(application);
    });
    // Catches its own failure so that it is logged as a warning instead of going through the
    // sequence's error guard. The later steps then run without a folder.
    sequence->add(QStringLiteral("application support"), [state] {
        try {
            state->applicationSupport = app::resolveApplicationSupportFolder();
        } catch (...) {
            appLog().warning(QStringLiteral("Could not resolve application support directory"),
                             log::ErrorInfo::from(std::current_exception()));
        }
    });
    // Must follow the folder step, whose result it reads; without a folder, logging is initialised
    // with no logs path. The telemetry service is passed in before its own init() step has run.
    sequence->add(QStringLiteral("logging"), [state] {
        const std::optional<QString> logs =
            state->applicationSupport ? std::optional<QString>(app::logsFolderOf(*state->applicationSupport))
                                      : std::nullopt;
        VspLogging::init(logs, &telemetryService());
    });
    sequence->add(QStringLiteral("error hooks"), [&application] { application.installErrorHooks(); });
    sequence->add(QStringLiteral("telemetry"),
                  [state] { telemetryService().init(state->applicationSupport); });
    // Comes before the next step, which hands the initialised flags to telemetry, and before the
    // remote service, whose start depends on a flag.
    sequence->add(QStringLiteral("feature flags"),
                  [] { featureFlagService().init(shell::currentDesktopFlagContext()); });
    sequence->add(QStringLiteral("telemetry experiments"),
                  [] { telemetryService().attachFeatureFlags(featureFlagService()); });
    // Follows telemetry's init(). The span covers the steps from here to the first frame, not the
    // ones before.
    sequence->add(QStringLiteral("startup span"), [state] {
        state->startupSpan = telemetryService().startSpan(QStringLiteral("app.startup"));
    });
    sequence->add(QStringLiteral("presentation fonts"), [] { preloadPresentationFonts(); });
    // The one asynchronous step. The steps after it, the main window's included, wait until the
    // updater calls done or 20 seconds have passed, whichever comes first.
    sequence->addAsync(
        QStringLiteral("updater"), [](app::StartupSequence::Done done) { updaterService().initialize(done); },
        std::chrono::seconds(20));
    sequence->add(QStringLiteral("remote service"),
                  [state] { app::startRemoteService(state->applicationSupport); });
    sequence->add(QStringLiteral("service stores"), [] { app::installProgramServices(); });
    sequence->add(QStringLiteral("accounts"), [] { app::installAccountServices(); });
    sequence->add(QStringLiteral("slide import"), [] { app::installProgramViews(); });
    // The order inside matters: the studio is created first, then the builder is installed, and
    // only then are the windows initialised. The builder outlives this step, so it captures the
    // state pointer and the start time by value.
    sequence->add(QStringLiteral("studio windows"), [state, processStart] {
        state->studio = new shell::ProgramStudio();
        // The main window is registered with the window orchestrator, whose root view shows every
        // registered window; the presentation windows come and go with the presentation.
        installStudioPresentation(
            studioState(), StudioPresentationOptions{.mainWindow = [state, processStart]() -> QWidget* {
                shell::VesperlineHome* home = app::buildMainWindow(*state->studio);
                // Emptying the optional makes further signals do nothing, and a window built later
                // finds no span to finish. The test also covers a span that never started because
                // its step threw. With home as the context object, the connection ends with the
                // window.
                QObject::connect(home, &shell::VesperlineHome::firstFrameDrawn, home, [state] {
                    if (state->startupSpan) {
                        state->startupSpan->finish(QStringLiteral("OK"));
                        state->startupSpan.reset();
                    }
                });
                app::FirstFrameProbe::attach(home, processStart);
                return home;
            }});
        initStudioWindows();
    });
    sequence->add(QStringLiteral("theme"), [state] {
        // Every window follows the theme the studio holds (the menu bar's "Theme Mode").
        state->themeEffect = reactive::effect(
            [] { design::themeManager().setMode(designThemeOf(studioState().themeMode.get())); });
    });

    // Only posts a zero timer, so no step runs until exec() below starts the event loop.
    sequence->start();
    return QApplication::exec();
}
