/*
 * Lays out and paints a raised card inside a widget that is larger by the shadow margin on each
 * side. The layout margins, placeCard, cardGeometry and painting each add or remove that same
 * kShadowMargin, so they must change together.
 */
#include "shell/FloatingCard.h"

#include "design/Surface.h"
#include "design/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vsp::shell {

FloatingCard::FloatingCard(QWidget* window, QMargins padding)
    : QWidget(window)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kShadowMargin + padding.left(), kShadowMargin + padding.top(),
                              kShadowMargin + padding.right(), kShadowMargin + padding.bottom());
    outer->setSpacing(0);
    content_ = outer;
    design::bindTheme(this, [this](const design::Theme&) { update(); });
}

void FloatingCard::placeCard(QPoint topLeft, int width)
{
    const int outerWidth = width + 2 * kShadowMargin;
    // Wrapped text makes the height depend on the width. Without such content heightForWidth is
    // negative and the size hint serves; both include the shadow margin through the layout.
    const int height = layout()->heightForWidth(outerWidth) > 0 ? layout()->heightForWidth(outerWidth)
                                                                : layout()->sizeHint().height();
    // A card at (100, 50), 300 wide, gives a widget at (90, 40), 320 wide.
    setGeometry(topLeft.x() - kShadowMargin, topLeft.y() - kShadowMargin, outerWidth, height);
    show();
    raise();
}

QRect FloatingCard::cardGeometry() const
{
    return geometry().marginsRemoved(QMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin));
}

void FloatingCard::paintEvent(QPaintEvent*)
{
    const design::Theme& t = design::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card =
        QRectF(rect()).marginsRemoved(QMarginsF(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin));
    design::paintSoftShadow(painter, card, t.radiusLg, QColor(0, 0, 0, t.isDark() ? 110 : 40), 16,
                            QPointF(0, 4));
    design::paintSurface(painter, card, t.radiusLg, t.popover, t.border);
}

} // namespace vsp::shell
