#pragma once

// What a user does with the mouse and the context menus, for the tests that drive widgets.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPoint>
#include <QSpontaneKeyEvent>
#include <QString>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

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

/// `notches` turns of the mouse wheel (away from the user for a positive count, which scrolls
/// up) with the pointer held on the middle of `over`, delivered as the window system delivers
/// them: to the window, which gives each to the widget under the pointer and, while that one
/// ignores it, to its parents in turn.
inline void turnWheel(QWidget* over, int notches)
{
    QWidget* top = over->window();
    const QPoint middle = over->rect().center();
    const QPointF local(over->mapTo(top, middle));
    const QPointF global(over->mapToGlobal(middle));
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent event(local, global, QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        // Straight to the window's own handler: QCoreApplication::sendEvent would mark the event
        // as the program's own, and the application passes such an event to no parent.
        static_cast<QObject*>(top->windowHandle())->event(&event);
    }
}

} // namespace vsp::testing
