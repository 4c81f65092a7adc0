#include "presentation/FullScreenPresentationView.h"

#include "studio/PresentationSnapshot.h"

#include <QVBoxLayout>

namespace vsp {

FullScreenPresentationView::FullScreenPresentationView(StudioState& state, std::function<void()> onExit,
                                                       QWidget* parent, SharedSlideViewer::Options options)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild_ = reactive::effect([this, &state, onExit = std::move(onExit), options, layout] {
        RemotePresentationState snapshot = buildDesktopPresentationState(state);
        // Only the snapshot's reads subscribe; the viewer's own work must not.
        reactive::untracked([&] {
            if (viewer_ == nullptr) {
                viewer_ = new SharedSlideViewer(std::move(snapshot), onExit, this, options);
                layout->addWidget(viewer_);
            } else {
                viewer_->setState(std::move(snapshot));
            }
        });
    });
}

FullScreenPresentationView::~FullScreenPresentationView() { rebuild_.dispose(); }

} // namespace vsp
