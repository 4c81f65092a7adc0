/*
 * Converts the telemetry value records to JSON objects and reads spans, breadcrumbs, log records
 * and metrics back from them. The writers leave out optional fields that hold nothing; the readers
 * fill absent ones with a default, a fresh id or, for logs and metrics, the current time. The
 * service uses the writers twice: when an event becomes a buffer line, and again when the lines
 * read back from an archive are gathered in a batch for upload. The resource is only written, and
 * its copies differ in nothing but their experiments.
 */
#include "diagnostics/TelemetryRecords.h"

#include "diagnostics/RuntimePlatform.h"
#include "model/Clock.h"

#include <QSysInfo>

namespace vsp {

namespace {

QString uuidHex() { return ids::uuidV4().remove(QLatin1Char('-')).toLower(); }

// An absent key and a text that does not parse throw separately, each naming the key, so the log
// entry for a skipped line tells which field was at fault.
DateTime requiredTime(const Json& object, std::string_view key)
{
    const std::optional<QString> text = json::optionalStrictText(object, key);
    if (!text) {
        throw JsonTypeError("\"" + std::string(key) + "\" is missing");
    }
    const std::optional<DateTime> time = DateTime::parse(*text);
    if (!time) {
        throw JsonTypeError("\"" + std::string(key) + "\" is not a time");
    }
    return *time;
}

// Only an absent key gets the current time. A key that is there goes through requiredTime, so a
// malformed time throws instead of quietly becoming now.
DateTime timeOrNow(const Json& object, std::string_view key)
{
    return json::find(object, key) != nullptr ? requiredTime(object, key) : DateTime::nowUtc();
}

Json attributesOf(const Json& object, std::string_view key)
{
    const Json* value = json::object(object, key);
    return value != nullptr ? *value : Json::object();
}

// Qt reports the architecture it was built for, not that of the machine: an x86_64 build that runs
// under emulation on an ARM computer still gives "x64". Names other than the two mapped here, such
// as "arm64", pass through unchanged.
QString runtimeArch()
{
    const QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == QLatin1String("x86_64")) {
        return QStringLiteral("x64");
    }
    if (arch == QLatin1String("i386")) {
        return QStringLiteral("ia32");
    }
    return arch;
}

} // namespace

QString newTraceId() { return uuidHex(); }

// The digits come from a UUID of their own, not from the trace id. The 13th of them is the version
// digit 4, which leaves 60 random bits.
QString newSpanId() { return uuidHex().left(16); }

std::optional<std::int64_t> buildNumberFromVersion(const QString& version)
{
    const qsizetype plus = version.indexOf(QLatin1Char('+'));
    if (plus < 0 || plus == version.size() - 1) {
        return std::nullopt;
    }
    bool ok = false;
    // The whole rest after the plus must be a number: "1.0+65" gives 65, while "1.0+65-beta" fails
    // to convert and gives none instead of 65.
    const qlonglong build = version.mid(plus + 1).trimmed().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(build) : std::nullopt;
}

QString telemetryTime(const DateTime& time) { return time.toUtc().toIso8601(); }

// Empty answers from the platform become none here, so that toJson leaves their keys out rather
// than sending empty strings.
OtlpResource OtlpResource::forProcess(const QString& version, const QString& deviceId,
                                      const QStringList& experiments)
{
    const QString osVersion = QSysInfo::prettyProductName().trimmed();
    const QString arch = runtimeArch();
    return OtlpResource{
        .serviceName = QStringLiteral("vesperline"),
        .serviceVersion = version,
        .serviceBuild = buildNumberFromVersion(version),
        .osType = runtimePlatformName(),
        .osVersion = osVersion.isEmpty() ? std::nullopt : std::optional<QString>(osVersion),
        .hostArch = arch.isEmpty() ? std::nullopt : std::optional<QString>(arch),
        .deviceId = deviceId,
        .experiments = experiments,
    };
}

// The original stays as it was. An empty list withholds the trials in use: toJson then writes no
// "experiments" key at all.
OtlpResource OtlpResource::copyWith(const QStringList& newExperiments) const
{
    OtlpResource copy = *this;
    copy.experiments = newExperiments;
    return copy;
}

