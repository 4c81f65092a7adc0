#include "diagnostics/TelemetryService.h"

#include "diagnostics/FeatureFlagService.h"
#include "model/AppVersion.h"
#include "model/Clock.h"
#include "model/LogRedactor.h"

#include <QMetaObject>
#include <algorithm>

namespace vsp {

namespace {

const log::Logger& telemetryLog()
{
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.shared.telemetry"));
    return logger;
}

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
    const auto service = service_.lock();
    if (!service || *service == nullptr) {
        return;
    }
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

TelemetryService::TelemetryService(Options options)
    : options_(std::move(options))
    , scheduler_(options_.scheduler != nullptr ? options_.scheduler : &defaultScheduler())
    , store_(options_.store ? std::move(options_.store) : std::make_unique<MemoryTelemetryEventStore>())
    , resource_(OtlpResource::forProcess(kDefaultVersion, ids::uuidV4(), {}))
    , context_(std::make_unique<QObject>())
    , self_(std::make_shared<TelemetryService*>(this))
{
}

TelemetryService::~TelemetryService()
{
    *self_ = nullptr;
    debounceTimers_.clear();
}

void TelemetryService::init(const std::optional<QString>& applicationSupportPath)
{
    try {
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
    telemetryFolder_ = applicationSupportPath && !applicationSupportPath->isEmpty()
                           ? std::optional<QString>(*applicationSupportPath + QStringLiteral("/telemetry"))
                           : std::optional<QString>(QStringLiteral("telemetry"));

    QString deviceId = resource_.deviceId;
    if (preferences_ != nullptr) {
        try {
            if (const std::optional<bool> enabled = preferences_->getBool(kEnabledKey)) {
                enabled_.set(*enabled);
            }
            const std::optional<QString> stored = preferences_->getString(kDeviceIdKey);
            if (stored && !stored->isEmpty()) {
                deviceId = *stored;
            } else {
                deviceId = ids::uuidV4();
                preferences_->setString(kDeviceIdKey, deviceId);
            }
        } catch (const std::exception& e) {
            telemetryLog().log(log::Level::Fine, QStringLiteral("Failed reading telemetry preferences"),
                               log::ErrorInfo::from(e));
        }
    }
    resource_ = OtlpResource::forProcess(appVersion(), deviceId, resource_.experiments);
}

void TelemetryService::flushBestEffort(std::function<void(int)> done)
{
    if (!done) {
        return;
    }
    // Nothing is uploaded yet: records stay in the store. Answer later, as an upload would.
    QMetaObject::invokeMethod(
        context_.get(), [done = std::move(done)] { done(0); }, Qt::QueuedConnection);
}

void TelemetryService::onAppLifecycleStateChanged(AppLifecycleState state)
{
    if (state == AppLifecycleState::Paused || state == AppLifecycleState::Hidden ||
        state == AppLifecycleState::Detached) {
        flushBestEffort();
    }
}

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

void TelemetryService::attachFeatureFlags(const FeatureFlagService& flags)
{
    experimentEffect_.dispose();
    experimentEffect_ =
        reactive::effect([this, &flags] { setActiveExperiments(flags.activeExperimentIds().get()); });
}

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
    map = LogRedactor::redactMap(merged(std::move(map), attributes));
    addBreadcrumb(QStringLiteral("ui.interaction"), interactionId, map);
    recordMetric(interactionId, map);
}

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
    while (breadcrumbs_.size() > static_cast<std::size_t>(maxBreadcrumbs)) {
        breadcrumbs_.pop_front();
    }
}

void TelemetryService::recordError(const log::ErrorInfo& error, const std::optional<QString>& stackTrace,
                                   const QString& context, bool fatal,
                                   const std::optional<QString>& loggerName, const QString& severity)
{
    if (!enabled_.peek()) {
        return;
    }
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

Json TelemetryService::line(const char* eventType, const Json& payload) const
{
    Json out = Json::object();
    out["event_type"] = eventType;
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

TelemetryService& telemetryService()
{
    static auto* service = new TelemetryService();
    return *service;
}

std::function<void()> wrapInteraction(const QString& interactionId, std::function<void()> action)
{
    return [interactionId, action = std::move(action)] { trackInteraction(interactionId, action); };
}

} // namespace vsp
