/*
 * Records which hymns were shown, keeping them in an in-memory list, a JSON-lines file and, when
 * the library is available, DuckDB. The list changes at once on the caller's side, while file and
 * database work is posted to a worker whose results come back as callbacks. Until init() fixes the
 * folder, events wait in a pending list and a clear is only remembered; init() then opens the
 * stores, writes what waited and loads the file into the list. A store's failure is logged and
 * does not stop the caller's callback.
 */
#include "documents/HymnAnalyticsService.h"

#include "diagnostics/TelemetryService.h"

#include "documents/AnalyticsEventsFile.h"
#include "documents/AnalyticsWorker.h"
#include "documents/DuckDbLibrary.h"
#include "hymns/HymnValidation.h"
#include "model/Clock.h"
#include "model/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QStandardPaths>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace vsp {

namespace {

const log::Logger& analyticsLog()
{
    static const log::Logger instance = log::Logger::get(QStringLiteral("vsp.analytics"));
    return instance;
}

// Two hours are 7,200,000,000 microseconds, more than 32 bits hold, hence the LL on the first
// factor.
constexpr std::int64_t repeatWindowMicros = 2LL * 60 * 60 * 1'000'000;
const QString defaultServiceTitle = QStringLiteral("Vespra Service");

// Throws rather than returning an empty path; resolveAnalyticsFolder() catches this and falls back
// to a relative folder.
QString platformApplicationSupportFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) {
        throw std::runtime_error("the platform has no writable application-data folder");
    }
    return folder;
}

/// A store's failure, carried back from the worker to be logged here.
struct StoreFailure {
    // Both can be set by one job, because the second store is tried even when the first has
    // failed.
    std::optional<log::ErrorInfo> file;
    std::optional<log::ErrorInfo> duckDb;
};

// What opening the stores gave. With folderError set, DuckDB was not tried; otherwise either
// connected is true and the handles are filled, or duckDbError says why not.
struct OpenResult {
    std::optional<log::ErrorInfo> folderError;
    bool connected = false;
    std::uintptr_t database = 0;
    std::uintptr_t connection = 0;
    QString duckDbError;
};

// Either the events read or the error that prevented it, so the receiver may use read once it has
// ruled out error.
struct LoadResult {
    std::optional<analytics_file::ReadEvents> read;
    std::optional<log::ErrorInfo> error;
};

} // namespace

HymnAnalyticsService::HymnAnalyticsService(Options options)
    : options_(std::move(options))
    , backendMachine_(AnalyticsUninitialized{}, &transitionAnalyticsBackend)
    , dateFilterMachine_(PresetDateFilter{}, &transitionAnalyticsDateFilter,
                         [this](const AnalyticsDateFilter&, const AnalyticsDateFilterEvent&,
                                const AnalyticsDateFilter& next) {
                             // The three signals follow the filter from this one place. A filter
                             // that is not a custom range empties both dates, and the batch groups
                             // the changes so that a preset is not published apart from its dates.
                             const auto* custom = std::get_if<CustomDateRangeFilter>(&next);
                             reactive::batch([&] {
                                 activeDatePreset_.set(activePreset(next));
                                 customStart_.set(custom ? custom->start : std::nullopt);
                                 customEnd_.set(custom ? custom->end : std::nullopt);
                             });
                         })
    , scanMachine_(AnalyticsScanIdle{}, &transitionAnalyticsScan)
    , resultContext_(std::make_unique<QObject>())
    , worker_(std::make_unique<AnalyticsWorker>(resultContext_.get()))
{
    if (!options_.applicationSupportFolder) {
        options_.applicationSupportFolder = &platformApplicationSupportFolder;
    }
    // An empty list means that none was chosen and brings in the default places, so it does not
    // switch DuckDB off.
    if (options_.duckDbLibraryCandidates.isEmpty()) {
        options_.duckDbLibraryCandidates = DuckDbLibrary::defaultCandidates();
    }
}

