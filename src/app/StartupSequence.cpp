/*
 * Runs the steps in the order they were added, treating each one as asynchronous. runNext() hands
 * a step its callback, then either loops on or returns to the event loop until the callback or the
 * time limit resumes it. Each step takes a fresh generation number; the first of callback,
 * exception or time limit to end the step raises it, so the others no longer move the sequence.
 * Steps must be added before the list runs out, since nothing restarts it.
 */
#include "app/StartupSequence.h"

#include "diagnostics/TelemetryService.h"
#include "model/Logger.h"

#include <QPointer>
#include <QTimer>

namespace vsp::app {

void reportUncaughtError(const QString& context, std::exception_ptr error)
{
    try {
        log::ErrorInfo info = log::ErrorInfo::from(error);
        info.text = context + QStringLiteral(": ") + info.text;
        log::Logger::get(QStringLiteral("vsp.app")).shout(QStringLiteral("Uncaught zone error"), info);
        telemetryService().flushBestEffort();
    } catch (...) {
        // The guard itself must never throw.
    }
}

StartupSequence::StartupSequence(QObject* parent)
    : QObject(parent)
    , reporter_(reportUncaughtError)
{
}

void StartupSequence::add(const QString& name, std::function<void()> step)
{
    // The wrapper calls done itself, so a plain step either completes inside run() or throws. Its
    // zero limit is therefore not consulted.
    steps_.push_back(Step{name,
                          [step = std::move(step)](Done done) {
                              step();
                              done();
                          },
                          std::chrono::milliseconds(0)});
}

void StartupSequence::addAsync(const QString& name, AsyncStep step, std::chrono::milliseconds timeLimit)
{
    steps_.push_back(Step{name, std::move(step), timeLimit});
}

void StartupSequence::start(std::function<void()> finished)
{
    onFinished_ = std::move(finished);
    QTimer::singleShot(0, this, [this] { runNext(); });
}

void StartupSequence::fail(const QString& name, std::exception_ptr error)
{
    // An empty reporter silences reports, and one that throws is ignored, so the sequence goes on
    // either way.
    if (reporter_) {
        try {
            reporter_(name, error);
        } catch (...) {
        }
    }
}

void StartupSequence::runNext()
{
    // Synchronous steps run in this loop; an asynchronous one hands over to its callback.
    while (next_ < steps_.size()) {
        // The index advances before the step runs, so a step that throws is not tried again.
        const Step& step = steps_[next_++];
        // The first step gets 1 and its end makes it 2; the second gets 3. A late callback still
        // holding 1 finds a mismatch and returns.
        const std::uint64_t generation = ++generation_;
        // Shared with the callback, which may run long after this loop has moved on.
        struct Progress {
            bool running = true;
            bool completedInline = false;
        };
        auto progress = std::make_shared<Progress>();
        QPointer<StartupSequence> self(this);
        Done done = [self, generation, progress] {
            if (!self || self->generation_ != generation) {
                return;
            }
            ++self->generation_;
            // Called from inside run(): the loop below continues by itself, so calling runNext()
            // here would nest the steps on the stack.
            if (progress->running) {
                progress->completedInline = true;
                return;
            }
            // Finished later, from the event loop: go on from there.
            QTimer::singleShot(0, self, [self] {
                if (self) {
                    self->runNext();
                }
            });
        };
        try {
            step.run(done);
        } catch (...) {
            fail(step.name, std::current_exception());
            // A step may call done and then throw; the number has been raised already in that
            // case.
            if (generation_ == generation) {
                ++generation_;
            }
            progress->completedInline = true;
        }
        progress->running = false;
        if (progress->completedInline) {
            continue;
        }
        // With a limit of zero an unfinished step is waited for without end.
        if (step.timeLimit.count() > 0) {
            QTimer::singleShot(step.timeLimit, this, [this, generation, name = step.name] {
                if (generation_ != generation) {
                    return;
                }
                ++generation_;
                log::Logger::get(QStringLiteral("vsp.app"))
                    .warning(
                        QStringLiteral("Start-up step \"%1\" did not finish in time; going on").arg(name));
                runNext();
            });
        }
        return;
    }
    if (!finished_) {
        finished_ = true;
        if (onFinished_) {
            onFinished_();
        }
    }
}

} // namespace vsp::app
