#pragma once

// Fonts of the design system. Sizes are logical pixels, as the design tokens give them; weights
// are CSS weights (400 regular, 500 medium, 600 semi-bold, 700 bold).

#include <QFont>

namespace vsp::design {

/// The interface face ("Inter", falling back to the platform's sans-serif) at `px` logical pixels.
QFont uiFont(qreal px, int weight = 400);
/// The same with letter spacing in logical pixels.
QFont uiFont(qreal px, int weight, qreal letterSpacing);
/// A monospace face at `px` logical pixels.
QFont monoFont(qreal px, int weight = 400);

} // namespace vsp::design
