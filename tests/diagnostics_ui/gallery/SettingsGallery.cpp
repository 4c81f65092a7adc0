// A developer's tool: the settings pane in both themes, grabbed to PNG
// ("settings_gallery --out DIR"). Run under Xvfb for the platform's fonts.

#include "design/PaneShell.h"
#include "design/Theme.h"
#include "diagnostics/ChangelogService.h"
#include "diagnostics/UpdaterService.h"
#include "diagnostics/ui/ChangelogDialog.h"
#include "diagnostics/ui/SettingsPane.h"
#include "model/PreferenceStore.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QScrollArea>
#include <QThread>

using namespace vsp;

// Brings the shared updater and theme state to a chosen point, builds the real widgets on it, and
// saves what they draw, first the pane and then the release notes, each in dark and light.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder for the PNGs"), QStringLiteral("dir")});
    parser.process(app);
    const QString out = parser.value(QStringLiteral("out")).isEmpty() ? QStringLiteral(".")
                                                                      : parser.value(QStringLiteral("out"));
    // Saving a picture doesn't create folders, so the target and any missing parents are made
    // first.
    QDir().mkpath(out);

    // The updater is taken step by step to \"update found\" by hand, before the loop, so both
    // pictures show the pane in that same state.
    auto& machine = updaterService().stateMachine();
    machine.dispatch(UpdaterPlatformSupported{});
    machine.dispatch(UpdaterCheckStarted{});
    machine.dispatch(UpdaterCheckFoundUpdate{.latestVersion = QStringLiteral("2027.1.4"),
                                             .currentVersion = updaterService().runningVersion()});

    for (const auto& [mode, name] :
         {std::pair{design::ThemeMode::Dark, "dark"}, std::pair{design::ThemeMode::Light, "light"}}) {
        // The theme that draws and the mode the studio stores are two separate values. Both are
        // set, so that the selected theme card agrees with the colours in the picture.
        design::themeManager().setMode(mode);
        studioState().themeMode.set(mode == design::ThemeMode::Dark ? ThemeMode::dark : ThemeMode::light);
        auto* body = new diagnostics::SettingsPane({.showLicensePage = [](QWidget*) {}});
        design::PaneShell pane(
            {.title = QStringLiteral("Settings"), .icon = design::icons::Gear, .child = body});
        // The height is the body's own wish plus the header, so the whole pane fits in the
        // picture.
        pane.resize(360, body->sizeHint().height() + design::PaneShell::kHeaderHeight);
        pane.show();
        // Handling one event can post others, such as layout followed by painting, so several
        // passes run before the grab.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        pane.grab().save(out + QStringLiteral("/settings_pane_") + QLatin1String(name) +
                         QStringLiteral(".png"));
    }

    // The release notes over an empty window, from a cache (no network needed).
    MemoryPreferenceStore store;
    // The notes are put in the store under the cache key before the service is created. The sample
    // mixes headings, links, a picture, a quote, code and bold text, so that each style can be
    // seen.
    store.setString(
        QStringLiteral("cached_changelog_markdown"),
        QStringLiteral("# Vesperline 2026.12\n\n## New\n\n"
                       "- Sheet music pages follow the [hymn catalog](https://example.test/catalog).\n"
                       "- Questions? [Write to us](mailto:help@example.test).\n"
                       "- ![The new presenter console](console.png)\n\n"
                       "> The presenter console now shows the `next slide` preview.\n\n"
                       "### Fixes\n\nPlain text with **bold** words.\n"));
    net::HttpClient offline(net::BaseUrls{});
    // The service holds pointers to the client and the store, so both are declared before it and
    // outlive it.
    ChangelogService changelog({.http = &offline, .preferences = [&] { return &store; }});
    for (const auto& [mode, name] :
         {std::pair{design::ThemeMode::Dark, "dark"}, std::pair{design::ThemeMode::Light, "light"}}) {
        design::themeManager().setMode(mode);
        QWidget window;
        window.resize(900, 700);
        window.setAutoFillBackground(true);
        window.show();
        diagnostics::showChangelogDialog(&window, {.changelog = &changelog});
        // Forty rounds with a pause of 10 ms give the dialog at least 400 ms of running event loop
        // before it is grabbed.
        for (int i = 0; i < 40; ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        window.grab().save(out + QStringLiteral("/changelog_") + QLatin1String(name) +
                           QStringLiteral(".png"));
    }
    return 0;
}
