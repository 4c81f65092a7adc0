/*
 * Shows the compiled slides as a scrolling list of numbered cards and keeps the active one marked
 * and in view. Two reactive effects carry the studio's state in: one passes slides, styles and
 * aspect to the model, the other passes the active index and scrolls to it. A click only writes
 * the index to the studio, and the mark comes back through the second effect. The delegate draws
 * straight from the model's rows. Its cell heights and the scroll target both rest on rowTop, so
 * the row geometry has to stay the same for both.
 */
#include "editing/VerticalFilmStripPane.h"

#include "design/DesignTelemetry.h"
#include "design/ElidedLabel.h"
#include "design/Icon.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "editing/ScaledSlidePreview.h"
#include "render/SlidePainter.h"
#include "render/SlideResources.h"
#include "render/SlideThumbnailCache.h"
#include "studio/StudioState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cmath>

namespace vsp::editing {

// A custom slide is "Custom" whatever its view mode, because that test comes first; a view mode
// other than "images" gives "Lyrics".
QString filmStripBadge(const CompiledSlide& slide)
{
    if (slide.isCustom()) {
        return QStringLiteral("Custom");
    }
    if (slide.viewMode == QStringLiteral("images")) {
        return QStringLiteral("Score");
    }
    return QStringLiteral("Lyrics");
}

// Brings the rows in line with a new slide list while telling the view as little as possible. A
// change of style or aspect builds all rows again; otherwise only the runs that differ are built.
// Rows that keep their number are replaced in place, and a change in number becomes a removal and
// an insert, or a reset after a change of look. rows_ must match runs_ slide for slide, since the
// next call works out row positions from the run sizes.
void FilmStripModel::setSlides(const CompiledSlideList& slides, const SlideStyle& style,
                               const SheetMusicStyle& sheetMusicStyle, bool isWidescreen)
{
    const auto rowsOf = [&](const CompiledSlideList::Run& run, std::vector<Row>& rows) {
        for (const CompiledSlide& slide : run->slides) {
            rows.push_back(Row{.slide = slide,
                               .composition = compositionFromCompiledSlide(slide, style, sheetMusicStyle),
                               .badge = filmStripBadge(slide)});
        }
    };
    const std::vector<CompiledSlideList::Run>& runs = slides.runs();
    // An empty runs_ never counts as the same look, so the first filling takes the full path
    // below. The comparison has to come before style_ and sheet_ are overwritten.
    const bool sameLook = !runs_.empty() && isWidescreen == wide_ && style == style_ && sheetMusicStyle == sheet_;
    style_ = style;
    sheet_ = sheetMusicStyle;
    if (!sameLook || isWidescreen != wide_) {
        std::vector<Row> rows;
        rows.reserve(slides.size());
        for (const CompiledSlideList::Run& run : runs) {
            rowsOf(run, rows);
        }
        runs_ = runs;
        if (rows.size() == rows_.size() && isWidescreen == wide_) {
            // Same rows: changed rows repaint, the view keeps its scroll position.
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // The badge needs no comparison of its own, since filmStripBadge derives it from
                // the slide.
                const bool changed =
                    !(rows[i].slide == rows_[i].slide) || !(rows[i].composition == rows_[i].composition);
                rows_[i] = std::move(rows[i]);
                if (changed) {
                    emit dataChanged(index(int(i)), index(int(i)));
                }
            }
            return;
        }
        beginResetModel();
        rows_ = std::move(rows);
        wide_ = isWidescreen;
        endResetModel();
        return;
    }
    // An edit shares the slides of the items it left alone: their rows stay as they are, and only
    // the rows of the runs between the unchanged ones at the start and at the end are built again.
    std::size_t head = 0;
    std::size_t headRows = 0;
    while (head < runs.size() && head < runs_.size() && runs[head] == runs_[head]) {
        headRows += runs[head]->slides.size();
        ++head;
    }
    std::size_t tail = 0;
    std::size_t tailRows = 0;
    // Subtracting head keeps a run from being counted at both ends. With old runs A and new runs
    // A, A, head is 1 and the old list has nothing left, so tail stays 0 and the second A is
    // inserted as new.
    while (tail < runs.size() - head && tail < runs_.size() - head &&
           runs[runs.size() - 1 - tail] == runs_[runs_.size() - 1 - tail]) {
        tailRows += runs[runs.size() - 1 - tail]->slides.size();
        ++tail;
    }
    std::vector<Row> middle;
    for (std::size_t r = head; r < runs.size() - tail; ++r) {
        rowsOf(runs[r], middle);
    }
    runs_ = runs;
    // The old rows between the unchanged ends. With runs of 3, 2 and 4 rows and an edit in the
    // second, this is 9 - 3 - 4 = 2. If the edited run still has 2 rows, rows 3 and 4 are replaced
    // in place; if it now has 3, rows 3 to 4 are removed and rows 3 to 5 inserted.
    const std::size_t oldMiddle = rows_.size() - headRows - tailRows;
    if (middle.size() == oldMiddle) {
        for (std::size_t i = 0; i < middle.size(); ++i) {
            Row& row = rows_[headRows + i];
            const bool changed = !(middle[i].slide == row.slide) || !(middle[i].composition == row.composition);
            row = std::move(middle[i]);
            if (changed) {
                emit dataChanged(index(int(headRows + i)), index(int(headRows + i)));
            }
        }
        return;
    }
    const auto first = rows_.begin() + std::ptrdiff_t(headRows);
    // Qt takes the last row as inclusive, hence the - 1, and an empty range must not be announced,
    // hence the test. The erase ends the use of the iterator first, so the insert below starts
    // from rows_.begin() again.
    if (oldMiddle > 0) {
        beginRemoveRows({}, int(headRows), int(headRows + oldMiddle) - 1);
        rows_.erase(first, first + std::ptrdiff_t(oldMiddle));
        endRemoveRows();
    }
    if (!middle.empty()) {
        beginInsertRows({}, int(headRows), int(headRows + middle.size()) - 1);
        rows_.insert(rows_.begin() + std::ptrdiff_t(headRows), std::make_move_iterator(middle.begin()),
                     std::make_move_iterator(middle.end()));
        endInsertRows();
    }
}

