/*
 * Serialises plain builder structs into a FlatBuffers hymn record. Each finish works depth first:
 * it writes its strings, nested tables and vectors, keeps their offsets, and only then opens its
 * own table, because FlatBuffers allows no nested writing while a table is open. The calls descend
 * from the hymn to its parts and their files, all sharing one FlatBufferBuilder, and toBytes
 * starts that chain and copies out the result. A string, vector or table not given travels as
 * offset 0, which the generated add_ calls leave out.
 */
#include "hymns/HymnObjectBuilder.h"

#include <vector>

namespace vsp {

namespace {

// Absent and empty differ: nullopt gives offset 0 and no field, while an empty QString is written
// as a string of length 0. Must run before the table builder is created.
flatbuffers::Offset<flatbuffers::String> string(flatbuffers::FlatBufferBuilder& fbb,
                                                const std::optional<QString>& s)
{
    if (!s) {
        return 0;
    }
    const QByteArray utf8 = s->toUtf8();
    return fbb.CreateString(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// Given scalars are written even when they equal the schema default, so a record says what
// its maker said.
template <class T>
void addScalar(flatbuffers::FlatBufferBuilder& fbb, flatbuffers::voffset_t field,
               const std::optional<T>& value)
{
    if (value) {
        // AddElement leaves out a value equal to the default passed to it, here T{}; forcing keeps
        // a given 0 in the record. The flag belongs to the shared builder, so it is set back at
        // once and later fields follow the usual rule.
        fbb.ForceDefaults(true);
        fbb.AddElement<T>(field, *value, T{});
        fbb.ForceDefaults(false);
    }
}

} // namespace

flatbuffers::Offset<fb::Hymnal> HymnalObjectBuilder::finish(flatbuffers::FlatBufferBuilder& fbb) const
{
    const auto idOffset = string(fbb, id);
    const auto titleOffset = string(fbb, title);
    const auto aliasOffset = string(fbb, alias);
    fb::HymnalBuilder b(fbb);
    b.add_id(idOffset);
    b.add_title(titleOffset);
    b.add_alias(aliasOffset);
    return b.Finish();
}

flatbuffers::Offset<fb::AssetFile> AssetFileObjectBuilder::finish(flatbuffers::FlatBufferBuilder& fbb) const
{
    const auto filenameOffset = string(fbb, filename);
    flatbuffers::Offset<flatbuffers::Vector<std::uint8_t>> dataOffset = 0;
    // Given but empty data becomes a vector of length 0, not an absent field.
    if (data) {
        dataOffset = fbb.CreateVector(reinterpret_cast<const std::uint8_t*>(data->constData()),
                                      static_cast<std::size_t>(data->size()));
    }
    const auto mimeTypeOffset = string(fbb, mimeType);
    fb::AssetFileBuilder b(fbb);
    b.add_filename(filenameOffset);
    b.add_data(dataOffset);
    b.add_mime_type(mimeTypeOffset);
    return b.Finish();
}

flatbuffers::Offset<fb::HymnPart> HymnPartObjectBuilder::finish(flatbuffers::FlatBufferBuilder& fbb) const
{
    const auto labelOffset = string(fbb, label);
    const auto contentOffset = string(fbb, content);
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::AssetFile>>> assetsOffset = 0;
    if (assets) {
        // Each asset is finished completely before the next; the vector of offsets can be written
        // only when all its elements exist.
        std::vector<flatbuffers::Offset<fb::AssetFile>> offsets;
        for (const AssetFileObjectBuilder& asset : *assets) {
            offsets.push_back(asset.finish(fbb));
        }
        assetsOffset = fbb.CreateVector(offsets);
    }
    const auto pdfOffset = slidesPdf ? slidesPdf->finish(fbb) : flatbuffers::Offset<fb::AssetFile>(0);
    fb::HymnPartBuilder b(fbb);
    if (type) {
        // Wrapped in an optional of the stored type because addScalar deduces T from it, and T
        // sets how many bytes the field takes.
        addScalar(fbb, fb::HymnPart::VT_TYPE, std::optional<std::int8_t>(static_cast<std::int8_t>(*type)));
    }
    b.add_label(labelOffset);
    b.add_content(contentOffset);
    b.add_assets(assetsOffset);
    b.add_slides_pdf(pdfOffset);
    return b.Finish();
}

flatbuffers::Offset<fb::Hymn> HymnObjectBuilder::finish(flatbuffers::FlatBufferBuilder& fbb) const
{
    const auto idOffset = string(fbb, id);
    const auto titleOffset = string(fbb, title);
    const auto numberOffset = string(fbb, number);
    const auto hymnalOffset = hymnal ? hymnal->finish(fbb) : flatbuffers::Offset<fb::Hymnal>(0);
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::HymnPart>>> partsOffset = 0;
    if (parts) {
        std::vector<flatbuffers::Offset<fb::HymnPart>> offsets;
        for (const HymnPartObjectBuilder& part : *parts) {
            offsets.push_back(part.finish(fbb));
        }
        partsOffset = fbb.CreateVector(offsets);
    }
    const auto titleSlideOffset =
        titleSlide ? titleSlide->finish(fbb) : flatbuffers::Offset<fb::AssetFile>(0);
    const auto disclaimerOffset = string(fbb, disclaimer);
    const auto tuneNameOffset = string(fbb, tuneName);
    const auto arrangementOffset = string(fbb, arrangement);

    fb::HymnBuilder b(fbb);
    b.add_id(idOffset);
    b.add_title(titleOffset);
    b.add_number(numberOffset);
    b.add_hymnal(hymnalOffset);
    b.add_title_slide(titleSlideOffset);
    b.add_parts(partsOffset);
    if (status) {
        addScalar(fbb, fb::Hymn::VT_STATUS, std::optional<std::int8_t>(static_cast<std::int8_t>(*status)));
    }
    b.add_disclaimer(disclaimerOffset);
    b.add_tune_name(tuneNameOffset);
    b.add_arrangement(arrangementOffset);
    addScalar(fbb, fb::Hymn::VT_SCHEMA_VERSION, schemaVersion);
    // The table keeps the flag as a byte. A given false is written as 0, so in the record it stays
    // distinct from a flag not given.
    if (embeddedBranding) {
        addScalar(fbb, fb::Hymn::VT_EMBEDDED_BRANDING,
                  std::optional<std::uint8_t>(*embeddedBranding ? 1 : 0));
    }
    return b.Finish();
}

QByteArray HymnObjectBuilder::toBytes() const
{
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(finish(fbb)); // no file identifier
    // The buffer belongs to fbb and goes with it, so the bytes are copied here.
    return QByteArray(reinterpret_cast<const char*>(fbb.GetBufferPointer()),
                      static_cast<qsizetype>(fbb.GetSize()));
}

} // namespace vsp
