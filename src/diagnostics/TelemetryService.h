#pragma once

// The one telemetry object of the process (telemetryService()): records UI interactions,
// spans, errors, counters and breadcrumbs while the user has opted in, and the hymn
// presentation counter for copyright reporting whatever the opt-in. Every text that may carry
// personal data passes through LogRedactor first.
//
// Records go to a TelemetryEventStore: memory until init() names the telemetry folder, then
// the buffer files there. Full buffers become gzip archives, which flush() sends one batch per
// archive to the maker's service ("/v1/telemetry/events"), every 300 s and at start-up when
// archives are waiting, backing off 30 s x 2^n after failures. While diagnostics are off only
// the copyright counter is kept and sent. The recording calls never fail towards their callers.
// UI thread only.

#include "diagnostics/TelemetryEventStore.h"
#include "diagnostics/TelemetryLifecycle.h"
#include "diagnostics/TelemetryRecords.h"
#include "model/Json.h"
#include "model/Logger.h"
#include "model/PreferenceStore.h"
#include "model/Reactive.h"
#include "model/Scheduler.h"
#include "model/TelemetrySink.h"
#include "net/HttpClient.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace vsp {

class FeatureFlagService;
class TelemetryService;

/// The application's lifecycle as the platform reports it.
enum class AppLifecycleState { Resumed, Inactive, Hidden, Paused, Detached };

/// An open span. Nothing is recorded until end() or finish(); each call writes one span.
/// Cheap to copy; safe to finish after the service is gone (then nothing is written).
class TelemetrySpanHandle {
public:
    const QString& traceId() const { return traceId_; }
    const QString& spanId() const { return spanId_; }
    const QString& name() const { return name_; }
    const DateTime& startTime() const { return startTime_; }
    /// The start attributes, already redacted.
    const Json& attributes() const { return attributes_; }

    /// Closes the span with `status` ("OK", "ERROR" or "CANCELLED") and extra attributes.
    void finish(const QString& status, const Json& extraAttributes = Json::object()) const;
    /// Closes the span with extra attributes and a status, "OK" unless given.
    void end(const Json& extraAttributes = Json::object(),
             const QString& status = QStringLiteral("OK")) const;
    // end("ERROR") would silently become an attribute; statuses go through finish().
    void end(const char*) const = delete;
    void end(const QString&) const = delete;

private:
    friend class TelemetryService;
    std::weak_ptr<TelemetryService*> service_;
    QString traceId_;
    QString spanId_;
    QString name_;
    DateTime startTime_;
    Json attributes_;
};

