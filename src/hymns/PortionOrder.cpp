/*
 * Sorts the labels of a hymn's parts and builds a default running order from them. comparePortions
 * ranks titles, then verses, then the rest, and compares verse numbers as digit strings through
 * firstNumber and compareNumbers. calculateDefaultParts sorts with it, groups the labels by kind,
 * builds a sequence around the verses and finally drops the entries the input did not offer, so
 * the middle step may name labels the hymn lacks.
 */
#include "hymns/PortionOrder.h"

#include <QSet>
#include <algorithm>

namespace vsp {

namespace {

/// The first run of ASCII digits, without leading zeros ("" for none, which counts as 0).
QStringView firstNumber(const QString& text)
{
    qsizetype start = -1;
    qsizetype end = text.size();
    // For "verse 012b" the run starts at the 0 and stops at the b, so "012" is cut out and
    // returned as "12"; digits after the first run are ignored.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9');
        if (digit && start < 0) {
            start = i;
        } else if (!digit && start >= 0) {
            end = i;
            break;
        }
    }
    if (start < 0) {
        return {};
    }
    QStringView run = QStringView(text).mid(start, end - start);
    while (!run.isEmpty() && run.front() == QLatin1Char('0')) {
        run = run.mid(1);
    }
    return run;
}

// Compared as digit strings, so a verse number of any length orders correctly.
int compareNumbers(QStringView a, QStringView b)
{
    // This holds only because firstNumber has stripped leading zeros: the longer run is then the
    // larger number, so "10" sorts after "9" although it is smaller as text.
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

int comparePortions(const QString& a, const QString& b)
{
    const QString la = a.trimmed().toLower();
    const QString lb = b.trimmed().toLower();
    const QString title = QStringLiteral("title");
    const bool aTitle = la.contains(title);
    const bool bTitle = lb.contains(title);
    if (aTitle && bTitle) {
        return 0;
    }
    if (aTitle != bTitle) {
        return aTitle ? -1 : 1;
    }
    const QString verse = QStringLiteral("verse");
    const bool aVerse = la.startsWith(verse);
    const bool bVerse = lb.startsWith(verse);
    if (aVerse != bVerse) {
        return aVerse ? -1 : 1;
    }
    // Here both labels are verses or neither is. Equal numbers fall through to the text, so "verse
    // 1a" comes before "verse 1b".
    if (aVerse) {
        if (const int byNumber = compareNumbers(firstNumber(la), firstNumber(lb)); byNumber != 0) {
            return byNumber;
        }
    }
    const int c = la.compare(lb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QStringList calculateDefaultParts(const QStringList& labels)
{
    QStringList sorted = labels;
    // Title labels compare equal to each other, so only a stable sort keeps them in the order
    // given.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& a, const QString& b) { return comparePortions(a, b) < 0; });

    QStringList verses;
    QStringList choruses;
    QStringList codas;
    QStringList amens;
    QStringList lastChoruses;
    for (const QString& label : sorted) {
        const QString lower = label.toLower();
        if (lower.startsWith(QStringLiteral("verse"))) {
            verses << label;
        } else if (lower == QStringLiteral("chorus")) {
            choruses << label;
        } else if (lower == QStringLiteral("coda")) {
            codas << label;
        } else if (lower == QStringLiteral("amen")) {
            amens << label;
        } else if (lower == QStringLiteral("last chorus")) {
            lastChoruses << label;
        }
    }
    // With "Verse 1", "Verse 2" and "Last Chorus" there is no plain chorus: the literal "Chorus"
    // goes in after Verse 1 and is removed by the filter below, while Verse 2 is followed by "Last
    // Chorus".
    const QString chorus = choruses.isEmpty() ? QStringLiteral("Chorus") : choruses.first();
    const QString lastChorus = lastChoruses.isEmpty() ? chorus : lastChoruses.first();

    QStringList sequence{QStringLiteral("Title Slide")};
    if (!verses.isEmpty()) {
        const bool withChorus = !choruses.isEmpty() || !lastChoruses.isEmpty();
        for (qsizetype i = 0; i < verses.size(); ++i) {
            sequence << verses[i];
            if (withChorus) {
                sequence << (i + 1 < verses.size() ? chorus : lastChorus);
            }
        }
    } else {
        sequence << sorted;
    }
    if (!codas.isEmpty()) {
        sequence << codas.first();
    }
    if (!amens.isEmpty()) {
        sequence << amens.first();
    }

    const QSet<QString> offered(labels.begin(), labels.end());
    QStringList kept;
    for (const QString& entry : sequence) {
        if (offered.contains(entry) || entry == QStringLiteral("Title") ||
            entry == QStringLiteral("Title Slide")) {
            kept << entry;
        }
    }
    return kept;
}

} // namespace vsp
