// Whether bytes are a whole PNG or JPEG file, read to its end without decoding a pixel. The
// library embeds pictures as they are, so a picture cut short or with a damaged chunk would reach
// every program that opens the presentation; the studio asks the same question before it hands a
// picture over.
#pragma once

#include <string_view>

namespace tamarind {

enum class PictureKind { none, png, jpeg };

/// png for a PNG whose chunks are whole with matching CRCs from the header chunk to IEND; jpeg
/// for a JPEG whose markers are well formed from SOI to EOI; none for anything else (a header
/// alone, a file cut short, other formats). Pure; any thread.
PictureKind wholePictureKind(std::string_view bytes);

} // namespace tamarind
