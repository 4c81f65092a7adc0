// The studio side's server and web-client download machines: every pair of the transition
// tables, and the pairs that must be refused.

#include "remote/RemoteServerMachine.h"

#include <gtest/gtest.h>

namespace vsp::remote {
namespace {

// Five separate allocations, so no two of these handles point to the same object. The ints only
// give each one something to own. A transition that put a handle in the wrong field, or lost it,
// would therefore give a state that differs from the expected one.
const WorkerHandle worker = std::make_shared<int>(1);
const WorkerHandle receive = std::make_shared<int>(2);
const WorkerHandle send = std::make_shared<int>(3);
const WorkerHandle completer = std::make_shared<int>(4);
const WorkerHandle otherWorker = std::make_shared<int>(5);

const RemoteServerState uninitialized = RemoteServerUninitialized{};
const RemoteServerState starting = RemoteServerStarting{.startCompleter = completer};
// Still the Starting alternative, not a state of its own: it is a start whose worker and channels
// have already arrived. Rows that begin here show what happens to those handles.
const RemoteServerState attached = RemoteServerStarting{
    .worker = worker, .receivePort = receive, .sendPort = send, .startCompleter = completer};
// The address values match the RemoteServerStarted event in the table and the handles match those
// of attached, so this is exactly what that row must produce: addresses from the event, handles
// from the state before it.
const RemoteServerState running = RemoteServerRunning{.port = 4848,
                                                      .primaryIp = QStringLiteral("127.0.0.1"),
                                                      .serverIps = {QStringLiteral("127.0.0.1")},
                                                      .worker = worker,
                                                      .receivePort = receive,
                                                      .sendPort = send};
const RemoteServerState failed = RemoteServerFailed{QStringLiteral("port taken")};
const RemoteServerState stopped = RemoteServerStopped{};

TEST(RemoteServerMachine, FollowsItsTransitionTable)
{
    // The whole expected state is stored, not just its kind, so a field dropped or changed on the
    // way also fails the row.
    struct Case {
        const char* name;
        RemoteServerState from;
        RemoteServerEvent event;
        RemoteServerState to;
    };
    // The three accepted starts are compared with starting, which sets no port. Equality leaves
    // the port out, so those rows prove the completer, not the 4848.
    const RemoteServerEvent start = RemoteServerStartRequested{.port = 4848, .completer = completer};
    // A refused pair repeats its from state in the last column. An attach overwrites only the
    // handles that its event sets: otherWorker replaces worker in a running server, while receive
    // and send stay. Late events must do no harm, so a time-out that arrives after the start
    // leaves running as it was.
    const std::vector<Case> cases = {
        {"start from uninitialized", uninitialized, start, starting},
        {"start from stopped", stopped, start, starting},
        {"start from failed", failed, start, starting},
        {"start while starting", attached, start, attached},
        {"start while running", running, start, running},
        {"attach only what the event carries", starting, RemoteServerWorkerAttached{.receivePort = receive},
         RemoteServerStarting{.receivePort = receive, .startCompleter = completer}},
        {"attach to running", running, RemoteServerWorkerAttached{.worker = otherWorker},
         RemoteServerRunning{.port = 4848,
                             .primaryIp = QStringLiteral("127.0.0.1"),
                             .serverIps = {QStringLiteral("127.0.0.1")},
                             .worker = otherWorker,
                             .receivePort = receive,
                             .sendPort = send}},
        {"attach while stopped", stopped, RemoteServerWorkerAttached{.worker = worker}, stopped},
        {"started keeps the worker and channels", attached,
         RemoteServerStarted{.port = 4848,
                             .primaryIp = QStringLiteral("127.0.0.1"),
                             .serverIps = {QStringLiteral("127.0.0.1")}},
         running},
        {"started when not starting", stopped, RemoteServerStarted{}, stopped},
        {"time-out while starting", attached, RemoteServerStartTimedOut{},
         RemoteServerFailed{QStringLiteral("Remote server startup timed out")}},
        {"time-out after the start", running, RemoteServerStartTimedOut{}, running},
        {"a failure from any state", running, RemoteServerStartFailed{QStringLiteral("boom")},
         RemoteServerFailed{QStringLiteral("boom")}},
        {"a failure before init", uninitialized, RemoteServerStartFailed{QStringLiteral("off")},
         RemoteServerFailed{QStringLiteral("off")}},
        {"stop while starting", attached, RemoteServerStopRequested{}, stopped},
        {"stop while running", running, RemoteServerStopRequested{}, stopped},
        {"stop after a failure", failed, RemoteServerStopRequested{}, stopped},
        {"stop before init", uninitialized, RemoteServerStopRequested{}, uninitialized},
        {"auto start skipped at init", uninitialized, RemoteServerAutoStartSkipped{}, stopped},
        {"auto start skipped later", failed, RemoteServerAutoStartSkipped{}, failed},
        {"the worker stopped by itself", running, RemoteServerStoppedByWorker{}, stopped},
        {"the worker stopped during a start", attached, RemoteServerStoppedByWorker{}, attached},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the name tells
    // which row failed.
    for (const Case& c : cases) {
        EXPECT_EQ(transitionRemoteServer(c.from, c.event), c.to) << c.name;
    }
}

TEST(RemoteServerMachine, StatesAnswerTheirHandlesAndCompareAsTheyShould)
{
    EXPECT_EQ(workerOf(attached), worker);
    EXPECT_EQ(sendPortOf(running), send);
    EXPECT_EQ(receivePortOf(running), receive);
    EXPECT_EQ(startCompleterOf(attached), completer);
    // A state that has no such handle answers null instead of throwing, so callers need not test
    // the alternative first.
    EXPECT_EQ(startCompleterOf(running), nullptr);
    EXPECT_EQ(workerOf(failed), nullptr);
    // The port is not part of a start's identity; every field of a running server is.
    EXPECT_EQ(RemoteServerState(RemoteServerStarting{.port = 1, .startCompleter = completer}), starting);
    // std::get is copied into a local here, so appending an address leaves the shared constant as
    // it was.
    RemoteServerRunning moved = std::get<RemoteServerRunning>(running);
    moved.serverIps.append(QStringLiteral("127.0.0.2"));
    EXPECT_NE(RemoteServerState(moved), running);
}

TEST(AssetSyncMachine, FollowsItsTransitionTable)
{
    // A fixed time keeps the comparison exact, and makes an idle state with a time differ from
    // AssetSyncIdle{}.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    struct Case {
        const char* name;
        AssetSyncState from;
        AssetSyncEvent event;
        AssetSyncState to;
    };
    // Success and error are taken without a running sync before them. Reset depends on the state:
    // from running or failed it gives an idle state without a time, but an idle state keeps the
    // time it has.
    const std::vector<Case> cases = {
        {"start when idle", AssetSyncIdle{at}, AssetSyncStarted{}, AssetSyncRunning{}},
        {"start after a failure", AssetSyncFailed{QStringLiteral("x")}, AssetSyncStarted{},
         AssetSyncRunning{}},
        {"start while running", AssetSyncRunning{}, AssetSyncStarted{}, AssetSyncRunning{}},
        {"success from running", AssetSyncRunning{}, AssetSyncSucceeded{at}, AssetSyncIdle{at}},
        {"success from anywhere", AssetSyncFailed{QStringLiteral("x")}, AssetSyncSucceeded{at},
         AssetSyncIdle{at}},
        {"error from anywhere", AssetSyncIdle{}, AssetSyncErrored{QStringLiteral("offline")},
         AssetSyncFailed{QStringLiteral("offline")}},
        {"reset while running", AssetSyncRunning{}, AssetSyncReset{}, AssetSyncIdle{}},
        {"reset after a failure", AssetSyncFailed{QStringLiteral("x")}, AssetSyncReset{}, AssetSyncIdle{}},
        {"reset keeps an idle time", AssetSyncIdle{at}, AssetSyncReset{}, AssetSyncIdle{at}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(transitionAssetSync(c.from, c.event), c.to) << c.name;
    }
}

} // namespace
} // namespace vsp::remote
