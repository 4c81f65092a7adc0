#pragma once

// Variants, sizes and the per-state colours of the design system's buttons. AppButton and
// AppIconButton take everything they paint from here, so the two always match.

#include "design/Theme.h"

#include <QMargins>

namespace vsp::design {

/// Declaration order matters: the look is chosen by position.
enum class AppButtonVariant { Primary, Secondary, Outline, Ghost, Destructive, Subtle };

/// Declaration order matters: the tokens are chosen by position.
enum class AppButtonSize { Xs, Sm, Md, Lg };

struct AppButtonSizeTokens {
    /// Padding of a text button, horizontal and vertical.
    int paddingX = 0;
    int paddingY = 0;
    /// Padding of an icon button on every side.
    int iconButtonPadding = 0;
    qreal textPx = 13;
    int iconPx = 14;
    /// Gap between the leading part, the content and the trailing part.
    int gap = 6;
};

const AppButtonSizeTokens& sizeTokens(AppButtonSize size);

/// What a button looks like at one moment.
struct AppButtonState {
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
    bool disabled = false;
    bool selected = false;
};

struct AppButtonColors {
    QColor fill{};
    QColor border{};
    QColor foreground{};
};

/// A variant's look with its padding, text size and icon size.
struct AppButtonStyle {
    AppButtonVariant variant = AppButtonVariant::Primary;
    QMargins padding{};
    qreal fontPx = 13;
    int iconPx = 14;
    /// Text weight (the kit's buttons use medium).
    int fontWeight = 500;

    AppButtonColors colors(const Theme& theme, const AppButtonState& state) const;
};

struct AppButtonTokens {
    static AppButtonStyle styleFor(QMargins padding, AppButtonVariant variant, qreal fontSize, int iconSize);
};

} // namespace vsp::design
