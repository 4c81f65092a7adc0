#include "presentation/FullScreenPresentationView.h"

#include "studio/PresentationSnapshot.h"
#include "studio/StudioState.h"

#include <QVBoxLayout>

namespace vsp {

namespace {

/// How many slides after the live one are prepared ahead.
constexpr int upcomingSlides = 2;

} // namespace

FullScreenPresentationView::FullScreenPresentationView(StudioState& state, std::function<void()> onExit,
                                                       QWidget* parent, SharedSlideViewer::Options options)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild_ = reactive::effect([this, &state, onExit = std::move(onExit), options, layout] {
        // Compiled and summarised once per change of the service, not at every change of slide.
        const std::shared_ptr<const CompiledSlideList> compiled = state.presentationSlides.get();
        const CompiledSlideList& slides = *compiled;
        RemotePresentationState snapshot = buildDesktopPresentationState(state);
        // The slides after the live one, so their pictures are ready when the presenter moves on.
        std::vector<RemoteSlideData> upcoming;
        if (!slides.empty()) {
            const std::shared_ptr<const SnapshotSlideContext> context = state.presentationSlideContext.get();
            const int count = static_cast<int>(slides.size());
            for (int i = snapshot.activeSlideIndex + 1;
                 i < count && i <= snapshot.activeSlideIndex + upcomingSlides; ++i) {
                upcoming.push_back(remoteSlideData(slides[static_cast<std::size_t>(i)], i, *context));
            }
        }
        // Only the snapshot's reads subscribe; the viewer's own work must not.
        reactive::untracked([&] {
            if (viewer_ == nullptr) {
                viewer_ = new SharedSlideViewer(std::move(snapshot), onExit, this, options);
                layout->addWidget(viewer_);
            } else {
                viewer_->setState(std::move(snapshot));
            }
            viewer_->prepareUpcoming(std::move(upcoming));
        });
    });
}

FullScreenPresentationView::~FullScreenPresentationView() { rebuild_.dispose(); }

} // namespace vsp
