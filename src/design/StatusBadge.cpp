/*
 * Paints a small pill with an optional glyph and a label, sized by sizeHint() from the same
 * constants that paintEvent() uses, so the two must change together. Colours are not stored: they
 * are looked up from the variant and the current theme at each paint, so a theme or variant change
 * needs no more than a repaint.
 */
#include "design/StatusBadge.h"

#include "design/Surface.h"
#include "design/Typography.h"

namespace vsp::design {

namespace {
constexpr int kBadgePadX = 7;
constexpr qreal kBadgePadY = 2.5;
constexpr int kIconPx = 10;
constexpr int kIconGap = 4;

// Fill and border are the same colour at two opacities, so whatever lies behind shows through; the
// text colour is taken as given.
StatusBadgeColors tinted(const QColor& base, const QColor& text, qreal fill = 0.15, qreal border = 0.35)
{
    return {withOpacity(base, fill), withOpacity(base, border), text};
}
} // namespace

StatusBadgeColors statusBadgeColors(StatusBadgeVariant variant, const Theme& t)
{
    switch (variant) {
    case StatusBadgeVariant::Info: return tinted(hexColor("06B6D4"), t.pick(hexColor("22D3EE"), hexColor("0891B2")));
    case StatusBadgeVariant::Success: return tinted(hexColor("10B981"), t.pick(hexColor("34D399"), hexColor("059669")));
    case StatusBadgeVariant::Warning: return tinted(hexColor("F59E0B"), t.pick(hexColor("FBBF24"), hexColor("D97706")));
    case StatusBadgeVariant::Destructive: return tinted(t.destructive, t.destructiveText, 0.12);
    case StatusBadgeVariant::Pro: return tinted(t.primary, t.primary, 0.12);
    case StatusBadgeVariant::Neutral: return {t.secondary, t.border, t.secondaryForeground};
    }
    // Reached for a value outside the enumerators, which then looks like Neutral.
    return {t.secondary, t.border, t.secondaryForeground};
}

StatusBadge::StatusBadge(const QString& label, StatusBadgeVariant variant, Icon icon, QWidget* parent)
    : QWidget(parent), label_(label), variant_(variant), icon_(icon)
{
    // Set on the widget so that fontMetrics() in sizeHint() and the painter share one font.
    setFont(uiFont(10, 700, 0.3));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bindTheme(this, [this](const Theme&) { update(); });
}

void StatusBadge::setLabel(const QString& label)
{
    label_ = label;
    // The size policy is fixed, so the layout must be told to ask for the new hint or the longer
    // text would be cut.
    updateGeometry();
    update();
}

void StatusBadge::setVariant(StatusBadgeVariant variant)
{
    variant_ = variant;
    // A variant changes colours but no measurements, so the layout is left alone.
    update();
}

void StatusBadge::setIcon(Icon icon)
{
    icon_ = icon;
    updateGeometry();
    update();
}

QSize StatusBadge::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // A 30 px label takes 30 + 14 = 44, or 58 with a glyph and its gap. A font height of 12 gives
    // 12 + 5 = 17.
    int w = fm.horizontalAdvance(label_) + 2 * kBadgePadX;
    if (!icon_.isNull()) {
        w += kIconPx + kIconGap;
    }
    return {w, int(std::ceil(fm.height() + 2 * kBadgePadY))};
}

void StatusBadge::paintEvent(QPaintEvent*)
{
    const StatusBadgeColors c = statusBadgeColors(variant_, currentTheme());
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), 4, c.fill, c.border, 0.8);
    int x = kBadgePadX;
    if (!icon_.isNull()) {
        painter.drawPixmap(x, (height() - kIconPx) / 2, renderIcon(icon_, kIconPx, c.text, devicePixelRatioF()));
        x += kIconPx + kIconGap;
    }
    painter.setPen(c.text);
    // One pixel more than the measured text: 44 - 7 - 7 + 1 = 31 for a 30 px label.
    painter.drawText(QRect(x, 0, width() - x - kBadgePadX + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
}

} // namespace vsp::design
