/*
 * Times ExpertEntryParser on lines of 10,000 characters, both its parseLine and its failure call.
 * Each benchmark builds its line first and hands it to a shared timing loop, so building the text
 * is not in the measured time.
 */
#include "studio/ExpertEntryParser.h"

#include <benchmark/benchmark.h>

namespace {

// The field parses its whole text again on every keystroke, so a pasted 10,000-character line must
// stay far below a frame.
constexpr qsizetype kLineLength = 10'000;

// Appends whole pieces only, then pads with spaces to exactly the length: a 31-character piece
// fits 322 times into 10,000 (9,982), leaving 18 spaces. An empty piece would loop forever.
QString repeatedTo(const QString& piece, qsizetype length)
{
    QString line;
    while (line.size() + piece.size() <= length) {
        line += piece;
    }
    return line.leftJustified(length, u' ');
}

QString manySections()
{
    return repeatedTo(QStringLiteral("205:1C2; B:Welcome; 004:12; W; "), kLineLength);
}

// Holds back six characters for the closing 205:1X, so the line keeps the full length and the
// differing section comes last.
QString rejectedAtTheEnd()
{
    return repeatedTo(QStringLiteral("205:1C2; B:Welcome; 004:12; W; "), kLineLength - 6) +
           QStringLiteral("205:1X");
}

void parseLine(benchmark::State& st, const QString& line)
{
    for (auto _ : st) {
        // DoNotOptimize keeps the compiler from dropping a parse whose result is unused.
        benchmark::DoNotOptimize(vsp::ExpertEntryParser::parseLine(line));
    }
}

void failure(benchmark::State& st, const QString& line)
{
    for (auto _ : st) {
        benchmark::DoNotOptimize(vsp::ExpertEntryParser::failure(line));
    }
}

void BM_ParseLineManySections(benchmark::State& st)
{
    parseLine(st, manySections());
}

void BM_ParseLineManySectionsNonAscii(benchmark::State& st)
{
    parseLine(st, repeatedTo(QStringLiteral("205:1C2; B:Grüß Gott 🙏 日本語; W; "), kLineLength));
}

void BM_ParseLineRejectedAtTheEnd(benchmark::State& st)
{
    parseLine(st, rejectedAtTheEnd());
}

// The two characters of the prefix count towards the length, leaving 9,998 for the text.
void BM_ParseLineOneLongSlideText(benchmark::State& st)
{
    parseLine(st, QStringLiteral("B:") + QString(kLineLength - 2, u'x'));
}

void BM_ParseLineOneLongHymnNumber(benchmark::State& st)
{
    // The dotted number is tried first and gives its digits back before the plain one reads them.
    parseLine(st, QString(kLineLength, u'1'));
}

void BM_FailureManySections(benchmark::State& st)
{
    failure(st, manySections());
}

void BM_FailureRejectedAtTheEnd(benchmark::State& st)
{
    failure(st, rejectedAtTheEnd());
}

} // namespace

BENCHMARK(BM_ParseLineManySections);
BENCHMARK(BM_ParseLineManySectionsNonAscii);
BENCHMARK(BM_ParseLineRejectedAtTheEnd);
BENCHMARK(BM_ParseLineOneLongSlideText);
BENCHMARK(BM_ParseLineOneLongHymnNumber);
BENCHMARK(BM_FailureManySections);
BENCHMARK(BM_FailureRejectedAtTheEnd);
