/*
 * Holds the interaction state of a button and turns it into colours. Pointer, focus, press,
 * enabled and theme changes all end in refreshColors(), which derives the colours anew from
 * visualState(), tells the subclass about a new foreground and schedules a repaint. Clicks from
 * mouse or keyboard meet in handleClicked(), which runs the stored callback. A subclass supplies
 * the padding and the recolouring, and has to call refreshState() once its parts exist.
 */
#include "design/AppButtonBase.h"

#include "design/DesignTelemetry.h"
#include "design/FocusRing.h"
#include "design/Surface.h"
#include "design/Tooltip.h"

#include <QKeyEvent>
#include <QPainter>

namespace vsp::design {

// Only connects and configures. Colours are not computed here, because that needs contentPadding()
// and applyForeground(), which are pure virtual until the subclass is constructed.
AppButtonBase::AppButtonBase(AppButtonVariant variant, AppButtonSize size, QWidget* parent)
    : QAbstractButton(parent), variant_(variant), size_(size)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    attachFocusRing(this, currentTheme().radiusMd);
    connect(this, &QAbstractButton::clicked, this, &AppButtonBase::handleClicked);
    // isDown() changes with these two signals, and the pressed colours depend on it.
    connect(this, &QAbstractButton::pressed, this, &AppButtonBase::refreshColors);
    connect(this, &QAbstractButton::released, this, &AppButtonBase::refreshColors);
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &AppButtonBase::refreshColors);
}

QString AppButtonBase::tooltip() const
{
    return tooltipText(this);
}

void AppButtonBase::setOnPressed(std::function<void()> onPressed)
{
    onPressed_ = std::move(onPressed);
    refreshState();
}

void AppButtonBase::setTooltip(const QString& text)
{
    // The qualifier is needed: inside the class the plain name finds this member, not the free
    // function.
    design::setTooltip(this, text);
}

void AppButtonBase::setVariant(AppButtonVariant variant)
{
    variant_ = variant;
    refreshColors();
}

void AppButtonBase::setSelected(bool selected)
{
    selected_ = selected;
    refreshColors();
}

// Enabled means that a callback is set and the subclass accepts presses. A real change already
// recolours through changeEvent(); the call at the end covers the case where the enabled state
// stays the same.
void AppButtonBase::refreshState()
{
    const bool enabled = onPressed_ && acceptsPress();
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    refreshColors();
}

// Selection is folded into hovered, so variants that know only hover still show it. Disabling
// switches off hovered and focused, while selected is passed on as it is.
AppButtonState AppButtonBase::visualState() const
{
    return AppButtonState{.hovered = (hovered_ || selected_) && isEnabled(),
                          .pressed = isDown(),
                          .focused = hasFocus() && isEnabled(),
                          .disabled = !isEnabled(),
                          .selected = selected_};
}

AppButtonStyle AppButtonBase::buttonStyle() const
{
    const AppButtonSizeTokens& t = sizeTokens(size_);
    return AppButtonTokens::styleFor(contentPadding(), variant_, t.textPx, t.iconPx);
}

AppButtonColors AppButtonBase::currentColors() const
{
    return buttonStyle().colors(currentTheme(), visualState());
}

void AppButtonBase::refreshColors()
{
    const QColor fg = currentColors().foreground;
    // lastForeground_ starts as an invalid colour, so the first call normally reaches
    // applyForeground(). Later calls skip it while the foreground is unchanged, but still repaint,
    // since the fill or border may differ.
    if (fg != lastForeground_) {
        lastForeground_ = fg;
        applyForeground(fg);
    }
    update();
}

void AppButtonBase::handleClicked()
{
    // Checked again at the moment of the click, so a callback never runs while acceptsPress() says
    // no.
    if (!isEnabled() || !onPressed_ || !acceptsPress()) {
        return;
    }
    // Copied: the callback may replace or destroy this button.
    auto action = onPressed_;
    reportAndRun(interactionId_, action);
}

void AppButtonBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppButtonColors colors = currentColors();
    paintSurface(painter, QRectF(rect()), currentTheme().radiusMd, colors.fill, colors.border);
}

void AppButtonBase::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    refreshColors();
    QAbstractButton::enterEvent(event);
}

void AppButtonBase::leaveEvent(QEvent* event)
{
    hovered_ = false;
    refreshColors();
    QAbstractButton::leaveEvent(event);
}

void AppButtonBase::keyPressEvent(QKeyEvent* event)
{
    // Return without modifiers goes through click() and so takes the same pressed, released and
    // clicked path as the mouse. Accepting the key stops it from climbing to a parent that may act
    // on it as well.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (isEnabled()) {
            click();
        }
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void AppButtonBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // The pointer may leave while the button is disabled, so hover is dropped here and has to
        // be earned again by a new enter event.
        if (!isEnabled()) {
            hovered_ = false;
        }
        refreshColors();
    }
    QAbstractButton::changeEvent(event);
}

void AppButtonBase::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    refreshColors();
}

void AppButtonBase::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    refreshColors();
}

bool AppButtonBase::event(QEvent* event)
{
    // A disabled widget gets no Enter/Leave; keep the hover flag honest when it comes back.
    if (event->type() == QEvent::HoverLeave) {
        hovered_ = false;
        refreshColors();
    }
    return QAbstractButton::event(event);
}

} // namespace vsp::design
