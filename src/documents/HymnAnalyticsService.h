#pragma once

// The local record of the hymns shown while presenting live, kept for copyright-licence (CCLI)
// reporting. Every usage event is held in three places: the reactive list `events` (what the
// reports read), the JSON-lines file "analytics_events.jsonl" (the durable copy, read back at
// every start) and the DuckDB table "hymn_usage_events" in "analytics.duckdb" (a queryable
// mirror for outside tools, written and cleared but never read back). Both files live in the
// "analytics" folder of the application-support folder. Without a loadable DuckDB library the
// list and the JSON-lines file carry everything on their own.
//
// Threads: every call and every callback on the thread that created the service (the UI
// thread, with a running Qt event loop). File and DuckDB work runs on the service's worker
// thread, one step at a time in call order. No failure of a store reaches the caller: each is
// logged on "vsp.analytics" and the other stores are still written.

#include "documents/AnalyticsBackend.h"
#include "documents/HymnUsageEvent.h"
#include "documents/UsageReports.h"
#include "model/HymnMetadata.h"
#include "model/Reactive.h"
#include "model/ServiceOrderDocument.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vsp {

class AnalyticsWorker;

/// What a usage record takes from a hymn item's metadata.
struct RecordedHymn {
    /// Catalogue id; empty for entries without one.
    QString id;
    QString number;
    QString title;
    /// The raw hymnal id.
    QString hymnalId;
    /// The hymnal's short code ("CNMR", "Custom", "Hymn", ...), stored as the event's hymnal.
    QString hymnalCode;
    /// An imported custom hymn: kept in the usage history, never counted for copyright.
    bool isCustom = false;
    friend bool operator==(const RecordedHymn&, const RecordedHymn&) = default;
};

class HymnAnalyticsService {
public:
    /// Called once per recorded live presentation of a hymn with a catalogue id, with the
    /// trimmed id and the hymnal code (telemetry's hymn play counter). Never for a custom hymn:
    /// its id is made from the user's file name and stays on this computer.
    using PlayCounterReporter = std::function<void(const QString& hymnId, const QString& hymnalId)>;

    /// The recorded fields of a catalogue entry (its hymnal code derived from its hymnal id).
    static RecordedHymn recordedHymn(const HymnMetadata& metadata);

    struct Options {
        /// The application-support folder; throws or returns empty text when it cannot be
        /// resolved. Unset: the platform's writable application-data folder.
        std::function<QString()> applicationSupportFolder;
        /// Where the DuckDB library is looked for; empty: DuckDbLibrary::defaultCandidates().
        QStringList duckDbLibraryCandidates;
        PlayCounterReporter playCounterReporter;
    };

    /// Empty `events`, backend `AnalyticsUninitialized`; starts the worker thread. Needs a
    /// QCoreApplication.
    explicit HymnAnalyticsService(Options options = {});
    /// shutdown().
    ~HymnAnalyticsService();
    HymnAnalyticsService(const HymnAnalyticsService&) = delete;
    HymnAnalyticsService& operator=(const HymnAnalyticsService&) = delete;

    void setPlayCounterReporter(PlayCounterReporter reporter);

    /// Resolves the analytics folder, creates it, opens DuckDB (moving the backend machine to
    /// ready or fallback), writes the events recorded before this call, then loads the
    /// JSON-lines file into `events`, merged by id with what was recorded meanwhile. `done`
    /// runs when the load has ended (or at once on a second call). When the folder cannot be
    /// created the backend stays uninitialised, nothing is loaded and SEVERE is logged.
    void init(std::function<void()> done = {});

    /// Records the hymn unless the same usage key was recorded less than two hours ago (in this
    /// run). `done(true)` once the event is in every store and was reported to the play counter;
    /// `done(false)` for a repeat, before this call returns. Events recorded before init() are
    /// kept in `events` at once and written once the folder is known.
    void recordHymnPresentation(const RecordedHymn& hymn, const std::optional<QString>& ccliNumber,
                                const std::optional<QString>& stakeholders, const QString& serviceTitle,
                                int portionCount, std::function<void(bool recorded)> done = {});
    /// The same for a catalogue entry, as the studio's live-usage effect has it.
    void recordHymnPresentation(const std::optional<QString>& ccliNumber, const HymnMetadata& metadata,
                                int portionCount, const QString& serviceTitle,
                                const std::optional<QString>& stakeholders,
                                std::function<void(bool recorded)> done = {});

    /// Empties `events` and the two-hour map, deletes the JSON-lines file and every DuckDB row.
    /// `done` runs when the stores are cleared.
    void clearAllHistory(std::function<void()> done = {});
    /// What clearing removed: the number of usage records known before, and the first store
    /// that could not be cleared (none when everything was cleared).
    struct ClearOutcome {
        int removed = 0;
        std::optional<QString> error = std::nullopt;
    };
    /// The same clearing, reporting how many records went and whether a store failed.
    void clearAllHistoryCounted(std::function<void(const ClearOutcome&)> done);

