#pragma once

// The content of the audience window: the audience viewer fed with a fresh presentation snapshot
// of the studio state whenever anything the snapshot shows changes. UI thread only.

#include "model/Reactive.h"
#include "presentation/SharedSlideViewer.h"

#include <QWidget>
#include <functional>

namespace vsp {

class StudioState;

class FullScreenPresentationView final : public QWidget {
    Q_OBJECT
public:
    /// `state` must outlive the view. `onExit` runs after the viewer's Exit button has ended the
    /// presentation.
    explicit FullScreenPresentationView(StudioState& state, std::function<void()> onExit = {},
                                        QWidget* parent = nullptr, SharedSlideViewer::Options options = {});
    ~FullScreenPresentationView() override;

    SharedSlideViewer* viewer() const { return viewer_; }

private:
    SharedSlideViewer* viewer_ = nullptr;
    reactive::Effect rebuild_;
};

} // namespace vsp
