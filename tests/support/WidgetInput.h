#pragma once

// What a user does with the mouse and the context menus, for the tests that drive widgets.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace vsp::testing {

/// The entry of `menu` with the text `text`; none when the menu has no such entry.
inline QAction* menuAction(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

/// A mouse event at `local` (in `target`'s coordinates) sent straight to `target`: a press, move
/// and release by hand, for a drag that QTest's mouse functions cannot hold.
inline void sendMouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace vsp::testing
