/*
 * Moves a colour to its target over time and repaints the owner at each step. The object is
 * created as a child of its owner and is deleted with it.
 */
#include "design/Motion.h"

#include <QVariantAnimation>
#include <QWidget>

namespace vsp::design {

AnimatedColor::AnimatedColor(QWidget* owner, int durationMs, QEasingCurve curve)
    : QObject(owner), owner_(owner), animation_(new QVariantAnimation(this))
{
    animation_->setDuration(durationMs);
    animation_->setEasingCurve(curve);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.value<QColor>();
        owner_->update();
    });
}

void AnimatedColor::setTarget(const QColor& target)
{
    if (target == target_ && value_.isValid()) {
        return;
    }
    target_ = target;
    // Must come before the jump below: a running animation would otherwise overwrite the new value
    // at its next step.
    animation_->stop();
    if (!value_.isValid() || !owner_->isVisible()) {
        value_ = target;
        owner_->update();
        return;
    }
    // Starts from the current colour, so a change halfway through does not jump back.
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->start();
}

} // namespace vsp::design
