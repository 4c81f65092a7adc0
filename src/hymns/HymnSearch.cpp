/*
 * Ranks hymns against typed search text and finds a single hymn by its number. A search trims and
 * lower-cases the query once, splits it into tokens, then scores each allowed entry: the number
 * and id come first, and that result feeds the title comparison, which raises it or puts a title
 * score in its place. Entries scoring zero are dropped, the rest are sorted by falling score and
 * then by number. The single lookup uses no scores; it makes up to three passes over the list,
 * from exact text to looser forms.
 */
#include "hymns/HymnSearch.h"
#include "hymns/TextSpace.h"

#include "model/NaturalCompare.h"

#include <QRegularExpression>
#include <QStringView>
#include <algorithm>
#include <vector>

namespace vsp {
namespace {

// QChar::isDigit would also accept digits of other scripts, which the comparisons with '0' and the
// digit-by-digit matching do not expect.
bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
bool isAsciiLetter(QChar c)
{
    return (c.unicode() >= u'a' && c.unicode() <= u'z') || (c.unicode() >= u'A' && c.unicode() <= u'Z');
}

bool isTokenSeparator(QChar c)
{
    return isPatternSpace(c) || c == u',' || c == u'.' || c == u'_' || c == u'-' || c == u':' || c == u';';
}

// The extra characters here do not split a query: "lord!" stays one token, and Query then marks it
// as unable to fit in a title word.
bool isTitleWordSeparator(QChar c)
{
    switch (c.unicode()) {
    case u'!':
    case u'?':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'"':
    case 0x201C:
    case 0x201D:
        return true;
    default:
        return isTokenSeparator(c);
    }
}

/// The digits of `text` without leading zeros, and whether it has any digit at all. Digit
/// strings are compared as text, so a long run of digits never overflows a machine integer.
struct DigitValue {
    // Empty both for "000" and for text without digits; hasDigits tells the two apart.
    QString significant;
    bool hasDigits = false;
};

DigitValue digitValueOf(QStringView text)
{
    // Digits are joined across whatever stands between them, so "s-205a" gives "205" and "4.1"
    // gives "41".
    DigitValue value;
    for (QChar c : text) {
        if (!isAsciiDigit(c)) {
            continue;
        }
        value.hasDigits = true;
        if (c != u'0' || !value.significant.isEmpty()) {
            value.significant += c;
        }
    }
    return value;
}

/// Whether the digits of `text` have the value `query` has, without building a string.
bool sameDigitValue(const DigitValue& query, QStringView text)
{
    // Counts the query digits already met. For the query "7", "s-007" skips its zeros and matches,
    // while "70" fails at the surplus 0.
    qsizetype matched = 0;
    bool hasDigits = false;
    bool leading = true;
    for (QChar c : text) {
        if (!isAsciiDigit(c)) {
            continue;
        }
        hasDigits = true;
        if (leading && c == u'0') {
            continue;
        }
        leading = false;
        if (matched >= query.significant.size() || query.significant[matched] != c) {
            return false;
        }
        ++matched;
    }
    // Without hasDigits, an all-zero query, whose significant part is empty, would match text that
    // has no digits.
    return hasDigits && matched == query.significant.size();
}

/// The trailing digits of a number and one optional letter after them ("s-205a" gives
/// "205a"); without such a tail, the number without its leading non-digits.
QStringView numberTail(QStringView n)
{
    qsizetype end = n.size();
    if (end > 0 && isAsciiLetter(n[end - 1])) {
        --end;
    }
    qsizetype start = end;
    while (start > 0 && isAsciiDigit(n[start - 1])) {
        --start;
    }
    if (start < end) {
        return n.mid(start);
    }
    // Reached when no digit precedes the end or its one letter: "205ab" is returned whole, and
    // text without digits gives an empty view.
    qsizetype first = 0;
    while (first < n.size() && !isAsciiDigit(n[first])) {
        ++first;
    }
    return n.mid(first);
}

struct Token {
    QString text;
    // A token holding a title-word separator can never lie inside a title word.
    bool fitsInWord = true;
};

struct Query {
    // Must stay declared before digits, which is initialised from it; members are initialised in
    // declaration order.
    QString q;
    DigitValue digits;
    std::vector<Token> tokens;

