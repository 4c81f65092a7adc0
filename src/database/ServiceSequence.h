#pragma once

#include "model/DateTime.h"
#include "model/Json.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace vsp {

/// One row of "service_sequences". Date-times are whole seconds, read back as local times.
struct ServiceSequence {
    QString id;
    QString title;
    QString settingsJson;
    DateTime createdAt;
    DateTime lastModifiedAt;
    friend bool operator==(const ServiceSequence&, const ServiceSequence&) = default;
};

/// Values for an insert or update of "service_sequences": a write sets exactly the present
/// fields; absent ones keep their stored value on an update and take the column default on
/// an insert.
struct ServiceSequencesCompanion {
    std::optional<QString> id = std::nullopt;
    std::optional<QString> title = std::nullopt;
    std::optional<QString> settingsJson = std::nullopt;
    std::optional<DateTime> createdAt = std::nullopt;
    std::optional<DateTime> lastModifiedAt = std::nullopt;
    std::optional<std::int64_t> rowid = std::nullopt;
    friend bool operator==(const ServiceSequencesCompanion&, const ServiceSequencesCompanion&) = default;
};

size_t qHash(const ServiceSequence& row, size_t seed = 0);
/// "ServiceSequence(id: ..., title: ..., ...)".
QString toString(const ServiceSequence& row);
/// Camel-case keys; date-times as milliseconds since the epoch.
Json toJson(const ServiceSequence& row);
/// Throws JsonTypeError on a value of the wrong type.
ServiceSequence serviceSequenceFromJson(const Json& json);

} // namespace vsp
