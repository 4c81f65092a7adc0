/*
 * Wraps FlatBuffers tables of a hymn record in value-type views and gives each view a one-line
 * text form. Hymn::fromBytes is the way in: it verifies the buffer once, and the accessors
 * afterwards follow table pointers without further bounds checks. Small helpers do the shared
 * work: text, bytes, table and tables turn a null pointer into an absent value, and nested views
 * get the same shared buffer that their parent holds. Verification does not cover enumeration
 * values, so these pass through stored and checkedEnum on each access and may throw long after the
 * record was accepted. The toString methods are built on the accessors through show and record, so
 * they inherit that throw.
 */
#include "hymns/Hymn.h"

#include "model/Json.h"

#include <QStringList>
#include <cstdint>
#include <flatbuffers/verifier.h>
#include <initializer_list>
#include <utility>

namespace vsp {

namespace {

// Well above any real record (pictures and PDFs included), far below FlatBuffers' 2 GiB limit.
constexpr qsizetype maxRecordBytes = qsizetype(1) << 30;
// The widest scalar of a record (double, 64-bit integers).
constexpr std::uintptr_t recordAlignment = 8;

// Accepts the closed range 0 to last, which fits enumerations whose values run from 0 without
// gaps. With last = 4, the values 0 and 4 pass, while -1 and 5 throw.
template <class E> E checkedEnum(int value, int last)
{
    // The test comes before the cast, so no enumerator outside the known set leaves this function.
    if (value < 0 || value > last) {
        throw HymnEnumError(QStringLiteral("Invalid value %1 for bit flag enum").arg(value).toStdString());
    }
    return static_cast<E>(value);
}

// Goes through a signed byte so that the sign survives the widening: a raw byte 0xFF becomes -1,
// not 255, and checkedEnum then refuses it and names -1 in its message.
template <class E> int stored(E value) { return static_cast<int>(static_cast<std::int8_t>(value)); }

// Keeps absent and empty apart: a null pointer gives std::nullopt, a stored string of length 0
// gives an empty QString.
std::optional<QString> text(const flatbuffers::String* s)
{
    if (s == nullptr) {
        return std::nullopt;
    }
    // The stored length is passed along, so a NUL character inside the string does not cut it
    // short. Invalid UTF-8 does not fail here; fromUtf8 puts replacement characters in its place.
    return QString::fromUtf8(s->c_str(), static_cast<qsizetype>(s->size()));
}

// This QByteArray constructor copies the data, so the result does not depend on the record's
// buffer. Callers that need the bytes of a large asset several times should keep the result, since
// each call copies again.
std::optional<QByteArray> bytes(const flatbuffers::Vector<std::uint8_t>* v)
{
    if (v == nullptr) {
        return std::nullopt;
    }
    return QByteArray(reinterpret_cast<const char*>(v->data()), static_cast<qsizetype>(v->size()));
}

// Passing the buffer along only raises its reference count. The new view therefore points into the
// same allocation as t and keeps it alive, even after the parent view is gone.
template <class View, class Table> std::optional<View> table(const QByteArray& buffer, const Table* t)
{
    if (t == nullptr) {
        return std::nullopt;
    }
    return View(buffer, t);
}

// Builds one view per element, each sharing the buffer. The elements are not decoded here; their
// fields are read when the view's accessors are called.
template <class View, class Table>
std::optional<QList<View>> tables(const QByteArray& buffer,
                                  const flatbuffers::Vector<flatbuffers::Offset<Table>>* v)
{
    // A missing vector stays distinct from an empty one: the first shows as "null" in the text
    // form, the second as "[]".
    if (v == nullptr) {
        return std::nullopt;
    }
    QList<View> out;
    out.reserve(static_cast<qsizetype>(v->size()));
    for (flatbuffers::uoffset_t i = 0; i < v->size(); ++i) {
        // Get resolves the element's relative offset to a table pointer. That is sound because
        // fromBytes had the verifier check the offsets beforehand.
        out.append(View(buffer, v->Get(i)));
    }
    return out;
}

// --- text form -----------------------------------------------------------------------------

const QString null = QStringLiteral("null");

QString show(const std::optional<QString>& v) { return v ? *v : null; }

// Writes the bytes as decimal numbers, so the bytes 0x01 0xFF become "[1, 255]". The text takes up
// to five characters per byte, which makes printing records with pictures or PDFs costly.
QString show(const std::optional<QByteArray>& v)
{
    if (!v) {
        return null;
    }
    QStringList numbers;
    numbers.reserve(v->size());
    for (const char c : *v) {
        // The cast to unsigned char matters where char is signed: without it the byte 0xFF would
        // print as -1.
        numbers << QString::number(static_cast<unsigned char>(c));
    }
    return QLatin1Char('[') + numbers.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Handles nested views by calling their toString, which is how a hymn's text descends into its
// tables. Strings and byte arrays prefer the plain overloads above, and lists go to the more
// specialised template below.
template <class V> QString show(const std::optional<V>& v) { return v ? v->toString() : null; }

template <class V> QString show(const std::optional<QList<V>>& v)
{
    if (!v) {
        return null;
    }
    QStringList items;
    for (const V& element : *v) {
        items << element.toString();
    }
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// There are overloads for bool and double but none for integers, and an integer argument would be
// ambiguous between the two. Hymn::toString therefore formats schemaVersion with QString::number.
QString show(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString show(double v) { return json::doubleText(v); }

// Joins the fields in the order given, so the order in each toString is the order in the output.
// For example, the name "Topic" with id "t1" and an absent name gives "Topic{id: t1, name: null}".
// Values are inserted without quoting or escaping, so the text is not meant to be parsed back.
QString record(const char* name, std::initializer_list<std::pair<const char*, QString>> fields)
{
    QStringList parts;
    for (const auto& [field, value] : fields) {
        parts << QLatin1String(field) + QStringLiteral(": ") + value;
    }
    return QLatin1String(name) + QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

// The second argument is the highest accepted stored value, here 14, so 15 throws. The limits in
// these four functions must follow the schema: an enumerator appended there is refused until its
// limit is raised.
HymnPartype hymnPartypeFromValue(int value) { return checkedEnum<HymnPartype>(value, 14); }
HymnStatus hymnStatusFromValue(int value) { return checkedEnum<HymnStatus>(value, 4); }
Pitch pitchFromValue(int value) { return checkedEnum<Pitch>(value, 7); }
PitchDirection pitchDirectionFromValue(int value) { return checkedEnum<PitchDirection>(value, 2); }

// Converts the value back to its stored number and checks it again before looking up the name. A
// value cast from an arbitrary number thus throws HymnEnumError instead of being used with the
// generated name function.
QString enumText(HymnPartype value)
{
    return QStringLiteral("HymnPartype.") +
           QLatin1String(fb::EnumNameHymnPartype(hymnPartypeFromValue(stored(value))));
}
QString enumText(HymnStatus value)
{
    return QStringLiteral("HymnStatus.") +
           QLatin1String(fb::EnumNameHymnStatus(hymnStatusFromValue(stored(value))));
}
// The same check applies with the limit for Pitch: 7 still has a name, 8 throws.
QString enumText(Pitch value)
{
    return QStringLiteral("Pitch.") + QLatin1String(fb::EnumNamePitch(pitchFromValue(stored(value))));
}
QString enumText(PitchDirection value)
{
    return QStringLiteral("PitchDirection.") +
           QLatin1String(fb::EnumNamePitchDirection(pitchDirectionFromValue(stored(value))));
}

// --- Hymnal, AssetFile, HymnPart -------------------------------------------------------------

std::optional<QString> Hymnal::id() const { return text(table_->id()); }
std::optional<QString> Hymnal::title() const { return text(table_->title()); }
std::optional<QString> Hymnal::alias() const { return text(table_->alias()); }
// The text is built from the public accessors, so absent fields come out as "null", which looks
// the same as a stored string "null".
QString Hymnal::toString() const
{
    return record("Hymnal", {{"id", show(id())}, {"title", show(title())}, {"alias", show(alias())}});
}

std::optional<QString> AssetFile::filename() const { return text(table_->filename()); }
std::optional<QByteArray> AssetFile::data() const { return bytes(table_->data()); }
std::optional<QString> AssetFile::mimeType() const { return text(table_->mime_type()); }
// Includes the file's whole content as numbers, by way of a copy made by data(). Avoid it in
// frequent log lines.
QString AssetFile::toString() const
{
    return record("AssetFile",
                  {{"filename", show(filename())}, {"data", show(data())}, {"mimeType", show(mimeType())}});
}

// Throws HymnEnumError for an unknown stored value. Code that loops over parts of outside records
// has to expect that, even though the record passed verification.
HymnPartype HymnPart::type() const { return hymnPartypeFromValue(stored(table_->type())); }
std::optional<QString> HymnPart::label() const { return text(table_->label()); }
std::optional<QString> HymnPart::content() const { return text(table_->content()); }
// The returned list is built anew on each call, so take it once before a loop instead of calling
// this per element.
std::optional<QList<AssetFile>> HymnPart::assets() const
{
    return tables<AssetFile>(buffer_, table_->assets());
}
std::optional<AssetFile> HymnPart::slidesPdf() const
{
    return table<AssetFile>(buffer_, table_->slides_pdf());
}
// Fails as a whole when the part's type is unknown, because enumText throws before any text is
// joined. A hymn that contains such a part cannot be printed either.
QString HymnPart::toString() const
{
    return record("HymnPart", {{"type", enumText(type())},
                               {"label", show(label())},
                               {"content", show(content())},
                               {"assets", show(assets())},
                               {"slidesPdf", show(slidesPdf())}});
}

// --- stored-only tables ----------------------------------------------------------------------

std::optional<QString> Category::id() const { return text(table_->id()); }
std::optional<QString> Category::name() const { return text(table_->name()); }
std::optional<QString> Category::description() const { return text(table_->description()); }
// A plain scalar has no absent state here: a record without a price gives the schema's default,
// which cannot be told from a price stored with that value.
double Category::price() const { return table_->price(); }
QString Category::toString() const
{
    return record("Category", {{"id", show(id())},
                               {"name", show(name())},
                               {"description", show(description())},
                               {"price", show(price())}});
}

std::optional<QString> Topic::id() const { return text(table_->id()); }
std::optional<QString> Topic::name() const { return text(table_->name()); }
std::optional<QString> Topic::alias() const { return text(table_->alias()); }
QString Topic::toString() const
{
    return record("Topic", {{"id", show(id())}, {"name", show(name())}, {"alias", show(alias())}});
}

std::optional<QString> Scripture::id() const { return text(table_->id()); }
std::optional<QString> Scripture::reference() const { return text(table_->reference()); }
QString Scripture::toString() const
{
    return record("Scripture", {{"id", show(id())}, {"reference", show(reference())}});
}

std::optional<QString> Stakeholder::id() const { return text(table_->id()); }
std::optional<QString> Stakeholder::name() const { return text(table_->name()); }
std::optional<QString> Stakeholder::beginDate() const { return text(table_->begin_date()); }
std::optional<QString> Stakeholder::endDate() const { return text(table_->end_date()); }
std::optional<QString> Stakeholder::type() const { return text(table_->type()); }
// As with Category::price, a missing value reads as the schema's default and is not reported as
// absent.
double Stakeholder::royalty() const { return table_->royalty(); }
std::optional<QString> Stakeholder::relationship() const { return text(table_->relationship()); }
QString Stakeholder::toString() const
{
    return record("Stakeholder", {{"id", show(id())},
                                  {"name", show(name())},
                                  {"beginDate", show(beginDate())},
                                  {"endDate", show(endDate())},
                                  {"type", show(type())},
                                  {"royalty", show(royalty())},
                                  {"relationship", show(relationship())}});
}

std::optional<QString> Reference::id() const { return text(table_->id()); }
std::optional<QString> Reference::url() const { return text(table_->url()); }
std::optional<QString> Reference::type() const { return text(table_->type()); }
std::optional<QString> Reference::name() const { return text(table_->name()); }
std::optional<QString> Reference::description() const { return text(table_->description()); }
std::optional<QString> Reference::author() const { return text(table_->author()); }
QString Reference::toString() const
{
    return record("Reference", {{"id", show(id())},
                                {"url", show(url())},
                                {"type", show(type())},
                                {"name", show(name())},
                                {"description", show(description())},
                                {"author", show(author())}});
}

std::optional<QString> Notation::timeSignature() const { return text(table_->time_signature()); }
std::optional<QString> Notation::beatPattern() const { return text(table_->beat_pattern()); }
std::optional<QString> Notation::keySignature() const { return text(table_->key_signature()); }
std::optional<QString> Notation::startingBeat() const { return text(table_->starting_beat()); }
// Checked on each read like the other enumeration fields, so this may throw although the Notation
// itself was obtained without trouble.
Pitch Notation::startingPitch() const { return pitchFromValue(stored(table_->starting_pitch())); }
PitchDirection Notation::startingPitchDirection() const
{
    return pitchDirectionFromValue(stored(table_->starting_pitch_direction()));
}
std::optional<QString> Notation::complexTime() const { return text(table_->complex_time()); }
QString Notation::toString() const
{
    return record("Notation", {{"timeSignature", show(timeSignature())},
                               {"beatPattern", show(beatPattern())},
                               {"keySignature", show(keySignature())},
                               {"startingBeat", show(startingBeat())},
                               {"startingPitch", enumText(startingPitch())},
                               {"startingPitchDirection", enumText(startingPitchDirection())},
                               {"complexTime", show(complexTime())}});
}

// --- Hymn ------------------------------------------------------------------------------------

Hymn Hymn::fromBytes(const QByteArray& bytes)
{
    // Tested before the verifier is built, so its 32-bit offsets never have to deal with such a
    // size. The bound itself is refused: 1073741824 bytes fail, 1073741823 go on to verification.
    if (bytes.size() >= maxRecordBytes) {
        throw InvalidHymnRecord("Hymn record is too large");
    }
    // Shares the caller's bytes without copying them. The result's views hold on to this buffer,
    // so it must be the one that root points into.
    QByteArray buffer = bytes;
    // The verifier insists on aligned scalars; bytes that start mid-allocation are copied into
    // a fresh (aligned) array rather than read unaligned.
    if (reinterpret_cast<std::uintptr_t>(buffer.constData()) % recordAlignment != 0) {
        // The pointer-and-length constructor is what forces the copy; assigning bytes again would
        // only share the same misaligned address.
        buffer = QByteArray(bytes.constData(), bytes.size());
    }
    // Taken after the possible replacement above, otherwise it would point at the old bytes.
    // constData is used because data() on a shared array may detach it and move the bytes.
    const auto* data = reinterpret_cast<const std::uint8_t*>(buffer.constData());
    flatbuffers::Verifier verifier(data, static_cast<std::size_t>(buffer.size()));
    // An empty array also ends here, since it has no room for a root offset, and is reported as a
    // record of 0 bytes.
    if (!fb::VerifyHymnBuffer(verifier)) {
        throw InvalidHymnRecord("Hymn record failed verification (" + std::to_string(bytes.size()) +
                                " bytes)");
    }
    const fb::Hymn* root = fb::GetHymn(data);
    // Moving the array hands over its allocation without relocating the bytes, so root stays valid
    // inside the new Hymn.
    return Hymn(std::move(buffer), root);
}

// Only the verification failure becomes std::nullopt; other exceptions, such as running out of
// memory, still reach the caller. A returned hymn may hold unknown enumeration values, which show
// up later on access.
std::optional<Hymn> Hymn::tryFromBytes(const QByteArray& bytes)
{
    try {
        return fromBytes(bytes);
    } catch (const InvalidHymnRecord&) {
        return std::nullopt;
    }
}

std::optional<QString> Hymn::id() const { return text(table_->id()); }
std::optional<QString> Hymn::title() const { return text(table_->title()); }
std::optional<QString> Hymn::number() const { return text(table_->number()); }
std::optional<Hymnal> Hymn::hymnal() const { return table<Hymnal>(buffer_, table_->hymnal()); }
std::optional<AssetFile> Hymn::titleSlide() const { return table<AssetFile>(buffer_, table_->title_slide()); }
std::optional<QList<AssetFile>> Hymn::smallPrint() const
{
    return tables<AssetFile>(buffer_, table_->small_print());
}
std::optional<QList<AssetFile>> Hymn::largePrint() const
{
    return tables<AssetFile>(buffer_, table_->large_print());
}
// Gives std::nullopt for a record without the vector and an empty list for a vector of length 0.
// Callers that need at least one part must test for both.
std::optional<QList<HymnPart>> Hymn::parts() const { return tables<HymnPart>(buffer_, table_->parts()); }
std::optional<Category> Hymn::category() const { return table<Category>(buffer_, table_->category()); }
std::optional<QList<Topic>> Hymn::topics() const { return tables<Topic>(buffer_, table_->topics()); }
std::optional<QList<Scripture>> Hymn::scriptures() const
{
    return tables<Scripture>(buffer_, table_->scriptures());
}
std::optional<QList<Stakeholder>> Hymn::stakeholders() const
{
    return tables<Stakeholder>(buffer_, table_->stakeholders());
}
std::optional<QList<Reference>> Hymn::links() const { return tables<Reference>(buffer_, table_->links()); }
// Unlike the other plain accessors of Hymn, this one can throw, because the stored status goes
// through the range check.
HymnStatus Hymn::status() const { return hymnStatusFromValue(stored(table_->status())); }
std::optional<Notation> Hymn::notation() const { return table<Notation>(buffer_, table_->notation()); }
std::optional<QString> Hymn::disclaimer() const { return text(table_->disclaimer()); }
std::optional<QString> Hymn::tuneName() const { return text(table_->tune_name()); }
std::optional<QString> Hymn::arrangement() const { return text(table_->arrangement()); }
std::uint16_t Hymn::schemaVersion() const { return table_->schema_version(); }
bool Hymn::embeddedBranding() const { return table_->embedded_branding(); }
std::optional<AssetFile> Hymn::smallPrintPdf() const
{
    return table<AssetFile>(buffer_, table_->small_print_pdf());
}
std::optional<AssetFile> Hymn::largePrintPdf() const
{
    return table<AssetFile>(buffer_, table_->large_print_pdf());
}

// Reads the whole record, nested tables and asset bytes included, so the cost grows with the
// record's size. One unknown enumeration value in the status, the notation or any part makes the
// entire call throw.
QString Hymn::toString() const
{
    return record("Hymn", {{"id", show(id())},
                           {"title", show(title())},
                           {"number", show(number())},
                           {"hymnal", show(hymnal())},
                           {"titleSlide", show(titleSlide())},
                           {"smallPrint", show(smallPrint())},
                           {"largePrint", show(largePrint())},
                           {"parts", show(parts())},
                           {"category", show(category())},
                           {"topics", show(topics())},
                           {"scriptures", show(scriptures())},
                           {"stakeholders", show(stakeholders())},
                           {"links", show(links())},
                           {"status", enumText(status())},
                           {"notation", show(notation())},
                           {"disclaimer", show(disclaimer())},
                           {"tuneName", show(tuneName())},
                           {"arrangement", show(arrangement())},
                           {"schemaVersion", QString::number(schemaVersion())},
                           {"embeddedBranding", show(embeddedBranding())},
                           {"smallPrintPdf", show(smallPrintPdf())},
                           {"largePrintPdf", show(largePrintPdf())}});
}

} // namespace vsp
