#include "model/NaturalCompare.h"

namespace vsp {
namespace {

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

/// The run starting at `pos`: a maximal run of digits or of non-digits.
QStringView nextRun(QStringView text, qsizetype pos)
{
    const bool digits = isAsciiDigit(text[pos]);
    qsizetype end = pos + 1;
    while (end < text.size() && isAsciiDigit(text[end]) == digits) {
        ++end;
    }
    return text.mid(pos, end - pos);
}

int sign(qsizetype v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Compares two digit runs by value without converting them to a machine integer, so a run of
// any length (a pasted serial number, a catalogue id) orders correctly instead of overflowing.
int compareDigitRuns(QStringView a, QStringView b)
{
    auto stripZeros = [](QStringView run) {
        qsizetype i = 0;
        while (i < run.size() && run[i] == u'0') {
            ++i;
        }
        return run.mid(i);
    };
    const QStringView x = stripZeros(a);
    const QStringView y = stripZeros(b);
    if (x.size() != y.size()) {
        return sign(x.size() - y.size());
    }
    // Same length, digits only: code-unit order is numeric order.
    return sign(x.compare(y, Qt::CaseSensitive));
}

} // namespace

int naturalCompare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView runA = nextRun(a, i);
        const QStringView runB = nextRun(b, j);
        int c = 0;
        if (isAsciiDigit(runA[0]) && isAsciiDigit(runB[0])) {
            c = compareDigitRuns(runA, runB);
        } else {
            c = sign(runA.compare(runB, Qt::CaseSensitive));
        }
        if (c != 0) {
            return c;
        }
        i += runA.size();
        j += runB.size();
    }
    // Every shared run was equal: the text with runs left over comes second.
    const bool aHasMore = i < a.size();
    const bool bHasMore = j < b.size();
    return aHasMore == bHasMore ? 0 : (aHasMore ? 1 : -1);
}

} // namespace vsp
