// The history pane and the hymn usage reporting pane over sample data, in the dark and the light
// theme, grabbed to PNG files ("documents_gallery --out DIR"). Folders go to a temporary HOME.

#include "design/Theme.h"
#include "documents/FileDialogs.h"
#include "documents/HymnAnalyticsService.h"
#include "documents/ui/HistoryFilesPane.h"
#include "documents/ui/HymnReportingPane.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

using namespace vsp;

// Keeps the event loop running for the given time, so that timers, results from the service and
// repaints are handled; a plain sleep would hold them all up.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Answers as if the user had cancelled, so no dialog can open over the panes or halt the run.
class NoDialogs final : public FileDialogs {
public:
    std::optional<QString> chooseSaveLocation(const QString&, const QString&, const FileTypeGroup&) override
    {
        return {};
    }
    std::optional<QString> chooseFileToOpen(const FileTypeGroup&) override { return {}; }
};

// Number and ccli may be empty. The sample uses both cases, so that the pictures also show a hymn
// with gaps in its data.
ServiceHymnItem hymn(const QString& id, const QString& number, const QString& title, const QString& ccli)
{
    ServiceHymnItem item;
    item.uniqueId = QStringLiteral("hymn_") + id;
    item.label = title;
    item.metadata =
        HymnMetadata{.id = id, .number = number, .hymnalId = QStringLiteral("cnmr"), .title = title};
    // Without a ccli number the footers stay unset, which is not the same as a map with an empty
    // entry.
    if (!ccli.isEmpty()) {
        item.customFooters = QMap<QString, QString>{{QStringLiteral("ccli"), ccli}};
    }
    return item;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Set before the application, the service and the studio state exist, so that none of them has
    // looked up the real home folder by then.
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The index is -1 when the option is absent.
    const int outAt = int(args.indexOf(QStringLiteral("--out")));
    // Falls back to the current folder without "--out", and also when "--out" is the last argument
    // and no folder follows it.
    const QString out = outAt >= 0 && outAt + 1 < args.size() ? args[outAt + 1] : QStringLiteral(".");
    QDir().mkpath(out);

    // Public-domain hymns presented over some Sundays.
    HymnAnalyticsService analytics({.applicationSupportFolder = [&home] { return home.path(); },
                                    .duckDbLibraryCandidates = {home.path() + QStringLiteral("/none.so")},
                                    .playCounterReporter = {}});
    bool ready = false;
    analytics.init([&] { ready = true; });
    while (!ready) {
        pump(10);
    }
    const std::vector<ServiceHymnItem> hymns{
        hymn(QStringLiteral("cs_1"), QStringLiteral("1"), QStringLiteral("Blessed Assurance"),
             QStringLiteral("22324")),
        hymn(QStringLiteral("cs_2"), QStringLiteral("205"), QStringLiteral("Abide With Me"), {}),
        hymn(QStringLiteral("cs_3"), QStringLiteral("4"), QStringLiteral("Holy, Holy, Holy"),
             QStringLiteral("1156")),
        hymn(QStringLiteral("cs_4"), {}, QStringLiteral("Amazing Grace"), {}),
        hymn(QStringLiteral("cs_5"), QStringLiteral("88"), QStringLiteral("It Is Well With My Soul"), {}),
    };
    std::vector<ServiceOrderDocument> sundays;
    // Week 0 is today and week 19 lies 133 days back, so the sample reaches over several months.
    for (int week = 0; week < 20; ++week) {
        ServiceOrderDocument document;
        document.title = week % 3 == 0 ? QStringLiteral("Evensong") : QStringLiteral("Morning Worship");
        document.savedAt = DateTime::nowUtc().addMicroseconds(-std::int64_t(week) * 7 * 86'400'000'000LL);
        for (std::size_t i = 0; i < hymns.size(); ++i) {
            // Leaves hymn i out of every (i + 2)th service, so the hymns end with different
            // counts. The first is missing in even weeks and comes to 10 of 20; the fifth is
            // missing in weeks 2, 8 and 14 and comes to 17.
            if ((week + int(i)) % (int(i) + 2) != 0) {
                document.items.push_back(hymns[i]);
            }
        }
        sundays.push_back(document);
    }
    bool scanned = false;
    analytics.scanServiceOrderDocuments(sundays).then([&](int) { scanned = true; });
    while (!scanned) {
        pump(10);
    }

    StudioState& studio = studioState();
    // The two checkpoints hold three and four items, so their rows show different counts.
    studio.serviceItems.set({hymns[0], hymns[1], ServiceBlankItem{}});
    studio.createCheckpoint(QStringLiteral("Manual Snapshot at 09:05:03"));
    studio.serviceItems.set({hymns[0], hymns[1], hymns[2], ServiceBlankItem{}});
    studio.createCheckpoint(QStringLiteral("Auto Checkpoint (09:12:41)"));

    for (const auto& [mode, name] :
         {std::pair{design::ThemeMode::Dark, "dark"}, {design::ThemeMode::Light, "light"}}) {
        // The theme is set before the panes are built, and each pass builds new ones, so nothing
        // of the dark pass is left in the light pictures.
        design::themeManager().setMode(mode);
        documents_ui::HistoryFilesPane history(studio, {});
        history.resize(370, 900);
        history.show();
        documents_ui::HymnReportingPane reporting({.analytics = &analytics,
                                                   .studio = &studio,
                                                   .dialogs = std::make_shared<NoDialogs>(),
                                                   .copyText = {}});
        reporting.resize(370, 1000);
        reporting.show();
        // Time for the first report to arrive before the period is changed. The pauses here are
        // plain waits, not tied to a signal.
        pump(400);
        reporting.selectPreset(AnalyticsDatePreset::allTime);
        // Copying gives the pane a status message, so the picture includes that line too.
        reporting.copyReport();
        pump(600);
        history.grab().save(QStringLiteral("%1/history_%2.png").arg(out, QLatin1String(name)));
        reporting.grab().save(QStringLiteral("%1/reporting_%2.png").arg(out, QLatin1String(name)));
        // Switched only after the reporting picture has been taken, since that one is to show the
        // first tab. Each theme yields three files, for example history_dark.png.
        reporting.selectTab(1);
        pump(200);
        reporting.grab().save(QStringLiteral("%1/rotation_%2.png").arg(out, QLatin1String(name)));
    }
    std::printf("wrote %s\n", qPrintable(out));
    return 0;
}
