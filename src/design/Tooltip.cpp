/*
 * Shows a custom tooltip bubble in place of Qt's own. setTooltip stores the text as a property on
 * the widget and gives the widget one event filter; that filter turns Qt's ToolTip event into
 * showTooltipNow and hides the bubble on events such as leave, press and wheel. All widgets share
 * one bubble window, created at the first show, so its `target` records which widget it is
 * serving. The text is read from the property at each show, so changing it needs no new filter.
 */
#include "design/Tooltip.h"

#include "design/Theme.h"
#include "design/Typography.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace vsp::design {

namespace {

const char* const kTextProperty = "vspTooltipText";

class TooltipBubble : public QWidget {
public:
    TooltipBubble()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                               Qt::NoDropShadowWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // Activating the bubble would take the focus from the user's window and send that window's
        // widgets WindowDeactivate, on which the filter hides the bubble again.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(uiFont(12, 500));
    }

    void setText(const QString& text)
    {
        text_ = text;
        const QFontMetrics fm = fontMetrics();
        // The padding counts on both sides: a text 80 wide and 15 high gives a bubble of 100 by
        // 25.
        setFixedSize(fm.horizontalAdvance(text_) + 2 * kPadX, fm.height() + 2 * kPadY);
        update();
    }

    // Becomes null when the widget is deleted, so hideFor compares against null and not a dangling
    // address.
    QPointer<QWidget> target;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& theme = currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.primary);
        painter.drawRoundedRect(QRectF(rect()), theme.radiusMd, theme.radiusMd);
        painter.setPen(theme.primaryForeground);
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    static constexpr int kPadX = 10;
    static constexpr int kPadY = 5;
    QString text_;
};

QPointer<TooltipBubble>& bubble()
{
    static QPointer<TooltipBubble> instance;
    return instance;
}

void hideFor(const QWidget* target)
{
    // The bubble may have moved on to another widget; a late Leave from the previous one must not
    // hide it.
    if (bubble() && bubble()->isVisible() && bubble()->target == target) {
        bubble()->hide();
    }
}

class TooltipFilter : public QObject {
public:
    static constexpr const char* kName = "vspTooltip";

    explicit TooltipFilter(QWidget* target)
        : QObject(target)
    {
        setObjectName(QLatin1String(kName));
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The constructor installs the filter on a QWidget only, so the cast holds.
        auto* target = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::ToolTip:
            showTooltipNow(target);
            // Stops the event even when there was no text to show, so the widget's own tooltip
            // handling does not run.
            return true;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
        case QEvent::Wheel:
        case QEvent::WindowDeactivate:
        case QEvent::EnabledChange:
            hideFor(target);
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void setTooltip(QWidget* target, const QString& text)
{
    if (!target) {
        return;
    }
    target->setProperty(kTextProperty, text);
    // Qt's own tooltip would show too when the widget has one; ours replaces it.
    target->setToolTip(QString());
    // Found by name: the filter has no meta-object of its own, so a search by type would take any
    // child object (a focus ring's filter) for it and never install this one.
    if (!target->findChild<QObject*>(QLatin1String(TooltipFilter::kName), Qt::FindDirectChildrenOnly)) {
        new TooltipFilter(target);
    }
    // The filter stays installed; with an empty text showTooltipNow returns early, and a later
    // text works again.
    if (text.isEmpty()) {
        hideFor(target);
    }
}

QString tooltipText(const QWidget* target)
{
    return target ? target->property(kTextProperty).toString() : QString();
}

QWidget* visibleTooltipBubble() { return bubble() && bubble()->isVisible() ? bubble().data() : nullptr; }

void showTooltipNow(QWidget* target)
{
    const QString text = tooltipText(target);
    if (!target || text.isEmpty() || !target->isVisible()) {
        return;
    }
    if (!bubble()) {
        bubble() = new TooltipBubble();
    }
    TooltipBubble* b = bubble();
    b->target = target;
    // Sets the bubble's size, so it must come before the position is worked out from width() and
    // height().
    b->setText(text);
    QPoint anchor = target->mapToGlobal(QPoint(target->width() / 2, target->height()));
    // A widget 100 by 30 at global (200, 300) has its anchor at (250, 330); a bubble 80 wide then
    // starts at (210, 336).
    QPoint topLeft(anchor.x() - b->width() / 2, anchor.y() + 6);
    if (QScreen* screen = target->screen()) {
        const QRect area = screen->availableGeometry();
        // The qMax keeps the upper bound from falling below the lower one, which std::clamp does
        // not allow. A bubble too wide for the screen therefore starts at the left margin.
        topLeft.setX(
            std::clamp(topLeft.x(), area.left() + 4, qMax(area.left() + 4, area.right() - b->width() - 4)));
        if (topLeft.y() + b->height() > area.bottom()) {
            // No room below: above the widget instead.
            topLeft.setY(target->mapToGlobal(QPoint(0, 0)).y() - b->height() - 6);
        }
    }
    b->move(topLeft);
    b->show();
    b->raise();
}

} // namespace vsp::design
