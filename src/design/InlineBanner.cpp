/*
 * Builds and paints a tinted message strip. The constructor fixes the layout once from the
 * options: either the child alone in a padded box, or a row of glyph, a column with message and
 * child, and trailing widget. The banner stores no colours: inlineBannerColors works them out from
 * variant and theme, the bindTheme callback hands the glyph and text colours to the child widgets,
 * and paintEvent asks again for fill and border.
 */
#include "design/InlineBanner.h"

#include "design/Surface.h"
#include "design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vsp::design {

InlineBannerColors inlineBannerColors(InlineBannerVariant variant, const Theme& t)
{
    const QColor cyan = hexColor("06B6D4");
    const QColor amber = hexColor("F59E0B");
    const QColor green = hexColor("10B981");
    switch (variant) {
    case InlineBannerVariant::Info:
        // Each brace list follows the member order of InlineBannerColors: fill, border, glyph,
        // text. The fill here is slightly stronger in a dark theme, 0.14 against 0.10.
        return {withOpacity(cyan, t.isDark() ? 0.14 : 0.10), withOpacity(cyan, 0.30),
                t.pick(hexColor("22D3EE"), hexColor("0891B2")), t.foreground};
    case InlineBannerVariant::Warning:
        return {withOpacity(amber, t.isDark() ? 0.15 : 0.12), withOpacity(amber, 0.35), amber,
                t.pick(hexColor("FDE68A"), hexColor("92400E"))};
    case InlineBannerVariant::Destructive:
        return {withOpacity(t.destructive, 0.10), withOpacity(t.destructive, 0.30), t.destructiveText,
                t.destructiveText};
    case InlineBannerVariant::Success:
        return {withOpacity(green, t.isDark() ? 0.15 : 0.12), withOpacity(green, 0.35),
                t.pick(hexColor("34D399"), hexColor("059669")),
                t.pick(hexColor("A7F3D0"), hexColor("065F46"))};
    case InlineBannerVariant::Pro:
        return {withOpacity(t.primary, 0.08), withOpacity(t.primary, 0.25), t.primary, t.foreground};
    }
    // Reached only by a value outside the enumerators; the four colours are then invalid.
    return {};
}

InlineBanner::InlineBanner(InlineBannerOptions o, QWidget* parent)
    : QWidget(parent)
    , variant_(o.variant)
    , fullWidth_(o.fullWidth)
    , message_(o.message)
{
    const QMargins padding =
        o.padding.value_or(o.fullWidth ? QMargins(16, 8, 16, 8) : QMargins(10, 10, 10, 10));
    const bool hasMessage = !o.message.isEmpty();
    // An icon or a trailing widget next to the child also rules this out, because the bare box has
    // no row to place them in.
    const bool childOnly = !hasMessage && o.icon.isNull() && !o.trailing && o.child;
    // Vertically the banner may shrink but not grow past its size hint, so spare height goes
    // elsewhere in the parent's layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    if (childOnly) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(padding);
        o.child->setParent(this);
        box->addWidget(o.child);
    } else {
        // Only message and child together align at the top; a message alone is centred against the
        // glyph and the trailing widget.
        const bool topAligned = hasMessage && o.child;
        const Qt::Alignment align = topAligned ? Qt::AlignTop : Qt::AlignVCenter;
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(padding);
        row->setSpacing(0);
        if (!o.icon.isNull()) {
            glyph_ = new IconView(o.icon, o.fullWidth ? 15 : 14, QColor(), this);
            // Sits on the first line of the message rather than on the box's top edge.
            auto* glyphBox = new QVBoxLayout();
            glyphBox->setContentsMargins(0, topAligned ? 3 : 0, 0, 0);
            glyphBox->addWidget(glyph_);
            row->addLayout(glyphBox);
            // setAlignment looks for the layout among the row's items, so it must follow
            // addLayout.
            row->setAlignment(glyphBox, align);
            // With the default padding the text column starts at 16 + 15 + 10 = 41 px in full
            // width, else at 10 + 14 + 8 = 32 px.
            row->addSpacing(o.fullWidth ? 10 : 8);
        }
        auto* main = new QVBoxLayout();
        main->setSpacing(6);
        if (hasMessage) {
            messageLabel_ =
                makeParagraph(o.message, uiFont(12, o.fullWidth ? 500 : 400), 1.4, Qt::AlignLeft, this);
            main->addWidget(messageLabel_);
        }
        if (o.child) {
            o.child->setParent(this);
            main->addWidget(o.child, 0, o.childAlignment);
        }
        row->addLayout(main, 1);
        row->setAlignment(main, align);
        if (o.trailing) {
            row->addSpacing(10);
            o.trailing->setParent(this);
            row->addWidget(o.trailing, 0, align);
        }
    }

    // The glyph was built with an invalid colour and gets its real one here.
    bindTheme(this, [this](const Theme& t) {
        const InlineBannerColors c = inlineBannerColors(variant_, t);
        if (glyph_) {
            glyph_->setColor(c.glyph);
        }
        if (messageLabel_) {
            setTextColor(messageLabel_, c.text);
        }
        update();
    });
}

void InlineBanner::setMessage(const QString& message)
{
    message_ = message;
    if (messageLabel_) {
        setParagraphText(messageLabel_, message);
    }
}

void InlineBanner::paintEvent(QPaintEvent*)
{
    const InlineBannerColors c = inlineBannerColors(variant_, currentTheme());
    QPainter painter(this);
    if (fullWidth_) {
        painter.fillRect(rect(), c.fill);
    } else {
        paintSurface(painter, QRectF(rect()), 6, c.fill, c.border);
    }
}

} // namespace vsp::design
