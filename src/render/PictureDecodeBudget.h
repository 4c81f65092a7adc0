#pragma once

// How large a decoded picture may be where it is kept in a cache of decoded pictures.

#include "render/PictureDecoder.h"

#include <algorithm>

namespace vsp {

/// `limits` with maxPixels lowered so that one decoded picture (4 bytes a pixel) takes at most
/// half of a cache of `cacheBytes`: a picture that could never be cached would be decoded again
/// on every paint.
inline DecodeLimits limitsFittingCache(DecodeLimits limits, qint64 cacheBytes)
{
    limits.maxPixels = std::clamp<qint64>(cacheBytes / 4 / 2, 1, std::max<qint64>(1, limits.maxPixels));
    return limits;
}

} // namespace vsp
