/*
 * Paints a checkable button as a sliding pill. The base button keeps the checked and enabled
 * state, and each paint derives the colours and the knob's place from it, so no second copy can
 * drift.
 */
#include "shell/ToggleSwitch.h"

#include "design/FocusRing.h"
#include "design/Theme.h"

#include <QPainter>

namespace vsp::shell {

ToggleSwitch::ToggleSwitch(bool on, QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    design::attachFocusRing(this, 9);
    design::bindTheme(this, [this](const design::Theme&) { update(); });
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    const design::Theme& t = design::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? t.primary : t.input;
    if (!isEnabled()) {
        fill = design::withOpacity(fill, 0.5);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    // The knob leaves 2 units above and below. At 34 x 18 the track is 33 x 17, so the knob is 13
    // across and starts at x 2.5 while off and 18.5 while on.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(isChecked() ? t.primaryForeground : t.background);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

} // namespace vsp::shell