HymnAnalyticsService::~HymnAnalyticsService()
{
    shutdown();
}

// The reporter is looked up when an event's write has completed, so a new one also applies to
// events still on their way.
void HymnAnalyticsService::setPlayCounterReporter(PlayCounterReporter reporter)
{
    options_.playCounterReporter = std::move(reporter);
}

void HymnAnalyticsService::shutdown()
{
    worker_->stop();
}

// Falls back to a relative "analytics" folder when the platform's folder is unknown or asking for
// it fails, so that recording goes on. init() keeps the answer, and later paths are built from
// that and not from a new lookup.
QString HymnAnalyticsService::resolveAnalyticsFolder() const
{
    try {
        const QString base = options_.applicationSupportFolder();
        if (base.isEmpty()) {
            throw std::runtime_error("the application support folder is unknown");
        }
        return base + QStringLiteral("/analytics");
    } catch (const std::exception& e) {
        analyticsLog().log(
            log::Level::Fine,
            QStringLiteral("Application support directory unavailable for analytics; using relative path"),
            log::ErrorInfo::from(e));
        return QStringLiteral("analytics");
    }
}

// Needs folder_ to be set, so it may be called only from init() onwards; insertEvent() and
// clearAllHistory() check for that first.
QString HymnAnalyticsService::eventsFilePath() const
{
    return *folder_ + QStringLiteral("/analytics_events.jsonl");
}

// Fixes the folder, then queues the opening of the stores, a clear asked for earlier and the
// waiting events, in that order. The load is posted from the open's callback. `done` runs after
// the load, or straight after the open when the folder could not be created.
void HymnAnalyticsService::init(std::function<void()> done)
{
    // Only the first call does the work. A later one gets its callback at once, which does not
    // mean that the events are loaded.
    if (initStarted_) {
        if (done) {
            done();
        }
        return;
    }
    initStarted_ = true;
    folder_ = resolveAnalyticsFolder();

    const QString folder = *folder_;
    const QString databasePath = folder + QStringLiteral("/analytics.duckdb");
    const QStringList candidates = options_.duckDbLibraryCandidates;
    worker_->post<OpenResult>(
        [folder, databasePath, candidates](AnalyticsWorkerState& state) {
            OpenResult result;
            // Without a folder neither store is opened and no load follows; the backend state
            // stays uninitialized.
            if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
                result.folderError = log::ErrorInfo{
                    .text = QStringLiteral("cannot create the folder ") + folder,
                    .type = QStringLiteral("std::runtime_error"),
                };
                return result;
            }
            try {
                state.duckDb = AnalyticsDuckDbStore::open(databasePath, candidates);
                result.connected = true;
                result.database = state.duckDb->databaseHandle();
                result.connection = state.duckDb->connectionHandle();
            } catch (const std::exception& e) {
                // Left empty, the store is skipped by every later write and clear, and the service
                // goes on with the file alone.
                state.duckDb.reset();
                result.duckDbError = QString::fromUtf8(e.what());
            }
            return result;
        },
        [this, done](const OpenResult& result) {
            if (result.folderError) {
                analyticsLog().severe(QStringLiteral("Could not create the analytics folder"), result.folderError);
                if (done) {
                    done();
                }
                return;
            }
            // DuckDB's absence is an expected set-up; the backend state carries the reason.
            if (result.connected) {
                backendMachine_.dispatch(
                    AnalyticsDuckDbConnected{.database = result.database, .connection = result.connection});
            } else {
                backendMachine_.dispatch(AnalyticsDuckDbUnavailable{.error = result.duckDbError});
            }
            loadPersistedEvents(done);
        });

    // Queued behind the open, so these reach DuckDB too, and ahead of the load, so the file
    // read back already holds them.
    if (clearBeforeInit_) {
        // The clear goes ahead of the waiting events because clearAllHistory() emptied that list:
        // whatever waits now was recorded after the clear and must survive it.
        clearBeforeInit_ = false;
        writeClear({});
    }
    // The list is moved out and then cleared, since a moved-from vector has no guaranteed content.
    std::vector<PendingInsert> pending = std::move(pending_);
    pending_.clear();
    for (PendingInsert& insert : pending) {
        writeEvent(insert.event, std::move(insert.done));
    }
}

