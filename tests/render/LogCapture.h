/*
 * Gathers what one named logger emits by lowering the global root level to Fine and registering a
 * listener, then undoes both on destruction. The listener appends under a mutex and the readers
 * work on a copy taken under the same mutex, so a test can read while another thread logs.
 */
#pragma once

#include "model/Logger.h"

#include <QStringList>
#include <functional>
#include <mutex>
#include <vector>

namespace vsp::test {

/// Collects the records of one logger, FINE included, while it lives.
class LogCapture {
public:
    explicit LogCapture(QString loggerName)
        : name_(std::move(loggerName))
    {
        previous_ = log::rootLevel();
        log::setRootLevel(log::Level::Fine);
        remove_ = log::addRecordListener([this](const log::LogRecord& r) {
            if (r.loggerName == name_) {
                std::lock_guard lock(mutex_);
                records_.push_back(r);
            }
        });
    }
    ~LogCapture()
    {
        remove_();
        log::setRootLevel(previous_);
    }
    // The registered listener captured this, so the object has to stay at one address until the
    // destructor removes the listener.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<log::LogRecord> records() const
    {
        std::lock_guard lock(mutex_);
        return records_;
    }
    int count(log::Level level) const
    {
        int n = 0;
        for (const auto& r : records()) {
            n += r.level == level ? 1 : 0;
        }
        return n;
    }
    QStringList messages() const
    {
        QStringList out;
        for (const auto& r : records()) {
            out.append(r.message);
        }
        return out;
    }

private:
    QString name_;
    log::Level previous_ = log::Level::Info;
    std::function<void()> remove_;
    mutable std::mutex mutex_;
    std::vector<log::LogRecord> records_;
};

} // namespace vsp::test
