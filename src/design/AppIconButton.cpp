/*
 * Shows one centred item, either the built-in glyph or a caller's widget that replaces it, and
 * sizes the button around that item. The glyph stays alive while hidden, so its icon and colour
 * can still change and appear once the custom widget is removed. Both setIconWidget and a resize
 * end in placeContent.
 */
#include "design/AppIconButton.h"

namespace vsp::design {

AppIconButton::AppIconButton(AppIconButtonOptions o, QWidget* parent) : AppButtonBase(o.variant, o.size, parent)
{
    const AppButtonSizeTokens& tokens = sizeTokens(o.size);
    iconPx_ = o.iconPx > 0 ? o.iconPx : tokens.iconPx;
    // Must exist before setIconWidget is called below, which changes its visibility even when no
    // widget is given.
    glyph_ = new IconView(o.icon, iconPx_, ColorRole::Foreground, this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setInteractionId(o.interactionId);
    setTooltip(o.tooltip);
    setAccessibleName(o.tooltip);
    setIconWidget(o.iconWidget);
    setOnPressed(std::move(o.onPressed));
}

QMargins AppIconButton::contentPadding() const
{
    const int p = sizeTokens(buttonSize()).iconButtonPadding;
    return {p, p, p, p};
}

QSize AppIconButton::sizeHint() const
{
    const int p = sizeTokens(buttonSize()).iconButtonPadding;
    QSize content(iconPx_, iconPx_);
    if (custom_) {
        // Takes the larger value per dimension: a 14 px glyph size and a 20 x 10 widget give 20 x
        // 14 before padding.
        content = content.expandedTo(custom_->sizeHint());
    }
    return content + QSize(2 * p, 2 * p);
}

void AppIconButton::setIcon(Icon icon)
{
    glyph_->setIcon(icon);
}

Icon AppIconButton::icon() const
{
    return glyph_->icon();
}

void AppIconButton::setIconWidget(QWidget* widget)
{
    // Passing the current widget again must not schedule its deletion.
    if (custom_ && custom_ != widget) {
        custom_->deleteLater();
    }
    custom_ = widget;
    if (custom_) {
        custom_->setParent(this);
        // Lets clicks fall through to the button, which would otherwise not see presses made on
        // the widget.
        custom_->setAttribute(Qt::WA_TransparentForMouseEvents);
        custom_->setFocusPolicy(Qt::NoFocus);
        // Needed because setParent hides a widget.
        custom_->show();
    }
    glyph_->setVisible(!custom_);
    updateGeometry();
    placeContent();
}

void AppIconButton::applyForeground(const QColor& color)
{
    glyph_->setColor(color);
}

void AppIconButton::resizeEvent(QResizeEvent* event)
{
    AppButtonBase::resizeEvent(event);
    placeContent();
}

void AppIconButton::placeContent()
{
    QWidget* content = custom_ ? custom_ : glyph_;
    const QSize size = custom_ ? custom_->sizeHint() : QSize(iconPx_, iconPx_);
    content->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

} // namespace vsp::design
