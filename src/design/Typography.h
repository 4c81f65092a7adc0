#pragma once

// Fonts of the design system. Sizes are logical pixels, as the design tokens give them; weights
// are CSS weights (400 regular, 500 medium, 600 semi-bold, 700 bold).

#include <QFont>

class QLabel;
class QWidget;

namespace vsp::design {

/// The interface face ("Inter", falling back to the platform's sans-serif) at `px` logical pixels.
QFont uiFont(qreal px, int weight = 400);
/// The same with letter spacing in logical pixels.
QFont uiFont(qreal px, int weight, qreal letterSpacing);
/// A monospace face at `px` logical pixels.
QFont monoFont(qreal px, int weight = 400);

/// A word-wrapped label of plain `text` whose lines are `lineHeight` times the font's height apart
/// (1.4 for messages). Qt puts the extra leading under each line; the label shifts it so that the
/// first line sits as far below its top as the last one sits above its bottom.
QLabel* makeParagraph(const QString& text, const QFont& font, qreal lineHeight,
                      Qt::Alignment alignment = Qt::AlignLeft, QWidget* parent = nullptr);
/// Replaces the text of a label made by makeParagraph.
void setParagraphText(QLabel* paragraph, const QString& text);

} // namespace vsp::design
