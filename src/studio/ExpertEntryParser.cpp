#include "studio/ExpertEntryParser.h"

#include "studio/ExpertEntryDefinition.h"

#include <QByteArray>
#include <cstddef>

namespace vsp {
namespace {

namespace pegtl = tao::pegtl;
using Grammar = ExpertEntryDefinition;

// Turns byte offsets of the UTF-8 form of the line into UTF-16 indexes of the line. Offsets must
// be asked for in rising order, which is the order the parse finds them in, so one walk serves.
class Utf16Positions {
public:
    Utf16Positions(const QByteArray& utf8, qsizetype utf16Size)
        : m_utf8(utf8)
        // Every UTF-16 unit takes at least one byte and only ASCII takes exactly one (QString::toUtf8
        // writes a lone surrogate as a one-byte "?"), so equal sizes mean the offsets agree.
        , m_identity(utf8.size() == utf16Size)
    {
    }

    qsizetype at(std::size_t byte)
    {
        if (m_identity) {
            return static_cast<qsizetype>(byte);
        }
        for (; m_byte < byte; ++m_byte) {
            const auto b = static_cast<unsigned char>(m_utf8[static_cast<qsizetype>(m_byte)]);
            if ((b & 0xC0) != 0x80) {
                // A lead byte starts a character: four-byte sequences are surrogate pairs.
                m_unit += b >= 0xF0 ? 2 : 1;
            }
        }
        return m_unit;
    }

private:
    const QByteArray& m_utf8;
    bool m_identity;
    std::size_t m_byte = 0;
    qsizetype m_unit = 0;
};

struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct PendingSection {
    ByteRange head;
    std::optional<ByteRange> tail;
    bool tailIsSlideText = false;
};

struct ParseState {
    ParseState(const QString& line, const QByteArray& utf8)
        : line(line)
        , base(utf8.constData())
        , positions(utf8, line.size())
    {
    }

    const QString& line;
    const char* base;
    Utf16Positions positions;
    // The section being tried, in byte offsets. Every branch sets its head first, so a failed
    // attempt never leaves a tail behind for the next one.
    PendingSection pending;
    // Sections are taken as soon as they match: start's repetition never gives one back, and a
    // rejected line drops them all.
    QList<ExpertEntrySection> sections;
    // Where start's repetition stands: the end of the last good section with its white space.
    std::size_t stop = 0;

    template<typename ActionInput> ByteRange range(const ActionInput& in) const
    {
        return {static_cast<std::size_t>(in.begin() - base), static_cast<std::size_t>(in.end() - base)};
    }

