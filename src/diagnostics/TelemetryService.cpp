#include "diagnostics/TelemetryService.h"

#include "diagnostics/FeatureFlagService.h"
#include "diagnostics/Gzip.h"
#include "model/AppVersion.h"
#include "model/Clock.h"
#include "model/JsonParse.h"
#include "model/LogRedactor.h"
#include "model/PoolWork.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThreadPool>
#include <algorithm>

namespace vsp {

namespace {

const log::Logger& telemetryLog()
{
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.shared.telemetry"));
    return logger;
}

// Both keys name values already stored on users' machines: renaming one would forget an opt-out or
// give the installation a new device id.
const QString kEnabledKey = QStringLiteral("telemetry_enabled");
const QString kDeviceIdKey = QStringLiteral("telemetry_anonymous_device_id");
// The version of a resource before init() tells the running one.
const QString kDefaultVersion = QStringLiteral("2026.10.4");

Json experimentsJson(const QStringList& experiments)
{
    Json list = Json::array();
    for (const QString& id : experiments) {
        list.push_back(id);
    }
    return list;
}

// Copies `extra` over `base` (a given key replaces one of the same name, keeping its place).
Json merged(Json base, const Json& extra)
{
    // A base that is not an object is dropped, and an extra that is not one adds nothing, so the
    // result is an object in either case.
    if (!base.is_object()) {
        base = Json::object();
    }
    if (extra.is_object()) {
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            base[it.key()] = it.value();
        }
    }
    return base;
}

} // namespace

// ---- span handle -------------------------------------------------------------------------

void TelemetrySpanHandle::finish(const QString& status, const Json& extraAttributes) const
{
    // A handle may outlive the service. The weak pointer fails once the shared slot is gone; the
    // slot can also still be held, by an answer under way for example, and then contains null
    // because the destructor cleared it. Either way the span is dropped.
    const auto service = service_.lock();
    if (!service || *service == nullptr) {
        return;
    }
    // The start attributes were redacted in startSpan, but the extra ones come straight from the
    // caller, so the merged map is redacted as a whole. With no stored duration, it is derived
    // from the two times.
    OtlpSpan span{
        .traceId = traceId_,
        .spanId = spanId_,
        .parentSpanId = std::nullopt,
        .name = name_,
        .startTime = startTime_,
        .endTime = DateTime::nowUtc(),
        .durationMs = std::nullopt,
        .status = status,
        .attributes = LogRedactor::redactMap(merged(attributes_, extraAttributes)),
    };
    (*service)->writeSpan(std::move(span));
}

void TelemetrySpanHandle::end(const Json& extraAttributes, const QString& status) const
{
    finish(status, extraAttributes);
}

// ---- service -----------------------------------------------------------------------------

TelemetryService::TelemetryService()
    : TelemetryService(Options{})
{
}

// Options left empty fall back to the default scheduler and a store in memory. The random device
// id serves until init finds or stores a lasting one, and stays for the whole run if the
// preferences are unavailable. No timer starts here.
TelemetryService::TelemetryService(Options options)
    : options_(std::move(options))
    , scheduler_(options_.scheduler != nullptr ? options_.scheduler : &defaultScheduler())
    , store_(options_.store ? std::shared_ptr<TelemetryEventStore>(std::move(options_.store))
                            : std::make_shared<MemoryTelemetryEventStore>())
    , resource_(OtlpResource::forProcess(kDefaultVersion, ids::uuidV4(), {}))
    , machine_(
          std::make_unique<TelemetryLifecycleMachine>(TelemetryUninitialized{}, transitionTelemetryLifecycle))
    , context_(std::make_unique<QObject>())
    , self_(std::make_shared<TelemetryService*>(this))
{
}

// Clears the shared slot first, so that span handles and answers still queued from the store's
// writer find null instead of a dead service.
TelemetryService::~TelemetryService()
{
    *self_ = nullptr;
    debounceTimers_.clear();
}

