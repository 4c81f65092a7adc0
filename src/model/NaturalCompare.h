#pragma once

#include <QStringView>

namespace vsp {

/// Orders texts with embedded numbers by the numbers' values ("Hymn 9" before "Hymn 10").
///
/// Both texts are split into maximal runs of ASCII digits and of everything else, compared run
/// by run from the start: two digit runs compare by value ("01" equals "1", and runs of any
/// length compare exactly), any other pair by UTF-16 code units, case-sensitively. When all
/// shared runs are equal, the text with fewer runs comes first. Returns a negative number, zero
/// or a positive number, like a comparator. Pure; any thread.
int naturalCompare(QStringView a, QStringView b);

/// naturalCompare(a, b) < 0, for sorting.
struct NaturalLess {
    bool operator()(QStringView a, QStringView b) const { return naturalCompare(a, b) < 0; }
};

} // namespace vsp