Json toJson(const OtlpResource& resource)
{
    Json out = Json::object();
    out["service.name"] = resource.serviceName;
    out["service.version"] = resource.serviceVersion;
    if (resource.serviceBuild) {
        out["service.build"] = *resource.serviceBuild;
    }
    out["os.type"] = resource.osType;
    if (resource.osVersion) {
        out["os.version"] = *resource.osVersion;
    }
    if (resource.hostArch) {
        out["host.arch"] = *resource.hostArch;
    }
    out["device.id"] = resource.deviceId;
    if (!resource.experiments.isEmpty()) {
        Json list = Json::array();
        for (const QString& id : resource.experiments) {
            list.push_back(id);
        }
        out["experiments"] = list;
    }
    return out;
}

// A stored duration wins over the times. Otherwise the difference is taken in microseconds and
// only then cut to milliseconds: from 1999 to 2001 microseconds is 0 ms, where cutting each time
// first would give 2 - 1 = 1 ms.
std::int64_t OtlpSpan::duration() const
{
    return durationMs.value_or((endTime.microsecondsSinceEpoch() - startTime.microsecondsSinceEpoch()) /
                               1000);
}

// The duration is written even when it was derived, so a span read back carries it as a stored
// value and does not compute it again.
Json toJson(const OtlpSpan& span)
{
    Json out = Json::object();
    out["trace_id"] = span.traceId;
    out["span_id"] = span.spanId;
    if (span.parentSpanId) {
        out["parent_span_id"] = *span.parentSpanId;
    }
    out["name"] = span.name;
    out["start_time"] = telemetryTime(span.startTime);
    out["end_time"] = telemetryTime(span.endTime);
    out["duration_ms"] = span.duration();
    out["status"] = span.status;
    // Attributes of another JSON type, null included, are written as an empty object, so that the
    // field has one type for its reader.
    out["attributes"] = span.attributes.is_object() ? span.attributes : Json::object();
    return out;
}

// Both times are required, unlike those of logs and metrics, because a made-up start or end would
// give a false duration. A missing trace id gets a fresh one, which ties the span to no other.
OtlpSpan otlpSpanFromJson(const Json& object)
{
    json::requireObject(object, "span");
    const std::optional<QString> traceId = json::optionalStrictText(object, "trace_id");
    const std::optional<QString> spanId = json::optionalStrictText(object, "span_id");
    return OtlpSpan{
        .traceId = traceId ? *traceId : newTraceId(),
        .spanId = spanId ? *spanId : newSpanId(),
        .parentSpanId = json::optionalStrictText(object, "parent_span_id"),
        .name = json::strictText(object, "name", QStringLiteral("unnamed_span")),
        .startTime = requiredTime(object, "start_time"),
        .endTime = requiredTime(object, "end_time"),
        .durationMs = json::optionalInteger(object, "duration_ms"),
        .status = json::strictText(object, "status", QStringLiteral("OK")),
        .attributes = attributesOf(object, "attributes"),
    };
}

Json toJson(const OtlpBreadcrumb& crumb)
{
    Json out = Json::object();
    out["timestamp"] = telemetryTime(crumb.timestamp);
    out["category"] = crumb.category;
    out["message"] = crumb.message;
    // Only absent data drops the key; an empty object is written and comes back as an empty
    // object, not as none.
    if (crumb.data) {
        out["data"] = *crumb.data;
    }
    return out;
}

// The time is required. A breadcrumb without one throws, and the exception passes through
// otlpLogRecordFromJson, so the whole log record is rejected with it.
OtlpBreadcrumb otlpBreadcrumbFromJson(const Json& object)
{
    json::requireObject(object, "breadcrumb");
    const Json* data = json::object(object, "data");
    return OtlpBreadcrumb{
        .timestamp = requiredTime(object, "timestamp"),
        .category = json::strictText(object, "category", QStringLiteral("default")),
        .message = json::strictText(object, "message"),
        .data = data != nullptr ? std::optional<Json>(*data) : std::nullopt,
    };
}

