/*
 * Supplies the measurements and colours that buttons are drawn with. sizeTokens() looks up a fixed
 * row per size, and styleFor() packs padding, variant and font and icon sizes into a style.
 * AppButtonStyle::colors() then maps a theme and a momentary state to fill, border and foreground.
 * Nothing is cached between calls, so a theme or state change shows as soon as the caller asks
 * again.
 */
#include "design/AppButtonTokens.h"

#include <array>

namespace vsp::design {

// The enum value is the row index: Md is 2, which gives 14 by 8 padding, 13 px text and 14 px
// icons. A new size needs a row at the same position; at() throws for a value beyond the table.
// The returned reference stays valid because the table is static.
const AppButtonSizeTokens& sizeTokens(AppButtonSize size)
{
    static const std::array<AppButtonSizeTokens, 4> tokens{{
        {.paddingX = 10, .paddingY = 4, .iconButtonPadding = 4, .textPx = 11, .iconPx = 12, .gap = 4},
        {.paddingX = 12, .paddingY = 6, .iconButtonPadding = 6, .textPx = 12, .iconPx = 13, .gap = 6},
        {.paddingX = 14, .paddingY = 8, .iconButtonPadding = 8, .textPx = 13, .iconPx = 14, .gap = 6},
        {.paddingX = 18, .paddingY = 10, .iconButtonPadding = 10, .textPx = 14, .iconPx = 16, .gap = 8},
    }};
    return tokens.at(static_cast<std::size_t>(size));
}

// The font weight is not passed in, so it keeps the default from the struct.
AppButtonStyle AppButtonTokens::styleFor(QMargins padding, AppButtonVariant variant, qreal fontSize, int iconSize)
{
    return AppButtonStyle{.variant = variant, .padding = padding, .fontPx = fontSize, .iconPx = iconSize};
}

namespace {

// A light veil over a filled button in a dark theme reads as "lit", a dark one in a light theme.
QColor pressedOverlay(const Theme& t)
{
    return t.isDark() ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 22);
}

// Mixes each channel by the alpha of the overlay and keeps the alpha of the base. With white at
// alpha 28, the weight is 28/255, about 0.11, so a channel of 0.2 becomes 0.2 * 0.89 + 0.11, about
// 0.29.
QColor blend(const QColor& base, const QColor& over)
{
    const qreal a = over.alphaF();
    return QColor::fromRgbF(base.redF() * (1 - a) + over.redF() * a, base.greenF() * (1 - a) + over.greenF() * a,
                            base.blueF() * (1 - a) + over.blueF() * a, base.alphaF());
}

} // namespace

AppButtonColors AppButtonStyle::colors(const Theme& t, const AppButtonState& s) const
{
    AppButtonColors c;
    const QColor none(Qt::transparent);
    switch (variant) {
    case AppButtonVariant::Primary:
        // Pressed is tested before hovered, here and in the variants below, because a button held
        // down by the mouse is usually both.
        c.fill = s.pressed ? blend(t.primary, pressedOverlay(t)) : s.hovered ? withOpacity(t.primary, 0.88) : t.primary;
        c.border = none;
        c.foreground = t.primaryForeground;
        break;
    case AppButtonVariant::Secondary:
        c.fill = s.pressed ? blend(t.secondary, pressedOverlay(t)) : s.hovered ? withOpacity(t.secondary, 0.8) : t.secondary;
        c.border = none;
        c.foreground = t.secondaryForeground;
        break;
    case AppButtonVariant::Outline:
        c.fill = s.pressed ? blend(t.accent, pressedOverlay(t)) : s.hovered ? t.accent : none;
        c.border = t.input;
        c.foreground = s.hovered || s.pressed ? t.accentForeground : t.foreground;
        break;
    case AppButtonVariant::Ghost:
        c.fill = s.pressed ? blend(t.accent, pressedOverlay(t)) : s.hovered ? t.accent : none;
        c.border = none;
        c.foreground = s.hovered || s.pressed ? t.accentForeground : t.foreground;
        break;
    case AppButtonVariant::Destructive:
        c.fill = s.pressed ? blend(t.destructive, pressedOverlay(t))
                           : s.hovered ? withOpacity(t.destructive, 0.88) : t.destructive;
        c.border = none;
        c.foreground = t.destructiveForeground;
        break;
    case AppButtonVariant::Subtle: {
        // Disabled comes first because selected can still be true on a disabled button. This is
        // the one variant that reads focused and selected directly; the others see selection only
        // as hovered.
        const qreal opacity = s.disabled ? 0.25 : (s.hovered || s.focused || s.selected || s.pressed) ? 1.0 : 0.45;
        c.fill = withOpacity(t.muted, opacity);
        if (s.pressed) {
            c.fill = blend(c.fill, pressedOverlay(t));
        }
        c.border = none;
        c.foreground = t.foreground;
        // The subtle fill already says "disabled"; only the content fades.
        if (s.disabled) {
            c.foreground = withOpacity(c.foreground, 0.5);
        }
        // Returns early so that the common disabled step below does not fade the fill a second
        // time.
        return c;
    }
    }
    if (s.disabled) {
        c.fill = withOpacity(c.fill, 0.5);
        c.border = withOpacity(c.border, 0.5);
        c.foreground = withOpacity(c.foreground, 0.5);
    }
    return c;
}

} // namespace vsp::design