    /// Every known usage event, oldest first as read and recorded.
    const reactive::List<HymnUsageEvent>& events() const { return events_; }
    const AnalyticsBackendMachine& backendMachine() const { return backendMachine_; }

    /// "<application-support>/analytics", or "analytics" when that could not be resolved;
    /// none until init().
    const std::optional<QString>& analyticsFolder() const { return folder_; }

    // Reports. The synchronous ones read `events` at the moment of the call (UI thread); they
    // are cheap for a few thousand events, and computeReport() moves the work of a long history
    // off the UI thread.

    const AnalyticsDateFilterMachine& dateFilterMachine() const { return dateFilterMachine_; }
    const AnalyticsScanMachine& scanMachine() const { return scanMachine_; }
    /// The preset shown as active (`custom` for a custom range); follows the date filter.
    const reactive::Value<AnalyticsDatePreset>& activeDatePreset() const { return activeDatePreset_; }
    const reactive::Value<std::optional<DateTime>>& customStartDate() const { return customStart_; }
    const reactive::Value<std::optional<DateTime>>& customEndDate() const { return customEnd_; }

    void selectDatePreset(AnalyticsDatePreset preset);
    AnalyticsDateRange resolveDateRange() const;
    std::vector<HymnUsageEvent> getFilteredEvents() const;
    std::vector<HymnReportingRow> getReportingRows() const;
    std::vector<SongRotationRow> getSongRotationRows() const;
    HymnAnalyticsHealthMetrics getHealthMetrics() const;
    QString formatClipboardReport() const;
    /// Every figure of the current filter, computed on a pool thread from a copy of `events`
    /// (reads `events` and the filter reactively when called inside an effect).
    QFuture<UsageReport> computeReport() const;
    /// Writes the CSV of the current period to `path` (its folder created) on a pool thread;
    /// the future gives the text, or the write error.
    QFuture<QString> generateCcliCsv(const QString& path) const;
    /// The PDF summary of the current period, built on a pool thread.
    QFuture<QByteArray> generatePdfSummary() const;
    /// Adds a usage event for each hymn item of the documents that is not recorded for that
    /// service title on the document's save day; gives the number of added events. Runs on
    /// this thread; the future finishes when every added event is written.
    QFuture<int> scanServiceOrderDocuments(const std::vector<ServiceOrderDocument>& documents);

    /// Finishes the file and DuckDB work queued so far, closes DuckDB and stops the worker.
    /// Later events still reach `events` but no store. Idempotent.
    void shutdown();

private:
    struct PendingInsert {
        HymnUsageEvent event;
        std::function<void()> done;
    };

    /// Appends to `events` at once, then to the file and DuckDB (after init()).
    void insertEvent(HymnUsageEvent event, std::function<void()> done);
    void writeEvent(const HymnUsageEvent& event, std::function<void()> done);
    /// Deletes the file and the DuckDB rows; `done` runs after both were tried.
    void writeClear(std::function<void()> done);
    void loadPersistedEvents(std::function<void()> done);
    QString resolveAnalyticsFolder() const;
    QString eventsFilePath() const;

    Options options_;
    reactive::List<HymnUsageEvent> events_;
    AnalyticsBackendMachine backendMachine_;
    // The values before the machine whose callback sets them.
    reactive::Value<AnalyticsDatePreset> activeDatePreset_{AnalyticsDatePreset::pastQuarter};
    reactive::Value<std::optional<DateTime>> customStart_{std::nullopt};
    reactive::Value<std::optional<DateTime>> customEnd_{std::nullopt};
    AnalyticsDateFilterMachine dateFilterMachine_;
    AnalyticsScanMachine scanMachine_;
    /// Usage key -> UTC microseconds of its last live recording in this run.
    QHash<QString, std::int64_t> lastRecorded_;
    std::optional<QString> folder_;
    bool initStarted_ = false;
    /// Recorded before the folder was known.
    std::vector<PendingInsert> pending_;
    /// A clear asked for before the folder was known: the files from the last run go too.
    bool clearBeforeInit_ = false;
    /// Moves with every clear, so that a load read before a clear does not bring events back.
    std::uint64_t clearGeneration_ = 0;
    /// Set by a clear whose store failed; read by clearAllHistoryCounted.
    std::optional<QString> failedClear_ = std::nullopt;
    /// Receives the worker's results on this thread; declared before the worker, which is
    /// stopped before the context goes.
    std::unique_ptr<QObject> resultContext_;
    std::unique_ptr<AnalyticsWorker> worker_;
};

/// The process-wide service, created on first use (on the UI thread, after the
/// QCoreApplication) and living until the process ends; its queued writes are finished when
/// the application is about to quit.
HymnAnalyticsService& hymnAnalyticsService();

} // namespace vsp
