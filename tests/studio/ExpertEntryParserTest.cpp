/*
 * Checks the shorthand parser, which splits a typed line such as "205:1C2; B:Welcome" into
 * sections with a head and an optional tail, then turns part codes into labels and sections into
 * requests for hymns or blank slides. Tables of accepted and rejected lines are run through
 * parseLine(), and parse(), failure() and validator() must agree with it. Further tests cover the
 * grammar itself, odd Unicode input and the later steps. A line is taken as a whole: one bad
 * section leaves no sections at all, only a failure with its position.
 */
#include "studio/ExpertEntryParser.h"

#include "studio/ExpertEntryDefinition.h"

#include <cctype>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <tao/pegtl/contrib/analyze.hpp>

// Readable failures: gtest would print a QString as its bytes.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vsp {

// Lives in the type's own namespace so that gtest finds it by argument lookup. An absent tail
// prints as {205} and an empty one as {205 : ""}, since the parser tells the two apart.
void PrintTo(const ExpertEntrySection& s, std::ostream* os)
{
    *os << "{" << s.head.toStdString();
    if (s.tail) {
        *os << " : \"" << s.tail->toStdString() << '"';
    }
    *os << "}";
}

namespace {

using Sections = QList<ExpertEntrySection>;

// Leaving out the tail means there was no colon; "" means a colon with nothing after it.
ExpertEntrySection sec(const char* head, std::optional<const char*> tail = std::nullopt)
{
    ExpertEntrySection s{.head = QString::fromUtf8(head), .tail = std::nullopt};
    if (tail) {
        s.tail = QString::fromUtf8(*tail);
    }
    return s;
}

TEST(ExpertEntryGrammar, HasNoRuleThatCanLoopWithoutConsuming)
{
    // PEGTL's analysis returns the number of rules that could recurse or repeat without consuming
    // input. Such a rule could hang the parser on some line.
    EXPECT_EQ(tao::pegtl::analyze<ExpertEntryDefinition::start>(), 0u);
}

struct AcceptedCase {
    const char* line;
    Sections sections;
};

TEST(ExpertEntryParser, AcceptedLinesGiveTheirSections)
{
    // Heads and tails keep their case, repeated sections stay, blanks around them go, and only the
    // first colon divides: "B: Time: 10:30" has the tail "Time: 10:30". A semicolon at the end
    // adds no empty section.
    const AcceptedCase cases[] = {
        {"205:1C2", {sec("205", "1C2")}},
        {"205", {sec("205")}},
        {"205:", {sec("205", "")}},
        {"205 : 1c2d", {sec("205", "1c2d")}},
        {"205:1C1C", {sec("205", "1C1C")}},
        {"004:12", {sec("004", "12")}},
        {"205C", {sec("205C")}},
        {"12.3b", {sec("12.3b")}},
        {"205A:sA", {sec("205A", "sA")}},
        {"B", {sec("B")}},
        {"b", {sec("b")}},
        {"B:", {sec("B", "")}},
        {"W:  Welcome  ", {sec("W", "Welcome")}},
        {"B: Time: 10:30", {sec("B", "Time: 10:30")}},
        {"205:1C2; B:Welcome; 004:12; W;",
         {sec("205", "1C2"), sec("B", "Welcome"), sec("004", "12"), sec("W")}},
        {"205; 999; W", {sec("205"), sec("999"), sec("W")}},
        {"205;205", {sec("205"), sec("205")}},
        {"  205 ;\t206 ;  ", {sec("205"), sec("206")}},
        // Non-ASCII slide text and Unicode white space (no-break space, em space, ideographic space).
        {"B:\u00A0Grüß Gott 🙏\u2003; W:\u3000Ünïcode", {sec("B", "Grüß Gott 🙏"), sec("W", "Ünïcode")}},
        {"205\u00A0:\u20021", {sec("205", "1")}},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        SCOPED_TRACE(c.line);
        const ExpertEntryParse result = ExpertEntryParser::parseLine(line);
        EXPECT_EQ(result.failure, std::nullopt);
        EXPECT_EQ(result.sections, c.sections);
        // The three shortcuts must tell the same story as parseLine().
        EXPECT_EQ(ExpertEntryParser::parse(line), c.sections);
        EXPECT_EQ(ExpertEntryParser::failure(line), std::nullopt);
        EXPECT_EQ(ExpertEntryParser::validator(line), std::nullopt);
    }
}

struct RejectedCase {
    const char* line;
    qsizetype position; // UTF-16 index where the red highlight starts
};

TEST(ExpertEntryParser, RejectedLinesFailWhereTheFirstBadSectionStarts)
{
    // The position is the start of the failing section after its leading blanks, not the offending
    // character. In "205:1C2; B:Hi; 7 8" the first two sections take 9 and 6 units with their
    // separators, giving 15. In "B:🙏🙏; 7 8" each emoji counts two units, so 2 + 4 + 2 gives 8.
    const RejectedCase cases[] = {
        {"205 206", 0},
        {"205;;206", 4},
        {";205", 0},
        {"205:1X", 0},
        {"Bob", 0},
        {"12.:1", 0},
        {"   ", 0},
        {"  205 X", 0},
        {"205:1C2; B:Hi; 7 8", 15},
        {"205;  206:1 2", 6},
        {"12.3b4", 0},
        {"205:1C2; B1", 9},
        // Characters before the failure that take more than one UTF-8 byte, or two UTF-16 units.
        {"B:Grüß; 7 8", 8},
        {"B:🙏🙏; 7 8", 8},
        {"W:日本語;\u3000205:X", 7},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        SCOPED_TRACE(c.line);
        const ExpertEntryParse result = ExpertEntryParser::parseLine(line);
        EXPECT_TRUE(result.sections.isEmpty());
        // An ASSERT, because the lines below dereference the failure.
        ASSERT_TRUE(result.failure.has_value());
        // The same message is expected whatever is wrong with the line; only the position tells
        // the cases apart.
        EXPECT_EQ(result.failure->message, "end of input expected");
        EXPECT_EQ(result.failure->position, c.position);
        EXPECT_TRUE(ExpertEntryParser::parse(line).isEmpty());
        EXPECT_EQ(ExpertEntryParser::failure(line), result.failure);
        EXPECT_EQ(ExpertEntryParser::validator(line), "end of input expected");
    }
}

TEST(ExpertEntryParser, EmptyLineGivesNothingAndNoFailure)
{
    // An empty line is not an error, unlike a line of blanks, which the table above rejects at
    // position 0.
    EXPECT_EQ(ExpertEntryParser::parseLine(QString()), ExpertEntryParse{});
    EXPECT_EQ(ExpertEntryParser::failure(QString()), std::nullopt);
    EXPECT_EQ(ExpertEntryParser::validator(QString()), std::nullopt);
}

TEST(ExpertEntryParser, LoneSurrogatesKeepPositionsAndTextAsTyped)
{
    // A field can hold half a surrogate pair while the user is typing or pasting.
    const QString lone(QChar(0xD800));
    // Three UTF-16 units, the middle one invalid alone. A round trip through ordinary UTF-8 would
    // replace it and change the text.
    const QString text = QStringLiteral("é") + lone + QStringLiteral("b");
    EXPECT_EQ(ExpertEntryParser::parse(QStringLiteral("B:") + text + QStringLiteral("; W")),
              (Sections{{.head = "B", .tail = text}, sec("W")}));

    const auto failure =
        ExpertEntryParser::parseLine(QStringLiteral("B:") + text + QStringLiteral("; 7 8")).failure;
    ASSERT_TRUE(failure.has_value());
    // "B:" takes 2 units, the text 3 and "; " 2, so the bad section starts at 7.
    EXPECT_EQ(failure->position, 7);
}

TEST(ExpertEntryParser, WhiteSpaceIsTheSetQtTrims)
{
    // The slide text is trimmed with QString::trimmed, the grammar skips its own set: both must
    // be the same characters, or a line would parse but keep or lose the wrong blanks.
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
        const QChar c(static_cast<char16_t>(cp));
        // Left out are characters that may follow "205" without being blanks: digits and letters,
        // as in "205A", and the colon. The semicolon stays in, since "205;;W" is rejected and it
        // is no white space either. Surrogates are no characters on their own.
        if (c.isSurrogate() || (cp < 0x80 && (std::isalnum(static_cast<int>(cp)) || cp == ':'))) {
            continue;
        }
        // "205", the character and ";W" parse only if the grammar skips that character as a blank.
        const bool parses =
            !ExpertEntryParser::parse(QStringLiteral("205") + c + QStringLiteral(";W")).isEmpty();
        EXPECT_EQ(parses, c.isSpace()) << "U+" << std::hex << static_cast<unsigned>(cp);
    }
}

