/*
 * Keeps the map of top-level windows and reports arrivals and departures to the listener. The
 * destroyed signal drives removal, so closing the main window, which deletes it, also empties its
 * entry. After that initStudioWindows() builds a new one under a fresh number.
 */
#include "app/StudioWindows.h"

namespace vsp::app {

StudioWindows::StudioWindows(MainWindowBuilder buildMainWindow, Listener listener)
    : build_(std::move(buildMainWindow))
    , listener_(std::move(listener))
{
}

QWidget* StudioWindows::mainWindow() const
{
    for (const auto& [id, entry] : registry_) {
        if (entry.role == QLatin1String("main")) {
            return entry.window;
        }
    }
    return nullptr;
}

QWidget* StudioWindows::initStudioWindows()
{
    if (QWidget* existing = mainWindow()) {
        return existing;
    }
    const int id = nextId_++;
    QWidget* window = build_();
    window->setWindowTitle(QStringLiteral("Vesperline"));
    window->setMinimumSize(1100, 720);
    window->resize(1440, 900);
    window->setAttribute(Qt::WA_DeleteOnClose);
    registry_[id] = RegisteredWindow{.id = id, .role = QStringLiteral("main"), .window = window};
    // The lambda captures this, so the registry must outlive its windows. It erases by id because
    // the widget is already being destroyed.
    QObject::connect(window, &QObject::destroyed, [this, id] {
        registry_.erase(id);
        if (listener_.unregistered) {
            listener_.unregistered(id);
        }
    });
    if (listener_.registered) {
        listener_.registered(id, QStringLiteral("main"));
    }
    return window;
}

void StudioWindows::presentAll()
{
    for (auto& [id, entry] : registry_) {
        // Visible windows are left alone, so repeated calls are harmless.
        if (entry.window && !entry.window->isVisible()) {
            entry.window->show();
        }
    }
}

} // namespace vsp::app
