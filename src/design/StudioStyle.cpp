/*
 * Draws plain Qt widgets in the colours of the current theme by catching selected style calls and
 * passing the rest to Fusion. Measuring and painting depend on each other: pixelMetric reserves
 * the room in which drawPrimitive strokes a field's border, and drawComplexControl paints the
 * scroll bar handle inside the rectangle that subControlRect reports. Each draw call fetches the
 * theme anew, so a repaint is enough after a theme change. polish gives widgets the hover updates
 * and focus rings that the painting alone cannot supply.
 */
#include "design/StudioStyle.h"

#include "design/FocusRing.h"
#include "design/Icon.h"
#include "design/Surface.h"
#include "design/Theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

namespace vsp::design {

namespace {

// The handle is painted 2 px in from each side, so a bar of 10 px shows a handle 6 px thick.
constexpr int kScrollBarExtent = 10;
// Lower limit for the handle's length, so that it can still be grabbed when the content is very
// long.
constexpr int kSliderMin = 28;
constexpr int kFieldRadius = 6;
// Frame of a text field: 1 px border plus room so the text does not touch it.
constexpr int kLineEditFrame = 6;

// A widget opts out of the field frame through the dynamic property "vspBare". A widget without
// the property, or a null one, counts as framed.
bool isBareField(const QWidget* widget)
{
    return widget && widget->property("vspBare").toBool();
}

QPixmap renderIconForStyle(const char* name, int px, const QColor& color, qreal dpr)
{
    return renderIcon(Icon{name}, px, color, dpr);
}

// A null widget gives false, so code behind this test may dereference the widget.
bool isTextArea(const QWidget* widget)
{
    return qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

} // namespace

// The proxy takes ownership of the Fusion style it is given.
StudioStyle::StudioStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int StudioStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_ToolTip_WakeUpDelay: return 500;
    case SH_ToolTip_FallAsleepDelay: return 200;
    // Zero keeps the bars permanently visible instead of letting them fade in over the content.
    case SH_ScrollBar_Transient: return 0;
    case SH_ScrollBar_ContextMenu: return 0;
    default: return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

int StudioStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent: return kScrollBarExtent;
    case PM_ScrollBarSliderMin: return kSliderMin;
    case PM_DefaultFrameWidth:
        // Only framed line edits get the wider margin; a bare one falls through to Fusion's width.
        if (qobject_cast<const QLineEdit*>(widget) && !isBareField(widget)) {
            return kLineEditFrame;
        }
        if (isTextArea(widget)) {
            // Keeps the square viewport inside the rounded border.
            return 3;
        }
        break;
    default: break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// A case that returns has replaced Fusion's drawing completely; one that breaks hands the element
// on to Fusion at the end.
void StudioStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    const Theme& t = currentTheme();
    switch (element) {
    case PE_PanelLineEdit: {
        // Nothing is painted, so whatever lies behind a bare field shows through.
        if (isBareField(widget)) {
            return;
        }
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (frame && frame->lineWidth <= 0) {
            // Inside a combo or spin box: the outer control draws the frame.
            painter->fillRect(option->rect, option->palette.base());
            return;
        }
        // Focus changes only the border colour, and the disabled state only the fill, so the two
        // are chosen independently.
        const bool focused = option->state & State_HasFocus;
        const bool enabled = option->state & State_Enabled;
        paintSurface(*painter, QRectF(option->rect), kFieldRadius, enabled ? t.background : withOpacity(t.muted, 0.5),
                     focused ? t.ring : t.input);
        return;
    }
    case PE_FrameLineEdit:
        if (qobject_cast<const QLineEdit*>(widget)) {
            return; // drawn with the panel
        }
        break;
    case PE_Frame:
        // Focus is read from the widget itself here, not from the option's state as for line
        // edits.
        if (isTextArea(widget)) {
            paintSurface(*painter, QRectF(option->rect), kFieldRadius, option->palette.base().color(),
                         widget->hasFocus() ? t.ring : t.input);
            return;
        }
        break;
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck: {
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool enabled = option->state & State_Enabled;
        const qreal fade = enabled ? 1.0 : 0.5;
        const bool on = option->state & State_On;
        // State_NoChange marks the half-checked state of a tristate box, which is filled like a
        // checked one but shows a dash.
        const bool partial = option->state & State_NoChange;
        if (on || partial) {
            paintSurface(*painter, box, 4, withOpacity(t.primary, fade), Qt::transparent);
            // The glyph leaves a small margin but never drops below 8 px. A 14 px indicator gives
            // a box 13 px wide and so a 9 px glyph; at the origin the box centre (7, 7) less the
            // glyph centre (4, 4) places it at (3, 3).
            const int glyph = qMax(8, int(box.width()) - 4);
            const QRect inner(QPoint(0, 0), QSize(glyph, glyph));
            const QPoint at = box.center().toPoint() - inner.center();
            painter->drawPixmap(at, renderIconForStyle(on ? "check-lg" : "dash-lg", glyph, withOpacity(t.primaryForeground, fade),
                                                       painter->device()->devicePixelRatioF()));
        } else {
            const bool hover = option->state & State_MouseOver;
            paintSurface(*painter, box, 4, Qt::transparent,
                         withOpacity(hover ? t.foreground : t.mutedForeground, fade));
        }
        return;
    }
    case PE_IndicatorRadioButton: {
        // The pen is centred on the outline and reaches half a pixel outwards, so the inset keeps
        // the ring inside the rectangle.
        const QRectF circle = QRectF(option->rect).adjusted(1, 1, -1, -1);
        const bool enabled = option->state & State_Enabled;
        const qreal fade = enabled ? 1.0 : 0.5;
        const bool on = option->state & State_On;
        const bool hover = option->state & State_MouseOver;
        // Pen, brush and antialiasing all change below; restoring them keeps the changes from
        // leaking into whatever is drawn next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(withOpacity(on || hover ? t.primary : t.mutedForeground, fade), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(circle);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(withOpacity(t.primary, fade));
            // The dot is about half as wide as the ring: a 16 px indicator has a 14 px ring and a
            // dot radius of 3.64 px.
            const qreal r = circle.width() * 0.26;
            painter->drawEllipse(circle.center(), r, r);
        }
        painter->restore();
        return;
    }
    // The application palette sets ToolTipText to the primary foreground, which is the colour
    // meant to be read on this fill.
    case PE_PanelTipLabel:
        painter->fillRect(option->rect, t.primary);
        return;
    // Panel and frame are painted alike, so the border looks the same whichever is drawn last. The
    // outline is one pixel smaller because drawRect with a 1 px pen covers one pixel more than the
    // rectangle's size.
    case PE_PanelMenu:
    case PE_FrameMenu:
        painter->fillRect(option->rect, t.popover);
        painter->setPen(t.border);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        return;
    default: break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void StudioStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    // Sends the frame of a text area to the PE_Frame case above, which draws the rounded border;
    // other frames stay with Fusion.
    if (element == CE_ShapedFrame && isTextArea(widget)) {
        drawPrimitive(PE_Frame, option, painter, widget);
        return;
    }
    if (element == CE_MenuItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Only an enabled, selected item needs the rounded highlight. Separators, disabled items
        // and unselected items go to Fusion untouched.
        if (item && item->menuItemType != QStyleOptionMenuItem::Separator && (item->state & State_Selected) &&
            (item->state & State_Enabled)) {
            const Theme& t = currentTheme();
            paintSurface(*painter, QRectF(option->rect).adjusted(2, 1, -2, -1), 4, t.accent, Qt::transparent);
            // Fusion still draws the text, icon and shortcut, but from a copy that no longer says
            // "selected" and has transparent background colours. Otherwise its own highlight or
            // fill could cover the rounded one.
            QStyleOptionMenuItem plain = *item;
            plain.state &= ~State_Selected;
            plain.palette.setColor(QPalette::Window, Qt::transparent);
            plain.palette.setColor(QPalette::Button, Qt::transparent);
            QProxyStyle::drawControl(element, &plain, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QRect StudioStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                  const QWidget* widget) const
{
    if (control != CC_ScrollBar) {
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!bar) {
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
    // No arrow buttons: the groove is the whole bar.
    const QRect groove = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? groove.width() : groove.height();
    // With nothing to scroll the range is 0 and the handle keeps the full length of the bar.
    const int range = bar->maximum - bar->minimum;
    int sliderLength = length;
    if (range > 0) {
        // The handle takes the share of the bar that one page has of the whole content: length
        // 200, range 300 and page step 100 give 200 * 100 / 400 = 50. The 64-bit product avoids
        // overflow on long documents.
        sliderLength = int(qint64(length) * bar->pageStep / (range + bar->pageStep));
        // In a bar shorter than kSliderMin the lower limit shrinks to the bar's length, because
        // qBound needs its minimum not to exceed its maximum.
        sliderLength = qBound(qMin(kSliderMin, length), sliderLength, length);
    }
    // The handle travels over the length it does not occupy, so the maximum value puts its end
    // flush with the end of the bar. In the example above, value 150 of 0 to 300 gives position 75
    // of 150.
    const int position =
        sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - sliderLength, bar->upsideDown);
    // Turns an offset and size along the bar into a rectangle that spans its full thickness, for
    // either orientation.
    auto along = [&](int from, int size) {
        return horizontal ? QRect(groove.left() + from, groove.top(), size, groove.height())
                          : QRect(groove.left(), groove.top() + from, groove.width(), size);
    };
    switch (sub) {
    // Page area, handle and page area cover the bar without gap or overlap: 0 to 75, 75 to 125 and
    // 125 to 200 in the example.
    case SC_ScrollBarSlider: return along(position, sliderLength);
    case SC_ScrollBarSubPage: return along(0, position);
    case SC_ScrollBarAddPage: return along(position + sliderLength, length - position - sliderLength);
    case SC_ScrollBarGroove: return groove;
    // Empty rectangles leave the arrow buttons no area to be drawn in or clicked.
    case SC_ScrollBarAddLine:
    case SC_ScrollBarSubLine:
    case SC_ScrollBarFirst:
    case SC_ScrollBarLast: return {};
    default: break;
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

void StudioStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // A bar with nothing to scroll paints nothing, and no groove is painted in any case.
        if (bar && bar->maximum > bar->minimum) {
            const Theme& t = currentTheme();
            // The handle lights up only when it is itself the part under the mouse or being
            // dragged, not when the pointer is over the page areas.
            const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
            const QColor handle = active ? t.pick(hexColor("52525B"), hexColor("A1A1AA"))
                                         : t.pick(hexColor("3F3F46"), hexColor("D4D4D8"));
            const QRectF slider = QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget)).adjusted(2, 2, -2, -2);
            // Half the shorter side makes the ends fully round: 3 px for a handle 6 px thick.
            const qreal radius = qMin(slider.width(), slider.height()) / 2.0;
            paintSurface(*painter, slider, radius, handle, Qt::transparent);
        }
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void StudioStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (qobject_cast<QScrollBar*>(widget) || qobject_cast<QLineEdit*>(widget) || isTextArea(widget) ||
        qobject_cast<QAbstractButton*>(widget)) {
        // Hover and focus change the look of these.
        widget->setAttribute(Qt::WA_Hover);
    }
    // Check boxes and radio buttons are abstract buttons as well, so they get both the hover
    // updates and the ring.
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget) ||
        qobject_cast<QSlider*>(widget)) {
        // The keyboard's focus shows on these as on the design system's own controls; the text
        // fields show it in their border.
        attachFocusRing(widget, kFieldRadius);
    }
}

void StudioStyle::unpolish(QWidget* widget)
{
    QProxyStyle::unpolish(widget);
}

} // namespace vsp::design
