#pragma once

#include <QByteArray>
#include <QString>

namespace vsp {

/// True when `bytes` hold a usable hymn record: at least 16 bytes, a buffer that passes
/// verification, and at least one part; with `requireScoreAssets` also a part with a page
/// picture or a PDF that is not empty. A refused buffer is logged at FINE on "vsp.hymns" as
/// "Invalid hymn FlatBuffer payload (<n> bytes)". Never throws; any thread.
bool isValidHymnFlatBuffer(const QByteArray& bytes, bool requireScoreAssets);

/// True when the id contains "custom" anywhere (case-sensitive), as every imported hymn's does.
bool isCustomHymnId(const QString& id);

} // namespace vsp