struct LabelCase {
    const char* codes;
    QStringList labels;
};

TEST(ExpertEntryParser, PartCodesGiveTheirLabelsInOrder)
{
    // Digits become verses, and letters work in either case. Unknown codes are skipped here, so
    // "1X2" gives two verses, although the grammar rejects a line with such a code before it gets
    // this far.
    const LabelCase cases[] = {
        {"1C2", {"Verse 1", "Chorus", "Verse 2"}},
        {"1c2d", {"Verse 1", "Chorus", "Verse 2", "Last Chorus"}},
        {"12", {"Verse 1", "Verse 2"}},
        {"1C1C", {"Verse 1", "Chorus", "Verse 1", "Chorus"}},
        {"0RSA", {"Verse 0", "Refrain", "Bridge", "Amen"}},
        {"1X2", {"Verse 1", "Verse 2"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes);
        EXPECT_EQ(ExpertEntryParser::partLabels(QString::fromUtf8(c.codes)), c.labels);
    }
}

TEST(ExpertEntryParser, SectionsReadAsHymnReferencesAndBlankSlides)
{
    // Numbers stay text, so "004" keeps its zeros. "206:" has an empty tail and still asks for no
    // particular parts, just like "205" without a colon. For blank slides, an absent tail becomes
    // empty text.
    const QList<ExpertEntryRequest> expected = {
        ExpertEntryHymnReference{.number = "205", .partLabels = QStringList{"Verse 1", "Chorus", "Verse 2"}},
        ExpertEntryBlankSlide{.isWhite = false, .text = "Welcome"},
        ExpertEntryHymnReference{.number = "004", .partLabels = QStringList{"Verse 1", "Verse 2"}},
        ExpertEntryBlankSlide{.isWhite = true, .text = ""},
        ExpertEntryHymnReference{.number = "205", .partLabels = std::nullopt},
        ExpertEntryHymnReference{.number = "206", .partLabels = std::nullopt},
        ExpertEntryBlankSlide{.isWhite = false, .text = ""},
        ExpertEntryBlankSlide{.isWhite = true, .text = "Hi"},
    };
    QList<ExpertEntryRequest> requests;
    // Each section gives one request in the order typed, so the lists can be compared as a whole.
    for (const auto& s : ExpertEntryParser::parse("205:1C2; B:Welcome; 004:12; W; 205; 206:; b; w: Hi ")) {
        requests.append(ExpertEntryParser::request(s));
    }
    EXPECT_EQ(requests, expected);
}

} // namespace
} // namespace vsp