void HymnAnalyticsService::loadPersistedEvents(std::function<void()> done)
{
    const QString path = eventsFilePath();
    // Remembers which clear the read belongs to. If this is 0 and a clear raises the counter to 1
    // before the result arrives, the events read are dropped instead of bringing back deleted
    // history.
    const std::uint64_t generation = clearGeneration_;
    worker_->post<LoadResult>(
        [path](AnalyticsWorkerState&) {
            LoadResult result;
            try {
                result.read = analytics_file::readEvents(path);
            } catch (const std::exception& e) {
                result.error = log::ErrorInfo::from(e);
            }
            return result;
        },
        [this, generation, done](const LoadResult& result) {
            if (result.error) {
                analyticsLog().warning(QStringLiteral("Failed to load persisted hymn analytics events"),
                                 result.error);
            } else {
                for (const analytics_file::SkippedLine& skipped : result.read->skipped) {
                    analyticsLog().log(log::Level::Fine,
                                 QStringLiteral("Skipping malformed line in analytics_events.jsonl"),
                                 skipped.error);
                }
                // A clear after the file was read has already emptied the list for good.
                if (result.read->fileExists && generation == clearGeneration_) {
                    // Events recorded while the file was read stay; those already written to it
                    // come back from the file once.
                    std::vector<HymnUsageEvent> merged = result.read->events;
                    // Merges by event id, with the file's events first. A file holding A and B and
                    // a list holding B and C give A, B, C.
                    QSet<QString> ids;
                    for (const HymnUsageEvent& event : merged) {
                        ids.insert(event.id);
                    }
                    for (const HymnUsageEvent& event : events_.peek()) {
                        if (!ids.contains(event.id)) {
                            merged.push_back(event);
                        }
                    }
                    events_.set(std::move(merged));
                }
            }
            // Runs after a failed read too; the list then simply keeps what was recorded in this
            // session.
            if (done) {
                done();
            }
        });
}

RecordedHymn HymnAnalyticsService::recordedHymn(const HymnMetadata& metadata)
{
    return RecordedHymn{.id = metadata.id,
                        .number = metadata.number,
                        .title = metadata.title,
                        .hymnalId = metadata.hymnalId,
                        .hymnalCode = metadata.hymnalCode(),
                        .isCustom = metadata.isCustom};
}

void HymnAnalyticsService::recordHymnPresentation(const std::optional<QString>& ccliNumber,
                                                  const HymnMetadata& metadata, int portionCount,
                                                  const QString& serviceTitle,
                                                  const std::optional<QString>& stakeholders,
                                                  std::function<void(bool recorded)> done)
{
    recordHymnPresentation(recordedHymn(metadata), ccliNumber, stakeholders, serviceTitle, portionCount,
                           std::move(done));
}