void FilmStripModel::setActiveIndex(int index)
{
    if (index == active_) {
        return;
    }
    const int old = active_;
    // Set before the signals, so both rows are painted with the new state. The old index may lie
    // past the end by now, because setSlides does not adjust it, and an index outside the rows
    // marks none; so each is checked before its row is announced.
    active_ = index;
    if (old >= 0 && old < rowCount()) {
        emit dataChanged(this->index(old), this->index(old));
    }
    if (index >= 0 && index < rowCount()) {
        emit dataChanged(this->index(index), this->index(index));
    }
}

int FilmStripModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant FilmStripModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    // Only the label goes through roles; the delegate takes the rest of the row from rowAt.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return rows_[std::size_t(index.row())].slide.label;
    }
    return {};
}

namespace {

struct BadgeLook {
    QColor text;
    QColor fill;
};

BadgeLook badgeLook(const QString& badge)
{
    if (badge == QStringLiteral("Custom")) {
        return {QColor(0xA7, 0x8B, 0xFA), design::withOpacity(QColor(0x8B, 0x5C, 0xF6), 0.2)};
    }
    if (badge == QStringLiteral("Score")) {
        return {QColor(0x38, 0xBD, 0xF8), design::withOpacity(QColor(0x02, 0x84, 0xC7), 0.2)};
    }
    return {QColor(0x34, 0xD3, 0x99), design::withOpacity(QColor(0x10, 0xB9, 0x81), 0.2)};
}

// One row: number circle, thumbnail, label and badge, in a card.
class FilmStripDelegate : public QStyledItemDelegate {
public:
    explicit FilmStripDelegate(FilmStripModel* model, QObject* parent)
        : QStyledItemDelegate(parent)
        , model_(model)
    {
    }

