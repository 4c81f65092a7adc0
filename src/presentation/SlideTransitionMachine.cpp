/*
 * Computes the next state of a slide transition from the current state and one event, without side
 * effects. A start replaces whatever state was current, an update swaps the slide on show or
 * coming in, and a completion settles on the incoming slide. Events that change nothing return the
 * given state with its generation untouched, which is how callers tell them from real changes.
 */
#include "presentation/SlideTransitionMachine.h"
#include "model/Overloaded.h"

namespace vsp {

namespace {

// Both kinds of state carry a generation, so the count runs on across the switch between them:
// idle at 4 is followed by running at 5.
std::uint64_t nextGeneration(const SlideTransitionState& state)
{
    return std::visit([](const auto& s) { return s.generation; }, state) + 1;
}

} // namespace

// A missing slide and a slide with an empty key compare equal by this text, since a null QString
// equals an empty one.
QString transitionSlideKey(const TransitionSlideRef& slide) { return slide ? slide->key : QString(); }

TransitionFrameSettings SlideTransitionRunning::settings() const
{
    return TransitionFrameSettings{
        .transitionType = transitionType,
        .transitionDirection = transitionDirection,
        .transitionOrientation = transitionOrientation,
        .transitionInOut = transitionInOut,
        .transitionThroughBlack = transitionThroughBlack,
    };
}

SlideTransitionState transitionSlideAnimation(const SlideTransitionState& state,
                                              const SlideTransitionEvent& event)
{
    const std::uint64_t generation = nextGeneration(state);
    return std::visit(overloaded{
                          [&](const SlideTransitionStarted& e) -> SlideTransitionState {
                              // Spaces and case are ignored here only for the test, so " None "
                              // goes idle too; other types are stored as given.
                              if (e.transitionType.trimmed().toLower() == QLatin1String("none")) {
                                  return SlideTransitionIdle{.child = e.nextChild, .generation = generation};
                              }
                              return SlideTransitionRunning{
                                  .previousChild = e.previousChild,
                                  .nextChild = e.nextChild,
                                  .transitionType = e.transitionType,
                                  .transitionDirection = e.transitionDirection,
                                  .transitionOrientation = e.transitionOrientation,
                                  .transitionInOut = e.transitionInOut,
                                  .transitionThroughBlack = e.transitionThroughBlack,
                                  .generation = generation,
                              };
                          },
                          [&](const SlideTransitionChildUpdated& e) -> SlideTransitionState {
                              if (const auto* idle = std::get_if<SlideTransitionIdle>(&state)) {
                                  // This compares pointers, so a new slide object with equal key
                                  // and picture still counts as a change.
                                  if (idle->child == e.child) {
                                      return state;
                                  }
                                  return SlideTransitionIdle{.child = e.child, .generation = generation};
                              }
                              const auto& running = std::get<SlideTransitionRunning>(state);
                              if (running.nextChild == e.child) {
                                  return state;
                              }
                              // The copy keeps the outgoing slide and the options, so only the
                              // target of the running transition changes.
                              SlideTransitionRunning next = running;
                              next.nextChild = e.child;
                              next.generation = generation;
                              return next;
                          },
                          [&](const SlideTransitionCompleted&) -> SlideTransitionState {
                              if (const auto* running = std::get_if<SlideTransitionRunning>(&state)) {
                                  return SlideTransitionIdle{.child = running->nextChild,
                                                             .generation = generation};
                              }
                              // A completion that arrives while idle has no incoming slide to
                              // settle on and is ignored.
                              return state;
                          },
                      },
                      event);
}

} // namespace vsp
