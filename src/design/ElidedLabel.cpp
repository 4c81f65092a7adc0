/*
 * Draws one line of text, shortened to the widget's width. shownLineText first limits the length,
 * elidedLine then fits the result to the pixels, and the label uses them for its size hints and
 * for each paint. The elided text is not stored, so a new width needs no extra bookkeeping.
 */
#include "design/ElidedLabel.h"

#include <QPainter>

namespace vsp::design {

QString shownLineText(const QString& text)
{
    if (text.size() <= kMaxShownLineChars) {
        return text;
    }
    qsizetype end = kMaxShownLineChars;
    // If the character at index 999 opens a surrogate pair, the cut moves to 999 characters, so no
    // half pair is left.
    if (text.at(end - 1).isHighSurrogate()) {
        --end;
    }
    return text.left(end);
}

QString elidedLine(const QFontMetrics& metrics, const QString& text, int width)
{
    const QString shown = shownLineText(text);
    // A cut text still ends in the ellipsis: one more character than fits is never shown.
    return metrics.elidedText(shown.size() < text.size() ? shown + QChar(0x2026) : shown, Qt::ElideRight,
                              width);
}

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, ThemeColor color, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , shown_(shownLineText(text))
    , color_(color)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Clicks pass through to the widget beneath, so a caption does not block the control it sits
    // on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    bindTheme(this, [this](const Theme&) { update(); });
}

void ElidedLabel::setText(const QString& text)
{
    if (text == text_) {
        return;
    }
    text_ = text;
    shown_ = shownLineText(text);
    updateGeometry();
    update();
}

// Passes the full text_, not shown_: elidedLine compares the two lengths to know that a cut text
// needs an ellipsis.
QString ElidedLabel::displayedText() const { return elidedLine(fontMetrics(), text_, width()); }

void ElidedLabel::setColor(ThemeColor color)
{
    color_ = color;
    update();
}

void ElidedLabel::setLabelFont(const QFont& font)
{
    setFont(font);
    updateGeometry();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    // Alignment does not enter the size hints, so a repaint is enough.
    alignment_ = alignment;
    update();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    return {fm.horizontalAdvance(shown_) + 1, fm.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // Asks for two ellipsis widths at most; a text narrower than that asks only for its own width.
    return {qMin(fm.horizontalAdvance(QStringLiteral("…")) * 2, sizeHint().width()), fm.height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The colour is resolved at each paint, so the repaint on a theme change is enough to pick up
    // the new one.
    painter.setPen(color_.orElse(ColorRole::Foreground).resolve(currentTheme()));
    painter.drawText(rect(), int(alignment_) | Qt::TextSingleLine, displayedText());
}

} // namespace vsp::design
