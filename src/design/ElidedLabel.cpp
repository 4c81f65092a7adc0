#include "design/ElidedLabel.h"

#include <QPainter>

namespace vsp::design {

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, ThemeColor color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    bindTheme(this, [this](const Theme&) { update(); });
}

void ElidedLabel::setText(const QString& text)
{
    if (text == text_) {
        return;
    }
    text_ = text;
    updateGeometry();
    update();
}

QString ElidedLabel::displayedText() const
{
    return fontMetrics().elidedText(text_, Qt::ElideRight, width());
}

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
    alignment_ = alignment;
    update();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    return {fm.horizontalAdvance(text_) + 1, fm.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    return {qMin(fm.horizontalAdvance(QStringLiteral("…")) * 2, sizeHint().width()), fm.height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(color_.orElse(ColorRole::Foreground).resolve(currentTheme()));
    painter.drawText(rect(), int(alignment_) | Qt::TextSingleLine, displayedText());
}

} // namespace vsp::design