// Can be called again: the old timer is cancelled and a disposed machine replaced. A store or
// preference failure is logged and start-up goes on with what there is. The timer comes after the
// store and the resource, so that the first flush already uses both.
void TelemetryService::init(const std::optional<QString>& applicationSupportPath)
{
    // "/data" gives "/data/telemetry"; a missing or empty path gives the relative folder
    // "telemetry".
    telemetryFolder_ = applicationSupportPath && !applicationSupportPath->isEmpty()
                           ? std::optional<QString>(*applicationSupportPath + QStringLiteral("/telemetry"))
                           : std::optional<QString>(QStringLiteral("telemetry"));
    if (options_.folderStore) {
        try {
            // If opening throws, the assignment does not happen and the earlier store stays in
            // use, so recording goes on.
            store_ = options_.folderStore(*telemetryFolder_);
        } catch (const std::exception& e) {
            telemetryLog().log(log::Level::Fine, QStringLiteral("Failed opening the telemetry folder"),
                               log::ErrorInfo::from(e));
        }
    }
    try {
        // Preferences that were obtained once are kept; a later init asks for them only if the
        // earlier attempt gave none.
        if (preferences_ == nullptr && options_.preferences) {
            preferences_ = options_.preferences();
        }
        if (preferences_ == nullptr) {
            telemetryLog().fine(QStringLiteral("Preference store unavailable during telemetry start-up"));
        }
    } catch (const std::exception& e) {
        preferences_ = nullptr;
        telemetryLog().log(log::Level::Fine,
                           QStringLiteral("Preference store unavailable during telemetry start-up"),
                           log::ErrorInfo::from(e));
    }

    // Starts from the current id, so a failure to read the preferences keeps it.
    QString deviceId = resource_.deviceId;
    if (preferences_ != nullptr) {
        try {
            // Without a stored choice the setting keeps the value it has.
            if (const std::optional<bool> enabled = preferences_->getBool(kEnabledKey)) {
                enabled_.set(*enabled);
            }
            const std::optional<QString> stored = preferences_->getString(kDeviceIdKey);
            if (stored && !stored->isEmpty()) {
                deviceId = *stored;
            } else {
                deviceId = ids::uuidV4();
                // If storing fails, the new id is still used for this run, since it was assigned
                // before.
                preferences_->setString(kDeviceIdKey, deviceId);
            }
        } catch (const std::exception& e) {
            telemetryLog().log(log::Level::Fine, QStringLiteral("Failed reading telemetry preferences"),
                               log::ErrorInfo::from(e));
        }
    }
    // The experiments are carried over because they may have been set before init.
    resource_ = OtlpResource::forProcess(appVersion(), deviceId, resource_.experiments);

    if (machine_->isDisposed()) {
        machine_ = std::make_unique<TelemetryLifecycleMachine>(TelemetryUninitialized{},
                                                               transitionTelemetryLifecycle);
    }
    // States share the timer through copies of one pointer, so it is cancelled outright rather
    // than left to run until the last copy goes.
    if (const TelemetryFlushTimer old = flushTimerOf(machine_->state())) {
        old->cancel();
    }
    auto timer = std::make_shared<TimerHandle>(scheduler_->periodic(flushInterval, [this] { flush(); }));
    // If a flush from before init is still running, the state stays uploading but takes over this
    // timer, so that the flush ends in idle. The flush below is then refused, and what is pending
    // waits for a later one.
    machine_->dispatch(TelemetryInitialized{.flushTimer = std::move(timer)});
    if (hasPendingData()) {
        flush();
    }
}

bool TelemetryService::hasPendingData() const
{
    try {
        if (!store_->exists()) {
            return false;
        }
        return store_->hasPending(TelemetryStream::Copyright) ||
               (enabled_.peek() && store_->hasPending(TelemetryStream::Diagnostics));
    } catch (const std::exception& e) {
        telemetryLog().log(log::Level::Fine, QStringLiteral("Failed checking pending telemetry files"),
                           log::ErrorInfo::from(e));
        return false;
    }
}

// ---- upload ------------------------------------------------------------------------------

struct TelemetryService::FlushRun {
    // Held by the run itself: if init swaps the service's store meanwhile, the archives are still
    // read from and removed in the store that listed them.
    std::shared_ptr<TelemetryEventStore> store;
    QStringList archives;
    // The next archive to take. It moves on as soon as a name is taken, so a run tries no archive
    // twice.
    qsizetype index = 0;
    // Counts archives answered with 200 or 202, not the records in them.
    int accepted = 0;
    std::function<void(int)> done;
};

