/*
 * Pins down the JSON form of the telemetry records in both directions: what the writers leave out
 * or write regardless, and what the readers fill in or refuse. Written records are compared mostly
 * as dumped text, where key order and number form count. Readers get small parsed literals and
 * answer with a completed record or a JsonTypeError. The tests share no state, so their order does
 * not matter.
 */
#include "diagnostics/TelemetryRecords.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

TEST(TelemetryRecords, ResourceOmitsAbsentKeysAndTakesTheBuildFromTheVersion)
{
    OtlpResource resource{.serviceName = QStringLiteral("vesperline"),
                          .serviceVersion = QStringLiteral("2026.10.4"),
                          .serviceBuild = buildNumberFromVersion(QStringLiteral("2026.10.4")),
                          .osType = QStringLiteral("windows"),
                          .osVersion = std::nullopt,
                          .hostArch = std::nullopt,
                          .deviceId = QStringLiteral("d"),
                          .experiments = {}};
    // Comparing the exact text shows that an empty optional or an empty experiments list leaves no
    // key at all, neither null nor []. The version 2026.10.4 has no "+" part, so its build number
    // is empty too and service.build is missing.
    EXPECT_EQ(
        toJson(resource).dump(),
        R"({"service.name":"vesperline","service.version":"2026.10.4","os.type":"windows","device.id":"d"})");
    EXPECT_EQ(buildNumberFromVersion(QStringLiteral("2026.12.13+65")), 65);
    EXPECT_EQ(buildNumberFromVersion(QStringLiteral("2026.12.13+")), std::nullopt);
    EXPECT_EQ(buildNumberFromVersion(QStringLiteral("1+x")), std::nullopt);
    EXPECT_EQ(toJson(resource.copyWith({QStringLiteral("a")}))["experiments"], Json::parse(R"(["a"])"));
}

TEST(TelemetryRecords, ReadersFillDefaultsAndRefuseWrongTypes)
{
    // The end lies 1,999 µs after the start, and the duration counts whole milliseconds, cut and
    // not rounded: 1, not 2. The missing ids are filled in at full length.
    const OtlpSpan span = otlpSpanFromJson(Json::parse(
        R"({"event_type":"span","resource":{},"start_time":"2026-03-01T09:15:02.000Z","end_time":"2026-03-01T09:15:02.001999Z"})"));
    EXPECT_EQ(span.duration(), 1);
    EXPECT_EQ(span.traceId.size(), 32);
    EXPECT_EQ(span.spanId.size(), 16);
    EXPECT_EQ(span.name, QStringLiteral("unnamed_span"));

    const OtlpLogRecord log = otlpLogRecordFromJson(Json::parse(R"({"message":"m"})"));
    EXPECT_TRUE(log.exceptionEscaped);
    EXPECT_EQ(log.severity, QStringLiteral("ERROR"));

    const OtlpMetric metric = otlpMetricFromJson(Json::parse(R"({"name":"n","value":3})"));
    // The integer 3 is read into a floating-point value, so it is written back as 3.0.
    EXPECT_EQ(toJson(metric)["value"].dump(), "3.0");

    // A span needs both times, each of them parseable, and duration_ms must be whole even when
    // both times are good.
    const char* bad[] = {
        R"({"start_time":"2026-03-01T09:15:02Z"})",
        R"({"start_time":"x","end_time":"2026-03-01T09:15:02Z"})",
        R"({"start_time":"2026-03-01T09:15:02Z","end_time":"2026-03-01T09:15:02Z","duration_ms":1.5})",
    };
    for (const char* text : bad) {
        EXPECT_THROW(otlpSpanFromJson(Json::parse(text)), JsonTypeError) << text;
    }
    EXPECT_THROW(otlpLogRecordFromJson(Json::parse(R"({"breadcrumbs":[{"message":"no time"}]})")),
                 JsonTypeError);
    EXPECT_THROW(otlpLogRecordFromJson(Json::parse(R"({"exception.escaped":"yes"})")), JsonTypeError);
    EXPECT_THROW(otlpMetricFromJson(Json::parse(R"({"value":"1"})")), JsonTypeError);
    EXPECT_THROW(otlpMetricFromJson(Json::parse(R"({"attributes":[]})")), JsonTypeError);
}

TEST(TelemetryRecords, BatchAlwaysWritesItsThreeLists)
{
    const TelemetryBatch batch{.batchId = QStringLiteral("b"),
                               .timestamp = DateTime::fromMicrosecondsSinceEpoch(0, true),
                               .resource = {},
                               .logs = {},
                               .spans = {},
                               .metrics = {OtlpMetric{}}};
    const Json json = toJson(batch);
    EXPECT_EQ(json["logs"], Json::array());
    EXPECT_EQ(json["spans"], Json::array());
    EXPECT_EQ(json["metrics"].size(), 1u);
    EXPECT_EQ(json["timestamp"], "1970-01-01T00:00:00.000Z");
}

} // namespace
} // namespace vsp
