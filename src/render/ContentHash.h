#pragma once

#include <QByteArrayView>
#include <QString>

namespace vsp {

/// A 128-bit digest of the bytes, as "<byte count>_<32 lower-case hex digits>".
///
/// Not cryptographic: it identifies content for in-memory caches (open PDF documents, picture
/// palettes, rendered slides), where the byte count and four mixed 32-bit lanes make accidental
/// collisions negligible. Pure; any thread.
QString hashBytes(QByteArrayView bytes);

} // namespace vsp
