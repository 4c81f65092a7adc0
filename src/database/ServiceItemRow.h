/*
 * Pairs the full item row that a read returns with a set of optional values for a write, so that a
 * write can tell an absent column from an empty one.
 */
#pragma once

#include "model/Json.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace vsp {

/// One row of "service_items".
struct ServiceItemRow {
    QString id;
    // Refers to the id of a row in service_sequences.
    QString sequenceId;
    QString itemType;
    // Nothing makes it unique within a sequence; equal values have no defined order.
    std::int64_t sortOrder = 0;
    QString metadataJson;
    friend bool operator==(const ServiceItemRow&, const ServiceItemRow&) = default;
};

/// Values for an insert or update of "service_items"; see ServiceSequencesCompanion.
struct ServiceItemsCompanion {
    std::optional<QString> id = std::nullopt;
    std::optional<QString> sequenceId = std::nullopt;
    std::optional<QString> itemType = std::nullopt;
    std::optional<std::int64_t> sortOrder = std::nullopt;
    std::optional<QString> metadataJson = std::nullopt;
    // SQLite's implicit row number, separate from the text id; SQLite assigns it when absent.
    std::optional<std::int64_t> rowid = std::nullopt;
    friend bool operator==(const ServiceItemsCompanion&, const ServiceItemsCompanion&) = default;
};

size_t qHash(const ServiceItemRow& row, size_t seed = 0);
QString toString(const ServiceItemRow& row);
Json toJson(const ServiceItemRow& row);
ServiceItemRow serviceItemRowFromJson(const Json& json);

} // namespace vsp
