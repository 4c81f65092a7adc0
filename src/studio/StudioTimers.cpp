/*
 * Runs each callback once on a Qt timer that deletes itself after firing or being cancelled.
 */
#include "studio/StudioTimers.h"

#include <QPointer>
#include <QTimer>

namespace vsp {

namespace {

class QtStudioTimers final : public StudioTimers {
public:
    Cancel singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        auto* timer = new QTimer();
        timer->setSingleShot(true);
        // Deletion waits for the event loop, so the timer and this lambda outlive the callback.
        QObject::connect(timer, &QTimer::timeout, timer, [timer, callback = std::move(callback)] {
            timer->deleteLater();
            callback();
        });
        timer->start(delay);
        // QPointer turns null once the timer is deleted, so a late cancel does nothing.
        QPointer<QTimer> guard(timer);
        return [guard] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        };
    }
};

} // namespace

std::shared_ptr<StudioTimers> qtStudioTimers() { return std::make_shared<QtStudioTimers>(); }

} // namespace vsp
