/*
 * Builds the card of one toast and paints its frame. The constructor puts the optional glyph, the
 * texts, the optional action and the close button into a single content widget, while the card
 * itself draws only the surface behind it. This split lets setContentHidden blank a card without
 * losing its frame or its measured height. Colours are set in one theme callback rather than where
 * the widgets are made.
 */
#include "design/AppToastCard.h"

#include "design/AppButton.h"
#include "design/AppIconButton.h"
#include "design/Surface.h"
#include "design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vsp::design {

QColor toastAccentColor(AppToastVariant variant, const Theme& t)
{
    // There is no default case, so the compiler can warn about a new variant without a colour; the
    // return below catches values outside the enum.
    switch (variant) {
    case AppToastVariant::Neutral: return t.foreground;
    case AppToastVariant::Info: return t.pick(hexColor("22D3EE"), hexColor("0891B2"));
    case AppToastVariant::Success: return t.pick(hexColor("34D399"), hexColor("059669"));
    case AppToastVariant::Warning: return t.pick(hexColor("FBBF24"), hexColor("D97706"));
    case AppToastVariant::Destructive: return t.destructiveText;
    }
    return t.foreground;
}

namespace {
} // namespace

AppToastCard::AppToastCard(AppToastCardOptions o, QWidget* parent)
    : QWidget(parent), title_(o.title), variant_(o.variant)
{
    auto* outer = new QVBoxLayout(this);
    // Zero margins keep the content as wide as the card, which heightForWidth relies on when it
    // passes its width straight to the inner layout.
    outer->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    outer->addWidget(content_);

    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(10);
    IconView* glyph = nullptr;
    if (!o.icon.isNull()) {
        // The empty colour is a placeholder; the theme callback at the end sets the variant's
        // colour.
        glyph = new IconView(o.icon, 16, QColor(), content_);
        row->addWidget(glyph, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new QLabel(o.title, content_);
    // Plain text shows markup characters in a title literally instead of formatting them.
    title->setTextFormat(Qt::PlainText);
    title->setFont(uiFont(13, 600));
    // Wrapping makes the card's height depend on its width, so a long title gives a taller card.
    title->setWordWrap(true);
    texts->addWidget(title);
    QLabel* subtitle = nullptr;
    if (!o.subtitle.isEmpty()) {
        subtitle = new QLabel(o.subtitle, content_);
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setFont(uiFont(12));
        subtitle->setWordWrap(true);
        texts->addWidget(subtitle);
    }
    // The texts take the spare width, which keeps the buttons at the right edge.
    row->addLayout(texts, 1);

    auto* trailing = new QHBoxLayout();
    trailing->setSpacing(0);
    if (!o.actionLabel.isEmpty() && o.onAction) {
        action_ = new AppButton({.variant = AppButtonVariant::Primary,
                                 .size = AppButtonSize::Xs,
                                 .onPressed = o.onAction,
                                 .label = o.actionLabel,
                                 .interactionId = o.actionInteractionId.isEmpty()
                                                      ? QStringLiteral("app_toast.action.click")
                                                      : o.actionInteractionId},
                                content_);
        trailing->addWidget(action_);
        trailing->addSpacing(6);
    }
    // A missing onClose becomes an empty function, so the button has something to call.
    close_ = new AppIconButton({.icon = icons::Close,
                                .iconPx = 14,
                                .onPressed = o.onClose ? o.onClose : [] {},
                                .variant = AppButtonVariant::Ghost,
                                .size = AppButtonSize::Md,
                                .tooltip = tr("Dismiss"),
                                .interactionId = o.interactionId.isEmpty() ? QStringLiteral("app_toast.dismiss.click")
                                                                           : o.interactionId},
                               content_);
    trailing->addWidget(close_);
    row->addLayout(trailing);
    row->setAlignment(trailing, Qt::AlignTop);

    // The captured labels and glyph are children of the content widget and live as long as the
    // card; glyph and subtitle stay null when not given, hence the tests.
    bindTheme(this, [this, glyph, title, subtitle](const Theme& t) {
        if (glyph) {
            glyph->setColor(toastAccentColor(variant_, t));
        }
        setTextColor(title, t.foreground);
        if (subtitle) {
            setTextColor(subtitle, t.mutedForeground);
        }
        update();
    });
}

QSize AppToastCard::sizeHint() const
{
    return {kWidth, heightForWidth(kWidth)};
}

int AppToastCard::heightForWidth(int width) const
{
    // Asks the content's own layout, not the card's: the outer layout skips a hidden widget and
    // would report almost no height. A collapsed card thus still gives its full height when the
    // stack spreads.
    QLayout* layout = content_->layout();
    return layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height();
}

void AppToastCard::setContentHidden(bool hidden)
{
    content_->setVisible(!hidden);
}

void AppToastCard::paintEvent(QPaintEvent*)
{
    const Theme& t = currentTheme();
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), kRadius, t.popover, t.border);
}

} // namespace vsp::design
