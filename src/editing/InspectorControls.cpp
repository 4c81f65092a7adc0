/*
 * Supplies the controls shared by the editing panes: a slider over a range of doubles, a column
 * whose rows are reordered by dragging, and builders for captions, badges, buttons and swatches.
 * The slider maps doubles to whole steps of a QSlider and uses updating_ to tell values set by
 * code from the user's edits. The column takes finished rows through addRow, or a count and a
 * builder through setRows; with a builder it places rows by index and builds them as they come
 * into view. eventFilter starts a drag, dropEvent records where it ended, and eventFilter then
 * passes the move to onReorder_.
 */
#include "editing/InspectorControls.h"

#include "design/Surface.h"
#include "design/Typography.h"
#include "model/ShownNumber.h"
#include "studio/StudioState.h"

#include <QAbstractScrollArea>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace vsp::editing {

namespace {

// The drag data under this type is the dragged row's index as decimal text.
const char* const kRowMime = "application/x-vesperline-row";
constexpr int kRowSpacing = 4;

// Paints its colours as vertical stripes of equal width inside a rounded outline; a single colour
// fills the whole box.
class SwatchBox : public QWidget {
public:
    SwatchBox(std::vector<QColor> colors, int size, int radius, QWidget* parent)
        : QWidget(parent)
        , colors_(std::move(colors))
        , radius_(radius)
    {
        setFixedSize(size, size);
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of the 1-pixel outline on pixel centres, and keeps
        // the outline inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(box, radius_, radius_);
        p.setClipPath(clip);
        // The lower bound of 1 avoids a division by zero: without colours just the outline is
        // drawn.
        const qreal w = box.width() / qreal(std::max<std::size_t>(colors_.size(), 1));
        for (std::size_t i = 0; i < colors_.size(); ++i) {
            // Each stripe reaches half a pixel into the next, which is painted over it, so no
            // antialiased seam shows. Three colours at size 16 give a box 15 wide and stripes 5
            // apart, filled 5.5 wide.
            p.fillRect(QRectF(box.left() + w * qreal(i), box.top(), w + 0.5, box.height()), colors_[i]);
        }
        // The outline runs along the clip's edge, so with the clip on its outer half would be cut
        // away.
        p.setClipping(false);
        p.setPen(QPen(design::withOpacity(design::currentTheme().foreground, 0.4), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, radius_, radius_);
    }

private:
    std::vector<QColor> colors_;
    int radius_;
};

} // namespace

// InspectorSlider

InspectorSlider::InspectorSlider(double minimum, double maximum, double step, QWidget* parent)
    : QWidget(parent)
    , slider_(new QSlider(Qt::Horizontal, this))
    , minimum_(minimum)
    , maximum_(maximum)
    , step_(step)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slider_);
    // Position 0 is the minimum and each position is one step: 0.5 to 2 by 0.25 gives 0 to 6.
    // Rounding matters because a quotient can fall just short: 0.3 / 0.1 is slightly under 3 in
    // doubles, and truncating would lose the last step.
    slider_->setRange(0, int(std::lround((maximum - minimum) / step)));
    slider_->setSingleStep(1);
    // A tenth of the range, but at least 1: a slider of 6 positions would otherwise get a page
    // step of 0.
    slider_->setPageStep(std::max(1, slider_->maximum() / 10));
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        // Set while setDisplayedValue moves the slider: a value that came from the owner must not
        // go back to it as an edit.
        if (updating_) {
            return;
        }
        value_ = minimum_ + double(position) * step_;
        emit edited(value_);
    });
    connect(slider_, &QSlider::sliderPressed, this, [this] {
        dragging_ = true;
        emit dragStarted();
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        dragging_ = false;
        emit dragFinished();
    });
}

void InspectorSlider::setDisplayedValue(double value)
{
    // Keeps the exact value even when it lies between two steps. With range 0.5 to 2 by 0.25, 1.3
    // is shown at position 3, which stands for 1.25, but value_ stays 1.3 until the user moves the
    // slider.
    value_ = value;
    // Brought into the range first: a file's 1e308 has no integer position.
    const double shown = shownValue(value, {.lowest = minimum_, .highest = maximum_});
    const int position =
        std::clamp(int(std::lround((shown - minimum_) / step_)), slider_->minimum(), slider_->maximum());
    if (slider_->value() != position) {
        // valueChanged is emitted inside setValue, so the flag has to cover just this call.
        updating_ = true;
        slider_->setValue(position);
        updating_ = false;
    }
}

