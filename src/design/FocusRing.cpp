/*
 * Shows the ring as a widget of its own, placed around the control by an event filter.
 * attachFocusRing() gives the control one FocusRingFilter child, which the two query functions
 * look up again by name. Focus events lead to show() or hide(); show() finds a host with
 * ringHost(), creates the ring when needed, watches the widgets between control and host, and
 * positions it. Later moves and resizes run place() again. The filter consumes no events, so the
 * control behaves as it would without a ring.
 */
#include "design/FocusRing.h"

#include "design/Theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <vector>

namespace vsp::design {

namespace {

constexpr int kGap = 1;
constexpr int kWidth = 2;
constexpr int kOutset = kGap + kWidth;

// The ring lies over its host's other children, so it lets mouse events through and takes no focus
// itself.
class RingWidget : public QWidget {
public:
    RingWidget(QWidget* parent, int radius)
        : QWidget(parent)
        , radius_(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(currentTheme().ring, kWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path is inset by half the pen width to keep the
        // stroke inside the widget. For a control radius of 5 the path's radius is 5 + 1 + 1 = 7.
        const qreal half = kWidth / 2.0;
        const qreal r = radius_ + kGap + half;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), r, r);
    }

private:
    int radius_;
};

// Where the ring of `target` is drawn: the content of the nearest scroll area around it (for a
// scroll area that places its children itself, its viewport), else its window. A ring drawn in the
// control's own parent is cut off wherever the control touches an edge of a row, a wrapping group
// or a header; here only the scroll area's viewport clips it, and the scroll area follows the
// keyboard focus (see PaneShell).
QWidget* ringHost(const QWidget* target)
{
    QWidget* w = target->parentWidget();
    while (w != nullptr && !w->isWindow()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
            area != nullptr && area->viewport() == w) {
            const auto* scroll = qobject_cast<const QScrollArea*>(area);
            QWidget* content = scroll != nullptr ? scroll->widget() : nullptr;
            // place() maps the control into the host, which must therefore be an ancestor of it.
            // The content is used only when it contains the control; the viewport always does
            // here.
            return content != nullptr && content->isAncestorOf(target) ? content : w;
        }
        w = w->parentWidget();
    }
    // Null when the control has no parent; show() then draws nothing.
    return w;
}

class FocusRingFilter : public QObject {
public:
    FocusRingFilter(QWidget* target, int radius)
        : QObject(target)
        , target_(target)
        , radius_(radius)
    {
        // The class has no Q_OBJECT of its own, so findChild() cannot tell it from other QObject
        // children by type; the name does that.
        setObjectName(QStringLiteral("vspFocusRing"));
        target->installEventFilter(this);
    }

    ~FocusRingFilter() override
    {
        unwatchAncestors();
        // The ring is a child of the host and would outlive the control. If the host went first,
        // the QPointer is already null.
        delete ring_.data();
    }

    bool visible() const { return ring_ && ring_->isVisible(); }
    const QWidget* ring() const { return ring_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != target_) {
            // A widget between the control and the ring's host moved: the control moved with it.
            if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
                place();
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::FocusIn: {
            // Keyboard reasons show the ring. Window activation and popups leave it as it was, so
            // it survives a switch of windows or an opened menu. Other reasons, such as a mouse
            // click, hide it.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::ShortcutFocusReason) {
                show();
            } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                hide();
            }
            break;
        }
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                hide();
            }
            break;
        }
        case QEvent::Move:
        case QEvent::Resize:
            place();
            break;
        case QEvent::Hide:
        case QEvent::EnabledChange:
            // EnabledChange arrives for enabling as well as disabling, so the state itself is
            // checked.
            if (!target_->isVisible() || !target_->isEnabled()) {
                hide();
            }
            break;
        case QEvent::ParentChange:
            // The old host may no longer contain the control. The pointer is cleared at once so
            // place() cannot use the dying ring; the next show() builds another.
            unwatchAncestors();
            if (ring_) {
                ring_->deleteLater();
                ring_ = nullptr;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void show()
    {
        QWidget* host = ringHost(target_);
        if (!host) {
            return;
        }
        // An ancestor may have been moved to another parent without a ParentChange on the control.
        // Deleting the ring clears the QPointer, so the next test creates one in the new host.
        if (ring_ && ring_->parentWidget() != host) {
            delete ring_.data();
        }
        if (!ring_) {
            ring_ = new RingWidget(host, radius_);
            // The ring is the connection's context object, so the connection ends when the ring is
            // deleted.
            connect(&ThemeManager::instance(), &ThemeManager::themeChanged, ring_,
                    [ring = ring_] { ring->update(); });
        }
        watchAncestors(host);
        place();
        ring_->show();
        ring_->raise();
    }

    void hide()
    {
        unwatchAncestors();
        if (ring_) {
            ring_->hide();
        }
    }

    void place()
    {
        if (ring_ && ring_->parentWidget()) {
            // A 100 x 30 control at (10, 20) in the host gets a 106 x 36 ring at (7, 17).
            const QRect box(target_->mapTo(ring_->parentWidget(), QPoint(0, 0)), target_->size());
            ring_->setGeometry(box.adjusted(-kOutset, -kOutset, kOutset, kOutset));
        }
    }

    // Only while the ring shows: a moved row or group carries the control along without telling it.
    void watchAncestors(QWidget* host)
    {
        unwatchAncestors();
        // The host is left out because the ring is its child and moves with it.
        for (QWidget* w = target_->parentWidget(); w != nullptr && w != host; w = w->parentWidget()) {
            w->installEventFilter(this);
            watched_.emplace_back(w);
        }
    }

    void unwatchAncestors()
    {
        for (const QPointer<QWidget>& w : watched_) {
            if (w) {
                w->removeEventFilter(this);
            }
        }
        watched_.clear();
    }

    QWidget* target_;
    int radius_;
    QPointer<RingWidget> ring_;
    std::vector<QPointer<QWidget>> watched_;
};

} // namespace

void attachFocusRing(QWidget* target, int radius)
{
    // A second call for the same control does nothing, and the first radius stays.
    if (target &&
        !target->findChild<FocusRingFilter*>(QStringLiteral("vspFocusRing"), Qt::FindDirectChildrenOnly)) {
        new FocusRingFilter(target, radius);
    }
}

bool focusRingVisible(const QWidget* target)
{
    if (!target) {
        return false;
    }
    auto* filter =
        target->findChild<FocusRingFilter*>(QStringLiteral("vspFocusRing"), Qt::FindDirectChildrenOnly);
    return filter && filter->visible();
}

bool focusRingWhole(const QWidget* target)
{
    // Passing this test also means that the filter and its ring exist, so the lookup below needs
    // no null check.
    if (!focusRingVisible(target)) {
        return false;
    }
    const QWidget* ring =
        target->findChild<FocusRingFilter*>(QStringLiteral("vspFocusRing"), Qt::FindDirectChildrenOnly)
            ->ring();
    // Clipping by an ancestor shrinks the visible region: a 36 px high ring with 4 px scrolled out
    // of view leaves 32 px, and the result is false.
    return ring->visibleRegion().boundingRect() == ring->rect();
}

} // namespace vsp::design
