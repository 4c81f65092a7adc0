#pragma once

// Readers of the hymn record (Hymn.fbs). Hymn records arrive from downloads, cache rows and
// user files, so a buffer is verified in full (flatbuffers::Verifier: every offset, length,
// string and nested table inside the buffer) before any field is read; a buffer that fails is
// invalid and is never read. After that the views below read straight from the buffer.
//
// Every view holds the shared record bytes and the position of its table, so it stays valid
// on its own; copies are cheap. Absent strings, tables and vectors read as std::nullopt,
// absent scalars as their defaults. Byte vectors are returned as copies. Enumeration fields
// are checked on access: a value outside the enumeration throws HymnEnumError. Any thread.

#include "Hymn_generated.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace vsp {

using HymnPartype = fb::HymnPartype;
using HymnStatus = fb::HymnStatus;
using Pitch = fb::Pitch;
using PitchDirection = fb::PitchDirection;

/// A buffer that is not a whole, well-formed hymn record.
class InvalidHymnRecord : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// An enumeration field whose stored value is not one of the enumeration's values.
class HymnEnumError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

/// The enumerator with that stored value; any other value throws HymnEnumError
/// ("Invalid value <n> for bit flag enum").
HymnPartype hymnPartypeFromValue(int value);
HymnStatus hymnStatusFromValue(int value);
Pitch pitchFromValue(int value);
PitchDirection pitchDirectionFromValue(int value);

/// "HymnPartype.Verse1", "HymnStatus.Browsable", ...
QString enumText(HymnPartype value);
QString enumText(HymnStatus value);
QString enumText(Pitch value);
QString enumText(PitchDirection value);

namespace detail {
template <class Table> class TableView {
public:
    TableView(QByteArray buffer, const Table* table)
        : buffer_(std::move(buffer))
        , table_(table)
    {
    }
    /// The generated table, for fields no view reads. Valid while this view lives.
    const Table& raw() const { return *table_; }

protected:
    QByteArray buffer_; // keeps the bytes under table_ alive
    const Table* table_;
};
} // namespace detail

class Hymnal : public detail::TableView<fb::Hymnal> {
public:
    using TableView::TableView;
    std::optional<QString> id() const;
    std::optional<QString> title() const;
    std::optional<QString> alias() const;
    /// "Hymnal{id: <id>, title: <title>, alias: <alias>}", "null" for absent values.
    QString toString() const;
};

class AssetFile : public detail::TableView<fb::AssetFile> {
public:
    using TableView::TableView;
    std::optional<QString> filename() const;
    /// A copy of the file's bytes.
    std::optional<QByteArray> data() const;
    std::optional<QString> mimeType() const;
    QString toString() const;
};

class HymnPart : public detail::TableView<fb::HymnPart> {
public:
    using TableView::TableView;
    HymnPartype type() const;
    std::optional<QString> label() const;
    std::optional<QString> content() const;
    std::optional<QList<AssetFile>> assets() const;
    std::optional<AssetFile> slidesPdf() const;
    QString toString() const;
};

class Category : public detail::TableView<fb::Category> {
public:
    using TableView::TableView;
    std::optional<QString> id() const;
    std::optional<QString> name() const;
    std::optional<QString> description() const;
    double price() const;
    QString toString() const;
};

class Topic : public detail::TableView<fb::Topic> {
public:
    using TableView::TableView;
    std::optional<QString> id() const;
    std::optional<QString> name() const;
    std::optional<QString> alias() const;
    QString toString() const;
};

class Scripture : public detail::TableView<fb::Scripture> {
public:
    using TableView::TableView;
    std::optional<QString> id() const;
    std::optional<QString> reference() const;
    QString toString() const;
};

class Stakeholder : public detail::TableView<fb::Stakeholder> {
public:
    using TableView::TableView;
    std::optional<QString> id() const;
    std::optional<QString> name() const;
    std::optional<QString> beginDate() const;
    std::optional<QString> endDate() const;
    std::optional<QString> type() const;
    double royalty() const;
    std::optional<QString> relationship() const;
    QString toString() const;
};

class Reference : public detail::TableView<fb::Reference> {
public:
    using TableView::TableView;
    std::optional<QString> id() const;
    std::optional<QString> url() const;
    std::optional<QString> type() const;
    std::optional<QString> name() const;
    std::optional<QString> description() const;
    std::optional<QString> author() const;
    QString toString() const;
};

class Notation : public detail::TableView<fb::Notation> {
public:
    using TableView::TableView;
    std::optional<QString> timeSignature() const;
    std::optional<QString> beatPattern() const;
    std::optional<QString> keySignature() const;
    std::optional<QString> startingBeat() const;
    Pitch startingPitch() const;
    PitchDirection startingPitchDirection() const;
    std::optional<QString> complexTime() const;
    QString toString() const;
};

class Hymn : public detail::TableView<fb::Hymn> {
public:
    /// Verifies `bytes` as a whole hymn record (no file identifier) and reads its root.
    /// Throws InvalidHymnRecord when the buffer fails; nothing of it is read then.
    static Hymn fromBytes(const QByteArray& bytes);
    /// Like fromBytes, std::nullopt for an invalid buffer.
    static std::optional<Hymn> tryFromBytes(const QByteArray& bytes);

    /// The whole record.
    const QByteArray& bytes() const { return buffer_; }

    std::optional<QString> id() const;
    std::optional<QString> title() const;
    std::optional<QString> number() const;
    std::optional<Hymnal> hymnal() const;
    std::optional<AssetFile> titleSlide() const;
    std::optional<QList<AssetFile>> smallPrint() const;
    std::optional<QList<AssetFile>> largePrint() const;
    std::optional<QList<HymnPart>> parts() const;
    std::optional<Category> category() const;
    std::optional<QList<Topic>> topics() const;
    std::optional<QList<Scripture>> scriptures() const;
    std::optional<QList<Stakeholder>> stakeholders() const;
    std::optional<QList<Reference>> links() const;
    HymnStatus status() const;
    std::optional<Notation> notation() const;
    std::optional<QString> disclaimer() const;
    std::optional<QString> tuneName() const;
    std::optional<QString> arrangement() const;
    std::uint16_t schemaVersion() const;
    bool embeddedBranding() const;
    std::optional<AssetFile> smallPrintPdf() const;
    std::optional<AssetFile> largePrintPdf() const;

    /// "Hymn{id: ..., title: ..., ...}" with all 22 fields in id order. Throws HymnEnumError
    /// when an enumeration field holds an unknown value.
    QString toString() const;

private:
    Hymn(QByteArray buffer, const fb::Hymn* root)
        : TableView(std::move(buffer), root)
    {
    }
};

} // namespace vsp