// Records one presentation unless the same hymn was recorded less than two hours ago. `done` gets
// false at once for such a repeat, and true after the write was tried, even if a store refused it.
void HymnAnalyticsService::recordHymnPresentation(const RecordedHymn& hymn,
                                                  const std::optional<QString>& ccliNumber,
                                                  const std::optional<QString>& stakeholders,
                                                  const QString& serviceTitle, int portionCount,
                                                  std::function<void(bool recorded)> done)
{
    const DateTime now = DateTime::nowUtc();
    // Hymns without an id are told apart by hymnal, number and title together, so they do not
    // share one repeat window.
    const QString key = !hymn.id.isEmpty()
                            ? hymn.id
                            : hymn.hymnalId + QLatin1Char('_') + hymn.number + QLatin1Char('_') + hymn.title;

    const auto last = lastRecorded_.constFind(key);
    // A repeat does not renew the stored time: after 10:00, a call at 11:30 is refused and one at
    // 12:00 is recorded. The absolute value matters when the clock is set back: three hours back
    // would otherwise give a negative difference, which is below the limit, and the hymn would be
    // refused until the clock caught up.
    if (last != lastRecorded_.cend() &&
        std::llabs(now.microsecondsSinceEpoch() - *last) < repeatWindowMicros) {
        if (done) {
            done(false);
        }
        return;
    }
    // Before any waiting: a second call for this hymn while the first still writes is a repeat.
    lastRecorded_.insert(key, now.microsecondsSinceEpoch());

    const QString trimmedTitle = serviceTitle.trimmed();
    HymnUsageEvent event{
        .hymnId = key,
        .title = hymn.title,
        .hymnNumber = hymn.number.isEmpty() ? std::nullopt : std::optional<QString>(hymn.number),
        .hymnalId = hymn.hymnalCode,
        .ccliNumber = ccliNumber,
        .stakeholders = stakeholders,
        .serviceTitle = trimmedTitle.isEmpty() ? defaultServiceTitle : trimmedTitle,
        .timestamp = now,
        .activityType = QStringLiteral("projection"),
        .portionCount = portionCount,
    };
    const QString playedId = hymn.id.trimmed();
    // Hymns without an id and custom hymns are kept in the history but not passed to the play
    // counter.
    const bool counted = !playedId.isEmpty() && !hymn.isCustom && !isCustomHymnId(playedId);
    // Copied for the callback before the event is moved away.
    const QString hymnalCode = event.hymnalId;
    insertEvent(std::move(event), [this, playedId, counted, hymnalCode, done] {
        if (counted && options_.playCounterReporter) {
            // A failing reporter must not keep the caller from hearing that the hymn was recorded.
            try {
                options_.playCounterReporter(playedId, hymnalCode);
            } catch (const std::exception& e) {
                analyticsLog().warning(QStringLiteral("Failed to count the hymn presentation"),
                                 log::ErrorInfo::from(e));
            }
        }
        if (done) {
            done(true);
        }
    });
}

// Every new event passes through here, live or scanned. It joins the list before anything is
// written, so reports and the scan's duplicate check see it at once.
void HymnAnalyticsService::insertEvent(HymnUsageEvent event, std::function<void()> done)
{
    events_.append(event);
    if (!folder_) {
        // The folder is not known before init(); writing now would land in the working directory.
        pending_.push_back(PendingInsert{.event = std::move(event), .done = std::move(done)});
        return;
    }
    writeEvent(event, std::move(done));
}

void HymnAnalyticsService::writeEvent(const HymnUsageEvent& event, std::function<void()> done)
{
    const QString path = eventsFilePath();
    // The job holds its own copies of the path and the event, because it runs on the worker after
    // this call has returned.
    worker_->post<StoreFailure>(
        [path, event](AnalyticsWorkerState& state) {
            StoreFailure failure;
            try {
                analytics_file::appendEvent(path, event);
            } catch (const std::exception& e) {
                failure.file = log::ErrorInfo::from(e);
            }
            // Tried even if the file append failed, so trouble with one store does not cost the
            // other its event.
            if (state.duckDb) {
                try {
                    state.duckDb->insert(event);
                } catch (const std::exception& e) {
                    failure.duckDb = log::ErrorInfo::from(e);
                }
            }
            return failure;
        },
        [done](const StoreFailure& failure) {
            if (failure.file) {
                analyticsLog().warning(QStringLiteral("Failed to append event to analytics_events.jsonl"),
                                 failure.file);
            }
            if (failure.duckDb) {
                analyticsLog().warning(QStringLiteral("Failed to insert hymn event into DuckDB"), failure.duckDb);
            }
            // Called whether or not the stores took the event; failures reach only the log.
            if (done) {
                done();
            }
        });
}