// Both handlers share one hold object, filled when a drag starts and emptied when it ends. state
// is captured by reference, so it must outlive the slider.
void holdUndoStepWhileDragged(InspectorSlider& slider, StudioState& state)
{
    // The hold lives in the connections: it ends at release, or with the slider.
    auto hold = std::make_shared<StudioState::UndoHold>();
    QObject::connect(&slider, &InspectorSlider::dragStarted, &slider,
                     [&state, hold] { *hold = state.holdUndoStep(); });
    QObject::connect(&slider, &InspectorSlider::dragFinished, &slider, [hold] { hold->reset(); });
}

// ReorderColumn

ReorderColumn::ReorderColumn(std::function<void(int, int)> onReorder, QWidget* parent)
    : QWidget(parent)
    , onReorder_(std::move(onReorder))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowSpacing);
    // Drops are accepted by the column as a whole, so dropIndexAt works in its coordinates
    // whichever row lies under the pointer.
    setAcceptDrops(true);
}

// Adds a finished row, placed by the layout. rows_ and handles_ grow together, since a handle's
// index is taken as its row's index; a null handle makes a row that cannot be dragged.
void ReorderColumn::addRow(QWidget* row, QWidget* handle)
{
    row->setParent(this);
    layout()->addWidget(row);
    rows_.push_back(row);
    handles_.push_back(handle);
    adoptHandle(handle);
}

void ReorderColumn::adoptHandle(QWidget* handle)
{
    if (handle != nullptr) {
        handle->setCursor(Qt::OpenHandCursor);
        handle->installEventFilter(this);
    }
}

// Switches the column to rows built on demand. From here on a set build_ tells the other methods
// that rows stand outside the layout, at the place rowRect computes, and that an entry of rows_
// may still be null.
void ReorderColumn::setRows(int count, std::function<BuiltRow(int)> build)
{
    build_ = std::move(build);
    rows_.assign(std::size_t(std::max(count, 0)), nullptr);
    handles_.assign(rows_.size(), nullptr);
    // 0 means not known yet: ensureRow then takes the height of the first row it builds, and the
    // loops below raise it to the tallest.
    rowHeight_ = 0;
    // The rows stand where their index puts them, so the column's height is known without them;
    // every row is as tall as the tallest of those built at once.
    const int atOnce = std::min(count, kRowsBuiltAtOnce);
    for (int i = 0; i < atOnce; ++i) {
        ensureRow(i);
    }
    for (int i = 0; i < atOnce; ++i) {
        rowHeight_ = std::max(rowHeight_, rows_[std::size_t(i)]->sizeHint().height());
    }
    for (int i = 0; i < atOnce; ++i) {
        // ensureRow placed these rows while the height was still provisional, so they are placed
        // again.
        rows_[std::size_t(i)]->setGeometry(rowRect(i));
    }
    // The last row has no gap below it: 10 rows of height 28 need 10 * 32 - 4 = 316.
    setFixedHeight(count > 0 ? count * (rowHeight_ + kRowSpacing) - kRowSpacing : 0);
}

// Returns row `index`, building it on first use. In a column filled by addRow it just returns the
// row.
QWidget* ReorderColumn::ensureRow(int index)
{
    // A reference into rows_, so the assignment below stores the new row. build_ must therefore
    // not add or replace rows of this column while it runs.
    QWidget*& row = rows_.at(std::size_t(index));
    if (row != nullptr || !build_) {
        return row;
    }
    const BuiltRow built = build_(index);
    row = built.row;
    handles_[std::size_t(index)] = built.handle;
    row->setParent(this);
    if (rowHeight_ == 0) {
        // At least 1, because 0 would still read as unknown.
        rowHeight_ = std::max(row->sizeHint().height(), 1);
    }
    row->setGeometry(rowRect(index));
    adoptHandle(built.handle);
    // A child added to a parent that is already visible stays hidden until it is shown.
    row->show();
    return row;
}

// With a builder the place follows from the index alone, so it is known for rows not built yet: at
// height 28, row 3 starts at 96.
QRect ReorderColumn::rowRect(int index) const
{
    if (!build_) {
        return rows_.at(std::size_t(index))->geometry();
    }
    return QRect(0, index * (rowHeight_ + kRowSpacing), width(), rowHeight_);
}

void ReorderColumn::buildRowsInView()
{
    // Cleared before any return, so that the next request can queue a call again.
    buildQueued_ = false;
    if (!build_ || rows_.empty() || !isVisible()) {
        return;
    }
    // A few rows beyond each edge, so that a short scroll shows built rows at once.
    const QRect view = visibleRegion().boundingRect();
    // Nothing of the column is in view, so no row is needed yet; the next scroll asks again.
    if (view.isEmpty()) {
        return;
    }
    const int pitch = rowHeight_ + kRowSpacing;
    // At pitch 32, a view from 320 to 639 covers rows 10 to 19, and rows 8 to 21 get built.
    const int first = std::max(0, view.top() / pitch - 2);
    const int last = std::min(rowCount() - 1, view.bottom() / pitch + 2);
    for (int i = first; i <= last; ++i) {
        ensureRow(i);
    }
}