namespace {

struct ArchiveRecords {
    std::vector<OtlpLogRecord> logs;
    std::vector<OtlpSpan> spans;
    std::vector<OtlpMetric> metrics;
    bool empty() const { return logs.empty() && spans.empty() && metrics.empty(); }
};

// One record per line. Each line is decoded on its own, so a line cut short (a crash while it
// was written, even inside a multi-byte character) is skipped and the rest of the archive is
// sent.
ArchiveRecords readArchiveLines(const QByteArray& text)
{
    ArchiveRecords records;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        try {
            const Json object = json::parse(line);
            if (!object.is_object()) {
                throw JsonTypeError("a telemetry line is not an object");
            }
            // A type other than the three below drops the line without a log entry. An archive
            // with nothing but such lines ends up empty and is removed.
            const QString type = json::strictText(object, "event_type");
            if (type == QLatin1String("log")) {
                records.logs.push_back(otlpLogRecordFromJson(object));
            } else if (type == QLatin1String("span")) {
                records.spans.push_back(otlpSpanFromJson(object));
            } else if (type == QLatin1String("metric")) {
                records.metrics.push_back(otlpMetricFromJson(object));
            }
        } catch (const std::exception& e) {
            telemetryLog().log(log::Level::Fine, QStringLiteral("Skipping malformed JSONL telemetry line"),
                               log::ErrorInfo::from(e));
        }
    }
    return records;
}

// The thread that reads and packs archives. Not the global pool: the application waits for that
// one as it ends, and telemetry is best-effort, so a disk that does not answer must not keep the
// process alive once the quit flush has had its time. Never destroyed, so nothing waits for it.
QThreadPool& telemetryPackingPool()
{
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool();
        // One thread is enough, as a run asks for its next archive only when it is done with the
        // one before.
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// One archive as an upload body, from any thread. An archive that cannot be read or unpacked
// within the bound, or holds no record, is not sent.
TelemetryService::PackedArchive packArchive(const std::function<QByteArray()>& read, TelemetryBatch batch)
{
    // The result has four forms, which sendArchive tells apart: unreadable and empty lead to
    // removal, a packing error keeps the archive for a later run, and otherwise the body is ready
    // to send.
    TelemetryService::PackedArchive packed;
    ArchiveRecords records;
    try {
        // Both the reading and the unpacking happen here, on the pool thread, and a failure of
        // either marks the whole archive unreadable. A single bad line does not, because
        // readArchiveLines catches it.
        records = readArchiveLines(gzipDecompress(read(), TelemetryEventStore::maxArchiveTextBytes));
    } catch (const std::exception& e) {
        packed.unreadable = log::ErrorInfo::from(e);
        return packed;
    }
    if (records.empty()) {
        packed.empty = true;
        return packed;
    }
    batch.logs = std::move(records.logs);
    batch.spans = std::move(records.spans);
    batch.metrics = std::move(records.metrics);
    // Caught apart from the reading above: a failure here says nothing against the stored archive,
    // so it must not be reported as unreadable and removed.
    try {
        packed.body = gzipCompress(QByteArray::fromStdString(toJson(batch).dump()));
    } catch (const std::exception& e) {
        packed.packingError = QString::fromUtf8(e.what());
    }
    return packed;
}

// Where answers from the store's writer thread are posted: made on the UI thread by the first
// flush and never destroyed, so an answer that comes as the program ends still goes to a living
// object (the application object, read on the writer, may be going down at that very moment).
QObject* writerAnswers()
{
    // A QObject belongs to the thread that creates it and queued calls run there, so the first
    // call must come from the UI thread and not from the writer.
    static QObject* const box = new QObject();
    return box;
}

// The call is queued even when the answer is known at once, so a caller of flush never sees its
// callback run before flush returns. If the context is destroyed first, the queued call is dropped
// and the callback does not run.
void deliver(QObject* context, const std::function<void(int)>& done, int count)
{
    if (done) {
        QMetaObject::invokeMethod(
            context, [done, count] { done(count); }, Qt::QueuedConnection);
    }
}

} // namespace

net::HttpClient& TelemetryService::http() const
{
    return options_.http != nullptr ? *options_.http : net::httpClient();
}

