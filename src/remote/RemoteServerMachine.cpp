/*
 * Computes the next state of the server and of the web-client download from the current state and
 * one event, with no side effects. Every event type has its own handler, which either builds a new
 * state or hands back the old one when the event does not fit. Tokens for the worker, its ports
 * and the pending start are copied by hand, so a new field must also be carried over where
 * Starting becomes Running. The accessors read those tokens without the caller having to know the
 * state.
 */
#include "remote/RemoteServerMachine.h"
#include "model/Overloaded.h"

namespace vsp::remote {

namespace {

// A template because Starting and Running are unrelated types that share these three field names.
// An unset optional leaves the field alone, so the tokens can arrive one by one in separate
// events.
template <class S> void attach(S& state, const RemoteServerWorkerAttached& event)
{
    if (event.worker) {
        state.worker = *event.worker;
    }
    if (event.receivePort) {
        state.receivePort = *event.receivePort;
    }
    if (event.sendPort) {
        state.sendPort = *event.sendPort;
    }
}

} // namespace

// Null in Uninitialized, Failed and Stopped: those types hold no tokens, so entering one of them
// forgets the worker.
WorkerHandle workerOf(const RemoteServerState& state)
{
    if (const auto* s = std::get_if<RemoteServerStarting>(&state)) {
        return s->worker;
    }
    if (const auto* r = std::get_if<RemoteServerRunning>(&state)) {
        return r->worker;
    }
    return {};
}

WorkerHandle receivePortOf(const RemoteServerState& state)
{
    if (const auto* s = std::get_if<RemoteServerStarting>(&state)) {
        return s->receivePort;
    }
    if (const auto* r = std::get_if<RemoteServerRunning>(&state)) {
        return r->receivePort;
    }
    return {};
}

WorkerHandle sendPortOf(const RemoteServerState& state)
{
    if (const auto* s = std::get_if<RemoteServerStarting>(&state)) {
        return s->sendPort;
    }
    if (const auto* r = std::get_if<RemoteServerRunning>(&state)) {
        return r->sendPort;
    }
    return {};
}

// Held by Starting alone; Running drops it because the start has been answered by then.
WorkerHandle startCompleterOf(const RemoteServerState& state)
{
    if (const auto* s = std::get_if<RemoteServerStarting>(&state)) {
        return s->startCompleter;
    }
    return {};
}

RemoteServerState transitionRemoteServer(const RemoteServerState& state, const RemoteServerEvent& event)
{
    // A failed or stopped server may be started again, a starting or running one may not.
    const bool startable = std::holds_alternative<RemoteServerUninitialized>(state) ||
                           std::holds_alternative<RemoteServerStopped>(state) ||
                           std::holds_alternative<RemoteServerFailed>(state);
    return std::visit(overloaded{
                          [&](const RemoteServerStartRequested& e) -> RemoteServerState {
                              if (!startable) {
                                  return state;
                              }
                              // The worker and port tokens are still null here and follow through
                              // RemoteServerWorkerAttached events.
                              return RemoteServerStarting{.port = defaultRemoteServerPort,
                                                          .startCompleter = e.completer};
                          },
                          [&](const RemoteServerWorkerAttached& e) -> RemoteServerState {
                              // Works on a copy, as the current state is const. In the other three
                              // states the event changes nothing, so a token that arrives after a
                              // stop is not kept.
                              if (const auto* starting = std::get_if<RemoteServerStarting>(&state)) {
                                  RemoteServerStarting next = *starting;
                                  attach(next, e);
                                  return next;
                              }
                              if (const auto* running = std::get_if<RemoteServerRunning>(&state)) {
                                  RemoteServerRunning next = *running;
                                  attach(next, e);
                                  return next;
                              }
                              return state;
                          },
                          [&](const RemoteServerStarted& e) -> RemoteServerState {
                              // Accepted from Starting alone: a late report after a stop or
                              // timeout cannot bring the server back.
                              const auto* starting = std::get_if<RemoteServerStarting>(&state);
                              if (!starting) {
                                  return state;
                              }
                              return RemoteServerRunning{.port = e.port,
                                                         .primaryIp = e.primaryIp,
                                                         .serverIps = e.serverIps,
                                                         .worker = starting->worker,
                                                         .receivePort = starting->receivePort,
                                                         .sendPort = starting->sendPort};
                          },
                          [&](const RemoteServerStartTimedOut&) -> RemoteServerState {
                              // A timer that fires after the server came up, or after a stop,
                              // changes nothing.
                              if (!std::holds_alternative<RemoteServerStarting>(state)) {
                                  return state;
                              }
                              return RemoteServerFailed{.error = remoteServerTimedOutText};
                          },
                          [&](const RemoteServerStartFailed& e) -> RemoteServerState {
                              // No check of the old state: a failure is taken even from Running,
                              // or before a start was requested, as when the feature flag refuses
                              // one.
                              return RemoteServerFailed{e.error};
                          },
                          [&](const RemoteServerStopRequested&) -> RemoteServerState {
                              // From Failed this also clears the error text. Uninitialized stays
                              // as it is, because nothing has been started yet.
                              if (std::holds_alternative<RemoteServerStarting>(state) ||
                                  std::holds_alternative<RemoteServerRunning>(state) ||
                                  std::holds_alternative<RemoteServerFailed>(state)) {
                                  return RemoteServerStopped{};
                              }
                              return state;
                          },
                          [&](const RemoteServerAutoStartSkipped&) -> RemoteServerState {
                              // Moves only a fresh machine on, so a later skipped auto start does
                              // not hide a failure or end a running server.
                              if (std::holds_alternative<RemoteServerUninitialized>(state)) {
                                  return RemoteServerStopped{};
                              }
                              return state;
                          },
                          [&](const RemoteServerStoppedByWorker&) -> RemoteServerState {
                              // Ignored while Starting, which ends through a started, failed,
                              // timed-out or stop event instead.
                              if (std::holds_alternative<RemoteServerRunning>(state)) {
                                  return RemoteServerStopped{};
                              }
                              return state;
                          },
                      },
                      event);
}

AssetSyncState transitionAssetSync(const AssetSyncState& state, const AssetSyncEvent& event)
{
    return std::visit(
        overloaded{
            [&](const AssetSyncStarted&) -> AssetSyncState {
                if (std::holds_alternative<AssetSyncRunning>(state)) {
                    return state;
                }
                return AssetSyncRunning{};
            },
            [&](const AssetSyncSucceeded& e) -> AssetSyncState { return AssetSyncIdle{e.at}; },
            [&](const AssetSyncErrored& e) -> AssetSyncState { return AssetSyncFailed{e.error}; },
            [&](const AssetSyncReset&) -> AssetSyncState {
                // Idle is kept whole, with the time of its last download. A reset from Running or
                // Failed leaves an Idle without a time.
                if (std::holds_alternative<AssetSyncIdle>(state)) {
                    return state;
                }
                return AssetSyncIdle{};
            },
        },
        event);
}

} // namespace vsp::remote
