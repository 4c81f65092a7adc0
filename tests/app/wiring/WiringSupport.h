#pragma once

// Small finders shared by the tests that drive the program's own windows.

#include <QApplication>
#include <QString>
#include <QWidget>

namespace vsp::wiring {

/// The visible top-level window with this title; null when there is none.
inline QWidget* windowTitled(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == title && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

/// The window itself when it is a T, else its first child that is; null for no window.
template <class T> T* findIn(QWidget* window)
{
    if (window == nullptr) {
        return nullptr;
    }
    if (auto* self = qobject_cast<T*>(window)) {
        return self;
    }
    return window->findChild<T*>();
}

/// A few turns of the event loop, for work posted by what the test just did.
inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

} // namespace vsp::wiring
