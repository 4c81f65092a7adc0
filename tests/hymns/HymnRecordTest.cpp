/*
 * Checks that hymn records survive the way from builder to bytes and back, and that bytes which do
 * not verify are refused before a field is read. Records come from HymnObjectBuilder, or from the
 * generated FlatBuffers API where a test needs exact stored values. Both end in Hymn::fromBytes(),
 * which throws on bad input, or tryFromBytes(), which returns an empty result. Verifying covers
 * the structure of the buffer; enum values are checked later, when they are read, so a record can
 * load and still throw HymnEnumError.
 */
#include "hymns/Hymn.h"
#include "hymns/HymnObjectBuilder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace vsp {
namespace {

// Copies the bytes out, because the buffer belongs to fbb and is freed with it.
QByteArray finished(flatbuffers::FlatBufferBuilder& fbb, flatbuffers::Offset<fb::Hymn> root)
{
    fbb.Finish(root);
    return QByteArray(reinterpret_cast<const char*>(fbb.GetBufferPointer()),
                      static_cast<qsizetype>(fbb.GetSize()));
}

/// A record with one part of the given stored type, written with the generated API so any
/// byte can be stored.
QByteArray recordWithPartType(std::int8_t type)
{
    flatbuffers::FlatBufferBuilder fbb;
    // FlatBuffers normally leaves out a scalar that equals its default. Forcing defaults puts the
    // type into the record whatever its value.
    fbb.ForceDefaults(true);
    // The cast carries numbers without an enumerator, such as 15 or -1, through to the stored
    // byte.
    const auto part = fb::CreateHymnPart(fbb, static_cast<fb::HymnPartype>(type));
    const auto parts = fbb.CreateVector(std::vector{part});
    return finished(fbb, fb::CreateHymn(fbb, 0, 0, 0, 0, 0, 0, 0, parts));
}

/// Whether the field's vtable entry is there, default or not.
template <class T> bool hasField(const T& table, flatbuffers::voffset_t field)
{
    // Generated tables inherit flatbuffers::Table privately, so the cast is needed to reach
    // CheckField(). A getter would not do: it returns the default for a missing field and so hides
    // the difference.
    return reinterpret_cast<const flatbuffers::Table*>(&table)->CheckField(field);
}

// Status, schema version and branding are left unset so that the round trip shows their defaults.
// The chorus text has characters outside ASCII to check that UTF-8 is kept.
HymnObjectBuilder sampleBuilder()
{
    return HymnObjectBuilder{
        .id = QStringLiteral("205"),
        .title = QStringLiteral("Amazing Grace"),
        .number = QStringLiteral("205"),
        .hymnal = HymnalObjectBuilder{.id = QStringLiteral("tlm"), .title = QStringLiteral("Cantorium")},
        .parts =
            QList<HymnPartObjectBuilder>{
                {.type = HymnPartype::Verse1,
                 .label = QStringLiteral("Verse 1"),
                 .content = QStringLiteral("Line a\nLine b")},
                {.type = HymnPartype::Chorus,
                 .label = QStringLiteral("Chorus"),
                 .content = QStringLiteral("Ré — ♪")},
            },
    };
}

TEST(HymnRecord, BuilderRoundTripWithDefaultsForFieldsNotGiven)
{
    const QByteArray bytes = sampleBuilder().toBytes();
    // A FlatBuffer starts with the four-byte offset of its root table, which must point inside the
    // buffer. memcpy reads it without needing an aligned address.
    std::uint32_t rootOffset = 0;
    std::memcpy(&rootOffset, bytes.constData(), 4);
    EXPECT_GT(rootOffset, 0u);
    EXPECT_LT(rootOffset, static_cast<std::uint32_t>(bytes.size()));

    const Hymn hymn = Hymn::fromBytes(bytes);
    EXPECT_EQ(hymn.id(), QStringLiteral("205"));
    EXPECT_EQ(hymn.title(), QStringLiteral("Amazing Grace"));
    EXPECT_EQ(hymn.number(), QStringLiteral("205"));
    ASSERT_TRUE(hymn.hymnal());
    EXPECT_EQ(hymn.hymnal()->id(), QStringLiteral("tlm"));
    EXPECT_EQ(hymn.hymnal()->title(), QStringLiteral("Cantorium"));
    EXPECT_FALSE(hymn.hymnal()->alias());
    EXPECT_FALSE(hymn.titleSlide());
    EXPECT_FALSE(hymn.category());
    EXPECT_TRUE(hymn.embeddedBranding());
    EXPECT_EQ(hymn.schemaVersion(), 1);
    EXPECT_EQ(hymn.status(), HymnStatus::Browsable);
    const auto parts = hymn.parts();
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2);
    EXPECT_EQ((*parts)[0].label(), QStringLiteral("Verse 1"));
    EXPECT_EQ((*parts)[0].content(), QStringLiteral("Line a\nLine b"));
    EXPECT_EQ((*parts)[1].type(), HymnPartype::Chorus);
    EXPECT_EQ((*parts)[1].content(), QStringLiteral("Ré — ♪"));
    EXPECT_FALSE((*parts)[1].assets());
    // Verse1 is the default, yet a given type is stored explicitly.
    EXPECT_TRUE(hasField((*parts)[0].raw(), fb::HymnPart::VT_TYPE));
    EXPECT_EQ((*parts)[0].type(), HymnPartype::Verse1);
}

