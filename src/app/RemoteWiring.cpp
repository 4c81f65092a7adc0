/*
 * Connects the remote service to the presentation windows through callbacks, then starts it. Start
 * and end requests call the functions that open and close those windows, and whether a
 * presentation is live is worked out afresh from the open windows at each query, so no separate
 * flag has to be kept in step.
 */
#include "app/RemoteWiring.h"

#include "presentation/StudioPresentation.h"
#include "presentation/StudioWindowOrchestrator.h"

namespace vsp::app {

void startRemoteService(const std::optional<QString>& applicationSupport,
                        remote::RemoteServiceSettings settings)
{
    remote::configureRemoteServerService(
        remote::RemoteServiceDeps{.live = {.startPresentation = [] { spawnPresentationWindows(); },
                                           .endPresentation = [] { closePresentationWindows(); }},
                                  .hasLiveWindows =
                                      [] {
                                          const StudioWindowOrchestrator* orchestrator =
                                              studioWindowOrchestrator();
                                          // Without an orchestrator there are no windows to look
                                          // through, so the answer is false.
                                          if (!orchestrator) {
                                              return false;
                                          }
                                          for (const auto& window :
                                               orchestrator->activeStudioWindows().get()) {
                                              // One window in either role is enough; windows with
                                              // other roles do not make a presentation live.
                                              if (window.role == QStringLiteral("presenter") ||
                                                  window.role == QStringLiteral("preview")) {
                                                  return true;
                                              }
                                          }
                                          return false;
                                      },
                                  .applicationSupport = applicationSupport},
        std::move(settings));
    // Comes after the configure call, so the service has its callbacks and settings when it
    // initialises.
    remote::remoteServerService().init();
}

} // namespace vsp::app
