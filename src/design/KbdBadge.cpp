/*
 * Draws a short key label centred on a small rounded surface. The size follows the text: sizeHint
 * measures it with the font set in the constructor, and the fixed size policy makes layouts keep
 * to that size.
 */
#include "design/KbdBadge.h"

#include "design/Surface.h"
#include "design/Typography.h"

namespace vsp::design {

namespace {
constexpr int kKbdPadY = 2;
} // namespace

KbdBadge::KbdBadge(const QString& label, bool monospace, QWidget* parent)
    : QWidget(parent), label_(label), monospace_(monospace)
{
    setFont(monospace ? monoFont(11, 700) : uiFont(10, 700));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bindTheme(this, [this](const Theme&) { update(); });
}

void KbdBadge::setLabel(const QString& label)
{
    label_ = label;
    updateGeometry();
    update();
}

QSize KbdBadge::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int padX = monospace_ ? 6 : 5;
    // A text 20 px wide and 12 px high gives 20 + 10 + 2 = 32 by 12 + 4 + 1 = 17, or 34 wide in
    // monospace.
    return {fm.horizontalAdvance(label_) + 2 * padX + 2, fm.height() + 2 * kKbdPadY + 1};
}

void KbdBadge::paintEvent(QPaintEvent*)
{
    const Theme& t = currentTheme();
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), 4, t.secondary, t.border, 0.8);
    painter.setPen(t.secondaryForeground);
    painter.drawText(rect(), Qt::AlignCenter, label_);
}

} // namespace vsp::design
