/*
 * Runs a chip whose text, fill and border colours are animated. Selection, hover and theme changes
 * end in retarget(), which picks target colours from the current state; paintEvent() draws the
 * values the three AnimatedColor objects hold at that moment. A left click released inside the
 * chip and the Space, Return and Enter keys go through tap(), which passes the callback to
 * reportAndRun(). A tap leaves selected_ as it is: after construction only setSelected() changes
 * it.
 */
#include "design/FilterChipPill.h"

#include "design/DesignTelemetry.h"
#include "design/FocusRing.h"
#include "design/Motion.h"
#include "design/Surface.h"
#include "design/Typography.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace vsp::design {

namespace {
constexpr int kChipPadX = 8;
constexpr int kChipPadY = 4;
constexpr int kRadius = 5;
} // namespace

FilterChipPill::FilterChipPill(FilterChipPillOptions o, QWidget* parent)
    : QWidget(parent),
      label_(o.label),
      selected_(o.selected),
      onTap_(std::move(o.onTap)),
      accent_(o.accentColor.orElse(ColorRole::Primary)),
      interactionId_(o.interactionId.isEmpty() ? QStringLiteral("filter_chip_pill.tap.click") : o.interactionId),
      text_(new AnimatedColor(this, motion::kChipMs)),
      fill_(new AnimatedColor(this, motion::kChipMs)),
      border_(new AnimatedColor(this, motion::kChipMs))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // With both directions fixed, a layout gives the chip exactly its sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label_);
    attachFocusRing(this, kRadius);
    // The callback ignores its argument because retarget() reads currentTheme() itself.
    bindTheme(this, [this](const Theme&) { retarget(); });
}

void FilterChipPill::setSelected(bool selected)
{
    // Setting the present state again does nothing, so a caller may pass its state on every
    // refresh.
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    retarget();
}

void FilterChipPill::setLabel(const QString& label)
{
    label_ = label;
    setAccessibleName(label_);
    // The label's length decides sizeHint(), so the parent layout must be told to measure the chip
    // again.
    updateGeometry();
    update();
}

void FilterChipPill::tap()
{
    // Called whether the chip is on or off: the caller decides what a tap means.
    reportAndRun(interactionId_, [this] {
        if (onTap_) {
            // Runs a copy, so a callback that calls setOnTap() does not destroy the function being
            // executed.
            auto action = onTap_;
            action();
        }
    });
}

void FilterChipPill::retarget()
{
    const Theme& t = currentTheme();
    const QColor accent = accent_.resolve(t);
    if (selected_) {
        text_->setTarget(accent);
        // When on, hovering only strengthens the fill, from 0.15 to 0.22 of the accent; text and
        // border keep the full accent.
        fill_->setTarget(withOpacity(accent, hovered_ ? 0.22 : 0.15));
        border_->setTarget(accent);
    } else {
        text_->setTarget(hovered_ ? t.foreground : t.mutedForeground);
        fill_->setTarget(hovered_ ? t.accent : t.secondary);
        border_->setTarget(hovered_ ? t.pick(hexColor("3F3F46"), hexColor("D4D4D8")) : t.border);
    }
    update();
}

QSize FilterChipPill::sizeHint() const
{
    // Measured in the bold face so a chip keeps its width when it turns on or off.
    const QFontMetrics bold(uiFont(10, 700));
    // A label 40 px wide gives 40 + 2 * 8 + 2 = 58 px.
    return {bold.horizontalAdvance(label_) + 2 * kChipPadX + 2, bold.height() + 2 * kChipPadY};
}

void FilterChipPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor fill = fill_->value();
    // The pressed look is applied while painting and not as an animation target, so it shows at
    // the next repaint without a fade.
    if (pressed_) {
        fill = withOpacity(fill, 0.7);
    }
    paintSurface(painter, QRectF(rect()), kRadius, fill, border_->value());
    painter.setFont(uiFont(10, selected_ ? 700 : 400));
    painter.setPen(text_->value());
    painter.drawText(rect(), Qt::AlignCenter, label_);
}

void FilterChipPill::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FilterChipPill::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only if the press began on this chip. One outside the chip still clears the
    // pressed look but does not tap.
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        update();
        event->accept();
        if (rect().contains(event->position().toPoint())) {
            tap();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FilterChipPill::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FilterChipPill::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    retarget();
    QWidget::enterEvent(event);
}

void FilterChipPill::leaveEvent(QEvent* event)
{
    hovered_ = false;
    // A leave also drops the press, so a release that comes after it goes to the base class and
    // does not tap.
    pressed_ = false;
    retarget();
    QWidget::leaveEvent(event);
}

} // namespace vsp::design
