// A developer's tool, not part of the studio: the export pane in both themes, while a real ZIP
// export of 200 slides runs (its progress and Cancel button) and with the hint about
// unpurchased hymns, for looking at under Xvfb ("export_gallery --out DIR" writes PNG
// screenshots and quits).

#include "design/AppButton.h"
#include "design/Theme.h"
#include "export/ui/ExportPane.h"
#include "model/Scheduler.h"
#include "render/PresentationFonts.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace vsp;
using namespace vsp::exportui;

namespace {

// Runs a nested event loop for the given time, so timers, repaints and future continuations on
// this thread go on while main waits. A plain sleep would leave the pane frozen between two
// screenshots.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void shoot(QWidget& widget, const QString& file)
{
    widget.grab().save(file);
    std::printf("wrote %s\n", qPrintable(file));
}

// Nine items: two hymns, six texts and a blank. The metadata ids matter, because isPurchased in
// main accepts cnmr_12 alone. That leaves cnmr_205 as the unpurchased hymn for the hint.
std::vector<ServiceItem> service()
{
    std::vector<ServiceItem> items;
    items.push_back([&] {
        ServiceHymnItem item{{.uniqueId = "h1"}};
        item.metadata = {.id = "cnmr_205", .number = "205", .title = "Abide"};
        return item;
    }());
    items.push_back([&] {
        ServiceHymnItem item{{.uniqueId = "h2"}};
        item.metadata = {.id = "cnmr_12", .number = "12", .title = "Holy"};
        return item;
    }());
    for (int i = 0; i < 6; ++i) {
        items.push_back(
            ServiceTextItem{{.uniqueId = QStringLiteral("t%1").arg(i), .label = "Welcome"}, "Welcome"});
    }
    items.push_back(ServiceBlankItem{{.uniqueId = "b"}});
    return items;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    preloadPresentationFonts();
    QString out = QDir::currentPath();
    // Stopping at i + 1 < argc guarantees that a value follows the option. A trailing "--out" is
    // ignored and the current directory stays; when the option is repeated, the last value wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString::fromUtf8(argv[i]) == QLatin1String("--out")) {
            out = QString::fromUtf8(argv[i + 1]);
        }
    }
    QDir().mkpath(out);
    // Takes the exported files and is deleted with them when main ends. The runExporter lambda
    // holds it by reference, so it has to be declared before the services and outlive them.
    QTemporaryDir folder;
    ManualScheduler scheduler;
    StudioServices studioServices;
    studioServices.scheduler = &scheduler;
    StudioState studio(studioServices);
    studio.serviceItems.set(service());
    ActiveExportCancellation active;
    // Goes into each slide's text together with the run counter. The time separates this process
    // from earlier ones, and the counter separates the dark pass from the light one.
    const QString tag = QString::number(QDateTime::currentMSecsSinceEpoch());

    int runs = 0;
    ExportPaneServices services{
        .studio = &studio,
        .runExporter =
            [&folder](const ExportPaneJob& job) {
                SlideExportRequest request{
                    .sheetMusicStyle = job.sheetMusicStyle,
                    .slideStyle = job.slideStyle,
                    .slides = job.slides,
                    .isWidescreen = job.isWidescreen,
                    .isCancelled = [token = job.token] { return token->isCancelled(); },
                    .onExportingChanged = job.onExportingChanged,
                    .onProgressChanged = job.onProgressChanged,
                    .folder = folder.path()};
                return exportSlides(job.format, std::move(request))
                    .then([](QFuture<SlideExportResult> f) -> std::optional<QString> {
                        // result() rethrows what the export threw. Catching it here turns a failed
                        // export into an empty path, so no exception leaves the continuation.
                        try {
                            return f.result().path;
                        } catch (...) {
                            return std::nullopt;
                        }
                    });
            },
        .activeExport = &active,
        .compileSlides =
            [&tag, &runs](const std::vector<ServiceItem>&, const SlideStyle&) {
                // Texts of this run only, so the render cache does not answer.
                ++runs;
                std::vector<CompiledSlide> slides;
                // The service items passed in are ignored: the count is fixed, so the length of
                // the export does not depend on what service() returns.
                for (int i = 0; i < 200; ++i) {
                    CompiledSlide slide{
                        .uniqueId = QString::number(i),
                        .text =
                            QStringLiteral("Verse %1\nPraise to the Lord %2 %3").arg(i).arg(tag).arg(runs)};
                    slide.viewMode = "lyrics";
                    slides.push_back(slide);
                }
                return slides;
            },
        .isPurchased = [](const QString& id) { return id == QLatin1String("cnmr_12"); },
        .isPdfEnabled = [] { return true; },
    };

    // The theme is set before the pane is built, and the pane is destroyed at the end of each
    // pass. The studio and the active export are shared by both passes, so the first export is
    // cancelled before the second one starts.
    for (const auto mode : {design::ThemeMode::Dark, design::ThemeMode::Light}) {
        design::themeManager().setMode(mode);
        const QString theme = mode == design::ThemeMode::Dark ? "dark" : "light";
        std::unique_ptr<QWidget> pane(buildExportPane("export", services));
        pane->resize(400, 1180);
        pane->show();
        wait(200);
        shoot(*pane, out + "/export_pane_" + theme + "_banner.png");
        // The button is found by its visible label. The text must match the pane's exactly,
        // otherwise nothing is clicked and no export starts.
        for (auto* button : pane->findChildren<design::AppButton*>()) {
            if (button->label() == "Export Slide Images (.zip)") {
                button->click();
            }
        }
        wait(1200);
        shoot(*pane, out + "/export_pane_" + theme + "_exporting.png");
        std::printf("progress: %s\n", qPrintable(studio.exportProgressText.peek()));
        // The event loop has to run after the cancel, so that the pane can react before the last
        // screenshot is taken.
        active.cancelCurrent();
        wait(600);
        shoot(*pane, out + "/export_pane_" + theme + "_cancelled.png");
    }
    return 0;
}
