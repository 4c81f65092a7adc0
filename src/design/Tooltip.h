#pragma once

// The design system's tooltip: plain text in a small bubble centred below its widget, shown after
// the pointer has rested on the widget for 500 ms (the application style's wake-up delay) and
// hidden when the pointer leaves, presses or the widget hides.

#include <QString>

class QWidget;

namespace vsp::design {

/// Gives `target` the tooltip `text`; an empty text removes it. The tooltip lives as long as
/// `target`. UI thread.
void setTooltip(QWidget* target, const QString& text);
/// The tooltip text of `target`, empty when it has none.
QString tooltipText(const QWidget* target);

/// The bubble currently shown, or null (for tests and the gallery).
QWidget* visibleTooltipBubble();
/// Shows the bubble for `target` at once, as a hover would after the delay (gallery and tests).
void showTooltipNow(QWidget* target);

} // namespace vsp::design
