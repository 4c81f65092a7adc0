#pragma once

// How the slide compiler breaks a text into display lines and a hymn part into stanzas, as
// visitors over views of the text: the compiler builds its lines from them, and the readers of
// outside files count slides with them without building a string per line.

#include "hymns/TextSpace.h"

#include <QStringView>
#include <algorithm>
#include <cstddef>

namespace vsp {

/// Lines longer than this many UTF-16 code units are wrapped at spaces.
inline constexpr int maxLyricLineLength = 58;

namespace lyrics {

inline bool endsSentence(QChar c) { return c == u'.' || c == u'!' || c == u'?' || c == u';'; }

// The lines below are views into the text, visited in order without copying it: counting the
// slides of a text from outside (a file, the autosave) must not cost a string per line.

/// Visits the pieces of `line` broken at single spaces into pieces of at most 58 characters; a
/// longer word stands alone, unbroken. Every piece is the original text between its first and
/// last word, so the spaces inside it are kept as they were.
template <class Visit> void forEachWrappedLine(QStringView line, Visit&& visit)
{
    qsizetype start = 0;
    qsizetype size = 0; // the piece so far: line.mid(start, size); none while 0
    qsizetype from = 0;
    while (true) {
        const qsizetype space = line.indexOf(u' ', from);
        const qsizetype wordSize = (space < 0 ? line.size() : space) - from;
        if (size == 0) {
            start = from;
            size = wordSize;
        } else if (size + 1 + wordSize > maxLyricLineLength) {
            visit(line.mid(start, size));
            start = from;
            size = wordSize;
        } else {
            size += 1 + wordSize;
        }
        if (space < 0) {
            break;
        }
        from = space + 1;
    }
    if (size > 0) {
        visit(line.mid(start, size));
    }
}

template <class Visit> void visitLine(QStringView piece, Visit& visit)
{
    const QStringView trimmed = piece.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    if (trimmed.size() <= maxLyricLineLength) {
        visit(trimmed);
    } else {
        forEachWrappedLine(trimmed, visit);
    }
}

/// Visits the display lines of compileLyricsIntoLines in order.
template <class Visit> void forEachLyricLine(QStringView text, Visit&& visit)
{
    if (text.contains(u'\n')) {
        qsizetype from = 0;
        while (true) {
            const qsizetype end = text.indexOf(u'\n', from);
            visitLine(text.mid(from, (end < 0 ? text.size() : end) - from), visit);
            if (end < 0) {
                return;
            }
            from = end + 1;
        }
    }
    // Sentences: split at each run of white space that follows a sentence mark.
    qsizetype start = 0;
    qsizetype i = 1;
    while (i < text.size()) {
        if (isPatternSpace(text[i]) && endsSentence(text[i - 1])) {
            visitLine(text.mid(start, i - start), visit);
            while (i < text.size() && isPatternSpace(text[i])) {
                ++i;
            }
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) {
        visitLine(text.mid(start), visit);
    }
}

inline std::size_t lyricLineCount(QStringView text)
{
    std::size_t count = 0;
    forEachLyricLine(text, [&count](QStringView) { ++count; });
    return count;
}

/// Visits the stanzas of a hymn part's lyrics (separated by a blank line) that hold text.
template <class Visit> void forEachStanza(QStringView content, Visit&& visit)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype end = content.indexOf(u"\n\n", from);
        const QStringView stanza = content.mid(from, (end < 0 ? content.size() : end) - from);
        if (!stanza.trimmed().isEmpty()) {
            visit(stanza);
        }
        if (end < 0) {
            return;
        }
        from = end + 2;
    }
}

inline std::size_t slidesOfLines(std::size_t lines, int linesPerSlide)
{
    const auto perSlide = std::size_t(std::max(1, linesPerSlide));
    return (lines + perSlide - 1) / perSlide;
}

} // namespace lyrics
} // namespace vsp
