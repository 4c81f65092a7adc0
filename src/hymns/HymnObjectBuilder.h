#pragma once

// Builders of hymn records: aggregates whose fields are the table's fields, each optional; a
// field not given is not written and reads back absent or as its default. Built with
// designated initialisers:
//
//   const QByteArray record = HymnObjectBuilder{
//       .id = "205", .title = "Amazing Grace",
//       .hymnal = HymnalObjectBuilder{.id = "tlm", .title = "Cantorium"},
//       .parts = {{HymnPartObjectBuilder{.type = HymnPartype::Verse1, .label = "Verse 1"}}},
//   }.toBytes();
//
// Nested builders are held by value, so each parent writes its own copy of a child.

#include "hymns/Hymn.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <flatbuffers/flatbuffers.h>
#include <optional>

namespace vsp {

struct HymnalObjectBuilder {
    std::optional<QString> id = std::nullopt;
    std::optional<QString> title = std::nullopt;
    std::optional<QString> alias = std::nullopt;
    /// Writes the strings, then the table; returns the table's offset.
    flatbuffers::Offset<fb::Hymnal> finish(flatbuffers::FlatBufferBuilder& fbb) const;
};

struct AssetFileObjectBuilder {
    std::optional<QString> filename = std::nullopt;
    std::optional<QByteArray> data = std::nullopt;
    std::optional<QString> mimeType = std::nullopt;
    flatbuffers::Offset<fb::AssetFile> finish(flatbuffers::FlatBufferBuilder& fbb) const;
};

struct HymnPartObjectBuilder {
    /// Written whenever given, also when it is the default Verse1.
    std::optional<HymnPartype> type = std::nullopt;
    std::optional<QString> label = std::nullopt;
    std::optional<QString> content = std::nullopt;
    std::optional<QList<AssetFileObjectBuilder>> assets = std::nullopt;
    std::optional<AssetFileObjectBuilder> slidesPdf = std::nullopt;
    flatbuffers::Offset<fb::HymnPart> finish(flatbuffers::FlatBufferBuilder& fbb) const;
};

/// Builds a Hymn record. Of the stored-only fields it offers the scalars and strings; the
/// stored-only nested tables (category, topics, ...) are never written by the studio.
struct HymnObjectBuilder {
    std::optional<QString> id = std::nullopt;
    std::optional<QString> title = std::nullopt;
    std::optional<QString> number = std::nullopt;
    std::optional<HymnalObjectBuilder> hymnal = std::nullopt;
    std::optional<AssetFileObjectBuilder> titleSlide = std::nullopt;
    std::optional<QList<HymnPartObjectBuilder>> parts = std::nullopt;
    std::optional<HymnStatus> status = std::nullopt;
    std::optional<QString> disclaimer = std::nullopt;
    std::optional<QString> tuneName = std::nullopt;
    std::optional<QString> arrangement = std::nullopt;
    std::optional<std::uint16_t> schemaVersion = std::nullopt;
    std::optional<bool> embeddedBranding = std::nullopt;

    /// Writes the strings id, title and number, the hymnal, every part in list order, the
    /// vector of parts and then the Hymn table; returns the table's offset.
    flatbuffers::Offset<fb::Hymn> finish(flatbuffers::FlatBufferBuilder& fbb) const;
    /// A finished record with the Hymn table as root and no file identifier.
    QByteArray toBytes() const;
};

} // namespace vsp