// A flush is refused while the machine is disposed, while another runs, or until the wait after a
// failed upload is over. A refused caller gets 0 right away and is not told the result of the run
// in progress.
void TelemetryService::flush(std::function<void(int)> done)
{
    if (machine_->isDisposed() || isUploading(machine_->state()) ||
        (nextUploadMicros_ && clock::nowMicros() < *nextUploadMicros_)) {
        deliver(context_.get(), done, 0);
        return;
    }
    // From here on other flushes are refused, so each way out of the run has to reach finishFlush;
    // a path that missed it would block uploads for as long as the service lives.
    machine_->dispatch(TelemetryFlushStarted{});
    auto run = std::make_shared<FlushRun>();
    run->store = store_;
    run->done = std::move(done);
    // Without the maker's service in this build nothing is sent; the buffers then rotate by
    // size only, so that idle timers do not leave a trail of small archives.
    if (!http().isConfigured(net::Host::MakerService)) {
        finishFlush(run);
        return;
    }
    // The buffers rotate and the archives are listed on the store's writer, behind the lines
    // queued before: this thread never waits for the disk.
    // The answer comes from the writer thread; it reaches the service through writerAnswers(),
    // and only while the service is alive.
    run->store->prepareUpload(enabled_.peek(), [self = self_, run, answers = writerAnswers()](
                                                   TelemetryEventStore::UploadList list) {
        QMetaObject::invokeMethod(
            answers,
            [self, run, list = std::move(list)] {
                // The writer thread only passes the slot along. The pointer in it is read here,
                // once the call has arrived on the UI thread, because the service may have ended
                // in between.
                TelemetryService* service = *self;
                if (service == nullptr) {
                    return;
                }
                service->preparedUpload(run, list);
            },
            Qt::QueuedConnection);
    });
}

// A failure to list the archives ends the run without a back-off, so the next flush may try again
// at once. Only failed packing and failed uploads make later flushes wait.
void TelemetryService::preparedUpload(const std::shared_ptr<FlushRun>& run,
                                      const TelemetryEventStore::UploadList& list)
{
    if (list.error) {
        telemetryLog().log(log::Level::Fine, QStringLiteral("Best-effort telemetry flush did not complete"),
                           log::ErrorInfo{*list.error, QStringLiteral("std::runtime_error")});
        finishFlush(run);
        return;
    }
    run->archives = list.archives;
    nextArchive(run);
}

// Takes the next archive that may be sent, starts its packing and returns. The result goes to
// sendArchive, which calls back here, so the run advances one archive at a time until the list is
// used up.
void TelemetryService::nextArchive(const std::shared_ptr<FlushRun>& run)
{
    while (run->index < run->archives.size()) {
        const QString name = run->archives[run->index++];
        if (skipsUnsent(name)) {
            continue;
        }
        // Reading, unpacking and packing an archive run on a pool thread; the store and the
        // upload stay on this one.
        // While diagnostics are off only the copyright counter goes out, without the feature
        // trials in use (those describe the diagnostics).
        const OtlpResource resource = enabled_.peek() ? resource_ : resource_.copyWith({});
        // The pool thread gets copies of all it needs and does not touch the service. The
        // continuation is bound to context_, so it runs on that object's thread and is dropped
        // when the service destroys it.
        runOnPool(telemetryPackingPool(), [read = run->store->archiveReader(name), resource,
                                           batchId = ids::uuidV4(), timestamp = DateTime::nowUtc()] {
            return packArchive(read, TelemetryBatch{.batchId = batchId,
                                                    .timestamp = timestamp,
                                                    .resource = resource,
                                                    .logs = {},
                                                    .spans = {},
                                                    .metrics = {}});
        }).then(context_.get(), [this, run, name](QFuture<PackedArchive> packed) {
            sendArchive(run, name, packed.result());
        });
        return;
    }
    finishFlush(run);
}

bool TelemetryService::skipsUnsent(const QString& archive) const
{
    // Opting out while a flush runs: the remaining diagnostics archives are gone and stay unsent.
    return !enabled_.peek() && !archive.startsWith(telemetryArchivePrefix(TelemetryStream::Copyright));
}

