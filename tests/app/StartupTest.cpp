// The start-up guard: steps in order, a throwing step logged at SHOUT without stopping the
// rest, asynchronous steps that finish late or never; the dispatcher hook; the window registry.

#include "app/ApplicationFolders.h"
#include "app/ErrorHooks.h"
#include "app/StartupSequence.h"
#include "model/Logger.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace vsp::app {
namespace {

// Runs start-up sequences and error hooks on a live Qt event loop and checks what they leave in
// the log. ShoutLog listens to the logger from its construction to its destruction, so a test
// declares it before the code that fails and then reads its records. runToEnd starts a sequence
// and keeps the loop turning until the completion callback fires, which is also expected after a
// step that threw or never finished. The hook tests need qApp to be a VesperlineApplication.
struct ShoutLog {
    std::vector<log::LogRecord> records;
    // Declared after records, so the list exists before the listener can append to it. The
    // listener holds this, so a ShoutLog must stay where it was built.
    std::function<void()> stop = log::addRecordListener([this](const log::LogRecord& r) {
        if (r.level == log::Level::Shout) {
            records.push_back(r);
        }
    });
    ~ShoutLog() { stop(); }
};

bool runToEnd(StartupSequence& sequence, int timeoutMs = 60'000)
{
    bool done = false;
    sequence.start([&] { done = true; });
    // qWaitFor processes events while it polls, which timers and asynchronous steps need to get
    // anywhere; it gives false when the timeout passes first.
    return QTest::qWaitFor([&] { return done; }, timeoutMs);
}

TEST(StartupSequence, AThrowingStepIsLoggedAndTheRestStillRuns)
{
    ShoutLog shouts;
    StartupSequence sequence;
    QStringList ran;
    sequence.add(QStringLiteral("logging"), [&] { ran << QStringLiteral("logging"); });
    sequence.add(QStringLiteral("feature flags"), [&] {
        ran << QStringLiteral("feature flags");
        throw std::runtime_error("flag store unreadable");
    });
    sequence.add(QStringLiteral("studio windows"), [&] { ran << QStringLiteral("studio windows"); });

    ASSERT_TRUE(runToEnd(sequence));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("logging"), QStringLiteral("feature flags"),
                                QStringLiteral("studio windows")}))
        << "the main window's step runs after a failed one";
    ASSERT_EQ(shouts.records.size(), 1u);
    EXPECT_EQ(shouts.records[0].loggerName, QStringLiteral("vsp.app"));
    EXPECT_EQ(shouts.records[0].message, QStringLiteral("Uncaught zone error"));
    EXPECT_TRUE(shouts.records[0].error->contains(QStringLiteral("feature flags")));
    EXPECT_TRUE(shouts.records[0].error->contains(QStringLiteral("flag store unreadable")));
}

TEST(StartupSequence, AsynchronousStepsAreWaitedForInOrder)
{
    StartupSequence sequence;
    QStringList ran;
    sequence.addAsync(
        QStringLiteral("updater"),
        [&](StartupSequence::Done done) {
            ran << QStringLiteral("updater started");
            // done is copied into the timer's lambda because the step returns before the 30 ms are
            // over; ran outlives both, so a reference will do.
            QTimer::singleShot(30, [&ran, done] {
                ran << QStringLiteral("updater done");
                done();
            });
        },
        std::chrono::seconds(60));
    sequence.add(QStringLiteral("remote service"), [&] { ran << QStringLiteral("remote service"); });
    ASSERT_TRUE(runToEnd(sequence));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("updater started"), QStringLiteral("updater done"),
                                QStringLiteral("remote service")}));
}

TEST(StartupSequence, AStepThatNeverFinishesIsLeftBehindAfterItsLimit)
{
    StartupSequence sequence;
    StartupSequence::Done late;
    int after = 0;
    sequence.addAsync(
        QStringLiteral("stuck"), [&](StartupSequence::Done done) { late = done; },
        std::chrono::milliseconds(50));
    sequence.add(QStringLiteral("main window"), [&] { ++after; });
    ASSERT_TRUE(runToEnd(sequence));
    EXPECT_EQ(after, 1);
    // The 50 ms limit has already moved the sequence on, so after is 1; the event pass gives work
    // queued by this late call a chance to run, which would make it 2.
    late();
    QCoreApplication::processEvents();
    EXPECT_EQ(after, 1) << "a callback after the limit runs nothing twice";
}

TEST(ErrorHooks, AnExceptionFromAnEventHandlerIsLoggedAndHandled)
{
    ShoutLog shouts;
    qobject_cast<VesperlineApplication*>(qApp)->installErrorHooks();
    bool after = false;
    // Due at 0 ms, so it throws before the 5 ms timer fires; after turns true only if the loop
    // survived the exception.
    QTimer::singleShot(0, [] { throw std::runtime_error("slot failed"); });
    QTimer::singleShot(5, [&] { after = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return after; }, 60'000)) << "the event loop goes on";
    ASSERT_EQ(shouts.records.size(), 1u);
    EXPECT_EQ(shouts.records[0].loggerName, QStringLiteral("vsp.app"));
    EXPECT_TRUE(shouts.records[0].error->contains(QStringLiteral("slot failed")));
}

TEST(ErrorHooks, CriticalToolkitMessagesAreLoggedAtShout)
{
    ShoutLog shouts;
    qobject_cast<VesperlineApplication*>(qApp)->installErrorHooks();
    qWarning("an ordinary warning");
    // The expected record ends at the line break: the second line is left out of the message, and
    // the warning above adds no record.
    qCritical("QPainter::begin: Paint device returned engine == 0\nsecond line");
    ASSERT_EQ(shouts.records.size(), 1u);
    EXPECT_EQ(shouts.records[0].message,
              QStringLiteral("Unhandled toolkit error: QPainter::begin: Paint device returned engine == 0"));
}

TEST(ApplicationFolders, LogsFolderIsJoinedWithAForwardSlash)
{
    // The backslashes stay as given; nothing is converted to one separator style.
    EXPECT_EQ(logsFolderOf(QStringLiteral("C:\\Users\\me\\AppData")),
              QStringLiteral("C:\\Users\\me\\AppData/logs"));
}

} // namespace
} // namespace vsp::app
