/*
 * Builds a push button as one horizontal row: spinner, leading part, content, trailing part. The
 * constructor creates the parts, adds them to the row and finally hands over the callback, which
 * makes the base class work out enabled state and colours. Later changes come through the setters;
 * loading and leading-icon changes meet in updateLeading(), which decides what shows before the
 * content. Colours travel the other way: the base calls applyForeground() when the foreground
 * changes.
 */
#include "design/AppButton.h"

#include "design/Spinner.h"
#include "design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vsp::design {

namespace {
// Lets a press on an inner part land on the button itself and keeps that part from taking the
// focus, so the whole row acts as one control.
void passMouseThrough(QWidget* w)
{
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setFocusPolicy(Qt::NoFocus);
}
} // namespace

AppButton::AppButton(AppButtonOptions o, QWidget* parent) : AppButtonBase(o.variant, o.size, parent)
{
    const AppButtonSizeTokens& tokens = sizeTokens(o.size);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(contentPadding());
    row_->setSpacing(tokens.gap);
    row_->setSizeConstraint(QLayout::SetMinimumSize);

    spinner_ = new Spinner(tokens.iconPx, ColorRole::Foreground, 2.0, this);
    passMouseThrough(spinner_);
    if (o.leading) {
        leading_ = o.leading;
        leading_->setParent(this);
        passMouseThrough(leading_);
    } else if (!o.leadingIcon.isNull()) {
        leadingIcon_ = new IconView(o.leadingIcon, tokens.iconPx, ColorRole::Foreground, this);
    }
    if (o.child) {
        content_ = o.child;
        content_->setParent(this);
    } else {
        labelView_ = new QLabel(o.label, this);
        labelView_->setFont(uiFont(tokens.textPx, 500));
        labelView_->setTextFormat(Qt::PlainText);
        content_ = labelView_;
    }
    passMouseThrough(content_);
    if (o.trailing) {
        trailing_ = o.trailing;
        trailing_->setParent(this);
        passMouseThrough(trailing_);
    } else {
        trailingIcon_ = new IconView(o.trailingIcon, tokens.iconPx, ColorRole::Foreground, this);
        trailingIcon_->setVisible(!o.trailingIcon.isNull());
    }

    const Qt::Alignment alignment = o.alignment.value_or(Qt::AlignCenter);
    // The stretches do the aligning. AlignCenter leaves AlignHCenter after the mask, so both sides
    // get one; AlignRight gets only the first, AlignLeft only the last. A purely vertical value
    // such as AlignTop leaves 0 and falls back to left.
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (horizontal & (Qt::AlignRight | Qt::AlignHCenter)) {
        row_->addStretch(1);
    }
    row_->addWidget(spinner_);
    if (leading_) {
        row_->addWidget(leading_);
    }
    if (leadingIcon_) {
        row_->addWidget(leadingIcon_);
    }
    row_->addWidget(content_, 0, Qt::AlignVCenter);
    row_->addWidget(trailing_ ? trailing_ : trailingIcon_);
    if (horizontal & (Qt::AlignLeft | Qt::AlignHCenter) || horizontal == 0) {
        row_->addStretch(1);
    }

    setSizePolicy(o.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setInteractionId(o.interactionId);
    setTooltip(o.tooltip);
    // Set even when a child replaces the label, so such a button can still be given a name for
    // screen readers.
    setAccessibleName(o.label);
    loading_ = o.isLoading;
    updateLeading();
    // Must stay last: it runs refreshState(), which reads loading_ through acceptsPress() and
    // colours the spinner, label and icons through applyForeground().
    setOnPressed(std::move(o.onPressed));
}

QMargins AppButton::contentPadding() const
{
    const AppButtonSizeTokens& t = sizeTokens(buttonSize());
    return {t.paddingX, t.paddingY, t.paddingX, t.paddingY};
}

// Does nothing on a button built with a child; its accessible name then stays as constructed.
void AppButton::setLabel(const QString& label)
{
    if (labelView_) {
        labelView_->setText(label);
        setAccessibleName(label);
    }
}

QString AppButton::label() const
{
    return labelView_ ? labelView_->text() : QString();
}

void AppButton::setLoading(bool loading)
{
    if (loading == loading_) {
        return;
    }
    // Stored before the two calls below, because both read it: updateLeading() directly,
    // refreshState() through acceptsPress().
    loading_ = loading;
    updateLeading();
    refreshState();
}

void AppButton::setLeadingIcon(Icon icon)
{
    // A leading widget given at construction keeps its place for good.
    if (leading_) {
        return;
    }
    if (!leadingIcon_) {
        leadingIcon_ = new IconView(icon, sizeTokens(buttonSize()).iconPx, ColorRole::Foreground, this);
        // Inserting at the index of the content puts the icon after the spinner and directly
        // before the content.
        row_->insertWidget(row_->indexOf(content_), leadingIcon_);
        // refreshColors() calls applyForeground() only when the colour changes, so a view created
        // now would otherwise miss the current one.
        applyForeground(currentColors().foreground);
    }
    leadingIcon_->setIcon(icon);
    updateLeading();
}

void AppButton::setTrailingIcon(Icon icon)
{
    // The view exists, hidden if its icon was null, unless a trailing widget was given, so there
    // is nothing to create here.
    if (trailingIcon_) {
        trailingIcon_->setIcon(icon);
        trailingIcon_->setVisible(!icon.isNull());
    }
}

QWidget* AppButton::leadingPart() const
{
    if (loading_) {
        return spinner_;
    }
    if (leading_) {
        return leading_;
    }
    return leadingIcon_ && !leadingIcon_->icon().isNull() ? leadingIcon_ : nullptr;
}

QWidget* AppButton::trailingPart() const
{
    if (trailing_) {
        return trailing_;
    }
    return trailingIcon_ && !trailingIcon_->icon().isNull() ? trailingIcon_ : nullptr;
}

// Keeps the spinner and the leading part mutually exclusive. A null icon stays hidden, so it adds
// no gap to the row.
void AppButton::updateLeading()
{
    spinner_->setVisible(loading_);
    if (leading_) {
        leading_->setVisible(!loading_);
    }
    if (leadingIcon_) {
        leadingIcon_->setVisible(!loading_ && !leadingIcon_->icon().isNull());
    }
}

void AppButton::applyForeground(const QColor& color)
{
    if (labelView_) {
        setTextColor(labelView_, color);
    }
    spinner_->setColor(color);
    if (leadingIcon_) {
        leadingIcon_->setColor(color);
    }
    if (trailingIcon_) {
        trailingIcon_->setColor(color);
    }
}

} // namespace vsp::design
