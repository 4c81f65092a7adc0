#pragma once

// The registry of the studio's top-level windows, as far as start-up needs it: the main window
// is created once, titled "Vesperline", 1440 x 900 and at least 1100 x 720, registered under the
// role "main" with the next window number, and removed from the registry when it is destroyed.
// The presentation windows join the same registry with their launch modes. UI thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

namespace vsp::app {

struct RegisteredWindow {
    int id = 0;
    QString role;
    QPointer<QWidget> window;
};

class StudioWindows {
public:
    using MainWindowBuilder = std::function<QWidget*()>;
    /// Told of every window that joins (id, role) or leaves (id) the registry.
    struct Listener {
        std::function<void(int id, const QString& role)> registered;
        std::function<void(int id)> unregistered;
    };

    StudioWindows(MainWindowBuilder buildMainWindow, Listener listener = {});

    /// Creates and registers the main window unless one is registered; returns it either way.
    QWidget* initStudioWindows();
    /// Shows every registered window (the root view's part at start-up).
    void presentAll();
    const std::map<int, RegisteredWindow>& registry() const { return registry_; }
    QWidget* mainWindow() const;

private:
    MainWindowBuilder build_;
    Listener listener_;
    std::map<int, RegisteredWindow> registry_;
    int nextId_ = 1;
};

} // namespace vsp::app
