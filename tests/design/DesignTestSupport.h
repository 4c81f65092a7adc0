#pragma once

// Helpers shared by the design-system tests: a recorder of reported interaction ids and a
// top-level window to host dialogs and toasts.

#include "design/DesignTelemetry.h"
#include "design/Theme.h"

#include <QStringList>
#include <QWidget>

namespace vsp::design::test {

/// Captures every interaction id reported while it lives.
class InteractionRecorder {
public:
    InteractionRecorder()
    {
        testing::setInteractionHook([this](const QString& id, bool debounced) {
            (debounced ? debouncedIds : ids).append(id);
        });
    }
    ~InteractionRecorder() { testing::setInteractionHook({}); }
    InteractionRecorder(const InteractionRecorder&) = delete;
    InteractionRecorder& operator=(const InteractionRecorder&) = delete;

    QStringList ids;
    QStringList debouncedIds;
};

/// A shown top-level window, as the studio's windows are, in a known theme.
class TestWindow : public QWidget {
public:
    explicit TestWindow(ThemeMode mode = ThemeMode::Dark)
    {
        themeManager().setMode(mode);
        resize(1000, 700);
        show();
        activateWindow();
    }
};

} // namespace vsp::design::test
