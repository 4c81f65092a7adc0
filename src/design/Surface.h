#pragma once

// Painting helpers shared by the design system's boxes: rounded fills with crisp 1 px borders,
// soft drop shadows, and a hairline divider widget.

#include "design/Theme.h"

#include <QPainter>
#include <QWidget>

namespace vsp::design {

/// Fills `rect` with rounded corners and strokes its border inside the rect, so a 1 px border
/// lands on whole pixels. A transparent `border` or `borderWidth` 0 draws no border.
void paintSurface(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
                  qreal borderWidth = 1.0);

/// Draws the soft shadow of a rounded box `rect`: `color` blurred by `blurRadius` (as CSS's
/// box-shadow blur) and moved by `offset`. Cached per size.
void paintSoftShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal blurRadius,
                     QPointF offset);

/// A 1 px line in the theme's border colour (or `color`), horizontal or vertical.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, ThemeColor color = ColorRole::Border,
                     QWidget* parent = nullptr);
    void setColor(ThemeColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor color_;
};

} // namespace vsp::design