void ReorderColumn::buildRowsInViewLater()
{
    // A burst of scroll or paint events queues a single call. Because the call is queued on this
    // object, Qt drops it if the column is destroyed first.
    if (!buildQueued_) {
        buildQueued_ = true;
        QMetaObject::invokeMethod(this, &ReorderColumn::buildRowsInView, Qt::QueuedConnection);
    }
}

void ReorderColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!build_) {
        return;
    }
    // Built rows are not in the layout, so a new width has to be handed to them here; the others
    // get it in ensureRow.
    for (int i = 0; i < rowCount(); ++i) {
        if (QWidget* row = rows_[std::size_t(i)]) {
            row->setGeometry(rowRect(i));
        }
    }
    buildRowsInViewLater();
}

void ReorderColumn::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done on show because the column is by then inside its pane. The flag keeps a later show from
    // connecting a second time, and the search stops at the nearest scroll area.
    if (build_ && !scrollWatched_) {
        // Rows come into view as the pane around the column scrolls.
        for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                        &ReorderColumn::buildRowsInViewLater);
                scrollWatched_ = true;
                break;
            }
        }
    }
    buildRowsInViewLater();
}

// Gives the insertion index for a drop at y: the first row whose middle lies below y, or
// rowCount() past them all. With height 28 the middles are at 13, 45 and 77, so y = 50 gives 2,
// the gap before row 2.
int ReorderColumn::dropIndexAt(int y) const
{
    for (int i = 0; i < rowCount(); ++i) {
        if (y < rowRect(i).center().y()) {
            return i;
        }
    }
    return rowCount();
}

void ReorderColumn::dropAt(int from, int y)
{
    const int to = dropIndexAt(y);
    if (onReorder_) {
        // The call may lead to this column being replaced, so it runs on a copy that does not
        // depend on the member.
        auto callback = onReorder_;
        callback(from, to);
    }
}

bool ReorderColumn::eventFilter(QObject* watched, QEvent* event)
{
    const auto handle = std::find(handles_.begin(), handles_.end(), watched);
    if (handle == handles_.end()) {
        return QWidget::eventFilter(watched, event);
    }
    const int row = int(handle - handles_.begin());
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressedRow_ = row;
            pressPos_ = mouse->position().toPoint();
        }
    } else if (event->type() == QEvent::MouseMove && pressedRow_ == row) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Below 4 pixels of travel, across and down added together, the press still counts as a
        // click, so an unsteady hand does not start a drag.
        if ((mouse->position().toPoint() - pressPos_).manhattanLength() >= 4) {
            const int from = pressedRow_;
            // Cleared before the drag's own loop takes over the mouse, so that a later move does
            // not start a second drag.
            pressedRow_ = -1;
            auto* drag = new QDrag(this);
            auto* mime = new QMimeData;
            mime->setData(QString::fromLatin1(kRowMime), QByteArray::number(from));
            drag->setMimeData(mime);
            drag->setPixmap(ensureRow(from)->grab());
            // Turns null if the column is destroyed during the drag, so no member may be used
            // after exec without this check.
            QPointer<ReorderColumn> self(this);
            drag->exec(Qt::MoveAction);
            // The drop is applied only now that the drag's own event loop has returned: a reorder
            // rebuilds the section this column lives in, and a rebuild's deleteLater inside that
            // loop would take the column and its handle down under this very handler.
            if (self && self->pendingDrop_) {
                // Emptied before it is applied, so that one drop causes one move. A cancelled drag
                // leaves it empty.
                const auto [row, y] = *std::exchange(self->pendingDrop_, std::nullopt);
                self->dropAt(row, y);
            }
            // Returns without touching a member, since dropAt may have led to the column's end.
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        pressedRow_ = -1;
    }
    return QWidget::eventFilter(watched, event);
}

void ReorderColumn::dragEnterEvent(QDragEnterEvent* event)
{
    // An index from another column would mean nothing here, so only this column's own drags are
    // taken.
    if (event->source() == this && event->mimeData()->hasFormat(QString::fromLatin1(kRowMime))) {
        event->acceptProposedAction();
    }
}

void ReorderColumn::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() == this) {
        indicator_ = dropIndexAt(event->position().toPoint().y());
        update();
        event->acceptProposedAction();
    }
}

