#pragma once

#include "model/DateTime.h"
#include "model/Json.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace vsp {

/// One row of "hymns_cache": a hymn record stored byte for byte under its catalogue id.
struct HymnsCacheData {
    QString id;
    QByteArray flatbufferBytes;
    DateTime cachedAt;
    friend bool operator==(const HymnsCacheData&, const HymnsCacheData&) = default;
};

/// Values for an insert or update of "hymns_cache"; see ServiceSequencesCompanion.
struct HymnsCacheCompanion {
    std::optional<QString> id = std::nullopt;
    std::optional<QByteArray> flatbufferBytes = std::nullopt;
    std::optional<DateTime> cachedAt = std::nullopt;
    std::optional<std::int64_t> rowid = std::nullopt;
    friend bool operator==(const HymnsCacheCompanion&, const HymnsCacheCompanion&) = default;
};

size_t qHash(const HymnsCacheData& row, size_t seed = 0);
/// The bytes show as their count, so a log line never carries a whole record.
QString toString(const HymnsCacheData& row);
/// The bytes as a JSON array of numbers.
Json toJson(const HymnsCacheData& row);
HymnsCacheData hymnsCacheDataFromJson(const Json& json);

} // namespace vsp
