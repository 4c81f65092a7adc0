#pragma once

// The keyboard-focus ring of the design system's controls: a 2 px ring in the theme's ring colour
// drawn just outside the control, shown only when the focus arrived from the keyboard (Tab,
// Shift+Tab or a shortcut), as a browser's focus-visible does. Mouse clicks never show it.

class QWidget;

namespace vsp::design {

/// Draws the ring around `target` (whose corners have `radius`) while it holds keyboard focus.
/// The ring is drawn in the content of the nearest scroll area around `target` (else in its
/// window), so that no row or group `target` sits in cuts it off; it follows `target`'s place and
/// lives as long as `target`.
void attachFocusRing(QWidget* target, int radius);

/// True while the ring of `target` is shown (tests and the gallery).
bool focusRingVisible(const QWidget* target);

/// True while the ring of `target` is shown and nothing it is drawn in cuts any of it off (a
/// scroll area that shows only part of it, the window's edge) (tests and the gallery).
bool focusRingWhole(const QWidget* target);

} // namespace vsp::design
