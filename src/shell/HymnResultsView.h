#pragma once

// The hymn matches of the quick-add dialog and the header search: one row per hymn with its number
// in a small badge, its title (cut with an ellipsis) and a trailing glyph. The highlighted row has
// the primary colour at 12 % behind it and its title in bold in the primary colour.
//
// Rows take no keyboard focus, so pressing one leaves the focus in the field that owns the list.
// The view grows with its rows up to `maxHeight` and scrolls beyond. UI thread only.

#include "model/HymnMetadata.h"

#include <QList>
#include <QScrollArea>

namespace vsp::shell {

class HymnResultRows;

class HymnResultsView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 36;

    /// `activateOnPress`: a row is chosen when the pointer goes down on it (the header's floating
    /// panel, which must act before the field loses the pointer), else on a click.
    HymnResultsView(int maxHeight, bool activateOnPress, QWidget* parent = nullptr);

    void setResults(const QList<HymnMetadata>& hymns, int highlightIndex);
    const QList<HymnMetadata>& results() const;
    /// The highlighted row, clamped into the rows; -1 without rows.
    int highlightedRow() const;
    /// The rectangle of a row in the view's coordinates (tests).
    QRect rowRect(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void rowActivated(int row);

private:
    int maxHeight_;
    HymnResultRows* rows_;
};

} // namespace vsp::shell