    explicit Query(const QString& query)
        : q(query.trimmed().toLower())
        , digits(digitValueOf(q))
    {
        qsizetype i = 0;
        while (i < q.size()) {
            while (i < q.size() && isTokenSeparator(q[i])) {
                ++i;
            }
            qsizetype end = i;
            while (end < q.size() && !isTokenSeparator(q[end])) {
                ++end;
            }
            // Trailing separators leave end equal to i, so no empty token is stored. Repeated
            // words are kept and each counts.
            if (end > i) {
                Token token{q.mid(i, end - i)};
                token.fitsInWord = std::none_of(token.text.cbegin(), token.text.cend(), isTitleWordSeparator);
                tokens.push_back(std::move(token));
            }
            i = end;
        }
    }
};

// Expects lower-case n and i and a non-empty query, since endsWith accepts an empty one for every
// entry. The strongest rule comes first: for "s-205a", the query "205a" equals the tail (3000),
// "205" has the same digit value (2500), and "20" can still start the tail (2000).
double numberScore(const Query& query, QStringView n, QStringView i)
{
    const QStringView q(query.q);
    const QStringView tail = numberTail(n);
    if (n == q || tail == q) {
        return 3000;
    }
    if (query.digits.hasDigits && (sameDigitValue(query.digits, n) || sameDigitValue(query.digits, i))) {
        return 2500;
    }
    if (n.endsWith(q) || i.endsWith(q) || tail.endsWith(q)) {
        return 2200;
    }
    if (n.startsWith(q) || tail.startsWith(q)) {
        return 2000;
    }
    if (n.contains(q)) {
        return 1800;
    }
    return 0;
}

// Greedy: each query character takes its first occurrence after the previous one. "ag" in "amazing
// grace" scores 35 for the initial a (10 + 5 + 20) and 15 for the g ending "amazing", so 150 with
// the final 100.
double fuzzySubsequenceScore(QStringView q, QStringView t)
{
    qsizetype p = 0;
    int run = 0;
    double sum = 0;
    for (qsizetype idx = 0; idx < t.size() && p < q.size(); ++idx) {
        if (t[idx] != q[p]) {
            run = 0;
            continue;
        }
        ++run;
        ++p;
        const bool startsWord = idx == 0 || t[idx - 1] == u' ' || t[idx - 1] == u'-';
        sum += 10 + 5 * run + (startsWord ? 20 : 0);
    }
    return p == q.size() ? sum + 100 : 0;
}

/// `text` in lower case, written into `buffer` when it is plain ASCII so that scoring a whole
/// catalogue allocates nothing per entry; other text takes QString's full case mapping.
QStringView lowered(QStringView text, QString& buffer)
{
    // The result points into `buffer` and holds only until that buffer is written again.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        buffer = text.toString().toLower();
        return buffer;
    }
    buffer.resize(text.size());
    QChar* out = buffer.data();
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t c = text[k].unicode();
        out[k] = QChar(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c);
    }
    return buffer;
}

/// Reused buffers for the lower-cased forms of one entry at a time.
struct Scratch {
    // Each field has its own buffer because matchScore holds all three views at once.
    QString number;
    QString title;
    QString id;
};

double matchScore(const Query& query, const HymnMetadata& hymn, Scratch& scratch)
{
    const QStringView n = lowered(QStringView(hymn.number).trimmed(), scratch.number);
    const QStringView t = lowered(QStringView(hymn.title).trimmed(), scratch.title);
    const QStringView i = lowered(hymn.id, scratch.id);
    const QStringView q(query.q);
    const double s = numberScore(query, n, i);

    // A non-zero number score is at least 1800, above the base of the next three title rules, so
    // there a number match gets the bonus and other entries get the base.
    double r = s;
    if (t == q) {
        r = s >= 1600 ? s + 400 : 1600;
    } else if (t.startsWith(q)) {
        r = s >= 1400 ? s + 300 : 1400;
    } else if (t.contains(q)) {
        // The longer the query is relative to the title, the higher the score: "grace" in "amazing
        // grace" gives 1200 + 100 * 5 / 13, about 1238.
        const double c = 1200 + 100 * (static_cast<double>(q.size()) / static_cast<double>(t.size()));
        r = s >= c ? s + 200 : c;
    } else if (!query.tokens.empty()) {
        const auto k = static_cast<double>(query.tokens.size());
        int m = 0;
        for (const Token& token : query.tokens) {
            if (token.fitsInWord && t.contains(token.text)) {
                ++m;
            }
        }
        // Word order does not matter: "grace amazing" finds "amazing grace" with 1000 + 50 * 2 =
        // 1100. With two of three tokens found, the branch below gives about 267.
        if (m == static_cast<int>(query.tokens.size())) {
            const double c = 1000 + 50 * k;
            r = s >= c ? s + 150 : c;
        } else if (query.tokens.size() >= 2 && m >= 1) {
            r = std::max(s, 400 * m / k);
        }
    }
    if (r == 0 && q.size() >= 2) {
        const double fuzzy = fuzzySubsequenceScore(q, t);
        if (fuzzy > 0) {
            return fuzzy;
        }
    }
    return r;
}

} // namespace