Json toJson(const OtlpLogRecord& record)
{
    Json out = Json::object();
    out["id"] = record.id;
    out["timestamp"] = telemetryTime(record.timestamp);
    out["severity"] = record.severity;
    out["message"] = record.message;
    if (record.loggerName) {
        out["logger_name"] = *record.loggerName;
    }
    if (record.exceptionType) {
        out["exception.type"] = *record.exceptionType;
    }
    if (record.exceptionMessage) {
        out["exception.message"] = *record.exceptionMessage;
    }
    if (record.exceptionStacktrace) {
        out["exception.stacktrace"] = *record.exceptionStacktrace;
    }
    out["exception.escaped"] = record.exceptionEscaped;
    out["attributes"] = record.attributes.is_object() ? record.attributes : Json::object();
    Json crumbs = Json::array();
    for (const OtlpBreadcrumb& crumb : record.breadcrumbs) {
        crumbs.push_back(toJson(crumb));
    }
    out["breadcrumbs"] = crumbs;
    return out;
}

OtlpLogRecord otlpLogRecordFromJson(const Json& object)
{
    json::requireObject(object, "log record");
    std::vector<OtlpBreadcrumb> crumbs;
    if (const Json* list = json::array(object, "breadcrumbs"); list != nullptr) {
        for (const Json& element : *list) {
            // Checked here so that the error names the list the element came from. One bad element
            // rejects the whole record, not just that breadcrumb.
            if (!element.is_object()) {
                json::throwTypeError("breadcrumbs", "a list of objects", element);
            }
            crumbs.push_back(otlpBreadcrumbFromJson(element));
        }
    }
    const std::optional<QString> id = json::optionalStrictText(object, "id");
    // A record without an id gets a new one at each reading, so the same line read twice would
    // yield two different ids.
    return OtlpLogRecord{
        .id = id ? *id : ids::uuidV4(),
        .timestamp = timeOrNow(object, "timestamp"),
        .severity = json::strictText(object, "severity", QStringLiteral("ERROR")),
        .message = json::strictText(object, "message"),
        .loggerName = json::optionalStrictText(object, "logger_name"),
        .exceptionType = json::optionalStrictText(object, "exception.type"),
        .exceptionMessage = json::optionalStrictText(object, "exception.message"),
        .exceptionStacktrace = json::optionalStrictText(object, "exception.stacktrace"),
        .exceptionEscaped = json::flag(object, "exception.escaped", true),
        .attributes = attributesOf(object, "attributes"),
        .breadcrumbs = std::move(crumbs),
    };
}

Json toJson(const OtlpMetric& metric)
{
    Json out = Json::object();
    out["name"] = metric.name;
    out["timestamp"] = telemetryTime(metric.timestamp);
    out["value"] = metric.value;
    if (metric.unit) {
        out["unit"] = *metric.unit;
    }
    out["attributes"] = metric.attributes.is_object() ? metric.attributes : Json::object();
    return out;
}

// A missing value counts as 1.0, a single increment, which is also what the service records.
OtlpMetric otlpMetricFromJson(const Json& object)
{
    json::requireObject(object, "metric");
    return OtlpMetric{
        .name = json::strictText(object, "name", QStringLiteral("unnamed_metric")),
        .timestamp = timeOrNow(object, "timestamp"),
        .value = json::number(object, "value", 1.0),
        .unit = json::optionalStrictText(object, "unit"),
        .attributes = attributesOf(object, "attributes"),
    };
}

// The resource is written once for the whole batch. The one that each buffer line carries is not
// read back, so the batch speaks for the resource given at upload time. The three lists are there
// even when empty.
Json toJson(const TelemetryBatch& batch)
{
    Json out = Json::object();
    out["batch_id"] = batch.batchId;
    out["timestamp"] = telemetryTime(batch.timestamp);
    out["resource"] = toJson(batch.resource);
    Json logs = Json::array();
    for (const auto& r : batch.logs) {
        logs.push_back(toJson(r));
    }
    Json spans = Json::array();
    for (const auto& s : batch.spans) {
        spans.push_back(toJson(s));
    }
    Json metrics = Json::array();
    for (const auto& m : batch.metrics) {
        metrics.push_back(toJson(m));
    }
    out["logs"] = logs;
    out["spans"] = spans;
    out["metrics"] = metrics;
    return out;
}

} // namespace vsp
