#include "design/FocusOrder.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace vsp::design {

namespace {

// A focus ring is drawn 3 px outside its control; a scroll area that follows the focus leaves a
// little more than that around the control, so the ring never touches the viewport's edge.
constexpr int kFollowMargin = 8;

// The content widget of a scroll area, which moves as the area scrolls. (Other scroll areas place
// their children themselves, row by row; those places already read top to bottom.)
bool isScrolledContent(const QWidget* w)
{
    const QWidget* viewport = w->parentWidget();
    const auto* area =
        viewport != nullptr ? qobject_cast<const QScrollArea*>(viewport->parentWidget()) : nullptr;
    return area != nullptr && area->widget() == w;
}

// Where `w` stands inside `scope` with every scroll area between them scrolled to its start: the
// order of the controls must not change as the body scrolls under the pane's header.
QRect placeInScope(const QWidget* w, const QWidget* scope)
{
    QPoint at;
    for (const QWidget* x = w; x != nullptr && x != scope; x = x->parentWidget()) {
        if (!isScrolledContent(x)) {
            at += x->pos();
        }
    }
    return {at, w->size()};
}

bool isTabStop(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisible() && w->isEnabled() &&
           w->focusProxy() == nullptr;
}

// The tab stops inside `scope`, top to bottom and left to right within a row, with `also` (a
// widget holding the focus without being a stop) at its own place. A row gathers the stops whose
// vertical centre lies above the lowest bottom of the stops already in it, so a slightly taller
// button beside a label-sized control stays in the control's row.
std::vector<QWidget*> stopsInVisualOrder(QWidget* scope, QWidget* also = nullptr)
{
    struct Stop {
        QWidget* widget;
        QRect box;
    };
    std::vector<Stop> stops;
    for (QWidget* w : scope->findChildren<QWidget*>()) {
        if ((w == also || isTabStop(w)) && w->window() == scope->window()) {
            stops.push_back({w, placeInScope(w, scope)});
        }
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.box.top() < b.box.top(); });
    std::vector<QWidget*> ordered;
    ordered.reserve(stops.size());
    auto row = stops.begin();
    while (row != stops.end()) {
        int bottom = row->box.bottom();
        auto end = std::next(row);
        while (end != stops.end() && end->box.center().y() <= bottom) {
            bottom = std::max(bottom, end->box.bottom());
            ++end;
        }
        std::stable_sort(row, end, [](const Stop& a, const Stop& b) { return a.box.left() < b.box.left(); });
        for (auto it = row; it != end; ++it) {
            ordered.push_back(it->widget);
        }
        row = end;
    }
    return ordered;
}

// The widget the scope's block follows in the window's chain: the nearest one before the scope
// that is not inside it and can take the focus at all (Qt links only such widgets).
QWidget* chainAnchor(QWidget* scope)
{
    for (QWidget* w = scope->previousInFocusChain(); w != nullptr && w != scope;
         w = w->previousInFocusChain()) {
        if (!scope->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus && w->window() == scope->window()) {
            return w;
        }
    }
    return nullptr;
}

void putInVisualOrder(QWidget* scope)
{
    QWidget* previous = chainAnchor(scope);
    for (QWidget* stop : stopsInVisualOrder(scope)) {
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, stop);
        }
        previous = stop;
    }
}

// The focus waits on a widget that is no stop (a section whose focused control went in a
// rebuild): the chain does not know where that is, so Tab moves to the stop beside its place.
// False when there is none in that direction (Qt's chain leaves the scope then).
bool moveFromParkedFocus(QWidget* scope, QWidget* focus, bool forward)
{
    const std::vector<QWidget*> order = stopsInVisualOrder(scope, focus);
    const auto at = std::find(order.begin(), order.end(), focus);
    if (at == order.end()) {
        return false;
    }
    if (forward && std::next(at) != order.end()) {
        (*std::next(at))->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (!forward && at != order.begin()) {
        (*std::prev(at))->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

void showInScrollAreas(QWidget* target, const QWidget* scope)
{
    for (QWidget* w = target->parentWidget(); w != nullptr && w != scope; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w->parentWidget());
        if (area == nullptr || area->viewport() != w || area->widget() == nullptr) {
            continue;
        }
        const QRect box = QRect(target->mapTo(area->widget(), QPoint(0, 0)), target->size())
                              .adjusted(-kFollowMargin, -kFollowMargin, kFollowMargin, kFollowMargin);
        area->ensureVisible(box.center().x(), box.center().y(), box.width() / 2, box.height() / 2);
    }
}

// One filter on the application for every scope: it sees each Tab before the focus moves and
// each focus change the keyboard makes.
class FocusOrderKeeper : public QObject {
public:
    static FocusOrderKeeper& instance()
    {
        static auto* keeper = [] {
            auto* k = new FocusOrderKeeper(qApp);
            qApp->installEventFilter(k);
            return k;
        }();
        return *keeper;
    }

    void add(QWidget* scope)
    {
        std::erase_if(scopes_, [](const QPointer<QWidget>& s) { return s.isNull(); });
        scopes_.emplace_back(scope);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            if (tab && (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
                if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && focus == watched) {
                    for (const QPointer<QWidget>& scope : scopes_) {
                        if (scope && scope->window() == focus->window() && scope->isVisible()) {
                            putInVisualOrder(scope);
                        }
                    }
                    const bool forward =
                        key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier) == 0;
                    if (QWidget* scope = scopeOf(focus);
                        scope != nullptr && !isTabStop(focus) && moveFromParkedFocus(scope, focus, forward)) {
                        return true;
                    }
                }
            }
        } else if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::ShortcutFocusReason) {
                auto* target = static_cast<QWidget*>(watched);
                if (const QWidget* scope = scopeOf(target)) {
                    showInScrollAreas(target, scope);
                }
            }
        }
        return false;
    }

private:
    using QObject::QObject;

    QWidget* scopeOf(const QWidget* w) const
    {
        for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
            for (const QPointer<QWidget>& scope : scopes_) {
                if (scope == p) {
                    return p;
                }
            }
        }
        return nullptr;
    }

    std::vector<QPointer<QWidget>> scopes_;
};

} // namespace

void keepVisualFocusOrder(QWidget* scope)
{
    if (scope != nullptr) {
        FocusOrderKeeper::instance().add(scope);
    }
}

} // namespace vsp::design
