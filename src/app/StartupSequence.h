#pragma once

// The start-up steps run one after another on the UI thread's event loop, each under the one
// error guard: a step that throws is logged at SHOUT on "vsp.app" as "Uncaught zone error" (with
// the step's name and the error), a best-effort telemetry flush starts, and the next step runs,
// so the main window always appears. A step may be asynchronous: it receives a callback to call
// when it has finished; one that has not called it within its time limit is logged as a warning
// and the sequence goes on without it.
//
// UI thread only.

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vsp::app {

class StartupSequence : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void()>;
    using AsyncStep = std::function<void(Done done)>;

    /// Reports a step that threw: by default a SHOUT on "vsp.app" and a best-effort flush.
    using FailureReporter = std::function<void(const QString& stepName, std::exception_ptr error)>;

    explicit StartupSequence(QObject* parent = nullptr);

    void add(const QString& name, std::function<void()> step);
    void addAsync(const QString& name, AsyncStep step, std::chrono::milliseconds timeLimit);
    void setFailureReporter(FailureReporter reporter) { reporter_ = std::move(reporter); }

    /// Starts the first step from the event loop and returns at once; `finished` runs after the
    /// last step.
    void start(std::function<void()> finished = {});
    bool isFinished() const { return finished_; }

private:
    struct Step {
        QString name;
        AsyncStep run;
        std::chrono::milliseconds timeLimit{0};
    };
    void runNext();
    void fail(const QString& name, std::exception_ptr error);

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::uint64_t generation_ = 0;
    bool finished_ = false;
    std::function<void()> onFinished_;
    FailureReporter reporter_;
};

/// The default failure report: "Uncaught zone error" at SHOUT on "vsp.app", then a best-effort
/// telemetry flush that nobody waits for.
void reportUncaughtError(const QString& context, std::exception_ptr error);

} // namespace vsp::app
