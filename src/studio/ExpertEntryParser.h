#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <variant>

namespace vsp {

/// One section of a shorthand line, as typed.
struct ExpertEntrySection {
    /// The hymn number, or the blank letter "B" or "W", in the case typed.
    QString head;
    /// After a hymn number the part codes as typed; after a blank letter the slide text, trimmed.
    /// Absent when the section has no ":"; empty for a ":" with nothing after it.
    std::optional<QString> tail;
    friend bool operator==(const ExpertEntrySection&, const ExpertEntrySection&) = default;
};

/// Why a line was rejected and where: the rejected part runs from `position` to the end of the
/// line. `position` is a UTF-16 index into the line (a QString index), as a text field counts.
struct ExpertEntryFailure {
    QString message;
    qsizetype position = 0;
    friend bool operator==(const ExpertEntryFailure&, const ExpertEntryFailure&) = default;
};

/// The outcome of one parse: the sections in the order typed, or (and then no sections) the failure.
struct ExpertEntryParse {
    QList<ExpertEntrySection> sections;
    std::optional<ExpertEntryFailure> failure;
    friend bool operator==(const ExpertEntryParse&, const ExpertEntryParse&) = default;
};

/// A hymn section, read for the script runner: the number to look up in the catalogue and the
/// arrangement to ask for. `partLabels` is absent (never an empty list) when the section names no
/// parts, so the hymn keeps its default order.
struct ExpertEntryHymnReference {
    QString number;
    std::optional<QStringList> partLabels;
    friend bool operator==(const ExpertEntryHymnReference&, const ExpertEntryHymnReference&) = default;
};

/// A "B" or "W" section, read for the script runner. `text` is "" when the section has none.
struct ExpertEntryBlankSlide {
    bool isWhite = false;
    QString text;
    friend bool operator==(const ExpertEntryBlankSlide&, const ExpertEntryBlankSlide&) = default;
};

using ExpertEntryRequest = std::variant<ExpertEntryHymnReference, ExpertEntryBlankSlide>;

/// The expert-entry shorthand: parsing, the validator's message and the failure position for the
/// red highlight, and the reading of sections for the script runner. The grammar is compiled in
/// (ExpertEntryDefinition.h) and a parse keeps no state, so every function may be called from any
/// thread at the same time. A rejected line is a result, never an exception.
class ExpertEntryParser {
public:
    /// The validator's message for a rejected line; the only one the grammar can give.
    static QString endOfInputExpected() { return QStringLiteral("end of input expected"); }

    /// Parses the line. An empty line gives no sections and no failure without being parsed.
    static ExpertEntryParse parseLine(const QString& line);
    /// The sections of the line; none for an empty or a rejected line.
    static QList<ExpertEntrySection> parse(const QString& line);
    /// Why and where the line is rejected, or none for an empty line and for a line that parses.
    /// Cheaper than parseLine: it builds no sections.
    static std::optional<ExpertEntryFailure> failure(const QString& line);
    /// The message of failure(line), or none.
    static std::optional<QString> validator(const QString& line);

    /// The part labels of hymn part codes such as "1C2": one label per character, in order ("1"
    /// gives "Verse 1", "C" "Chorus", "D" "Last Chorus", "R" "Refrain", "S" "Bridge", "A" "Amen",
    /// letters in either case); a character with no meaning adds nothing.
    static QStringList partLabels(QStringView codes);
    /// What the script runner makes of a section: "B" or "W" in either case is a blank slide,
    /// every other head a hymn number. Head and tail are trimmed first.
    static ExpertEntryRequest request(const ExpertEntrySection& section);
};

} // namespace vsp
