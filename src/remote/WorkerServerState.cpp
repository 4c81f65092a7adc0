/*
 * Computes the worker server's next state from the current one and an event, without touching a
 * socket or timer. transitionWorkerServer() visits the event, and each branch checks that the
 * current state admits it; otherwise the same state comes back, so late or repeated events are
 * ignored. Handles travel inside the states: gathered while binding, replaced when running begins,
 * and handed on by stoppingFrom() for the shutdown.
 */
#include "remote/WorkerServerState.h"
#include "model/Overloaded.h"

namespace vsp::remote {

namespace {

// Idle and SyncingAssets hold no handles, so a stop from there gives a Stopping state with at most
// the error set.
WorkerServerStopping stoppingFrom(const WorkerServerState& state, std::optional<QString> error)
{
    WorkerServerStopping stopping{.error = std::move(error)};
    // While binding, a handle may still be null; only those already reported are there to be
    // closed.
    if (const auto* binding = std::get_if<WorkerServerBinding>(&state)) {
        stopping.httpServer = binding->httpServer;
        stopping.beaconSocket = binding->beaconSocket;
        stopping.beaconTimer = binding->beaconTimer;
    } else if (const auto* running = std::get_if<WorkerServerRunning>(&state)) {
        stopping.httpServer = running->httpServer;
        stopping.beaconSocket = running->beaconSocket;
        stopping.beaconTimer = running->beaconTimer;
        stopping.heartbeatTimer = running->heartbeatTimer;
        stopping.stateSyncDebounce = running->stateSyncDebounce;
    }
    return stopping;
}

} // namespace

WorkerServerState transitionWorkerServer(const WorkerServerState& state, const WorkerServerEvent& event)
{
    return std::visit(overloaded{
                          [&](const WorkerStartRequested& e) -> WorkerServerState {
                              // A start counts only from rest. While stopping it is dropped, so a
                              // restart has to wait for WorkerStopCompleted.
                              if (!std::holds_alternative<WorkerServerIdle>(state) &&
                                  !std::holds_alternative<WorkerServerStopped>(state)) {
                                  return state;
                              }
                              if (e.syncAssets) {
                                  return WorkerServerSyncingAssets{.port = e.port};
                              }
                              return WorkerServerBinding{.port = e.port};
                          },
                          [&](const WorkerAssetSyncCompleted&) -> WorkerServerState {
                              if (const auto* syncing = std::get_if<WorkerServerSyncingAssets>(&state)) {
                                  // The port asked for at the start passes through the sync state,
                                  // as this event carries none.
                                  return WorkerServerBinding{.port = syncing->port};
                              }
                              return state;
                          },
                          [&](const WorkerBindingUpdated& e) -> WorkerServerState {
                              const auto* binding = std::get_if<WorkerServerBinding>(&state);
                              if (!binding) {
                                  return state;
                              }
                              // An absent field keeps the handle already held, while a present one
                              // replaces it, even with null. Recording handles as they are made
                              // lets a stop in mid-bind pass them on.
                              WorkerServerBinding next = *binding;
                              if (e.httpServer) {
                                  next.httpServer = *e.httpServer;
                              }
                              if (e.beaconSocket) {
                                  next.beaconSocket = *e.beaconSocket;
                              }
                              if (e.beaconTimer) {
                                  next.beaconTimer = *e.beaconTimer;
                              }
                              return next;
                          },
                          [&](const WorkerBindSucceeded& e) -> WorkerServerState {
                              if (!std::holds_alternative<WorkerServerBinding>(state)) {
                                  return state;
                              }
                              // Everything comes from the event, nothing from the Binding state: a
                              // handle left out of the event would be missing from the later
                              // Stopping state too.
                              return WorkerServerRunning{
                                  .port = e.port,
                                  .primaryIp = e.primaryIp,
                                  .serverIps = e.serverIps,
                                  .httpServer = e.httpServer,
                                  .beaconSocket = e.beaconSocket,
                                  .beaconTimer = e.beaconTimer,
                                  .heartbeatTimer = e.heartbeatTimer,
                              };
                          },
                          [&](const WorkerStateSyncScheduled& e) -> WorkerServerState {
                              if (const auto* running = std::get_if<WorkerServerRunning>(&state)) {
                                  return running->withStateSyncDebounce(e.timer);
                              }
                              return state;
                          },
                          [&](const WorkerStopRequested& e) -> WorkerServerState {
                              // The first stop keeps its error; a second request cannot overwrite
                              // it.
                              if (std::holds_alternative<WorkerServerStopping>(state) ||
                                  std::holds_alternative<WorkerServerStopped>(state)) {
                                  return state;
                              }
                              return stoppingFrom(state, e.error);
                          },
                          [&](const WorkerStopCompleted&) -> WorkerServerState {
                              if (const auto* stopping = std::get_if<WorkerServerStopping>(&state)) {
                                  // The handles end here; the error alone is kept, until the next
                                  // start replaces the state.
                                  return WorkerServerStopped{.error = stopping->error};
                              }
                              return state;
                          },
                      },
                      event);
}

} // namespace vsp::remote