void ReorderColumn::dragLeaveEvent(QDragLeaveEvent*)
{
    indicator_ = -1;
    update();
}

void ReorderColumn::dropEvent(QDropEvent* event)
{
    indicator_ = -1;
    update();
    if (event->source() != this) {
        return;
    }
    bool ok = false;
    // Text that is not a number, or an index without a row, ends the drop with no move recorded.
    const int from = event->mimeData()->data(QString::fromLatin1(kRowMime)).toInt(&ok);
    if (!ok || from < 0 || from >= int(rows_.size())) {
        return;
    }
    event->acceptProposedAction();
    pendingDrop_ = std::pair(from, event->position().toPoint().y());
}

void ReorderColumn::paintEvent(QPaintEvent* event)
{
    // Scrolling paints the part that came into view: its rows are built on the next turn (a
    // paint must not add widgets).
    if (build_ && rowHeight_ > 0) {
        const int pitch = rowHeight_ + kRowSpacing;
        const int last = std::min(rowCount() - 1, event->rect().bottom() / pitch);
        for (int i = std::max(0, event->rect().top() / pitch); i <= last; ++i) {
            // One missing row is enough: the queued pass builds the rows in view together.
            if (rows_[std::size_t(i)] == nullptr) {
                buildRowsInViewLater();
                break;
            }
        }
    }
    if (indicator_ < 0 || rows_.empty()) {
        return;
    }
    QPainter p(this);
    // Between rows the line sits in the 4-pixel gap, because rows are children and cover what the
    // column itself paints. With a row starting at 32, y is 30 and the line takes pixels 29 and 30
    // of the gap 28 to 31.
    const int y =
        indicator_ < rowCount() ? rowRect(indicator_).top() - 2 : rowRect(rowCount() - 1).bottom() + 2;
    p.fillRect(QRect(0, y - 1, width(), 2), design::currentTheme().primary);
}

// Helpers

QLabel* makeCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(design::uiFont(11, 600));
    design::bindTheme(label,
                      [label](const design::Theme& t) { design::setTextColor(label, t.mutedForeground); });
    return label;
}

QLabel* makeNote(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(design::uiFont(11));
    design::bindTheme(label,
                      [label](const design::Theme& t) { design::setTextColor(label, t.mutedForeground); });
    return label;
}

QLabel* makeValueBadge(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(design::monoFont(10, 600));
    label->setContentsMargins(6, 1, 6, 1);
    // A plain label paints no background; with this on it fills itself with the Window colour that
    // the theme callback sets.
    label->setAutoFillBackground(true);
    design::bindTheme(label, [label](const design::Theme& t) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, t.muted);
        label->setPalette(palette);
        design::setTextColor(label, t.foreground);
    });
    return label;
}

design::AppButton* makeXsButton(const QString& label, design::AppButtonVariant variant,
                                const QString& interactionId, std::function<void()> onPressed,
                                QWidget* parent)
{
    return new design::AppButton(design::AppButtonOptions{.variant = variant,
                                                          .size = design::AppButtonSize::Xs,
                                                          .onPressed = std::move(onPressed),
                                                          .label = label,
                                                          .interactionId = interactionId},
                                 parent);
}

design::AppButton* makeChoiceButton(const QString& label, bool chosen, const QString& interactionId,
                                    std::function<void()> onPressed, QWidget* leading, QWidget* parent)
{
    QLabel* text = nullptr;
    if (chosen) {
        // A label of our own: the button recolours only its own label on every state change.
        text = new QLabel(label);
        text->setFont(design::uiFont(design::sizeTokens(design::AppButtonSize::Xs).textPx, 700));
        design::bindTheme(text, [text](const design::Theme& t) { design::setTextColor(text, t.primary); });
    }
    auto* button =
        new design::AppButton(design::AppButtonOptions{.variant = design::AppButtonVariant::Outline,
                                                       .size = design::AppButtonSize::Xs,
                                                       .onPressed = std::move(onPressed),
                                                       .label = label,
                                                       .child = text,
                                                       .leading = leading,
                                                       .interactionId = interactionId},
                              parent);
    // The selected state belongs to the button, apart from the bold label above, so it is set for
    // both outcomes.
    button->setSelected(chosen);
    return button;
}

QWidget* makeSwatch(const QColor& color, int size, int radius, QWidget* parent)
{
    return new SwatchBox({color}, size, radius, parent);
}

QWidget* makeStripeSwatch(const std::vector<QColor>& colors, int size, int radius, QWidget* parent)
{
    return new SwatchBox(colors, size, radius, parent);
}

} // namespace vsp::editing
