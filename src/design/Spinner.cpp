/*
 * Paints a faint full circle with a brighter arc over it, turned by a looping animation that
 * writes angle_ and asks for a repaint. Show and hide events start and stop the animation, so a
 * hidden spinner causes no repaints.
 */
#include "design/Spinner.h"

#include <QPainter>
#include <QVariantAnimation>

namespace vsp::design {

Spinner::Spinner(int px, ThemeColor color, qreal strokeWidth, QWidget* parent)
    : QWidget(parent), px_(px), color_(color), stroke_(strokeWidth), turn_(new QVariantAnimation(this))
{
    setFixedSize(px, px);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(900);
    // -1 repeats without end; 360 and 0 degrees look the same, so the restart does not show.
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toDouble();
        update();
    });
    bindTheme(this, [this](const Theme&) { update(); });
}

void Spinner::setColor(ThemeColor color)
{
    color_ = color;
    update();
}

void Spinner::setPixelSize(int px)
{
    px_ = px;
    setFixedSize(px, px);
    update();
}

void Spinner::showEvent(QShowEvent*)
{
    turn_->start();
}

void Spinner::hideEvent(QHideEvent*)
{
    turn_->stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = color_.orElse(ColorRole::Foreground).resolve(currentTheme());
    // A pen is centred on its path, so half the stroke lies outside it. A stroke of 2 gives an
    // inset of 1.5, and a 16 px spinner a 13 px circle.
    const qreal inset = stroke_ / 2.0 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPen track(withOpacity(color, 0.2), stroke_);
    painter.setPen(track);
    painter.drawEllipse(box);
    // At angle_ 0 the arc starts at twelve o'clock and sweeps 100 degrees clockwise; as angle_
    // grows, the start moves clockwise too.
    QPen arc(color, stroke_);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt angles are in 1/16 degree, counter-clockwise from three o'clock.
    painter.drawArc(box, int((90 - angle_) * 16), -100 * 16);
}

} // namespace vsp::design