    // A row of 97.5 px cannot be drawn in whole pixels: each cell runs from its row's top,
    // rounded down, to the next one's, and the row is drawn at its exact place inside it. The
    // first cell also holds the 10 px above the list and the last the 10 px below it, so they
    // scroll with the rows.
    static int cellTop(int row, bool wide)
    {
        return row == 0 ? 0 : int(std::floor(VerticalFilmStripPane::rowTop(row, wide)));
    }
    // The last cell rounds up so that no part of its row is cut off. With three 16:9 rows the tops
    // are 10, 107.5 and 205, so the cells run from 0 to 107, 107 to 205 and 205 to 313, the last
    // being 302.5 rounded up plus 10.
    int cellBottom(int row, bool wide) const
    {
        return row + 1 < model_->rowCount() ? cellTop(row + 1, wide)
                                            : int(std::ceil(VerticalFilmStripPane::rowTop(row + 1, wide))) + 10;
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const bool wide = model_->isWidescreen();
        // Each cell ends where the next begins, so the heights add up without drift, and a row's
        // place in the scrolled list agrees with rowTop, on which scrollToActiveIndex relies.
        return {200, cellBottom(index.row(), wide) - cellTop(index.row(), wide)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const design::Theme& t = design::currentTheme();
        const FilmStripModel::Row& row = model_->rowAt(index.row());
        const bool active = index.row() == model_->activeIndex();
        const bool wide = model_->isWidescreen();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The card: 12 px side padding, 12 px gap below.
        const double rowH = VerticalFilmStripPane::rowHeight(wide);
        // Adds back what cellTop rounded away: 0.5 px for the second row at 16:9, and the 10 px
        // above the list for the first.
        const QRectF rowRect(option.rect.left(),
                             option.rect.top() + VerticalFilmStripPane::rowTop(index.row(), wide) -
                                 cellTop(index.row(), wide),
                             option.rect.width(), rowH);
        // The extra half pixel centres the 1 px border on 12.5, so its stroke covers exactly the
        // pixel from 12 to 13.
        const QRectF card = rowRect.adjusted(12.5, 0.5, -12.5, -12.5);
        if (active) {
            // The glow: a soft ring around the card, outside it only.
            p->setBrush(Qt::NoBrush);
            // The opacity falls from 0.25 to 0.125 to about 0.08, and the radius grows with the
            // ring so that the corners stay concentric with the card's.
            for (int ring = 1; ring <= 3; ++ring) {
                p->setPen(QPen(design::withOpacity(t.primary, 0.25 / ring), 1.0));
                p->drawRoundedRect(card.adjusted(-ring, -ring, ring, ring), 8 + ring, 8 + ring);
            }
        }
        p->setPen(QPen(active ? t.primary : t.border, active ? 1.5 : 1.0));
        p->setBrush(active ? design::withOpacity(t.primary, 0.12) : t.card);
        p->drawRoundedRect(card, 8, 8);

        // The number.
        const QRectF circle(card.left() + 8, card.center().y() - 13, 26, 26);
        p->setPen(Qt::NoPen);
        p->setBrush(active ? t.primary : t.secondary);
        p->drawEllipse(circle);
        p->setPen(active ? t.primaryForeground : t.secondaryForeground);
        p->setFont(design::uiFont(11, 700));
        p->drawText(circle, Qt::AlignCenter, QString::number(index.row() + 1));

        // The thumbnail, drawn through the cache at the device's pixel size.
        const double thumbH = VerticalFilmStripPane::thumbHeight(wide);
        const QRectF thumb(circle.right() + 10, card.center().y() - thumbH / 2,
                           VerticalFilmStripPane::kThumbWidth, thumbH);
        // The inner save keeps the rounded clip to the slide alone; without the matching restore
        // it would also cut the thumbnail's border and the text.
        p->save();
        QPainterPath clip;
        clip.addRoundedRect(thumb, 4, 4);
        p->setClipPath(clip);
        p->fillRect(thumb, Qt::black);
        paintScaledSlide(*p, thumb, row.composition, wide, &slideThumbnailCache());
        p->restore();
        p->setPen(QPen(t.border, 0.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(thumb, 4, 4);

        // Label (two lines at most) and badge.
        const qreal textLeft = thumb.right() + 10;
        const qreal textWidth = card.right() - 8 - textLeft;
        // In a narrow pane the label and badge are left out altogether.
        if (textWidth > 8) {
            QFont font = design::uiFont(12, active ? 700 : 600);
            p->setFont(font);
            const QFontMetricsF fm(font);
            const QString label = design::shownLineText(row.slide.label);
            QString first = label;
            QString second;
            if (fm.horizontalAdvance(label) > textWidth) {
                // Break at the last space that fits, else anywhere.
                int cut = label.size();
                // Shortens the first line one character at a time until it fits, keeping at least
                // one. If 15 characters of "Amazing Grace Verse 1" fit, the last space among them
                // is at 13, which gives "Amazing Grace" and "Verse 1". A space at position 0 is
                // not used, as it would leave the first line empty.
                while (cut > 1 && fm.horizontalAdvance(label.left(cut)) > textWidth) {
                    --cut;
                }
                const int space = label.left(cut).lastIndexOf(QLatin1Char(' '));
                if (space > 0) {
                    cut = space;
                }
                first = label.left(cut);
                second = design::elidedLine(QFontMetrics(font), label.mid(cut).trimmed(), int(textWidth));
            }
            const qreal lineH = fm.height();
            const qreal badgeH = 16;
            const int lines = second.isEmpty() ? 1 : 2;
            // Label lines, a 4 px gap and the badge are centred on the card as one block, so a
            // one-line label sits lower than the first of two.
            const qreal block = lines * lineH + 4 + badgeH;
            qreal y = card.center().y() - block / 2;
            p->setPen(active ? t.primary : t.foreground);
            p->drawText(QRectF(textLeft, y, textWidth, lineH), Qt::AlignLeft | Qt::AlignVCenter, first);
            if (!second.isEmpty()) {
                p->drawText(QRectF(textLeft, y + lineH, textWidth, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                            second);
            }
            y += lines * lineH + 4;
            const BadgeLook look = badgeLook(row.badge);
            QFont badgeFont = design::uiFont(9, 700);
            p->setFont(badgeFont);
            const qreal bw = QFontMetricsF(badgeFont).horizontalAdvance(row.badge) + 10;
            const QRectF badge(textLeft, y, bw, badgeH);
            p->setPen(Qt::NoPen);
            p->setBrush(look.fill);
            p->drawRoundedRect(badge, 3, 3);
            p->setPen(look.text);
            p->drawText(badge, Qt::AlignCenter, row.badge);
        }
        p->restore();
    }

private:
    FilmStripModel* model_;
};

/// The strip's list. A cell's height follows from its row, the row count and the aspect alone
/// (FilmStripDelegate), never from what the row shows, so a row whose slide changed is only
/// painted again where it is. A list view of rows of their own heights lays every row out again
/// at any change of data: at 100,000 rows that was a quarter of the time of a key typed into the
/// slide. Rows that come, go or change aspect still lay the list out (they arrive as inserts,
/// removals and resets).
class FilmStripList : public QListView {
public:
    using QListView::QListView;

protected:
    // Goes past QListView's own handler to the base class. This holds only while sizeHint ignores
    // the row's content; if a height came to depend on the label, a changed row would keep its old
    // cell size.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override
    {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }
};

} // namespace

double VerticalFilmStripPane::thumbHeight(bool isWidescreen) { return isWidescreen ? 67.5 : 90.0; }

// Gives 97.5 px at 16:9 and 120 px otherwise.
double VerticalFilmStripPane::rowHeight(bool isWidescreen) { return thumbHeight(isWidescreen) + 30; }

// Also valid for one row past the end, which the delegate uses to find the bottom of the last
// cell.
double VerticalFilmStripPane::rowTop(int index, bool isWidescreen) { return 10 + index * rowHeight(isWidescreen); }

VerticalFilmStripPane::VerticalFilmStripPane(ServiceEditingServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    setObjectName(QStringLiteral("verticalFilmStripPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 0, 14, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(
        new design::IconView(design::icons::CollectionPlay, 16, design::ColorRole::Primary, header));
    auto* title = new QLabel(QStringLiteral("Slides"), header);
    title->setFont(design::uiFont(13, 700));
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    pill_ = new QLabel(header);
    pill_->setObjectName(QStringLiteral("slideCountPill"));
    pill_->setFont(design::uiFont(11, 600));
    pill_->setContentsMargins(8, 0, 8, 0);
    pill_->setFixedHeight(20);
    pill_->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(pill_, 0, Qt::AlignVCenter);
    column->addWidget(header);
    column->addWidget(new design::Divider(Qt::Horizontal, design::ColorRole::Border, this));

    stack_ = new QStackedWidget(this);
    list_ = new FilmStripList(stack_);
    list_->setObjectName(QStringLiteral("filmStripList"));
    list_->setFrameShape(QFrame::NoFrame);
    // Cells alternate between 97 and 98 px at 16:9 (see FilmStripDelegate).
    list_->setUniformItemSizes(false);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->viewport()->setAutoFillBackground(false);
    model_ = new FilmStripModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new FilmStripDelegate(model_, list_));
    stack_->addWidget(list_);
    empty_ = new QLabel(QStringLiteral("Service order is empty."), stack_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(design::uiFont(12));
    stack_->addWidget(empty_);
    column->addWidget(stack_, 1);

    scroll_ = new QPropertyAnimation(list_->verticalScrollBar(), "value", this);
    scroll_->setDuration(200);
    scroll_->setEasingCurve(QEasingCurve::OutCubic);

    // The list's own selection is switched off, so the active row is known only from the studio's
    // index. Setting it here leads back through showActiveSlide, which marks the row and scrolls
    // if needed.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) {
            return;
        }
        design::reportInteraction(QStringLiteral("vertical_film_strip_pane.slide_selected.click"));
        services_.studio->activeSlideIndex.set(index.row());
    });
    // Pictures and fonts that arrive change how thumbnails look.
    connect(&slideViewResources(), &SlideResources::changed, list_->viewport(),
            qOverload<>(&QWidget::update));
    design::bindTheme(this, [this, title](const design::Theme& t) {
        design::setTextColor(title, t.foreground);
        design::setTextColor(empty_, t.mutedForeground);
        design::setTextColor(pill_, t.secondaryForeground);
        pill_->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(t.secondary.name()));
        // The delegate reads the theme while painting, so the rows take the new colours only when
        // they are painted again.
        list_->viewport()->update();
    });

