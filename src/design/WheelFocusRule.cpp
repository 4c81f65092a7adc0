#include "design/WheelFocusRule.h"

#include "design/SegmentedToggle.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace vsp::design {

namespace {

bool isValueControl(const QWidget* w)
{
    // A scroll bar is a slider too, but it is the very thing the wheel is for.
    if (qobject_cast<const QScrollBar*>(w) != nullptr) {
        return false;
    }
    return qobject_cast<const QAbstractSlider*>(w) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
           qobject_cast<const QComboBox*>(w) != nullptr ||
           qobject_cast<const SegmentedToggleBase*>(w) != nullptr;
}

// The value control `w` is, or is a part of (a spin box's field, a segment); null for none. A
// scroll area ends the search: what lies inside one is a pane's content, not a control's part.
QWidget* valueControlOf(QWidget* w)
{
    for (; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (isValueControl(w)) {
            return w;
        }
        if (qobject_cast<QAbstractScrollArea*>(w) != nullptr) {
            return nullptr;
        }
    }
    return nullptr;
}

bool holdsFocus(const QWidget* control)
{
    const QWidget* focus = QApplication::focusWidget();
    return control->hasFocus() || (focus != nullptr && control->isAncestorOf(focus));
}

class WheelFocusRule : public QObject {
public:
    explicit WheelFocusRule(QObject* parent)
        : QObject(parent)
    {
        setObjectName(QStringLiteral("wheelFocusRule"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Polish:
            // Before the first wheel can reach it: Qt hands WheelFocus out ahead of any filter.
            if (widget->focusPolicy() == Qt::WheelFocus && valueControlOf(widget) != nullptr) {
                widget->setFocusPolicy(Qt::StrongFocus);
            }
            return false;
        case QEvent::Wheel: {
            const QWidget* control = valueControlOf(widget);
            if (control == nullptr || holdsFocus(control)) {
                return false;
            }
            // Ignored and stopped here: the application hands an ignored wheel event to the parent
            // next, up to the scroll area of the pane.
            event->ignore();
            return true;
        }
        default:
            return false;
        }
    }
};

} // namespace

void installWheelFocusRule(QApplication& application)
{
    const QString name = QStringLiteral("wheelFocusRule");
    if (application.findChild<QObject*>(name, Qt::FindDirectChildrenOnly) != nullptr) {
        return;
    }
    application.installEventFilter(new WheelFocusRule(&application));
}

} // namespace vsp::design
