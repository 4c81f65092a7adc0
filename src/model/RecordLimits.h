#pragma once

// The bounds that texts and lists from outside are held to, shared by the service's limits
// (documents/ServiceLimits) and the hymn records (hymns/HymnValidation), so a hymn the studio
// takes in is one it can put in a service; and the phrases that name a passed bound.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vsp {

/// Parts of one hymn (its offered parts, its arranged parts, its footers each).
inline constexpr std::size_t kMaxHymnParts = 1'000;
/// Page pictures of one hymn part, and of all parts of one hymn together. A part of a hymnal
/// (a verse, a refrain) is printed on one page, rarely on two or three; a whole hymn on a few,
/// and a long anthem on a few dozen: the bounds leave a tenfold margin over the longest. Each
/// page is a slide of a hymn shown as sheet music, so the pages also count towards a service's
/// slides (hymns/SlideCounts).
inline constexpr std::size_t kMaxHymnPartPages = 50;
inline constexpr std::size_t kMaxHymnPages = 500;
/// One-line texts: ids, labels, titles, hymn numbers, part labels, footers, colours and names.
inline constexpr qsizetype kMaxServiceLineChars = 1'000;
/// Texts of slides and notes (the text of 100,000 slides fits).
inline constexpr qsizetype kMaxServiceTextChars = qsizetype(16) * 1024 * 1024;

/// "10,001": counts as the bounds' messages write them.
QString limitCount(std::uint64_t n);

/// "too many <what> (<n>; at most <most>)" when `n` passes `most`, else none.
std::optional<QString> countLimitBreach(const char* what, std::uint64_t n, std::uint64_t most);

/// "<what> too long (<n> characters; at most <most>)" when `text` is longer than `most`, else
/// none.
std::optional<QString> textLimitBreach(const char* what, const QString& text, qsizetype most);

} // namespace vsp