TEST(HymnRecord, PartWithoutTypeReadsVerse1)
{
    const Hymn hymn = Hymn::fromBytes(
        HymnObjectBuilder{.parts = QList<HymnPartObjectBuilder>{{.label = QStringLiteral("x")}}}.toBytes());
    // No type was given, so none is stored and the getter supplies Verse1. The round-trip test
    // checks the reverse, where a given Verse1 is stored although it equals the default.
    EXPECT_FALSE(hasField(hymn.parts()->first().raw(), fb::HymnPart::VT_TYPE));
    EXPECT_EQ(hymn.parts()->first().type(), HymnPartype::Verse1);
}

TEST(HymnRecord, StoredEnumValuesAreCheckedOnAccess)
{
    struct Case {
        std::int8_t stored;
        std::optional<HymnPartype> expected;
    };
    // 7 and 8 sit on either side of the step from the numbered verses to Round. 14 is still valid,
    // while 15 and -1 have no enumerator.
    const Case cases[] = {
        {7, HymnPartype::Verse9}, {8, HymnPartype::Round}, {14, HymnPartype::Amen}, {15, {}}, {-1, {}}};
    for (const Case& c : cases) {
        // Loading succeeds for 15 and -1 as well; the error comes when the type is read.
        const Hymn hymn = Hymn::fromBytes(recordWithPartType(c.stored));
        const HymnPart part = hymn.parts()->first();
        if (c.expected) {
            EXPECT_EQ(part.type(), *c.expected) << int(c.stored);
        } else {
            try {
                (void)part.type();
                ADD_FAILURE() << "no error for " << int(c.stored);
            } catch (const HymnEnumError& e) {
                // std::to_string() widens the 8-bit value to int, so the text holds "15" or "-1"
                // and not a character.
                EXPECT_EQ(std::string(e.what()),
                          "Invalid value " + std::to_string(c.stored) + " for bit flag enum");
            }
            // The text form reads the type of the part, so one bad value makes the whole string
            // fail.
            EXPECT_THROW((void)hymn.toString(), HymnEnumError);
        }
    }
}

// 65535 is the largest unsigned 16-bit value; read as signed it would come back as -1. The second
// record checks that a branding flag of false is stored, since a missing one reads as true.
TEST(HymnRecord, SchemaVersionIsUnsigned)
{
    EXPECT_EQ(Hymn::fromBytes(HymnObjectBuilder{.schemaVersion = 65535}.toBytes()).schemaVersion(), 65535);
    const Hymn plain = Hymn::fromBytes(HymnObjectBuilder{
        .embeddedBranding = false,
    }
                                           .toBytes());
    EXPECT_FALSE(plain.embeddedBranding());
}

TEST(HymnRecord, TextForms)
{
    flatbuffers::FlatBufferBuilder fbb;
    const auto hymnalId = fbb.CreateString("cnmr");
    const auto hymnal = fb::CreateHymnal(fbb, hymnalId);
    const auto data = fbb.CreateVector(std::vector<std::uint8_t>{1, 2, 255});
    const auto slide = fb::CreateAssetFile(fbb, 0, data);
    const auto category = fb::CreateCategory(fbb, fbb.CreateString("c"), 0, 0, 12.5);
    const auto topic = fb::CreateTopic(fbb, fbb.CreateString("t1"));
    // Both entries refer to the same stored table, which is allowed in a FlatBuffer and prints as
    // two equal topics.
    const auto topics = fbb.CreateVector(std::vector{topic, topic});
    const auto notation = fb::CreateNotation(fbb, 0, 0, 0, 0, fb::Pitch::Sol, fb::PitchDirection::None);
    const auto stakeholder = fb::CreateStakeholder(fbb, 0, fbb.CreateString("Ann"), 0, 0, 0, 3.0);
    const auto stakeholders = fbb.CreateVector(std::vector{stakeholder});
    const auto id = fbb.CreateString("205");
    // FlatBuffers does not allow strings, vectors or other tables to be created while a table is
    // being built, so all of them are made before this builder starts.
    fb::HymnBuilder b(fbb);
    b.add_id(id);
    b.add_hymnal(hymnal);
    b.add_title_slide(slide);
    b.add_category(category);
    b.add_topics(topics);
    b.add_stakeholders(stakeholders);
    b.add_notation(notation);
    const Hymn hymn = Hymn::fromBytes(finished(fbb, b.Finish()));

    EXPECT_EQ(hymn.hymnal()->toString(), QStringLiteral("Hymnal{id: cnmr, title: null, alias: null}"));
    // Missing strings, tables and lists print as null, while missing scalars print their defaults,
    // such as schemaVersion 1. Byte 255 prints unsigned, and a royalty of 3 keeps its decimal as
    // 3.0.
    EXPECT_EQ(
        hymn.toString(),
        QStringLiteral(
            "Hymn{id: 205, title: null, number: null, hymnal: Hymnal{id: cnmr, title: null, alias: null}, "
            "titleSlide: AssetFile{filename: null, data: [1, 2, 255], mimeType: null}, smallPrint: null, "
            "largePrint: null, parts: null, category: Category{id: c, name: null, description: null, price: "
            "12.5}, "
            "topics: [Topic{id: t1, name: null, alias: null}, Topic{id: t1, name: null, alias: null}], "
            "scriptures: null, stakeholders: [Stakeholder{id: null, name: Ann, beginDate: null, endDate: "
            "null, "
            "type: null, royalty: 3.0, relationship: null}], links: null, status: HymnStatus.Browsable, "
            "notation: Notation{timeSignature: null, beatPattern: null, keySignature: null, startingBeat: "
            "null, "
            "startingPitch: Pitch.Sol, startingPitchDirection: PitchDirection.None, complexTime: null}, "
            "disclaimer: null, tuneName: null, arrangement: null, schemaVersion: 1, embeddedBranding: true, "
            "smallPrintPdf: null, largePrintPdf: null}"));
    EXPECT_EQ(enumText(HymnPartype::LastChorus), QStringLiteral("HymnPartype.LastChorus"));
}