void TelemetryService::sendArchive(const std::shared_ptr<FlushRun>& run, const QString& name,
                                   const PackedArchive& packed)
{
    // Asked again because the user may have opted out while the archive was being packed.
    if (skipsUnsent(name)) {
        nextArchive(run);
        return;
    }
    if (packed.unreadable || packed.empty) {
        if (packed.unreadable) {
            telemetryLog().log(log::Level::Warning,
                               QStringLiteral("Discarding corrupted telemetry archive ") + name,
                               *packed.unreadable);
        }
        // Removed, since a later run would otherwise take it up again, and the run goes on with
        // the next archive.
        run->store->removeArchiveLater(name);
        nextArchive(run);
        return;
    }
    // The archive is kept. The run ends and the back-off starts, just as when the network fails.
    if (packed.packingError) {
        recordUploadFailure(QStringLiteral("Telemetry upload network failure"), *packed.packingError);
        finishFlush(run);
        return;
    }
    net::HttpRequest request{
        .method = QByteArrayLiteral("POST"),
        .host = net::Host::MakerService,
        .path = QStringLiteral("/v1/telemetry/events"),
        .headers = {{"content-type", "application/json"}, {"content-encoding", "gzip"}},
        .body = packed.body,
        .timeout = uploadTimeout,
    };
    http().send(std::move(request), context_.get(), [this, run, name](const net::HttpResult& result) {
        // Without an answer the archive stays in the store, and the rest of the list is left for a
        // later run rather than tried against the same failing connection.
        if (!result.hasResponse()) {
            recordUploadFailure(QStringLiteral("Telemetry upload network failure"), result.error().message);
            finishFlush(run);
            return;
        }
        const int status = result.response().status;
        // A batch refused with 400 would be refused again, and since other failures end the run,
        // keeping it could stop later runs at the same place. It is removed like an accepted one,
        // but is not counted and does not end a back-off.
        if (status == 200 || status == 202 || status == 400) {
            if (status == 400) {
                telemetryLog().warning(QStringLiteral("Discarding poison telemetry batch ") + name +
                                       QStringLiteral(" (HTTP 400)"));
            } else {
                // One accepted archive clears the failure count, so the next failure starts again
                // from the shortest wait.
                failures_ = 0;
                nextUploadMicros_.reset();
                ++run->accepted;
            }
            run->store->removeArchiveLater(name);
            nextArchive(run);
            return;
        }
        // Any other status, 201 or 503 alike, keeps the archive, ends the run and starts the
        // back-off.
        recordUploadFailure(QStringLiteral("Telemetry upload returned HTTP ") + QString::number(status),
                            std::nullopt);
        finishFlush(run);
    });
}

// The state changes before the callback is posted, so a callback that starts another flush is not
// refused as overlapping. After a failure partway, the count still holds the archives accepted
// before it.
void TelemetryService::finishFlush(const std::shared_ptr<FlushRun>& run)
{
    machine_->dispatch(TelemetryFlushFinished{});
    deliver(context_.get(), run->done, run->accepted);
}

// The wait doubles with each failure in a row: firstBackoff times 1, then 2, then 4, until
// maxBackoffDoublings caps it. The count is read before it goes up, so the first failure waits
// firstBackoff and is logged as attempt 1. The clamp also keeps the shift in range however many
// failures pile up.
void TelemetryService::recordUploadFailure(const QString& message, const std::optional<QString>& error)
{
    const int doublings = std::clamp(failures_, 0, maxBackoffDoublings);
    ++failures_;
    const std::chrono::milliseconds delay = firstBackoff * (1 << doublings);
    // Only a deadline that flush compares with the clock. No timer is set for a retry; it comes
    // with the next flush after that moment, such as the periodic one.
    nextUploadMicros_ =
        clock::nowMicros() + std::chrono::duration_cast<std::chrono::microseconds>(delay).count();
    const QString text = message + QStringLiteral("; backing off for ") +
                         QString::number(std::chrono::duration_cast<std::chrono::seconds>(delay).count()) +
                         QStringLiteral("s (attempt ") + QString::number(failures_) + QLatin1Char(')');
    telemetryLog().log(
        log::Level::Warning, text,
        error ? std::optional<log::ErrorInfo>(log::ErrorInfo{*error, QStringLiteral("HttpError")})
              : std::nullopt);
}

void TelemetryService::flushBestEffort(std::function<void(int)> done)
{
    flushWithin(bestEffortLimit, std::move(done));
}

void TelemetryService::flushWithin(std::chrono::milliseconds limit, std::function<void(int)> done)
{
    // Whichever comes first answers: the flush or the limit. A late flush goes on by itself.
    struct Race {
        // Set by whichever side answers first; the other sees it and stays silent, so the callback
        // runs once at most.
        bool answered = false;
        std::uint64_t limitId = 0;
    };
    auto race = std::make_shared<Race>();
    // Each call has its own key, so that overlapping calls do not replace one another's timers.
    race->limitId = ++lastLimitId_;
    std::weak_ptr<Race> weak = race;
    // The limit's timer stays with the service: the flush's answer travels as a posted event,
    // and a timer owned by an event that is dropped unrun (at exit) would be stopped while Qt
    // holds its event-queue lock.
    bestEffortLimits_[race->limitId] = scheduler_->singleShot(limit, [weak, done] {
        // The flush's callback owns the race and the timer only watches it. Once that callback has
        // run and gone, a limit that still fires finds nothing to answer.
        const auto r = weak.lock();
        if (!r || r->answered) {
            return;
        }
        r->answered = true;
        if (done) {
            // The limit answers 0 even if archives were already accepted; the run's own count then
            // reaches nobody.
            done(0);
        }
    });
    flush([this, race, done](int accepted) {
        // Done before the check so that the entry goes whoever won. If the flush came first, this
        // also stops the timer.
        bestEffortLimits_.erase(race->limitId);
        if (race->answered) {
            return;
        }
        race->answered = true;
        if (done) {
            done(accepted);
        }
    });
}

