/*
 * Wires the presentation feature together and offers the calls that start and end a show.
 * Installing builds a session, a window orchestrator and a root view over one studio state, each
 * resting on the one before. The orchestrator's factory comes back here for the content of each
 * window, chosen by the window's role. The start and end calls only open or close windows through
 * the orchestrator's functions, apart from resetting the slide index when starting from the
 * beginning.
 */
#include "presentation/StudioPresentation.h"

#include "presentation/FullScreenPresentationView.h"
#include "presentation/PresenterConsoleWindowView.h"
#include "presentation/StudioMultiWindowOrchestrator.h"
#include "presentation/StudioPresentationSession.h"

#include <memory>

namespace vsp {

namespace {

// The state is borrowed and must outlive the installation; the session and root view are owned.
// The orchestrator between them is held elsewhere, so teardown has to be done step by step.
struct Installation {
    StudioState* state = nullptr;
    std::unique_ptr<StudioPresentationSession> session;
    std::unique_ptr<StudioMultiWindowOrchestrator> rootView;
};

Installation& installation()
{
    // Never destroyed: windows must not be torn down after the application object is gone.
    static auto* current = new Installation();
    return *current;
}

// Roles other than the presentation ones get the main window. If no builder was given or it
// returns null, an empty widget stands in, so the result is never null.
QWidget* buildWindowContent(const StudioWindowSpec& spec, StudioState& state,
                            const std::function<QWidget*()>& mainWindow)
{
    if (QWidget* presentation = buildPresentationWindowContent(spec, state)) {
        return presentation;
    }
    QWidget* window = mainWindow ? mainWindow() : nullptr;
    return window != nullptr ? window : new QWidget();
}

void present(bool fromBeginning, PresentationLaunchMode mode)
{
    // Without an installation the global studio state is used.
    StudioState* state = installation().state != nullptr ? installation().state : &studioState();
    // The first slide and the open windows reach the remote's phones as one change.
    reactive::batch([&] {
        if (fromBeginning) {
            state->activeSlideIndex.set(0);
        }
        // With no slides no window opens, though the index has already been set to 0 when starting
        // from the beginning.
        if (!state->presentationSlides.peek()->empty()) {
            spawnPresentationWindows(mode);
        }
    });
}

} // namespace

void installStudioPresentation(StudioState& state, StudioPresentationOptions options)
{
    // Any earlier installation is taken down first, so installing twice replaces the wiring
    // instead of stacking it.
    uninstallStudioPresentation();
    Installation& current = installation();
    current.state = &state;
    current.session = std::make_unique<StudioPresentationSession>(state);
    // The factory keeps a reference to the state and its own copy of the main window builder, as
    // it runs long after this call returns.
    StudioWindowFactory factory = widgetWindowFactory(
        [&state, mainWindow = std::move(options.mainWindow)](const StudioWindowSpec& spec) {
            return buildWindowContent(spec, state, mainWindow);
        });
    DisplayListProvider displays =
        options.displays ? std::move(options.displays) : DisplayListProvider(qtDisplays);
    Scheduler& scheduler = options.scheduler != nullptr ? *options.scheduler : defaultScheduler();
    installStudioWindowOrchestrator(std::make_unique<StudioWindowOrchestrator>(
        *current.session, std::move(factory), std::move(displays), scheduler));
    // This comes last because it takes a reference to the orchestrator installed just above.
    current.rootView = std::make_unique<StudioMultiWindowOrchestrator>(*studioWindowOrchestrator());
}

void uninstallStudioPresentation()
{
    Installation& current = installation();
    // The root view reads the orchestrator, which reports to the session: torn down in that order.
    current.rootView.reset();
    installStudioWindowOrchestrator(nullptr);
    current.session.reset();
    current.state = nullptr;
}

LivePresentationActions livePresentationActions()
{
    // Starting through these actions uses the default launch mode and leaves the slide index as it
    // is.
    return LivePresentationActions{
        .startPresentation = [] { spawnPresentationWindows(); },
        .endPresentation = [] { closePresentationWindows(); },
    };
}

QWidget* buildPresentationWindowContent(const StudioWindowSpec& spec, StudioState& state)
{
    if (spec.role == QLatin1String("presenter")) {
        return buildPresenterWindowContent(state);
    }
    if (spec.role == QLatin1String("preview")) {
        return buildAudienceWindowContent(state);
    }
    // Null tells the caller that the role is not a presentation window and that it must supply the
    // content itself.
    return nullptr;
}

QWidget* buildPresenterWindowContent(StudioState& state)
{
    return new PresenterConsoleWindowView(state, livePresentationActions());
}

QWidget* buildAudienceWindowContent(StudioState& state)
{
    auto* view = new FullScreenPresentationView(state, [] { closePresentationWindows(); });
    // The audience window appears without being activated, so the window in use stays the active
    // one.
    view->setAttribute(Qt::WA_ShowWithoutActivating);
    return view;
}

void presentFromBeginning(PresentationLaunchMode mode) { present(true, mode); }

void presentFromCurrent(PresentationLaunchMode mode) { present(false, mode); }

void endPresentation() { closePresentationWindows(); }

} // namespace vsp