// FlatBuffers expects its buffer at an aligned address, which a QByteArray that lost its first
// byte may not have. Such bytes must still load.
TEST(HymnRecord, BytesThatStartMidAllocationAreStillRead)
{
    const QByteArray bytes = sampleBuilder().toBytes();
    QByteArray shifted = QByteArray("x") + bytes;
    shifted.remove(0, 1); // may leave the data one byte into its allocation
    EXPECT_EQ(Hymn::fromBytes(shifted).title(), QStringLiteral("Amazing Grace"));
}

/// Reads every field, as the text form does; an unknown enumerator is the only allowed error.
void readEverything(const Hymn& hymn)
{
    try {
        (void)hymn.toString();
    } catch (const HymnEnumError&) {
    }
}

TEST(HymnRecord, TruncatedAndCorruptedBuffersAreInvalidNeverRead)
{
    HymnObjectBuilder full = sampleBuilder();
    // Filled in place: GCC 12 misreports optional<QString> moves of whole builders as
    // uninitialised.
    full.titleSlide.emplace().data = QByteArray(40, 'T');
    HymnPartObjectBuilder& first = full.parts->first();
    AssetFileObjectBuilder& page = first.assets.emplace().emplaceBack();
    page.filename = QStringLiteral("p1.png");
    page.data = QByteArray(300, '\x89');
    first.slidesPdf.emplace().data = QByteArray("%PDF-1.4");
    const QByteArray bytes = full.toBytes();

    EXPECT_FALSE(Hymn::tryFromBytes(QByteArray()));
    // The length is given because the data holds zero bytes, where the constructor would otherwise
    // stop. Three bytes are too few for the root offset.
    EXPECT_THROW(Hymn::fromBytes(QByteArray("\x04\x00\x00", 3)), InvalidHymnRecord);
    // Tries each proper prefix, down to one that lacks just the last byte.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(Hymn::tryFromBytes(bytes.left(n))) << "prefix of " << n << " bytes";
    }

    // Every single-byte change either still verifies (then every field reads) or is refused.
    int refused = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The masks flip the lowest bit, the highest bit and all eight: 0x04 becomes 0x05, 0x84
        // and 0xfb. Each change starts from the intact bytes, so damage does not add up.
        for (const char flip : {'\x01', '\x80', '\xff'}) {
            QByteArray changed = bytes;
            changed[i] = static_cast<char>(changed[i] ^ flip);
            if (const auto hymn = Hymn::tryFromBytes(changed)) {
                readEverything(*hymn);
            } else {
                ++refused;
            }
        }
    }
    // A change inside text or picture data can still verify, so the test asks only that some
    // changes are refused and not how many.
    EXPECT_GT(refused, 0);

    // With a fixed seed mt19937 gives the same numbers on each run, so a failure can be repeated.
    // Lengths run from 0 to 511 bytes.
    std::mt19937 random(20240501);
    for (int round = 0; round < 5000; ++round) {
        QByteArray noise(static_cast<qsizetype>(random() % 512), Qt::Uninitialized);
        for (char& c : noise) {
            c = static_cast<char>(random());
        }
        // Noise may or may not verify, and neither result is a failure. What counts is that a
        // record which does verify can be read to the end or stops with HymnEnumError.
        if (const auto hymn = Hymn::tryFromBytes(noise)) {
            readEverything(*hymn);
        }
    }
}

} // namespace
} // namespace vsp