int TelemetryService::flushBeforeQuit()
{
    // One deadline for both waits: a flush that answers early leaves its time to the writes, and
    // neither outlasts telemetry's share of the quit.
    const auto deadline = std::chrono::steady_clock::now() + quitLimit;
    // The flush's rotation is queued behind the lines recorded up to now, so it sees them.
    std::optional<int> result;
    // The wait needs a running event loop, because the writer's answer, the packed archives and
    // the limit all reach this thread as events.
    QEventLoop loop;
    // Captures locals by reference. A flush that finishes after the limit has answered does not
    // reach them, as flushWithin calls back only once.
    flushWithin(quitFlushLimit, [&result, &loop](int accepted) {
        result = accepted;
        loop.quit();
    });
    // A quit() before exec() has no effect, so with the answer already there the loop would wait
    // for a second one that never comes.
    if (!result) {
        loop.exec();
    }
    // And those recorded while it ran, before the process ends, unless the disk is too slow for
    // that.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The writes get what the flush left over: were the limit 3 s and the flush done after 1 s,
    // they would have 2 s. Past the deadline the difference is negative and is raised to 0, which
    // means no further waiting.
    if (!store_->waitForWrites(std::max(left, std::chrono::milliseconds(0)))) {
        telemetryLog().fine(QStringLiteral("Telemetry lines still queued at quit were not written"));
    }
    return result.value_or(0);
}

// Only the states in which the app leaves the foreground start an upload. Nobody waits for the
// result, so no callback is given.
void TelemetryService::onAppLifecycleStateChanged(AppLifecycleState state)
{
    if (state == AppLifecycleState::Paused || state == AppLifecycleState::Hidden ||
        state == AppLifecycleState::Detached) {
        flushBestEffort();
    }
}

// The setting changes in memory first, so an opt-out holds for this run even if the preference
// cannot be stored.
void TelemetryService::setTelemetryEnabled(bool enabled)
{
    enabled_.set(enabled);
    if (preferences_ != nullptr) {
        try {
            preferences_->setBool(kEnabledKey, enabled);
        } catch (const std::exception& e) {
            telemetryLog().log(log::Level::Fine,
                               QStringLiteral("Failed persisting telemetry_enabled preference"),
                               log::ErrorInfo::from(e));
        }
    }
    if (!enabled) {
        debounceTimers_.clear();
        breadcrumbs_.clear();
        store_->purgeDiagnostics();
    }
}

// Trims, drops blanks and repeats, then sorts, so the list does not depend on the order in which
// the ids come: " b", "a", "", "b " become "a", "b". Lines already written keep the list they were
// written with.
void TelemetryService::setActiveExperiments(const QStringList& ids)
{
    QStringList cleaned;
    for (const QString& id : ids) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !cleaned.contains(trimmed)) {
            cleaned << trimmed;
        }
    }
    std::sort(cleaned.begin(), cleaned.end());
    resource_ = resource_.copyWith(cleaned);
}

// The effect of an earlier call is disposed first, so that only one flag service sets the
// experiments. The new effect keeps a reference to `flags`, which must therefore stay alive until
// the effect is disposed.
void TelemetryService::attachFeatureFlags(const FeatureFlagService& flags)
{
    experimentEffect_.dispose();
    experimentEffect_ =
        reactive::effect([this, &flags] { setActiveExperiments(flags.activeExperimentIds().get()); });
}

