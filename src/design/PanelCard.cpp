/*
 * Builds a bordered card with a header row, a divider and a replaceable body. Background and
 * border are kept as ThemeColor values; their setters and theme changes all end in retarget, which
 * resolves them and passes them to two AnimatedColor objects. These repaint the card while they
 * ease, and paintEvent draws their current values, not the targets.
 */
#include "design/PanelCard.h"

#include "design/Motion.h"
#include "design/Surface.h"
#include "design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vsp::design {

namespace {
constexpr int kHeaderRowMin = 22;
} // namespace

int panelCardPaddingPx(PanelCardPadding padding)
{
    switch (padding) {
    case PanelCardPadding::None: return 0;
    case PanelCardPadding::Compact: return 4;
    case PanelCardPadding::Standard: return 8;
    case PanelCardPadding::Roomy: return 10;
    }
    return 8;
}

PanelCard::PanelCard(PanelCardOptions o, QWidget* parent)
    : QWidget(parent),
      background_(o.backgroundColor.orElse(ColorRole::Card)),
      border_(o.borderColor.orElse(ColorRole::Border)),
      fill_(new AnimatedColor(this, motion::kPanelCardMs)),
      stroke_(new AnimatedColor(this, motion::kPanelCardMs))
{
    // One pixel of margin keeps a body with its own background off the border; the header and
    // body insets below count it in.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    // With the outer 1 px margin the header is inset 8 px at the sides and 6 px at the top.
    header->setContentsMargins(7, 5, 7, 3);
    header->setSpacing(5);
    icon_ = new IconView(o.icon, 13, o.iconColor.orElse(QColor(hexColor("60A5FA"))), this);
    header->addWidget(icon_);
    auto* title = new QLabel(o.title, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(uiFont(11.5, 700));
    header->addWidget(title, 1);
    if (o.trailing) {
        o.trailing->setParent(this);
        header->addWidget(o.trailing);
    }
    // As tall as an extra-small button, so cards with and without one line up in a row.
    header->addSpacerItem(new QSpacerItem(0, kHeaderRowMin, QSizePolicy::Fixed, QSizePolicy::Fixed));
    column->addLayout(header);
    column->addWidget(new Divider(Qt::Horizontal, ColorRole::Border, this));

    body_ = new QVBoxLayout();
    // Standard gives 8 - 1 = 7, which the outer pixel brings back to 8. None would give -1, which
    // qMax turns into 0.
    const int pad = qMax(0, panelCardPaddingPx(o.padding) - 1);
    body_->setContentsMargins(pad, pad, pad, pad);
    column->addLayout(body_, 1);
    setChild(o.child);

    bindTheme(this, [this, title](const Theme& t) {
        setTextColor(title, t.foreground);
        retarget();
    });
}

void PanelCard::setBackgroundColor(ThemeColor color)
{
    background_ = color.orElse(ColorRole::Card);
    retarget();
}

void PanelCard::setBorderColor(ThemeColor color)
{
    border_ = color.orElse(ColorRole::Border);
    retarget();
}

// The card owns its child; null leaves the body empty.
void PanelCard::setChild(QWidget* child)
{
    // Setting the same child again must not delete it. deleteLater keeps the old one alive until
    // control returns to the event loop, so it may be the sender of the signal that led here.
    if (child_ && child_ != child) {
        child_->deleteLater();
    }
    child_ = child;
    if (child_) {
        child_->setParent(this);
        body_->addWidget(child_);
    }
}

QColor PanelCard::iconColor() const
{
    return icon_->color().resolve(currentTheme());
}

void PanelCard::retarget()
{
    const Theme& t = currentTheme();
    // AnimatedColor ignores a target it already has, so a change of one colour does not restart
    // the other.
    fill_->setTarget(background_.resolve(t));
    stroke_->setTarget(border_.resolve(t));
}

void PanelCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), 6, fill_->value(), stroke_->value());
}

} // namespace vsp::design
