#pragma once

// Fakes for the service-file and autosave tests: dialogs that answer from a script, an
// in-memory row store that refuses what the database refuses, and a log capture.

#include "documents/AutosaveRows.h"
#include "documents/FileDialogs.h"
#include "model/Logger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QThread>
#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace vsp::test {

/// Runs the event loop until `condition` holds; the deadline only keeps a broken test from
/// hanging.
inline bool waitUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer guard(30'000);
    while (!condition()) {
        if (guard.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
    return true;
}

/// The future's result, after running the event loop until it is there.
template <class T> T resultOf(QFuture<T> future)
{
    if (!waitUntil([&] { return future.isFinished(); })) {
        throw std::runtime_error("the future did not finish");
    }
    return future.result();
}

class ScriptedDialogs final : public FileDialogs {
public:
    std::optional<QString> saveAnswer;
    std::optional<QString> openAnswer;
    std::vector<QString> suggestedNames;
    std::vector<FileTypeGroup> groups;

    std::optional<QString> chooseSaveLocation(const QString&, const QString& suggestedName,
                                              const FileTypeGroup& group) override
    {
        suggestedNames.push_back(suggestedName);
        groups.push_back(group);
        return saveAnswer;
    }
    std::optional<QString> chooseFileToOpen(const FileTypeGroup& group) override
    {
        groups.push_back(group);
        return openAnswer;
    }
};

/// Keeps the rows in memory and refuses, before storing anything, what the database refuses:
/// a title outside 1 to 255 characters and two items with one id.
class MemoryRowStore final : public AutosaveRowStore {
public:
    void replaceAutosaveRows(const AutosaveRows& rows) override
    {
        std::lock_guard lock(mutex_);
        ++writes_;
        if (failReads_ < 0) {
            throw std::runtime_error("database is locked");
        }
        if (rows.title.isEmpty() || rows.title.size() > 255) {
            throw std::runtime_error("Must at most be 255 characters long.");
        }
        std::set<QString> ids;
        for (const AutosaveItemRow& item : rows.items) {
            if (!ids.insert(item.id).second) {
                throw std::runtime_error("UNIQUE constraint failed: service_items.id");
            }
        }
        stored_ = rows;
    }
    std::optional<AutosaveRows> loadAutosaveRows() override
    {
        std::lock_guard lock(mutex_);
        if (failReads_ > 0) {
            throw std::runtime_error("database disk image is malformed");
        }
        return stored_;
    }

    void set(std::optional<AutosaveRows> rows)
    {
        std::lock_guard lock(mutex_);
        stored_ = std::move(rows);
    }
    std::optional<AutosaveRows> stored()
    {
        std::lock_guard lock(mutex_);
        return stored_;
    }
    /// Positive: reads fail; negative: writes fail.
    void setFailing(int mode)
    {
        std::lock_guard lock(mutex_);
        failReads_ = mode;
    }
    int writes()
    {
        std::lock_guard lock(mutex_);
        return writes_;
    }

private:
    std::mutex mutex_;
    std::optional<AutosaveRows> stored_;
    int failReads_ = 0;
    int writes_ = 0;
};

/// Records of one logger, for the tests that count warnings.
class LogLines {
public:
    explicit LogLines(QString loggerName)
        : previous_(log::rootLevel())
    {
        log::setRootLevel(log::Level::Fine);
        remove_ = log::addRecordListener([this, loggerName](const log::LogRecord& record) {
            if (record.loggerName == loggerName) {
                std::lock_guard lock(mutex_);
                records_.push_back(record);
            }
        });
    }
    ~LogLines()
    {
        remove_();
        log::setRootLevel(previous_);
    }
    int count(log::Level level, const QString& messageStart) const
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(records_.begin(), records_.end(), [&](const log::LogRecord& r) {
            return r.level == level && r.message.startsWith(messageStart);
        }));
    }
    int total() const
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(records_.size());
    }

private:
    log::Level previous_;
    std::function<void()> remove_;
    mutable std::mutex mutex_;
    std::vector<log::LogRecord> records_;
};

} // namespace vsp::test