    // The text as typed, taken from the line itself so that nothing is lost in the UTF-8 round trip.
    QString slice(ByteRange range)
    {
        const qsizetype begin = positions.at(range.begin);
        return line.mid(begin, positions.at(range.end) - begin);
    }
};

template<typename Rule> struct Action : pegtl::nothing<Rule> {
};

template<> struct Action<Grammar::hymnNumber> {
    template<typename ActionInput> static void apply(const ActionInput& in, ParseState& s)
    {
        s.pending = PendingSection{.head = s.range(in), .tail = std::nullopt, .tailIsSlideText = false};
    }
};

template<> struct Action<Grammar::blank> {
    template<typename ActionInput> static void apply(const ActionInput& in, ParseState& s)
    {
        s.pending = PendingSection{.head = s.range(in), .tail = std::nullopt, .tailIsSlideText = false};
    }
};

template<> struct Action<Grammar::verses> {
    template<typename ActionInput> static void apply(const ActionInput& in, ParseState& s)
    {
        s.pending.tail = s.range(in);
    }
};

template<> struct Action<Grammar::slideText> {
    template<typename ActionInput> static void apply(const ActionInput& in, ParseState& s)
    {
        s.pending.tail = s.range(in);
        s.pending.tailIsSlideText = true;
    }
};

template<> struct Action<Grammar::section> {
    template<typename ActionInput> static void apply(const ActionInput&, ParseState& s)
    {
        ExpertEntrySection section{.head = s.slice(s.pending.head), .tail = std::nullopt};
        if (s.pending.tail) {
            QString tail = s.slice(*s.pending.tail);
            section.tail = s.pending.tailIsSlideText ? tail.trimmed() : std::move(tail);
        }
        s.sections.append(std::move(section));
    }
};

template<> struct Action<Grammar::paddedSection> {
    template<typename ActionInput> static void apply(const ActionInput& in, ParseState& s)
    {
        s.stop = s.range(in).end;
    }
};

// Only where start's repetition stops, for the validator and the highlight.
template<typename Rule> struct StopAction : pegtl::nothing<Rule> {
};

template<> struct StopAction<Grammar::paddedSection> : Action<Grammar::paddedSection> {
};

ExpertEntryFailure failureAt(ParseState& state)
{
    // start's repetition never fails, so only the end of the line can have been missed.
    return {.message = ExpertEntryParser::endOfInputExpected(), .position = state.positions.at(state.stop)};
}

} // namespace

ExpertEntryParse ExpertEntryParser::parseLine(const QString& line)
{
    if (line.isEmpty()) {
        return {};
    }
    const QByteArray utf8 = line.toUtf8();
    ParseState state(line, utf8);
    pegtl::memory_input<pegtl::tracking_mode::lazy> in(utf8.constData(),
                                                       static_cast<std::size_t>(utf8.size()), "expert entry");
    if (!pegtl::parse<Grammar::start, Action>(in, state)) {
        return {.sections = {}, .failure = failureAt(state)};
    }
    return {.sections = std::move(state.sections), .failure = std::nullopt};
}

QList<ExpertEntrySection> ExpertEntryParser::parse(const QString& line)
{
    return parseLine(line).sections;
}

std::optional<ExpertEntryFailure> ExpertEntryParser::failure(const QString& line)
{
    if (line.isEmpty()) {
        return std::nullopt;
    }
    // The field asks on every keystroke; without the section actions nothing is allocated.
    const QByteArray utf8 = line.toUtf8();
    ParseState state(line, utf8);
    pegtl::memory_input<pegtl::tracking_mode::lazy> in(utf8.constData(),
                                                       static_cast<std::size_t>(utf8.size()), "expert entry");
    if (!pegtl::parse<Grammar::start, StopAction>(in, state)) {
        return failureAt(state);
    }
    return std::nullopt;
}

std::optional<QString> ExpertEntryParser::validator(const QString& line)
{
    const std::optional<ExpertEntryFailure> rejected = failure(line);
    return rejected ? std::optional<QString>(rejected->message) : std::nullopt;
}

QStringList ExpertEntryParser::partLabels(QStringView codes)
{
    QStringList labels;
    for (const QChar c : codes) {
        const char16_t u = c.toUpper().unicode();
        if (u >= u'0' && u <= u'9') {
            labels.append(QStringLiteral("Verse ") + c);
        } else if (u == u'C') {
            labels.append(QStringLiteral("Chorus"));
        } else if (u == u'D') {
            labels.append(QStringLiteral("Last Chorus"));
        } else if (u == u'R') {
            labels.append(QStringLiteral("Refrain"));
        } else if (u == u'S') {
            labels.append(QStringLiteral("Bridge"));
        } else if (u == u'A') {
            labels.append(QStringLiteral("Amen"));
        }
    }
    return labels;
}

ExpertEntryRequest ExpertEntryParser::request(const ExpertEntrySection& section)
{
    const QString head = section.head.trimmed();
    const QString tail = section.tail.value_or(QString()).trimmed();
    const QString tone = head.toUpper();
    if (tone == u"B" || tone == u"W") {
        return ExpertEntryBlankSlide{.isWhite = tone == u"W", .text = tail};
    }
    ExpertEntryHymnReference hymn{.number = head, .partLabels = std::nullopt};
    if (QStringList labels = partLabels(tail); !labels.isEmpty()) {
        hymn.partLabels = std::move(labels);
    }
    return hymn;
}

} // namespace vsp