// Splits the id at its dots: "library.list.row.tap" gives screen "library", component "list.row"
// and action "tap". With two parts, as in "library.search", the second is the component and the
// action is "interact"; a single part serves as both screen and component.
void TelemetryService::recordInteraction(const QString& interactionId, const Json& attributes)
{
    if (!enabled_.peek()) {
        return;
    }
    const QStringList parts = interactionId.split(QLatin1Char('.'));
    const qsizetype n = parts.size();
    Json map = Json::object();
    map["ui.screen"] = parts.first();
    if (n == 1) {
        map["ui.component.name"] = interactionId;
    } else if (n == 2) {
        map["ui.component.name"] = parts[1];
    } else {
        map["ui.component.name"] = parts.mid(1, n - 2).join(QLatin1Char('.'));
    }
    map["ui.action"] = n >= 3 ? parts.last() : QStringLiteral("interact");
    // Given attributes replace derived ones of the same name. The same map then goes into a
    // breadcrumb, which is seen only if an error follows, and into a metric, which is written now.
    map = LogRedactor::redactMap(merged(std::move(map), attributes));
    addBreadcrumb(QStringLiteral("ui.interaction"), interactionId, map);
    recordMetric(interactionId, map);
}

// Each call restarts the wait for its id, so a burst, such as a slider being dragged, is recorded
// once, after debounceDelay has passed without another call. Different ids wait independently.
void TelemetryService::recordDebouncedInteraction(const QString& interactionId)
{
    if (!enabled_.peek()) {
        return;
    }
    // Replacing the handle cancels the pending timer of the same id.
    debounceTimers_[interactionId] = scheduler_->singleShot(debounceDelay, [this, interactionId] {
        debounceTimers_.erase(interactionId);
        if (enabled_.peek()) {
            recordInteraction(interactionId);
        }
    });
}

// Each call writes one increment of 1.0; nothing is added up here. Attributes that are not an
// object are recorded as an empty one.
void TelemetryService::recordMetric(const QString& name, const Json& attributes)
{
    if (!enabled_.peek()) {
        return;
    }
    const OtlpMetric metric{
        .name = name,
        .timestamp = DateTime::nowUtc(),
        .value = 1.0,
        .unit = std::nullopt,
        .attributes = LogRedactor::redactMap(attributes.is_object() ? attributes : Json::object()),
    };
    appendDiagnosticsEvent("metric", toJson(metric));
}

// Breadcrumbs stay in memory and reach the store only inside a later error record. They are
// redacted on entry, so recordError can attach them as they are.
void TelemetryService::addBreadcrumb(const QString& category, const QString& message, const Json& data)
{
    if (!enabled_.peek()) {
        return;
    }
    breadcrumbs_.push_back(OtlpBreadcrumb{
        .timestamp = DateTime::nowUtc(),
        .category = category,
        .message = LogRedactor::redact(message),
        .data = data.is_null() ? std::nullopt : std::optional<Json>(LogRedactor::redactMap(data)),
    });
    // The oldest go first, so an error shows the steps that led up to it most closely.
    while (breadcrumbs_.size() > static_cast<std::size_t>(maxBreadcrumbs)) {
        breadcrumbs_.pop_front();
    }
}

// Writes two events: the log record with the breadcrumbs, then a counter for crashes or errors.
// The breadcrumbs are not cleared, so two errors close together carry much the same trail.
void TelemetryService::recordError(const log::ErrorInfo& error, const std::optional<QString>& stackTrace,
                                   const QString& context, bool fatal,
                                   const std::optional<QString>& loggerName, const QString& severity)
{
    if (!enabled_.peek()) {
        return;
    }
    // Redacted once and used for both the message and the exception field, so the raw text gets
    // into neither.
    const QString errorText = LogRedactor::redact(error.text);
    const QString redactedContext = LogRedactor::redact(context);
    Json attributes = Json::object();
    if (!resource_.experiments.isEmpty()) {
        attributes["experiments"] = experimentsJson(resource_.experiments);
    }
    const OtlpLogRecord record{
        .id = ids::uuidV4(),
        .timestamp = DateTime::nowUtc(),
        .severity = severity,
        .message = redactedContext + QStringLiteral(": ") + errorText,
        .loggerName = loggerName,
        .exceptionType = error.type,
        .exceptionMessage = errorText,
        .exceptionStacktrace = LogRedactor::redactNullable(stackTrace),
        .exceptionEscaped = fatal,
        .attributes = attributes,
        .breadcrumbs = breadcrumbs(),
    };
    appendDiagnosticsEvent("log", toJson(record));
    Json metricAttributes = Json::object();
    // The counter carries the type but not the text, which keeps its series few enough to count
    // by.
    metricAttributes["exception.type"] = error.type;
    recordMetric(fatal ? QStringLiteral("app.crash_count") : QStringLiteral("app.error_count"),
                 metricAttributes);
}