double hymnSearchScore(const HymnMetadata& hymn, const QString& query)
{
    const Query parsed(query);
    Scratch scratch;
    // An empty query must stop here, because every title starts with it.
    return parsed.q.isEmpty() ? 0 : matchScore(parsed, hymn, scratch);
}

QList<HymnMetadata> searchHymns(const QList<HymnMetadata>& hymns, const QString& query,
                                const std::optional<QSet<QString>>& allowedHymnIds)
{
    // A missing set means no filter, while an empty set admits nothing.
    const auto allowed = [&](const HymnMetadata& hymn) {
        return !allowedHymnIds || allowedHymnIds->contains(hymn.id);
    };
    if (query.trimmed().isEmpty()) {
        if (!allowedHymnIds) {
            return hymns;
        }
        QList<HymnMetadata> result;
        for (const HymnMetadata& hymn : hymns) {
            if (allowed(hymn)) {
                result.append(hymn);
            }
        }
        return result;
    }

    const Query parsed(query);
    struct Scored {
        double score;
        // Points into `hymns`, which stays unchanged during the search, so only entries that
        // matched are copied at the end.
        const HymnMetadata* hymn;
    };
    std::vector<Scored> scored;
    Scratch scratch;
    for (const HymnMetadata& hymn : hymns) {
        if (!allowed(hymn)) {
            continue;
        }
        const double score = matchScore(parsed, hymn, scratch);
        if (score > 0) {
            scored.push_back({score, &hymn});
        }
    }
    // Being stable, the sort keeps list order for entries equal in score and number.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        if (a.score != b.score) {
            return a.score > b.score;
        }
        return naturalCompare(a.hymn->number, b.hymn->number) < 0;
    });
    QList<HymnMetadata> result;
    result.reserve(static_cast<qsizetype>(scored.size()));
    for (const Scored& s : scored) {
        result.append(*s.hymn);
    }
    return result;
}

QString normalizeHymnNumber(const QString& text)
{
    const QString lower = text.trimmed().toLower();
    qsizetype i = 0;
    // Stops before the last digit, so "007" becomes "7" and "000" becomes "0"; "s-07" keeps its
    // zero.
    while (i + 1 < lower.size() && lower[i] == u'0' && isAsciiDigit(lower[i + 1])) {
        ++i;
    }
    return lower.mid(i);
}

std::optional<HymnMetadata> findHymnByNumber(const QList<HymnMetadata>& hymns, const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) {
        return std::nullopt;
    }
    // Each pass covers the whole list before a looser one starts, so for "7" an entry "7" wins
    // over an earlier "007". Among equals the first entry is returned.
    for (const HymnMetadata& hymn : hymns) {
        if (hymn.number.trimmed().toLower() == q) {
            return hymn;
        }
    }
    const QString nq = normalizeHymnNumber(q);
    for (const HymnMetadata& hymn : hymns) {
        if (normalizeHymnNumber(hymn.number) == nq) {
            return hymn;
        }
    }
    // A hymnal prefix printed before the number: "CNMR 12", "S-7", "No. 4.1a".
    static const QRegularExpression prefixedNumber(QStringLiteral("^[^\\d]+(\\d+(?:\\.\\d+)?[a-z]*)$"),
                                                   QRegularExpression::CaseInsensitiveOption);
    for (const HymnMetadata& hymn : hymns) {
        // Only the entry loses its prefix, not the query: "7" finds "s-007" here through the
        // captured "007".
        const QRegularExpressionMatch match = prefixedNumber.match(hymn.number.trimmed().toLower());
        if (match.hasMatch() && normalizeHymnNumber(match.captured(1)) == nq) {
            return hymn;
        }
    }
    return std::nullopt;
}

} // namespace vsp
