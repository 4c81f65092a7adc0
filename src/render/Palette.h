#pragma once

#include <QByteArray>
#include <QStringList>

namespace vsp {

/// Up to seven of the most frequent, mutually distinct colours of an encoded picture, each as
/// "#RRGGBB" (upper case), most frequent first. Near-white and near-black pixels and pixels
/// with alpha below 128 are left out unless nothing else is left; a fully transparent or
/// undecodable picture gives an empty list.
///
/// Results are remembered by a digest of the picture's whole content (at most 256 pictures,
/// least recently used forgotten first). The memo is used on the application's main thread
/// only; a call from another thread computes without it.
QStringList extractTopColorsFromImage(const QByteArray& bytes);

/// Forgets every remembered palette (main thread only; for tests).
void clearPaletteCacheForTesting();

} // namespace vsp
