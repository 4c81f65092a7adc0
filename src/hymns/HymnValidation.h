#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vsp {

class Hymn;

/// The first bound that a verified record passes, as a phrase that completes "The hymn has …"
/// and names the bound ("a hymn title too long (1,048,576 characters; at most 1,000)", "too many
/// parts in one hymn (100,000; at most 1,000)"); none when it is within every bound. The bounds
/// are those of a service's hymn items (model/RecordLimits), so a hymn the studio takes in is
/// one it can put in a service and show: one line for the id, title, number, hymnal id and
/// title and each part's label, a slide text for each part's lyrics, and at most
/// kMaxHymnPartPages page pictures a part and kMaxHymnPages a hymn ("too many page pictures in
/// one hymn part (51; at most 50)"), each a slide of sheet music. The parts are counted
/// before any of them is read, and a text is decoded only when its bytes could pass its bound.
/// Any thread.
std::optional<QString> hymnRecordLimitBreach(const Hymn& hymn);

/// True when `bytes` hold a usable hymn record: at least 16 bytes, a buffer that passes
/// verification, within the bounds of hymnRecordLimitBreach, and at least one part; with
/// `requireScoreAssets` also a part with a page picture or a PDF that is not empty. A refused
/// buffer is logged at FINE on "vsp.hymns" ("Invalid hymn FlatBuffer payload (<n> bytes)", or
/// "Hymn record beyond the studio's bounds (<n> bytes): the hymn has …"). Never throws; any
/// thread.
bool isValidHymnFlatBuffer(const QByteArray& bytes, bool requireScoreAssets);

/// True when the id contains "custom" anywhere (case-sensitive), as every imported hymn's does.
bool isCustomHymnId(const QString& id);

} // namespace vsp