    // Created last, because the effects use the model, list, pill, stack and animation made above.
    // The slides come first, so that the rows are there when the active index is applied.
    slidesEffect_ = reactive::effect([this] { showSlides(); });
    activeEffect_ = reactive::effect([this] { showActiveSlide(); });
}

VerticalFilmStripPane::~VerticalFilmStripPane()
{
    // Both effects capture this and use the child widgets, which the base class deletes after this
    // body, so they are stopped while the widgets still exist.
    activeEffect_.dispose();
    slidesEffect_.dispose();
}

std::optional<int> VerticalFilmStripPane::scrollTarget() const
{
    if (scroll_->state() != QAbstractAnimation::Running) {
        return std::nullopt;
    }
    return scroll_->endValue().toInt();
}

void VerticalFilmStripPane::showSlides()
{
    StudioState& studio = *services_.studio;
    // The four values are read outside untracked, which makes them what this effect depends on;
    // reads made while the model and widgets are updated add no dependency. The local pointer
    // keeps the list alive during the update, and it must not be null, even when there are no
    // slides.
    const std::shared_ptr<const CompiledSlideList> slides = studio.presentationSlides.get();
    const SlideStyle& style = studio.slideStyle.get();
    const SheetMusicStyle& sheetMusicStyle = studio.sheetMusicStyle.get();
    const bool wide = studio.isWidescreen.get();
    reactive::untracked([&] {
        model_->setSlides(*slides, style, sheetMusicStyle, wide);
        pill_->setText(QStringLiteral("%1 slides").arg(slides->size()));
        stack_->setCurrentIndex(slides->empty() ? 1 : 0);
    });
}

void VerticalFilmStripPane::showActiveSlide()
{
    const int active = services_.studio->activeSlideIndex.get();
    // The model is updated before any scrolling, and the index is remembered below even when no
    // row has it.
    reactive::untracked([&] { model_->setActiveIndex(active); });
    // The first build only remembers the index: showing the strip does not scroll it.
    if (shownActive_ && *shownActive_ != active) {
        scrollToActiveIndex(active);
    }
    shownActive_ = active;
}

void VerticalFilmStripPane::scrollToActiveIndex(int index)
{
    if (index < 0 || index >= model_->rowCount()) {
        return;
    }
    QScrollBar* bar = list_->verticalScrollBar();
    const bool wide = model_->isWidescreen();
    const double top = rowTop(index, wide);
    const double bottom = top + rowHeight(wide);
    // During a running scroll the place it is heading for counts, not where the bar happens to be,
    // so quick steps through the slides are judged by the view they will end in.
    const double offset =
        scroll_->state() == QAbstractAnimation::Running ? scroll_->endValue().toInt() : bar->value();
    const double viewport = list_->viewport()->height();
    if (top >= offset && bottom <= offset + viewport) {
        return;
    }
    // Cut off below: its bottom 10 px above the bottom edge; above: its top 10 px below the top.
    const int target = std::clamp(qRound(top >= offset ? bottom - viewport + 10 : top - 10), 0, bar->maximum());
    scroll_->stop();
    // Starts from the bar's present value, so a scroll that replaces a running one goes on without
    // a jump.
    scroll_->setStartValue(bar->value());
    scroll_->setEndValue(target);
    scroll_->start();
}

} // namespace vsp::editing
