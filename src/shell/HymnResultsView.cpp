/*
 * Paints a list of hymns and turns pointer positions into row numbers, all in one custom-drawn
 * widget inside a scroll area. The scroll area's setResults writes the hymns and the highlight
 * straight into that widget, then resizes and repaints it and scrolls to the highlighted row.
 * Pointer events go the other way: a position becomes a row index, and the index leaves through
 * the scroll area's rowActivated signal. Painting, hit testing, sizing and scrolling all derive
 * from kRowHeight, so a row of another height would put them out of step.
 */
#include "shell/HymnResultsView.h"

#include "design/ElidedLabel.h"
#include "design/Icon.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace vsp::shell {

// Its hymns and highlight are public and have no setters, so whoever writes them must also update
// the geometry and repaint, as setResults does. It has no signals of its own and emits through its
// owner.
class HymnResultRows : public QWidget {
public:
    HymnResultRows(bool activateOnPress, HymnResultsView* owner)
        : QWidget(owner)
        , owner_(owner)
        , activateOnPress_(activateOnPress)
    {
        // Without tracking, move events would come only while a button is held, and the hover
        // colour would not follow the pointer.
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

    QList<HymnMetadata> hymns;
    int highlight = 0;

    // The raw highlight is kept and clamped on each read: with 3 hymns, 7 gives 2 and -3 gives 0.
    // The empty case must come first, because std::clamp is undefined when its upper bound (-1) is
    // below the lower one.
    int clampedHighlight() const
    {
        return hymns.isEmpty() ? -1 : std::clamp(highlight, 0, int(hymns.size()) - 1);
    }

    QSize sizeHint() const override { return {200, int(hymns.size()) * HymnResultsView::kRowHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const design::Theme& t = design::currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int active = clampedHighlight();
        // One badge width for all rows, so the titles line up; a number from the catalogue is
        // measured only as far as a line shows, and its badge takes at most a quarter of the row.
        painter.setFont(design::monoFont(10, 600));
        // At a width of 440 a badge may reach 110 pixels; at 80 a quarter would be 20, so the
        // floor of 28 applies.
        const int widestBadge = std::max(28, width() / 4);
        int badgeWidth = 28;
        for (const HymnMetadata& hymn : hymns) {
            badgeWidth = std::max(
                badgeWidth, painter.fontMetrics().horizontalAdvance(design::shownLineText(hymn.number)) + 12);
        }
        badgeWidth = std::min(badgeWidth, widestBadge);
        for (int i = 0; i < hymns.size(); ++i) {
            const QRect row(0, i * HymnResultsView::kRowHeight, width(), HymnResultsView::kRowHeight);
            const bool highlighted = i == active;
            // The highlight is tested before the hover, so the highlighted row keeps its colour
            // under the pointer.
            if (highlighted) {
                design::paintSurface(painter, QRectF(row).adjusted(4, 2, -4, -2), t.radiusMd,
                                     design::withOpacity(t.primary, 0.12), Qt::transparent);
            } else if (i == hovered_) {
                design::paintSurface(painter, QRectF(row).adjusted(4, 2, -4, -2), t.radiusMd,
                                     design::withOpacity(t.accent, 0.6), Qt::transparent);
            }
            const HymnMetadata& hymn = hymns[i];
            // Number badge.
            painter.setFont(design::monoFont(10, 600));
            const QString number = hymn.number.isEmpty() ? QStringLiteral("—") : hymn.number;
            const QRectF badge(12, row.center().y() - 9, badgeWidth, 18);
            design::paintSurface(painter, badge, 4, t.secondary, t.border, 0.75);
            painter.setPen(t.secondaryForeground);
            painter.drawText(badge, Qt::AlignCenter,
                             design::elidedLine(painter.fontMetrics(), number, badgeWidth - 8));
            // Title.
            const int titleLeft = int(badge.right()) + 10;
            // The glyph covers the span from width - 20 to width - 8, so ending the title at width
            // - 28 leaves 8 pixels between them.
            const int trailing = 28;
            // The font must be set before the title is cut, since the painter's metrics follow the
            // current font and bold text is wider.
            painter.setFont(design::uiFont(12.5, highlighted ? 700 : 400));
            painter.setPen(highlighted ? t.primary : t.foreground);
            const QRect titleRect(titleLeft, row.top(), width() - titleLeft - trailing, row.height());
            painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                             design::elidedLine(painter.fontMetrics(), hymn.title, titleRect.width()));
            // Trailing glyph.
            const QPixmap glyph = design::renderIcon(
                design::icons::Plus, 12, highlighted ? t.primary : t.mutedForeground, devicePixelRatioF());
            painter.drawPixmap(QPointF(width() - 20, row.center().y() - 6), glyph);
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        pressed_ = rowAt(event->position().toPoint());
        if (activateOnPress_ && pressed_ >= 0) {
            emit owner_->rowActivated(pressed_);
        }
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int row = rowAt(event->position().toPoint());
        // In click mode a press only remembers its row. The release must fall on the same row, so
        // dragging to another one cancels the choice.
        if (!activateOnPress_ && row >= 0 && row == pressed_ && event->button() == Qt::LeftButton) {
            emit owner_->rowActivated(row);
        }
        pressed_ = -1;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const int row = rowAt(event->position().toPoint());
        if (row != hovered_) {
            hovered_ = row;
            update();
        }
    }

    void leaveEvent(QEvent*) override
    {
        hovered_ = -1;
        update();
    }

private:
    int rowAt(QPoint pos) const
    {
        // Integer division rounds towards zero, so y = -5 would otherwise count as row 0. Below
        // that, y = 80 gives row 2, and a position under the last row gives -1.
        if (pos.y() < 0) {
            return -1;
        }
        const int row = pos.y() / HymnResultsView::kRowHeight;
        return row < hymns.size() ? row : -1;
    }

    HymnResultsView* owner_;
    bool activateOnPress_;
    int hovered_ = -1;
    int pressed_ = -1;
};

HymnResultsView::HymnResultsView(int maxHeight, bool activateOnPress, QWidget* parent)
    : QScrollArea(parent)
    , maxHeight_(maxHeight)
    , rows_(new HymnResultRows(activateOnPress, this))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setWidget(rows_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Colours are read from the current theme while painting, so a theme change needs only a
    // repaint.
    design::bindTheme(this, [this](const design::Theme&) { rows_->update(); });
}

// The hymns go in first because both heights are computed from them, and the rows are resized
// before ensureVisible so that it scrolls over the new height. With a maximum of 260, four rows
// give a view of 144 pixels, while ten rows need 360 and scroll.
void HymnResultsView::setResults(const QList<HymnMetadata>& hymns, int highlightIndex)
{
    rows_->hymns = hymns;
    rows_->highlight = highlightIndex;
    rows_->updateGeometry();
    rows_->adjustSize();
    setFixedHeight(sizeHint().height());
    rows_->update();
    const int active = rows_->clampedHighlight();
    if (active >= 0) {
        // Aims at the middle of the row with half a row as margin, so the whole row shows: row 5
        // has its centre at 198 and needs 180 to 216.
        ensureVisible(0, active * kRowHeight + kRowHeight / 2, 0, kRowHeight / 2);
    }
}

const QList<HymnMetadata>& HymnResultsView::results() const { return rows_->hymns; }

int HymnResultsView::highlightedRow() const { return rows_->clampedHighlight(); }

// Follows the scroll position: row 3 starts at 108, so after scrolling by 50 its top is at 58. The
// row is not checked against the list.
QRect HymnResultsView::rowRect(int row) const
{
    const QRect inRows(0, row * kRowHeight, rows_->width(), kRowHeight);
    return QRect(rows_->mapTo(this, inRows.topLeft()), inRows.size());
}

QSize HymnResultsView::sizeHint() const
{
    return {240, std::min(maxHeight_, int(rows_->hymns.size()) * kRowHeight)};
}

} // namespace vsp::shell