class TelemetryService final : public TelemetrySink {
public:
    static constexpr int maxBreadcrumbs = 40;
    static constexpr std::chrono::milliseconds debounceDelay{500};
    static constexpr std::chrono::milliseconds flushInterval{300'000};
    static constexpr std::chrono::milliseconds bestEffortLimit{3'000};
    /// Quitting ends within 4 s of its start, on a disk that stopped answering too: telemetry
    /// takes quitLimit of that, and the rest of the shutdown has the remainder. Within its share
    /// the flush has at most quitFlushLimit, and the lines still being written what is left.
    static constexpr std::chrono::milliseconds quitLimit{3'000};
    static constexpr std::chrono::milliseconds quitFlushLimit{2'500};
    /// The least the lines still being written get at quit: what the flush leaves of quitLimit.
    static constexpr std::chrono::milliseconds quitWriteLimit = quitLimit - quitFlushLimit;
    static constexpr std::chrono::milliseconds uploadTimeout{15'000};
    static constexpr std::chrono::milliseconds firstBackoff{30'000};
    static constexpr int maxBackoffDoublings = 6;

    struct Options {
        /// Obtains the preference store at init(); null means "unavailable".
        std::function<PreferenceStore*()> preferences = [] { return &preferenceStore(); };
        /// Timers (debounce, upload, best-effort limit); the real scheduler when null.
        Scheduler* scheduler = nullptr;
        /// Where records go until init(); a MemoryTelemetryEventStore when null.
        std::unique_ptr<TelemetryEventStore> store = nullptr;
        /// The store init() switches to for the telemetry folder (files there); null keeps the
        /// store above (tests of the recording alone).
        std::function<std::unique_ptr<TelemetryEventStore>(const QString& folder)> folderStore =
            [](const QString& folder) { return std::make_unique<FileTelemetryEventStore>(folder); };
        /// The HTTP seam; the process-wide client when null.
        net::HttpClient* http = nullptr;
    };

    TelemetryService();
    explicit TelemetryService(Options options);
    ~TelemetryService() override;
    TelemetryService(const TelemetryService&) = delete;
    TelemetryService& operator=(const TelemetryService&) = delete;

    // ---- set-up -------------------------------------------------------------------------
    /// Switches to the buffer files in "<applicationSupportPath>/telemetry" (a relative
    /// "telemetry" without a path; lines kept in memory so far are dropped), reads the opt-in
    /// "telemetry_enabled" and the anonymous device id "telemetry_anonymous_device_id" (made and
    /// stored when missing or empty), sets the running version into the resource, starts the
    /// 300 s upload timer and flushes at once when data is waiting. Never throws.
    void init(const std::optional<QString>& applicationSupportPath = std::nullopt);
    /// Rotates the buffers and sends each archive (copyright ones always, diagnostics ones while
    /// opted in) in archive order; stops at the first failure and backs off. `done` receives the
    /// number of archives the service accepted, later, on this thread: 0 at once while another
    /// flush runs, during the back-off, or when the maker's service is not configured.
    void flush(std::function<void(int)> done = {});
    /// flush() bounded by 3 s: `done` gets 0 at the limit while the flush goes on by itself.
    void flushBestEffort(std::function<void(int)> done = {});
    /// flush() bounded by quitFlushLimit, waiting for it in a local event loop, then for lines
    /// still being written until quitLimit has passed since the call: for the moment the
    /// application quits, when the main loop no longer runs. Returns the accepted archives.
    int flushBeforeQuit();
    /// Starts flushBestEffort() for paused, hidden and detached; nothing otherwise.
    void onAppLifecycleStateChanged(AppLifecycleState state);
    /// Rotates the diagnostics or the copyright buffer into an archive now.
    void rotate() { store_->rotate(TelemetryStream::Diagnostics); }
    void rotateCopyrightBuffer() { store_->rotate(TelemetryStream::Copyright); }

    /// One archive made ready for its upload off the UI thread: the gzip body, or why there is
    /// none (unreadable, no records, packing failed).
    struct PackedArchive {
        QByteArray body{};
        std::optional<log::ErrorInfo> unreadable{};
        bool empty = false;
        std::optional<QString> packingError{};
    };

    const TelemetryLifecycleState& lifecycleState() const { return machine_->state(); }
    /// Failed uploads since the last accepted one.
    int consecutiveUploadFailures() const { return failures_; }
    /// No flush starts before this time (microseconds since the epoch); none outside a back-off.
    std::optional<std::int64_t> earliestNextUploadMicros() const { return nextUploadMicros_; }

    /// The diagnostics opt-in, reactive; true until the user switches it off.
    const reactive::Value<bool>& telemetryEnabled() const { return enabled_; }
    /// Stores the opt-in; switching off cancels pending debounced interactions, empties the
    /// breadcrumbs and forgets the diagnostics records (the copyright counter stays).
    void setTelemetryEnabled(bool enabled);

    const OtlpResource& resource() const { return resource_; }
    const QString& deviceId() const { return resource_.deviceId; }
    /// Ids trimmed, without empty ones and duplicates, sorted; carried by every record from now on.
    void setActiveExperiments(const QStringList& ids);
    const QStringList& activeExperiments() const { return resource_.experiments; }
    /// Keeps the experiments equal to `flags.activeExperimentIds()`; a second call replaces the first.
    /// `flags` must outlive this service or be replaced by a later call.
    void attachFeatureFlags(const FeatureFlagService& flags);

    // ---- recording ----------------------------------------------------------------------
    /// A UI interaction "<screen>.<component...>.<action>": one breadcrumb and one metric
    /// named by the id, with "ui.screen", "ui.component.name", "ui.action" and `attributes`.
    void recordInteraction(const QString& interactionId, const Json& attributes = Json::object());
    /// Records the interaction 500 ms after the last call for the same id.
    void recordDebouncedInteraction(const QString& interactionId);
    /// One counter increment (value 1.0).
    void recordMetric(const QString& name, const Json& attributes = Json::object());
    /// Appends to the ring of the 40 newest breadcrumbs. `data` null means none.
    void addBreadcrumb(const QString& category, const QString& message,
                       const Json& data = Json::object()) override;
    /// An error report (severity "ERROR" or "FATAL") with the current breadcrumbs, then
    /// "app.crash_count" (fatal) or "app.error_count".
    void recordError(const log::ErrorInfo& error, const std::optional<QString>& stackTrace,
                     const QString& context, bool fatal, const std::optional<QString>& loggerName,
                     const QString& severity) override;
    /// A non-fatal error of a service; `context` is usually its span name ("export.pdf").
    void recordException(const log::ErrorInfo& error, const std::optional<QString>& stackTrace,
                         const QString& context);
    void recordException(const std::exception& error, const QString& context);
    /// The copyright counter "hymn.global_presentation_counter": recorded whatever the opt-in,
    /// without redaction; an empty hymn id records nothing.
    void recordGlobalHymnPresentation(const QString& hymnId, const QString& hymnalId);
    /// Opens a span now; its attributes are the active experiments, then `attributes`.
    TelemetrySpanHandle startSpan(const QString& name, const Json& attributes = Json::object());

    /// The breadcrumb ring, oldest first.
    std::vector<OtlpBreadcrumb> breadcrumbs() const { return {breadcrumbs_.begin(), breadcrumbs_.end()}; }
    TelemetryEventStore& store() { return *store_; }
    /// Whether init() found a preference store.
    bool hasPreferenceStore() const { return preferences_ != nullptr; }
    const std::optional<QString>& telemetryFolder() const { return telemetryFolder_; }

private:
    friend class TelemetrySpanHandle;
    struct FlushRun;
    /// flush() bounded by `limit`: `done` gets 0 at the limit while the flush goes on by itself.
    void flushWithin(std::chrono::milliseconds limit, std::function<void(int)> done);
    net::HttpClient& http() const;
    void nextArchive(const std::shared_ptr<FlushRun>& run);
    void preparedUpload(const std::shared_ptr<FlushRun>& run, const TelemetryEventStore::UploadList& list);
    bool skipsUnsent(const QString& archive) const;
    void sendArchive(const std::shared_ptr<FlushRun>& run, const QString& name, const PackedArchive& packed);
    void finishFlush(const std::shared_ptr<FlushRun>& run);
    void recordUploadFailure(const QString& message, const std::optional<QString>& error);
    bool hasPendingData() const;
    void writeSpan(OtlpSpan span);
    void appendDiagnosticsEvent(const char* eventType, const Json& payload);
    void appendCopyrightEvent(const Json& payload);
    Json line(const char* eventType, const Json& payload) const;

    Options options_;
    Scheduler* scheduler_;
    // Shared with a running flush, which finishes on the store it started with.
    std::shared_ptr<TelemetryEventStore> store_;
    PreferenceStore* preferences_ = nullptr;
    std::optional<QString> telemetryFolder_;
    reactive::Value<bool> enabled_{true};
    OtlpResource resource_;
    std::deque<OtlpBreadcrumb> breadcrumbs_;
    std::map<QString, TimerHandle> debounceTimers_;
    std::map<std::uint64_t, TimerHandle> bestEffortLimits_;
    std::uint64_t lastLimitId_ = 0;
    reactive::Effect experimentEffect_;
    std::unique_ptr<TelemetryLifecycleMachine> machine_;
    int failures_ = 0;
    std::optional<std::int64_t> nextUploadMicros_;
    std::unique_ptr<QObject> context_;
    // Span handles hold it weakly, so a handle outliving the service writes nothing.
    std::shared_ptr<TelemetryService*> self_;
};

/// The process-wide service, created on first use, never destroyed.
TelemetryService& telemetryService();

/// Records `interactionId` on the process-wide service, then runs `action` and returns its
/// result. The action always runs; telemetry never makes it fail; its own exceptions pass.
template <class F> decltype(auto) trackInteraction(const QString& interactionId, F&& action)
{
    try {
        telemetryService().recordInteraction(interactionId);
    } catch (...) {
    }
    return std::forward<F>(action)();
}

/// A callback that records `interactionId` and then runs `action`, each time it is called.
std::function<void()> wrapInteraction(const QString& interactionId, std::function<void()> action);

} // namespace vsp
