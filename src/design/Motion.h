#pragma once

// Timing of the design system's small animations.

#include <QColor>
#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;
class QWidget;

namespace vsp::design {

namespace motion {
inline constexpr int kPanelCardMs = 120;
inline constexpr int kSegmentMs = 140;
inline constexpr int kChipMs = 150;
inline constexpr int kToastEnterMs = 500;
inline constexpr int kToastExitMs = 200;
inline constexpr int kToastLayoutMs = 200;
inline constexpr int kDialogEnterMs = 150;
} // namespace motion

/// A colour that eases to each new target and repaints `owner` on every step. A change while the
/// owner is hidden (or the first target) jumps without animating.
class AnimatedColor : public QObject {
    Q_OBJECT
public:
    AnimatedColor(QWidget* owner, int durationMs, QEasingCurve curve = QEasingCurve::OutCubic);

    void setTarget(const QColor& target);
    QColor value() const { return value_; }
    QColor target() const { return target_; }

private:
    QWidget* owner_;
    QVariantAnimation* animation_;
    QColor value_;
    QColor target_;
};

} // namespace vsp::design
