// The report operations of the usage service: the date filter, the report figures, the CSV,
// clipboard and PDF forms, and the back-fill scan of saved service orders.

#include "documents/HymnAnalyticsService.h"
#include "model/Logger.h"
#include "model/PoolWork.h"
#include "model/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <memory>
#include <stdexcept>

namespace vsp {

namespace {

const log::Logger& reportsLogger()
{
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.analytics"));
    return logger;
}

// A hymn without custom footers and one without this key both give none; a key stored with an
// empty value counts as found.
std::optional<QString> customFooter(const ServiceHymnItem& item, const QString& key)
{
    if (!item.customFooters) {
        return std::nullopt;
    }
    const auto found = item.customFooters->constFind(key);
    if (found == item.customFooters->cend()) {
        return std::nullopt;
    }
    return *found;
}

// Compares calendar days in UTC, not elapsed time: 23:30 and 00:30 UTC the next day are an hour
// apart but give false.
bool sameUtcDay(const DateTime& a, const DateTime& b)
{
    const DateTime::Fields x = a.toUtc().fields();
    const DateTime::Fields y = b.toUtc().fields();
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

void writeTextFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    // mkpath also succeeds when the folder is already there, so only a real failure throws.
    if (!QDir().mkpath(info.absolutePath())) {
        throw std::runtime_error(
            QStringLiteral("Could not create the folder %1").arg(info.absolutePath()).toStdString());
    }
    // Written beside the target and renamed, so a failed write never leaves half a report.
    writeFileAtomically(path, bytes);
}

} // namespace

void HymnAnalyticsService::selectDatePreset(AnalyticsDatePreset preset)
{
    dateFilterMachine_.dispatch(SelectPresetDateFilter{.preset = preset});
}

AnalyticsDateRange HymnAnalyticsService::resolveDateRange() const
{
    // The qualifier is needed because the member of the same name hides the free function. The
    // current time is read on each call, so a range relative to today moves along with the clock.
    return vsp::resolveDateRange(dateFilterMachine_.stateSignal().get(), DateTime::nowUtc());
}

std::vector<HymnUsageEvent> HymnAnalyticsService::getFilteredEvents() const
{
    return filterUsageEvents(events_.get(), resolveDateRange());
}

std::vector<HymnReportingRow> HymnAnalyticsService::getReportingRows() const
{
    return reportingRows(getFilteredEvents());
}

std::vector<SongRotationRow> HymnAnalyticsService::getSongRotationRows() const
{
    // Rotation is worked out over the whole history, so the chosen date filter has no effect on
    // it.
    return songRotationRows(events_.get(), DateTime::nowUtc());
}

HymnAnalyticsHealthMetrics HymnAnalyticsService::getHealthMetrics() const
{
    return healthMetrics(getFilteredEvents());
}

QString HymnAnalyticsService::formatClipboardReport() const { return clipboardReport(getReportingRows()); }

QFuture<UsageReport> HymnAnalyticsService::computeReport() const
{
    // The list shares its items with the copy; the pool thread reads only the copy.
    std::vector<HymnUsageEvent> events = events_.get();
    // The filter is copied unresolved and is turned into dates on the pool thread, against the
    // time at which the work runs.
    AnalyticsDateFilter filter = dateFilterMachine_.stateSignal().get();
    return runOneOff([events = std::move(events), filter] {
        return computeUsageReport(events, filter, DateTime::nowUtc());
    });
}

QFuture<QString> HymnAnalyticsService::generateCcliCsv(const QString& path) const
{
    // The rows are taken on the calling thread before the work starts, so events recorded later do
    // not change this export and the pool never touches the service.
    const std::vector<HymnReportingRow> rows = getReportingRows();
    return runOneOff([rows, path] {
        const QString csv = ccliCsv(rows);
        writeTextFile(path, csv.toUtf8());
        return csv;
    });
}

QFuture<QByteArray> HymnAnalyticsService::generatePdfSummary() const
{
    const std::vector<HymnReportingRow> rows = getReportingRows();
    const HymnAnalyticsHealthMetrics metrics = getHealthMetrics();
    const AnalyticsDateRange range = resolveDateRange();
    return runOneOff([rows, metrics, range] { return usageSummaryPdf(rows, metrics, range); });
}

// Back-fills usage events from saved services and reports how many were added. Events go straight
// to insertEvent, past the repeat window and the play counter of a live presentation. Before
// init() the writes are only held back, so a scan that adds events then finishes once init() has
// written them or a clear has dropped them.
QFuture<int>
HymnAnalyticsService::scanServiceOrderDocuments(const std::vector<ServiceOrderDocument>& documents)
{
    scanMachine_.dispatch(AnalyticsScanStarted{});
    auto promise = std::make_shared<QPromise<int>>();
    QFuture<int> future = promise->future();
    promise->start();

    // Counts the inserts still being written; the last one finishes the scan.
    struct Progress {
        int added = 0;
        // The extra one stands for the loop itself, so that writes completing early cannot finish
        // the scan. With two new hymns the count rises to 3; the loop's own finishOne() and the
        // two writes bring it to 0, and 2 is reported. With none, it falls from 1 to 0 and 0 is
        // reported at once.
        int pending = 1;
        bool failed = false;
    };
    auto progress = std::make_shared<Progress>();
    auto finishOne = [this, promise, progress] {
        // After a failure the promise is already finished, so writes that complete later must not
        // add a result.
        if (--progress->pending > 0 || progress->failed) {
            return;
        }
        scanMachine_.dispatch(AnalyticsScanFinished{.count = progress->added});
        promise->addResult(progress->added);
        promise->finish();
    };

    try {
        for (const ServiceOrderDocument& document : documents) {
            // The event carries the time the service was saved, not the time of the scan, so
            // scanning the same document again finds its earlier events and adds nothing.
            const DateTime savedAt = document.savedAt.toUtc();
            const QString title =
                document.title.isEmpty() ? QStringLiteral("Vespra Service") : document.title;
            const QString titleKey = title.toLower();
            for (const ServiceItem& item : document.items) {
                const auto* hymn = std::get_if<ServiceHymnItem>(&item);
                if (!hymn) {
                    continue;
                }
                const HymnMetadata& metadata = hymn->metadata;
                // Built the same way as in recordHymnPresentation(), so scanned and live events of
                // one hymn match. Without an id, hymnal "H", number "12" and title "Grace" give
                // "H_12_Grace".
                const QString key = !metadata.id.isEmpty()
                                        ? metadata.id
                                        : metadata.hymnalId + QLatin1Char('_') + metadata.number +
                                              QLatin1Char('_') + metadata.title;
                // Read again for every item: events added earlier in this scan count too.
                bool known = false;
                // insertEvent() adds to this list at once, so a hymn that appears twice in one
                // service is counted once.
                for (const HymnUsageEvent& event : events_.peek()) {
                    if (event.hymnId == key && event.serviceTitle.toLower() == titleKey &&
                        sameUtcDay(event.timestamp, savedAt)) {
                        known = true;
                        break;
                    }
                }
                if (known) {
                    continue;
                }
                std::optional<QString> stakeholders = customFooter(*hymn, QStringLiteral("copyright"));
                if (!stakeholders) {
                    stakeholders = customFooter(*hymn, QStringLiteral("author"));
                }
                HymnUsageEvent event{
                    .hymnId = key,
                    .title = metadata.title,
                    .hymnNumber =
                        metadata.number.isEmpty() ? std::nullopt : std::optional<QString>(metadata.number),
                    .hymnalId = metadata.hymnalCode(),
                    .ccliNumber = customFooter(*hymn, QStringLiteral("ccli")),
                    .stakeholders = stakeholders,
                    .serviceTitle = title,
                    .timestamp = savedAt,
                    .activityType = QStringLiteral("projection"),
                    .portionCount = static_cast<int>(hymn->portions.size()),
                };
                // Both counts go up before the insert, so its completion always finds itself
                // included.
                ++progress->added;
                ++progress->pending;
                insertEvent(std::move(event), finishOne);
            }
        }
    } catch (const std::exception& e) {
        reportsLogger().warning(QStringLiteral("Service order analytics scan failed"),
                                log::ErrorInfo::from(e));
        // Set before the promise is closed, so that finishOne() stays silent from here on. Events
        // already inserted by this scan remain in the history.
        progress->failed = true;
        scanMachine_.dispatch(AnalyticsScanFailed{});
        promise->setException(std::current_exception());
        promise->finish();
        return future;
    }
    // Gives up the loop's own count; this finishes the scan when no write is outstanding.
    finishOne();
    return future;
}

} // namespace vsp
