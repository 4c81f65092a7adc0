// Every file the studio reads or locks beside its own (the settings' lock, the account saves'
// lock, the usage events, the changelog cache, the log, the telemetry buffer) against what a user
// or a program of theirs may leave at its path. Each call runs on a thread of its own, and the
// test waits for it generously: a call that blocks (a FIFO opened without a writer, a lock that
// can never be taken) fails the test instead of hanging it. A call still blocked is then let go
// (the FIFO's other end opened, the path removed), so the test program always ends.

#include "accounts/AccountStoreLock.h"
#include "diagnostics/ChangelogService.h"
#include "diagnostics/TelemetryEventStore.h"
#include "documents/AnalyticsEventsFile.h"
#include "model/Logger.h"
#include "model/PreferenceStore.h"
#include "model/Scheduler.h"
#include "model/VspLogging.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vsp {
namespace {

using namespace std::chrono_literals;

enum class Found { absent, staleLock, fifo, danglingLink, folder, readOnlyFile };
constexpr std::array<Found, 6> everyFind{Found::absent,       Found::staleLock, Found::fifo,
                                         Found::danglingLink, Found::folder,    Found::readOnlyFile};

const char* nameOf(Found found)
{
    switch (found) {
    case Found::absent:
        return "nothing";
    case Found::staleLock:
        return "a stale lock of a process that ended";
    case Found::fifo:
        return "a FIFO";
    case Found::danglingLink:
        return "a link to nothing";
    case Found::folder:
        return "a folder";
    case Found::readOnlyFile:
        return "a read-only file";
    }
    return "?";
}

/// The id of a process that has ended (this test's own child, waited for).
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

/// A lock file as a studio that ended leaves it.
QByteArray staleLockText()
{
    return QByteArray::number(endedProcess()) + "\nVesperline\n" + QSysInfo::machineHostName().toUtf8() +
           "\n";
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// Puts `found` at `path` (whose folder exists); false when it could not be made.
bool place(Found found, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    switch (found) {
    case Found::absent:
        return true;
    case Found::staleLock:
        return writeFile(path, staleLockText());
    case Found::fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case Found::danglingLink:
        return ::symlink(QFile::encodeName(path + QStringLiteral(".nowhere")).constData(),
                         name.constData()) == 0;
    case Found::folder:
        return QDir().mkpath(path);
    case Found::readOnlyFile:
        return writeFile(path, staleLockText()) && ::chmod(name.constData(), 0444) == 0;
    }
    return false;
}

/// Lets a call blocked on `path` go on: a reader blocked in opening a FIFO gets an empty file,
/// and a lock that waits for what is there finds nothing.
void release(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
        ::close(writer);
    }
    if (::unlink(name.constData()) != 0) {
        ::rmdir(name.constData());
    }
}

/// Runs `call` on a thread of its own. Its answer, or none when it had not returned within a
/// generous guard; a call that blocks is then let go by releasing `path`, or left behind.
std::optional<std::string> settle(const QString& path, std::function<std::string()> call)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<std::string> answer;
    };
    auto shared = std::make_shared<Shared>();
    std::thread thread([shared, call = std::move(call)] {
        std::string answer = call();
        const std::lock_guard lock(shared->mutex);
        shared->answer = std::move(answer);
        shared->ended.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    const bool settled = shared->ended.wait_for(lock, 10s, [&] { return shared->answer.has_value(); });
    if (!settled) {
        // Released again and again: a lock that is retried blocks anew on what is there.
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        while (!shared->answer && std::chrono::steady_clock::now() < giveUp) {
            lock.unlock();
            release(path);
            lock.lock();
            shared->ended.wait_for(lock, 5ms);
        }
    }
    const bool ended = shared->answer.has_value();
    lock.unlock();
    if (ended) {
        thread.join();
    } else {
        thread.detach();
    }
    return settled ? shared->answer : std::nullopt;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct BesideFile {
    const char* name;
    /// The file's path in the folder.
    QString (*path)(const QString& folder);
    /// What the studio does with it, and what came of it.
    std::string (*call)(const QString& folder);
    /// The outcome for each find, in the order of everyFind.
    std::array<const char*, 6> expected;
};

const BesideFile besideFiles[] = {
    {"the settings' lock",
     [](const QString& folder) { return folder + QStringLiteral("/Vesperline.conf.lock"); },
     [](const QString& folder) -> std::string {
         const QString conf = folder + QStringLiteral("/Vesperline.conf");
         QSettingsPreferenceStore store(conf);
         store.setBool(QStringLiteral("telemetry_enabled"), false);
         if (contentOf(conf).contains("telemetry_enabled=false")) {
             return "saved";
         }
         return store.getBool(QStringLiteral("telemetry_enabled")) == false ? "kept for this run" : "lost";
     },
     {"saved", "saved", "kept for this run", "kept for this run", "kept for this run", "kept for this run"}},
    {"the account saves' lock",
     [](const QString& folder) { return folder + QStringLiteral("/vesperline-accounts.lock"); },
     [](const QString& folder) -> std::string {
         ManualScheduler scheduler;
         AccountStoreLock lock(folder + QStringLiteral("/vesperline-accounts.lock"), scheduler, 60s);
         const QFuture<bool> held = lock.acquire();
         if (!held.isFinished()) {
             return "waiting";
         }
         return held.result() ? "held" : "saving without it";
     },
     {"held", "held", "saving without it", "saving without it", "saving without it", "saving without it"}},
    {"the usage events",
     [](const QString& folder) { return folder + QStringLiteral("/analytics/analytics_events.jsonl"); },
     [](const QString& folder) -> std::string {
         try {
             const analytics_file::ReadEvents read =
                 analytics_file::readEvents(folder + QStringLiteral("/analytics/analytics_events.jsonl"));
             return read.fileExists ? "read" : "none";
         } catch (const std::exception&) {
             return "refused";
         }
     },
     {"none", "read", "refused", "none", "refused", "read"}},
    {"the changelog cache",
     [](const QString& folder) { return folder + QStringLiteral("/changelog.md"); },
     [](const QString& folder) -> std::string {
         MemoryPreferenceStore preferences;
         ChangelogService changelog(ChangelogService::Options{
             .preferences = [&preferences] { return &preferences; },
             .runningVersion = QStringLiteral("1.2.3"),
             .cacheFile = folder + QStringLiteral("/changelog.md"),
         });
         return changelog.cached() ? "read" : "none";
     },
     {"none", "read", "none", "none", "none", "read"}},
    {"the log",
     [](const QString& folder) { return folder + QStringLiteral("/logs/vsp.log"); },
     [](const QString& folder) -> std::string {
         VspLogging::init(folder + QStringLiteral("/logs"), nullptr);
         log::Logger::get(QStringLiteral("vsp.test")).warning(QStringLiteral("a line of the table"));
         const QString exported = VspLogging::exportSanitizedLogs();
         VspLogging::shutdownForTesting();
         return exported.contains(QStringLiteral("a line of the table")) ? "written and exported"
                                                                         : "not written";
     },
     // A read-only log is written only by a user who may write anything.
     {"written and exported", "written and exported", "not written", "written and exported", "not written",
      ::geteuid() == 0 ? "written and exported" : "not written"}},
    {"the telemetry buffer",
     [](const QString& folder) { return folder + QStringLiteral("/telemetry/otlp_buffer_active.jsonl"); },
     [](const QString& folder) -> std::string {
         FileTelemetryEventStore store(folder + QStringLiteral("/telemetry"));
         store.append(TelemetryStream::Diagnostics, Json{{"event_type", "metric"}});
         store.rotate(TelemetryStream::Diagnostics);
         store.waitForWrites();
         return store.archives(true).isEmpty() ? "nothing archived" : "archived";
     },
     {"archived", "archived", "nothing archived", "archived", "nothing archived", "archived"}},
};

TEST(FilesBesideOurs, EveryReaderAndLockSettlesAtOnceWhateverLiesAtItsPath)
{
    for (const BesideFile& file : besideFiles) {
        for (std::size_t i = 0; i < everyFind.size(); ++i) {
            const Found found = everyFind[i];
            SCOPED_TRACE(std::string(file.name) + " with " + nameOf(found) + " there");
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString path = file.path(dir.path());
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            ASSERT_TRUE(place(found, path));

            const std::optional<std::string> outcome =
                settle(path, [&file, folder = dir.path()] { return file.call(folder); });
            if (outcome) {
                EXPECT_EQ(*outcome, file.expected[i]);
            } else {
                ADD_FAILURE() << "the call blocked its thread";
            }
            // A read-only file is left to the test's folder to remove.
            ::chmod(QFile::encodeName(path).constData(), 0644);
        }
    }
}

} // namespace
} // namespace vsp