void TelemetryService::recordException(const log::ErrorInfo& error, const std::optional<QString>& stackTrace,
                                       const QString& context)
{
    recordError(error, stackTrace, context, false, std::nullopt, QStringLiteral("ERROR"));
}

void TelemetryService::recordException(const std::exception& error, const QString& context)
{
    recordException(log::ErrorInfo::from(error), std::nullopt, context);
}

void TelemetryService::recordGlobalHymnPresentation(const QString& hymnId, const QString& hymnalId)
{
    const QString id = hymnId.trimmed();
    if (id.isEmpty()) {
        return;
    }
    Json attributes = Json::object();
    attributes["hymn_id"] = id;
    attributes["hymnal_id"] = hymnalId.trimmed();
    const OtlpMetric metric{
        .name = QStringLiteral("hymn.global_presentation_counter"),
        .timestamp = DateTime::nowUtc(),
        .value = 1.0,
        .unit = std::nullopt,
        .attributes = attributes,
    };
    appendCopyrightEvent(toJson(metric));
}

// Writes nothing yet. The handle holds all the span's data, so a span that is never ended leaves
// no record. The setting is checked when it ends, so one started before an opt-out is not written
// after it.
TelemetrySpanHandle TelemetryService::startSpan(const QString& name, const Json& attributes)
{
    Json start = Json::object();
    if (!resource_.experiments.isEmpty()) {
        start["experiments"] = experimentsJson(resource_.experiments);
    }
    TelemetrySpanHandle handle;
    handle.service_ = self_;
    handle.traceId_ = newTraceId();
    handle.spanId_ = newSpanId();
    handle.name_ = name;
    handle.startTime_ = DateTime::nowUtc();
    handle.attributes_ = LogRedactor::redactMap(merged(std::move(start), attributes));
    return handle;
}

void TelemetryService::writeSpan(OtlpSpan span)
{
    if (!enabled_.peek()) {
        return;
    }
    appendDiagnosticsEvent("span", toJson(span));
}

// Builds one buffer line: event type, time and resource first, then the payload's other fields on
// the same level, where the record readers look for them.
Json TelemetryService::line(const char* eventType, const Json& payload) const
{
    Json out = Json::object();
    out["event_type"] = eventType;
    // Logs and metrics bring their own time, which moves to the front and is skipped in the loop
    // below. A span has only a start and an end, so its line gets the time of writing.
    const Json* ownTime = json::find(payload, "timestamp");
    out["timestamp"] = ownTime != nullptr ? *ownTime : Json(telemetryTime(DateTime::nowUtc()));
    out["resource"] = toJson(resource_);
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        if (it.key() != "timestamp") {
            out[it.key()] = it.value();
        }
    }
    return out;
}

// A failing append is logged and goes no further, so that recording an event does not break the
// action being recorded.
void TelemetryService::appendDiagnosticsEvent(const char* eventType, const Json& payload)
{
    try {
        store_->append(TelemetryStream::Diagnostics, line(eventType, payload));
    } catch (const std::exception& e) {
        telemetryLog().log(log::Level::Fine,
                           QStringLiteral("Failed writing telemetry event to otlp_buffer_active.jsonl"),
                           log::ErrorInfo::from(e));
    }
}

// The event type is fixed to "metric", so these lines are read back and uploaded through the same
// path as diagnostics metrics.
void TelemetryService::appendCopyrightEvent(const Json& payload)
{
    try {
        store_->append(TelemetryStream::Copyright, line("metric", payload));
    } catch (const std::exception& e) {
        telemetryLog().log(log::Level::Fine,
                           QStringLiteral("Failed writing telemetry event to copyright_buffer_active.jsonl"),
                           log::ErrorInfo::from(e));
    }
}

// Made on first use and never destroyed, so code that still records while the program shuts down
// finds a living service.
TelemetryService& telemetryService()
{
    static auto* service = new TelemetryService();
    return *service;
}

// Nothing is recorded at wrapping time; each call of the returned function passes the id and the
// action to trackInteraction. Both are held by value, so the caller's own may go.
std::function<void()> wrapInteraction(const QString& interactionId, std::function<void()> action)
{
    return [interactionId, action = std::move(action)] { trackInteraction(interactionId, action); };
}

} // namespace vsp
