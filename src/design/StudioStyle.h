#pragma once

// The application style: Fusion, which follows the palette on every platform, with the studio's
// own tooltip timing (500 ms) and the design system's look for the plain Qt widgets that panes use
// (slim rounded scroll bars, rounded text fields with a focus border, menus, tooltips). It reads
// the current theme when it draws, so a theme change needs no style sheet and leaves every
// widget's own palette alone.

#include <QProxyStyle>

namespace vsp::design {

class StudioStyle : public QProxyStyle {
    Q_OBJECT
public:
    StudioStyle();

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
};

} // namespace vsp::design
