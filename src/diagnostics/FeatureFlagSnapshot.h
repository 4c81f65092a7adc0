#pragma once

// A set of flags as the maker's flag service evaluated them, stored as JSON text in the
// preference store between runs.

#include "model/DateTime.h"
#include "model/Json.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace vsp {

struct ExperimentalFlagInfo {
    bool eligible = false;
    bool defaultOn = false;
    QString title = {};
    QString description = {};
    friend bool operator==(const ExperimentalFlagInfo&, const ExperimentalFlagInfo&) = default;
};

struct EvaluatedFlag {
    QString type = QStringLiteral("bool");
    std::optional<Json> value = std::nullopt;
    std::optional<Json> fallback = std::nullopt;
    QString source = QStringLiteral("default");
    bool killSwitch = false;
    std::optional<ExperimentalFlagInfo> experimental = std::nullopt;

    bool isEligibleExperiment() const { return experimental && experimental->eligible; }
    friend bool operator==(const EvaluatedFlag&, const EvaluatedFlag&) = default;
};

struct FeatureFlagSnapshot {
    QString configVersion = {};
    /// In the order the service sent them.
    std::vector<std::pair<QString, EvaluatedFlag>> flags = {};
    std::optional<DateTime> fetchedAt = std::nullopt;
    std::optional<QString> etag = std::nullopt;

    bool hasFlags() const { return !flags.empty(); }
    const EvaluatedFlag* flag(const QString& key) const;
    friend bool operator==(const FeatureFlagSnapshot&, const FeatureFlagSnapshot&) = default;
};

Json toJson(const ExperimentalFlagInfo& info);
Json toJson(const EvaluatedFlag& flag);
/// {"config_version", "flags", "fetched_at"?, "etag"?}.
Json toJson(const FeatureFlagSnapshot& snapshot);

/// Missing keys take their defaults; flag entries that are not objects are skipped, as is an
/// "experimental" block that is not an object and a "fetched_at" that is not a time. A text or
/// boolean key of another JSON type throws JsonTypeError.
FeatureFlagSnapshot featureFlagSnapshotFromJson(const Json& object);

/// One row of the settings pane's experimental flags.
struct ExperimentalFlagEntry {
    QString key = {};
    /// The experiment's title, or the key when the title is empty.
    QString title = {};
    QString description = {};
    bool defaultOn = false;
    /// The override, else the evaluated value when boolean, else defaultOn.
    bool enabled = false;
    std::optional<bool> override = std::nullopt;
    friend bool operator==(const ExperimentalFlagEntry&, const ExperimentalFlagEntry&) = default;
};

} // namespace vsp
