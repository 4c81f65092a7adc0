#pragma once

// Fakes for the studio state's collaborators: timers and a clock that move only when a test
// says so, an autosave that records what it was given and can fail or hold its saves open, and
// small item builders.

#include "model/Clock.h"
#include "model/DateTime.h"
#include "model/Scheduler.h"
#include "studio/StudioServices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPromise>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Defined in ExpertEntryParserTest.cpp: gtest prints QStrings through it.
void PrintTo(const QString& s, std::ostream* os);

namespace vsp::test {

/// Runs the event loop until `condition` holds; the deadline only keeps a broken test from
/// hanging.
inline bool waitFor(const std::function<bool()>& condition)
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

/// Delivers the continuations that are queued now (and those they queue in turn).
inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

/// A manual scheduler whose time is also the process clock: advance() fires the due timers, each
/// with the clock at its due time.
class ManualTimers {
public:
    explicit ManualTimers(DateTime start)
        : startMicros_(start.microsecondsSinceEpoch())
    {
        clock::setNowForTesting([this] { return nowMicros(); });
    }
    ~ManualTimers() { clock::setNowForTesting({}); }
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;

    void advance(std::chrono::milliseconds step) { scheduler.advance(step); }
    int activeCount() const { return static_cast<int>(scheduler.activeTimerCount()); }
    DateTime now() const { return DateTime::fromMicrosecondsSinceEpoch(nowMicros()); }

    ManualScheduler scheduler;

private:
    std::int64_t nowMicros() const
    {
        return startMicros_ +
               std::chrono::duration_cast<std::chrono::microseconds>(scheduler.elapsed()).count();
    }
    std::int64_t startMicros_;
};

/// The autosave and usage services of the studio, recording what they are given.
class FakeDocuments {
public:
    /// Documents given to saveToAutosave, in call order.
    std::vector<ServiceOrderDocument> saved;
    /// Documents given to saveToAutosaveNow.
    std::vector<ServiceOrderDocument> savedNow;
    /// When set, every save fails with this text.
    std::optional<QString> failWith;
    /// When true, saves stay open until complete() is called.
    bool holdSaves = false;
    std::optional<ServiceOrderDocument> autosaved;
    /// The copies the restore reports as kept of refused sources.
    QStringList refusedCopies;
    std::vector<HymnPresentationRecord> recorded;
    int usageStarts = 0;

    /// Finishes the oldest held save, successfully or with `error`.
    void complete(std::optional<QString> error = std::nullopt)
    {
        auto promise = open_.front();
        open_.erase(open_.begin());
        if (error) {
            promise->setException(std::make_exception_ptr(std::runtime_error(error->toStdString())));
        }
        promise->finish();
    }
    std::size_t openSaves() const { return open_.size(); }

    StudioDocumentServices services()
    {
        StudioDocumentServices s;
        s.saveToAutosave = [this](const ServiceOrderDocument& document) -> QFuture<void> {
            saved.push_back(document);
            if (holdSaves) {
                auto promise = std::make_shared<QPromise<void>>();
                promise->start();
                open_.push_back(promise);
                return promise->future();
            }
            if (failWith) {
                return QtFuture::makeExceptionalFuture(
                    std::make_exception_ptr(std::runtime_error(failWith->toStdString())));
            }
            return QtFuture::makeReadyFuture();
        };
        s.saveToAutosaveNow = [this](const ServiceOrderDocument& document) {
            savedNow.push_back(document);
            if (failWith) {
                throw std::runtime_error(failWith->toStdString());
            }
        };
        s.loadFromAutosave = [this] {
            return QtFuture::makeReadyFuture(AutosaveRestore{.document = autosaved, .refusedCopies = refusedCopies});
        };
        s.startUsageRecords = [this] { ++usageStarts; };
        s.recordHymnPresentation = [this](const HymnPresentationRecord& record) {
            recorded.push_back(record);
        };
        return s;
    }

private:
    std::vector<std::shared_ptr<QPromise<void>>> open_;
};

inline ServiceTextItem textItem(const QString& id, const QString& label = QStringLiteral("Text"))
{
    return ServiceTextItem{{.uniqueId = id, .label = label}, label};
}

inline ServiceHymnItem hymnItem(const QString& id, const QString& number = QStringLiteral("205"))
{
    const PortionItem verse{.uniqueId = id + QStringLiteral("_v1"), .label = QStringLiteral("Verse 1")};
    const PortionItem chorus{.uniqueId = id + QStringLiteral("_c"), .label = QStringLiteral("Chorus")};
    ServiceHymnItem item{{.uniqueId = id, .label = number + QStringLiteral(" - Abide with Me")}};
    item.metadata = HymnMetadata{.id = QStringLiteral("cnmr_") + number,
                                 .number = number,
                                 .hymnalId = QStringLiteral("cnmr"),
                                 .title = QStringLiteral("Abide with Me")};
    item.supportedPortions = {verse, chorus};
    item.portions = {verse, chorus, verse};
    return item;
}

/// The uniqueIds of a list, for compact comparisons.
inline std::vector<QString> idsOf(const std::vector<ServiceItem>& items)
{
    std::vector<QString> ids;
    for (const ServiceItem& item : items) {
        ids.push_back(itemUniqueId(item));
    }
    return ids;
}

inline std::vector<QString> titlesOf(const std::vector<ServiceOrderDocument>& documents)
{
    std::vector<QString> titles;
    for (const ServiceOrderDocument& d : documents) {
        titles.push_back(d.title);
    }
    return titles;
}

} // namespace vsp::test
