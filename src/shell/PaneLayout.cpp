/*
 * Lays out a row or column of panes in which one pane fills what the others leave, and resizes,
 * opens and closes the others. A pane's wanted size is kept apart from its extent on screen:
 * setters, dividers and animations change the wanted size or the revealed share, and relayout()
 * then computes the geometry afresh. Dividers turn mouse and key input into a wanted size for
 * resizeFromDivider(), which limits it and signals the change. Dividers and animation callbacks
 * hold raw pointers to the panes, so a pane must keep its address.
 */
#include "shell/PaneLayout.h"

#include "design/Theme.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vsp::shell {

namespace {

const QColor kActiveLine(0x3B, 0x82, 0xF6);

} // namespace

// size is what was asked for and survives both a shortage of room and a closed pane; extent is
// what relayout() last gave the pane. shown is the target state, which reveal only catches up with
// during an animation.
struct PaneLayout::Pane {
    QString name;
    bool fills = false;
    int size = 0;
    int minimum = 0;
    int maximum = QWIDGETSIZE_MAX;
    bool shown = true;
    /// 0 hidden .. 1 fully shown; animated between.
    qreal reveal = 1.0;
    QWidget* slot = nullptr;
    QWidget* content = nullptr;
    PaneDivider* divider = nullptr;
    QVariantAnimation* animation = nullptr;
    int extent = 0;
    // The upper bound is raised to the minimum if the maximum lies below it, since std::clamp is
    // undefined for crossed bounds: minimum 200 and maximum 150 yield 200.
    int clamped(int value) const { return std::clamp(value, minimum, std::max(minimum, maximum)); }
};