// Empties the list at once and the stores afterwards. Forgetting the last recorded times lets a
// hymn shown a minute ago be recorded again, and raising the generation makes a load still under
// way discard its events.
void HymnAnalyticsService::clearAllHistory(std::function<void()> done)
{
    events_.clear();
    lastRecorded_.clear();
    ++clearGeneration_;
    // Cleared before they reached a file: they are never written, but their callers (and the
    // play counter) still hear that they were recorded.
    std::vector<PendingInsert> dropped = std::move(pending_);
    pending_.clear();
    // Walks a local list, so a callback that records another hymn adds to pending_ without
    // disturbing this loop.
    for (PendingInsert& insert : dropped) {
        if (insert.done) {
            insert.done();
        }
    }
    if (!folder_) {
        // An earlier run may have left a file behind, so init() must still clear the stores once
        // it knows the folder.
        clearBeforeInit_ = true;
        analyticsLog().info(QStringLiteral("Cleared all local hymn analytics history"));
        if (done) {
            done();
        }
        return;
    }
    // Writes queued before this one reach the stores first and are then removed with the rest.
    writeClear([done = std::move(done)] {
        analyticsLog().info(QStringLiteral("Cleared all local hymn analytics history"));
        if (done) {
            done();
        }
    });
}

void HymnAnalyticsService::clearAllHistoryCounted(std::function<void(const ClearOutcome&)> done)
{
    // Counted before the list is emptied; it includes events that had not reached a store yet.
    const int removed = static_cast<int>(events_.size());
    failedClear_.reset();
    clearAllHistory([this, removed, done = std::move(done)] {
        if (done) {
            // Takes the message out of the shared member, so that it is reported once. Before
            // init() no store is touched yet, so there is no error to report.
            done(ClearOutcome{.removed = removed, .error = std::exchange(failedClear_, std::nullopt)});
        }
    });
}

// Clears both stores, each tried regardless of the other. failedClear_ holds one message: when
// both fail, the database's replaces the file's, while the log gets both.
void HymnAnalyticsService::writeClear(std::function<void()> done)
{
    const QString path = eventsFilePath();
    worker_->post<StoreFailure>(
        [path](AnalyticsWorkerState& state) {
            StoreFailure failure;
            try {
                analytics_file::removeFile(path);
            } catch (const std::exception& e) {
                failure.file = log::ErrorInfo::from(e);
            }
            if (state.duckDb) {
                try {
                    state.duckDb->clear();
                } catch (const std::exception& e) {
                    failure.duckDb = log::ErrorInfo::from(e);
                }
            }
            return failure;
        },
        [this, done](const StoreFailure& failure) {
            if (failure.file) {
                analyticsLog().warning(QStringLiteral("Failed to delete analytics_events.jsonl"), failure.file);
                failedClear_ = QStringLiteral("The usage history file could not be deleted.");
            }
            if (failure.duckDb) {
                failedClear_ = QStringLiteral("The usage report database could not be cleared.");
                analyticsLog().warning(QStringLiteral("Failed to clear hymn_usage_events in DuckDB"),
                                 failure.duckDb);
            }
            if (done) {
                done();
            }
        });
}

HymnAnalyticsService& hymnAnalyticsService()
{
    // Never deleted: the process ends with it, and a worker thread must not be joined during
    // static destruction. Its queued writes are finished before the application quits.
    static HymnAnalyticsService* const instance = [] {
        auto* service = new HymnAnalyticsService();
        // Every recorded live presentation also counts for copyright reporting, whatever the
        // telemetry opt-in says.
        service->setPlayCounterReporter([](const QString& hymnId, const QString& hymnalId) {
            telemetryService().recordGlobalHymnPresentation(hymnId, hymnalId);
        });
        // The quit hook is set up only on the first call, and only if the application object
        // exists by then, so that call belongs after the object's creation.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [service] { service->shutdown(); });
        }
        return service;
    }();
    return *instance;
}

} // namespace vsp
