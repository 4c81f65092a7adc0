#pragma once

// Where the controls of a pane stand for someone reading it, for the tests that walk a pane with
// Tab: top to bottom, and left to right within a row.

#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QWidget>
#include <vector>

namespace vsp::testing {

/// Where `w` stands inside `pane` with every scroll area between them scrolled to its start, so
/// that places taken at different scroll positions compare.
inline QRect placeInPane(const QWidget* pane, const QWidget* w)
{
    QPoint at;
    for (const QWidget* x = w; x != nullptr && x != pane; x = x->parentWidget()) {
        const QWidget* parent = x->parentWidget();
        const auto* area =
            parent != nullptr ? qobject_cast<const QScrollArea*>(parent->parentWidget()) : nullptr;
        if (area == nullptr || area->viewport() != parent) {
            at += x->pos();
        }
    }
    return {at, w->size()};
}

/// `b` stands after `a` when reading: in a row further down, or to the right in the same row
/// (their heights overlap).
inline bool standsAfter(const QRect& a, const QRect& b)
{
    const bool sameRow = a.top() <= b.bottom() && b.top() <= a.bottom();
    return sameRow ? b.left() > a.left() : b.center().y() > a.center().y();
}

/// Every control inside `pane` that Tab can reach now.
inline std::vector<QWidget*> keyboardControls(const QWidget* pane)
{
    std::vector<QWidget*> found;
    for (QWidget* w : pane->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy()) {
            found.push_back(w);
        }
    }
    return found;
}

} // namespace vsp::testing
