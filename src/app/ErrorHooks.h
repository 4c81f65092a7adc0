#pragma once

// The process's error hooks, besides the guard of the start-up steps and the view guard of the
// windows (shell/ViewGuard.h):
// - toolkit errors: Qt's critical and fatal messages go to the message handler that was there
//   before, then are logged at SHOUT on "vsp.app" and a best-effort telemetry flush starts;
// - errors of the event dispatcher: an exception thrown from an event handler, a slot or a timer
//   is caught in the application's notify, logged at SHOUT, flushed and reported as handled, so
//   nothing throws into the Qt event loop.

#include <QApplication>

namespace vsp::app {

class VesperlineApplication : public QApplication {
    Q_OBJECT
public:
    VesperlineApplication(int& argc, char** argv);

    /// Catching starts with installErrorHooks (before it, an exception passes as Qt handles it).
    bool notify(QObject* receiver, QEvent* event) override;

    /// Installs the toolkit hook and starts catching dispatcher errors.
    void installErrorHooks();

private:
    bool catching_ = false;
};

/// Logs a dispatcher error at SHOUT and starts a best-effort flush. Never throws.
void reportDispatcherError(std::exception_ptr error);

} // namespace vsp::app
