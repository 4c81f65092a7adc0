/*
 * Stacks a caption row, with an optional glyph, over a large figure, and paints the rounded card
 * behind them. The two labels hold the texts themselves, so the setters and value() work directly
 * on them.
 */
#include "design/StatCard.h"

#include "design/ElidedLabel.h"
#include "design/Surface.h"
#include "design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vsp::design {

StatCard::StatCard(const QString& label, const QString& value, Icon icon, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // Made without a parent because the card already has its layout; addLayout() below takes
    // ownership.
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    if (!icon.isNull()) {
        row->addWidget(new IconView(icon, 14, ColorRole::Primary, this));
    }
    label_ = new ElidedLabel(label, uiFont(11, 600), ColorRole::MutedForeground, this);
    row->addWidget(label_, 1);
    column->addLayout(row);
    value_ = new QLabel(value, this);
    value_->setFont(uiFont(18, 700));
    // A value that contains markup characters is shown as it is, not read as rich text.
    value_->setTextFormat(Qt::PlainText);
    column->addWidget(value_);
    column->addStretch(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bindTheme(this, [this](const Theme& t) {
        // The label must be given its colour again on a theme change, while the card's surface is
        // read from the theme at paint time and needs just update().
        setTextColor(value_, t.foreground);
        update();
    });
}

void StatCard::setValue(const QString& value)
{
    value_->setText(value);
}

QString StatCard::value() const
{
    return value_->text();
}

void StatCard::setLabel(const QString& label)
{
    label_->setText(label);
}

void StatCard::paintEvent(QPaintEvent*)
{
    const Theme& t = currentTheme();
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), 8, t.card, t.border);
}

} // namespace vsp::design
