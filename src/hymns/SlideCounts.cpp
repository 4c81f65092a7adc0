#include "hymns/SlideCounts.h"

#include "hymns/LyricLines.h"

#include <algorithm>

namespace vsp {

using lyrics::forEachStanza;
using lyrics::lyricLineCount;
using lyrics::slidesOfLines;

std::size_t textItemSlideCount(QStringView content, int linesPerSlide)
{
    return std::max<std::size_t>(1, slidesOfLines(lyricLineCount(content), linesPerSlide));
}

std::size_t lyricPartSlideCount(QStringView content, int linesPerSlide)
{
    std::size_t slides = 0;
    forEachStanza(
        content, [&](QStringView stanza) { slides += slidesOfLines(lyricLineCount(stanza), linesPerSlide); });
    return std::max<std::size_t>(1, slides);
}

} // namespace vsp
