#pragma once

// The order of a hymn's parts: how part labels sort, and the arrangement a hymn gets when the
// user has chosen none. Pure functions of the labels; any thread.

#include <QList>
#include <QString>
#include <QStringList>

namespace vsp {

/// Orders two part labels (compared trimmed and lower-cased): title labels first, then verses
/// by their number (Verse 2 before Verse 10), then everything else by text. Negative, zero or
/// positive.
int comparePortions(const QString& a, const QString& b);

/// The default arrangement, as labels, from the labels of a hymn's parts: "Title Slide", each
/// verse followed by the chorus (the last verse by the last chorus), then the coda and the amen.
/// Only labels the hymn has (and "Title"/"Title Slide") survive.
QStringList calculateDefaultParts(const QStringList& labels);

} // namespace vsp