// The grab area between a sized pane and its neighbour. It draws the pane's 1 px line itself, in
// its middle, so that the line and the place that takes the pointer always agree.
class PaneDivider : public QWidget {
public:
    PaneDivider(PaneLayout* layout, PaneLayout::Pane* pane)
        : QWidget(layout)
        , layout_(layout)
        , pane_(pane)
    {
        // Tab reaches the divider but a click does not focus it, so a drag leaves the keyboard
        // focus where it was.
        setFocusPolicy(Qt::TabFocus);
        setCursor(layout->orientation() == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
        setAccessibleName(pane->name);
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }

    /// Offset of the line inside the grab area.
    static constexpr int kLineOffset = (PaneLayout::kGrabArea - 1) / 2;

    bool isHighlighted() const { return hovered_ || dragging_ || hasFocus(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor color = isHighlighted() ? kActiveLine : design::currentTheme().border;
        if (layout_->orientation() == Qt::Horizontal) {
            painter.fillRect(QRect(kLineOffset, 0, 1, height()), color);
        } else {
            painter.fillRect(QRect(0, kLineOffset, width(), 1), color);
        }
    }

    void enterEvent(QEnterEvent*) override
    {
        hovered_ = true;
        update();
    }

    void leaveEvent(QEvent*) override
    {
        hovered_ = false;
        update();
    }

    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(event);
            return;
        }
        dragging_ = true;
        // Global coordinates, because the divider itself moves during the drag and local ones
        // would shift with it.
        pressPos_ = along(event->globalPosition().toPoint());
        pressSize_ = pane_->size;
        update();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!dragging_) {
            return;
        }
        const int delta = along(event->globalPosition().toPoint()) - pressPos_;
        // The size is worked out from the press, not from the previous move, so movement beyond a
        // limit does not add up and the pane follows again once the pointer is back in range. For
        // a pane after the filling one, pressed at 300, moving 20 px left gives 300 + (-20 * -1) =
        // 320.
        layout_->resizeFromDivider(*pane_, pressSize_ + delta * layout_->growDirection(*pane_));
    }

    void mouseReleaseEvent(QMouseEvent*) override
    {
        dragging_ = false;
        update();
    }

    bool event(QEvent* event) override
    {
        // The arrows, Home and End resize the pane while the divider has the focus, ahead of any
        // window shortcut on those keys.
        if (event->type() == QEvent::ShortcutOverride) {
            if (stepFor(static_cast<QKeyEvent*>(event)) != 0 || isLimitKey(static_cast<QKeyEvent*>(event))) {
                event->accept();
                return true;
            }
        }
        return QWidget::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (const int step = stepFor(event); step != 0) {
            layout_->resizeFromDivider(*pane_, pane_->size + step * layout_->growDirection(*pane_));
            return;
        }
        if (event->key() == Qt::Key_Home) {
            layout_->resizeFromDivider(*pane_, pane_->minimum);
            return;
        }
        if (event->key() == Qt::Key_End) {
            // resizeFromDivider() cuts this back to the room left, so End may stop short of the
            // maximum, where the filling pane reaches its minimum.
            layout_->resizeFromDivider(*pane_, pane_->maximum);
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    int along(QPoint p) const { return layout_->orientation() == Qt::Horizontal ? p.x() : p.y(); }

    static bool isLimitKey(const QKeyEvent* event)
    {
        return (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) &&
               (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    }

    // How far the divider moves for a key: negative towards the left or the top.
    int stepFor(const QKeyEvent* event) const
    {
        // The keypad flag is masked out because arrow keys can carry it, as they do on macOS, and
        // would otherwise be refused here.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier && mods != Qt::ShiftModifier) {
            return 0;
        }
        const int step =
            mods == Qt::ShiftModifier ? PaneLayout::kKeyboardLargeStep : PaneLayout::kKeyboardStep;
        const bool horizontal = layout_->orientation() == Qt::Horizontal;
        // An arrow across the layout's axis gives 0, which leaves the key to shortcuts and the
        // default handling.
        switch (event->key()) {
        case Qt::Key_Left:
            return horizontal ? -step : 0;
        case Qt::Key_Right:
            return horizontal ? step : 0;
        case Qt::Key_Up:
            return horizontal ? 0 : -step;
        case Qt::Key_Down:
            return horizontal ? 0 : step;
        default:
            return 0;
        }
    }

    PaneLayout* layout_;
    PaneLayout::Pane* pane_;
    bool hovered_ = false;
    bool dragging_ = false;
    int pressPos_ = 0;
    int pressSize_ = 0;
};

PaneLayout::PaneLayout(Qt::Orientation orientation, std::vector<PaneSpec> specs, QWidget* parent)
    : QWidget(parent)
    , orientation_(orientation)
{
    int fills = 0;
    for (PaneSpec& spec : specs) {
        auto pane = std::make_unique<Pane>();
        pane->name = spec.name;
        // A spec without a size marks the filling pane, which gets no divider and is shown
        // whatever the spec says.
        pane->fills = !spec.size.has_value();
        fills += pane->fills ? 1 : 0;
        pane->minimum = spec.minimum;
        pane->maximum = spec.maximum;
        pane->size = pane->clamped(spec.size.value_or(0));
        pane->shown = pane->fills || spec.shown;
        pane->reveal = pane->shown ? 1.0 : 0.0;
        pane->slot = new QWidget(this);
        pane->slot->setObjectName(QStringLiteral("pane_") + spec.name);
        pane->content = spec.content != nullptr ? spec.content : new QWidget();
        // The slot becomes the parent and so the owner of the content; it also clips it while the
        // pane is partly revealed.
        pane->content->setParent(pane->slot);
        pane->slot->setVisible(pane->shown);
        if (!pane->fills) {
            // The raw pointer stays valid when the pane is moved into panes_ below, as only the
            // owning pointer moves, not the Pane.
            pane->divider = new PaneDivider(this, pane.get());
            if (!spec.dividerName.isEmpty()) {
                pane->divider->setAccessibleName(spec.dividerName);
            }
            pane->divider->setVisible(pane->shown);
        }
        panes_.push_back(std::move(pane));
    }
    // relayout() gives the spare room to a single pane, so none or several are refused. Contents
    // already placed in slots are deleted with the half-built layout when this throws.
    if (fills != 1) {
        throw std::invalid_argument("a pane layout needs exactly one pane that takes the rest");
    }
    // A grab area reaches over its neighbours, and a slot created later stacks above an earlier
    // divider, so the dividers are raised once all slots exist.
    for (const auto& pane : panes_) {
        if (pane->divider != nullptr) {
            pane->divider->raise();
        }
    }
}

// Defined here because deleting the panes needs the full definition of Pane. They go before the
// base class deletes the child dividers, so a PaneDivider destructor must not use pane_.
PaneLayout::~PaneLayout() = default;

PaneLayout::Pane* PaneLayout::find(const QString& name) const
{
    for (const auto& pane : panes_) {
        if (pane->name == name) {
            return pane.get();
        }
    }
    return nullptr;
}

int PaneLayout::fillIndex() const
{
    for (std::size_t i = 0; i < panes_.size(); ++i) {
        if (panes_[i]->fills) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// The sign that turns divider movement into a size change: a pane before the filling one grows
// when its divider moves right or down, a pane after it when the divider moves left or up.
int PaneLayout::growDirection(const Pane& pane) const
{
    const int fill = fillIndex();
    for (std::size_t i = 0; i < panes_.size(); ++i) {
        if (panes_[i].get() == &pane) {
            return static_cast<int>(i) < fill ? 1 : -1;
        }
    }
    return 1;
}

void PaneLayout::setPaneShown(const QString& name, bool shown, bool animate)
{
    Pane* pane = find(name);
    if (pane == nullptr || pane->fills || pane->shown == shown) {
        return;
    }
    pane->shown = shown;
    // Stopping midway emits no finished signal, so the old handler does not run. reveal stays
    // where it was and the new animation continues from it: a pane reopened at 0.4 runs from 0.4
    // to 1.
    if (pane->animation != nullptr) {
        pane->animation->stop();
        pane->animation->deleteLater();
        pane->animation = nullptr;
    }
    const qreal target = shown ? 1.0 : 0.0;
    if (shown) {
        // Made visible before the first step so that the opening can be seen; a closing pane stays
        // visible until its animation has finished.
        pane->slot->show();
        pane->divider->show();
        pane->divider->raise();
    }
    if (!animate || !isVisible()) {
        pane->reveal = target;
        pane->slot->setVisible(shown);
        pane->divider->setVisible(shown);
        relayout();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMs);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(pane->reveal);
    animation->setEndValue(target);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, pane](const QVariant& value) {
        pane->reveal = value.toReal();
        relayout();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, pane, animation] {
        if (pane->animation == animation) {
            pane->animation = nullptr;
        }
        pane->reveal = pane->shown ? 1.0 : 0.0;
        pane->slot->setVisible(pane->shown);
        pane->divider->setVisible(pane->shown);
        relayout();
        animation->deleteLater();
    });
    // Stored before start(), because the finished handler compares against it and clears it;
    // storing it afterwards could leave a pointer to a finished animation.
    pane->animation = animation;
    animation->start();
}

bool PaneLayout::isPaneShown(const QString& name) const
{
    const Pane* pane = find(name);
    return pane != nullptr && pane->shown;
}

int PaneLayout::paneSize(const QString& name) const
{
    const Pane* pane = find(name);
    return pane == nullptr ? 0 : pane->size;
}

// Applies the pane's own limits but not the room left, which relayout() takes care of, and does
// not emit paneResized. A hidden pane keeps the size for its next opening.
void PaneLayout::setPaneSize(const QString& name, int size)
{
    Pane* pane = find(name);
    if (pane == nullptr || pane->fills) {
        return;
    }
    pane->size = pane->clamped(size);
    relayout();
}

int PaneLayout::paneExtent(const QString& name) const
{
    const Pane* pane = find(name);
    return pane == nullptr ? 0 : pane->extent;
}

QWidget* PaneLayout::paneContent(const QString& name) const
{
    const Pane* pane = find(name);
    return pane == nullptr ? nullptr : pane->content;
}

void PaneLayout::setPaneContent(const QString& name, QWidget* content)
{
    Pane* pane = find(name);
    if (pane == nullptr || content == nullptr || content == pane->content) {
        return;
    }
    QWidget* old = pane->content;
    pane->content = content;
    // This must come before the delete below, which would take the new content along if it sat
    // inside the old one.
    content->setParent(pane->slot);
    // A widget moved into a parent that is already visible stays hidden until it is shown.
    content->show();
    delete old;
    relayout();
}

QWidget* PaneLayout::divider(const QString& name) const
{
    const Pane* pane = find(name);
    return pane == nullptr ? nullptr : pane->divider;
}

void PaneLayout::finishAnimations()
{
    for (const auto& pane : panes_) {
        if (pane->animation != nullptr) {
            // Jumping to the end stops the animation and runs its finished handler at once, which
            // clears pane->animation and lays out the final state.
            pane->animation->setCurrentTime(pane->animation->duration());
        }
    }
}

// Sized panes are not counted, so the layout can get narrower than they need together; relayout()
// then takes the shortage from them.
QSize PaneLayout::minimumSizeHint() const
{
    return orientation_ == Qt::Horizontal ? QSize(kFillMinimum, 0) : QSize(0, kFillMinimum);
}

QSize PaneLayout::sizeHint() const
{
    int total = kFillMinimum;
    for (const auto& pane : panes_) {
        if (!pane->fills && pane->shown) {
            // The extra pixel is the divider's line: shown panes of 300 and 200 add 502.
            total += pane->size + 1;
        }
    }
    return orientation_ == Qt::Horizontal ? QSize(total, 400) : QSize(400, total);
}

void PaneLayout::resizeEvent(QResizeEvent*) { relayout(); }

void PaneLayout::showEvent(QShowEvent*) { relayout(); }

void PaneLayout::resizeFromDivider(Pane& pane, int size)
{
    int next = pane.clamped(size);
    // Growing stops where the filling pane would drop below its minimum.
    if (next > pane.size) {
        // room is what the filling pane can still give up. With a size of 300, a request for 400
        // and 40 px of room, the pane ends at 340.
        const int room = panes_[static_cast<std::size_t>(fillIndex())]->extent - kFillMinimum;
        next = std::min(next, pane.size + std::max(room, 0));
        next = std::max(next, pane.size);
    }
    if (next == pane.size) {
        return;
    }
    pane.size = next;
    relayout();
    // Emitted after relayout(), so a listener already reads the new extents.
    emit paneResized(pane.name, pane.size);
}

void PaneLayout::relayout()
{
    const bool horizontal = orientation_ == Qt::Horizontal;
    const int total = horizontal ? width() : height();
    const int cross = horizontal ? height() : width();
    const std::size_t count = panes_.size();
    const int fill = fillIndex();

    // Each sized pane's full extent; a window too narrow for them all shrinks them towards their
    // minimum (the last pane first) before the filling pane drops below its own.
    std::vector<int> full(count, 0);
    std::vector<int> lines(count, 0);
    int used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Pane& pane = *panes_[i];
        if (pane.fills) {
            continue;
        }
        full[i] = pane.clamped(pane.size);
        // The line takes its full pixel as soon as the pane is revealed at all.
        lines[i] = pane.reveal > 0.0 ? 1 : 0;
        used += static_cast<int>(std::lround(full[i] * pane.reveal)) + lines[i];
    }
    // Were kFillMinimum 400, a total of 822 with panes of 300 and 200 would leave 320, a deficit
    // of 80. If both have a minimum of 150, the last gives 50 and the first the other 30, ending
    // at 150 and 270. The wanted sizes are untouched, so the panes recover when the window grows.
    int deficit = kFillMinimum - (total - used);
    for (std::size_t k = count; k-- > 0 && deficit > 0;) {
        const Pane& pane = *panes_[k];
        if (pane.fills || pane.reveal <= 0.0) {
            continue;
        }
        const int spare = full[k] - pane.minimum;
        // full is the unscaled size, so a partly revealed pane must give up more of it: at a
        // reveal of 0.5, a deficit of 20 needs a cut of 40.
        const int cut = std::min(spare, static_cast<int>(std::ceil(deficit / pane.reveal)));
        if (cut > 0) {
            full[k] -= cut;
            deficit -= static_cast<int>(std::lround(cut * pane.reveal));
        }
    }

    std::vector<int> extents(count, 0);
    int sized = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!panes_[i]->fills) {
            extents[i] = static_cast<int>(std::lround(full[i] * panes_[i]->reveal));
            sized += extents[i] + lines[i];
        }
    }
    // When even the minimums of the sized panes do not fit, the filling pane drops below its own,
    // down to 0.
    extents[static_cast<std::size_t>(fill)] = std::max(0, total - sized);

    auto place = [&](QWidget* widget, int pos, int length, int crossPos, int crossLength) {
        widget->setGeometry(horizontal ? QRect(pos, crossPos, length, crossLength)
                                       : QRect(crossPos, pos, crossLength, length));
    };

    int pos = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Pane& pane = *panes_[i];
        const bool before = static_cast<int>(i) < fill;
        // The line lies on the side facing the filling pane: ahead of the slot for panes after it,
        // behind the slot for panes before it. -1 means no line, and the divider then keeps its
        // old geometry.
        int linePos = -1;
        if (!pane.fills && !before && lines[i] > 0) {
            linePos = pos;
            pos += 1;
        }
        pane.extent = extents[i];
        place(pane.slot, pos, extents[i], 0, cross);
        if (pane.fills) {
            place(pane.content, 0, extents[i], 0, cross);
        } else {
            // The content keeps its full size and is anchored to the pane's outer edge, so that
            // it slides under the edge while the pane opens or closes.
            const int offset = before ? extents[i] - full[i] : 0;
            // With a full size of 300 and an extent of 120, a pane before the filling one gets
            // offset -180 and shows the last 120 px of its content; one after it shows the first
            // 120.
            place(pane.content, offset, full[i], 0, cross);
        }
        pos += extents[i];
        if (!pane.fills && before && lines[i] > 0) {
            linePos = pos;
            pos += 1;
        }
        if (pane.divider != nullptr && linePos >= 0) {
            // Shifted back by the line's offset inside the grab area, so that the painted line
            // lands exactly on the pixel reserved at linePos.
            place(pane.divider, linePos - PaneDivider::kLineOffset, kGrabArea, 0, cross);
        }
    }
}

} // namespace vsp::shell
