#pragma once

// The value records of the telemetry pipeline: the resource that describes the installation,
// spans, error reports, counter increments, breadcrumbs and the upload batch. Each writes its
// JSON object in a fixed key order; spans, log records, metrics and breadcrumbs can be read
// back from a buffer line (unknown keys ignored, a wrong JSON type or a bad required time
// throws JsonTypeError).

#include "model/DateTime.h"
#include "model/Json.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace vsp {

/// 32 lower-case hexadecimal digits of a new UUID v4.
QString newTraceId();
/// The first 16 hexadecimal digits of another new UUID v4.
QString newSpanId();
/// The integer after the first "+" of a version ("2026.12.13+65" -> 65); none without one.
std::optional<std::int64_t> buildNumberFromVersion(const QString& version);
/// UTC ISO-8601 with milliseconds (microseconds when not zero) and "Z".
QString telemetryTime(const DateTime& time);

struct OtlpResource {
    QString serviceName = QStringLiteral("vesperline");
    QString serviceVersion = {};
    std::optional<std::int64_t> serviceBuild = std::nullopt;
    /// The operating system the studio runs on ("windows", "macos", "linux").
    QString osType = QStringLiteral("windows");
    std::optional<QString> osVersion = std::nullopt;
    std::optional<QString> hostArch = std::nullopt;
    QString deviceId = {};
    QStringList experiments = {};

    /// The resource of this process for `version` and `deviceId`: build number from the version,
    /// operating-system version and architecture as the platform reports them.
    static OtlpResource forProcess(const QString& version, const QString& deviceId,
                                   const QStringList& experiments);
    OtlpResource copyWith(const QStringList& newExperiments) const;
    friend bool operator==(const OtlpResource&, const OtlpResource&) = default;
};
Json toJson(const OtlpResource& resource);

struct OtlpSpan {
    QString traceId = newTraceId();
    QString spanId = newSpanId();
    std::optional<QString> parentSpanId = std::nullopt;
    QString name = QStringLiteral("unnamed_span");
    DateTime startTime = {};
    DateTime endTime = {};
    /// None: end minus start in whole milliseconds.
    std::optional<std::int64_t> durationMs = std::nullopt;
    QString status = QStringLiteral("OK");
    Json attributes = Json::object();

    std::int64_t duration() const;
};
Json toJson(const OtlpSpan& span);
OtlpSpan otlpSpanFromJson(const Json& object);

struct OtlpBreadcrumb {
    DateTime timestamp = {};
    QString category = QStringLiteral("default");
    QString message = {};
    std::optional<Json> data = std::nullopt;
};
Json toJson(const OtlpBreadcrumb& crumb);
OtlpBreadcrumb otlpBreadcrumbFromJson(const Json& object);

struct OtlpLogRecord {
    QString id = {};
    DateTime timestamp = {};
    QString severity = QStringLiteral("ERROR");
    QString message = {};
    std::optional<QString> loggerName = std::nullopt;
    std::optional<QString> exceptionType = std::nullopt;
    std::optional<QString> exceptionMessage = std::nullopt;
    std::optional<QString> exceptionStacktrace = std::nullopt;
    bool exceptionEscaped = true;
    Json attributes = Json::object();
    std::vector<OtlpBreadcrumb> breadcrumbs = {};
};
Json toJson(const OtlpLogRecord& record);
OtlpLogRecord otlpLogRecordFromJson(const Json& object);

struct OtlpMetric {
    QString name = QStringLiteral("unnamed_metric");
    DateTime timestamp = {};
    double value = 1.0;
    std::optional<QString> unit = std::nullopt;
    Json attributes = Json::object();
};
Json toJson(const OtlpMetric& metric);
OtlpMetric otlpMetricFromJson(const Json& object);

struct TelemetryBatch {
    QString batchId = {};
    DateTime timestamp = {};
    OtlpResource resource = {};
    std::vector<OtlpLogRecord> logs = {};
    std::vector<OtlpSpan> spans = {};
    std::vector<OtlpMetric> metrics = {};
};
Json toJson(const TelemetryBatch& batch);

} // namespace vsp
