#pragma once

// The content of the presenter window until the full presenter console takes its place: the
// slide the audience sees, the next slide, the speaker notes, and the presenter's keyboard map
// (presenter keys move through the presentation, Escape ends it). Rebuilt from a fresh snapshot
// of the studio state whenever anything the snapshot shows changes; every request goes through
// the desktop controller. UI thread only.

#include "model/Reactive.h"
#include "model/RemotePresentationState.h"
#include "studio/DesktopPresentationControllerDelegate.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace vsp {

class SharedSlideDisplayWidget;
class StudioState;

class PresenterConsoleWindowView final : public QWidget {
    Q_OBJECT
public:
    /// `state` must outlive the view; `live` starts and ends the presentation.
    PresenterConsoleWindowView(StudioState& state, LivePresentationActions live, QWidget* parent = nullptr);
    ~PresenterConsoleWindowView() override;

    const RemotePresentationState& snapshot() const { return snapshot_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showSnapshot();

    DesktopPresentationControllerDelegate controller_;
    RemotePresentationState snapshot_;
    QLabel* heading_ = nullptr;
    SharedSlideDisplayWidget* current_ = nullptr;
    SharedSlideDisplayWidget* next_ = nullptr;
    QLabel* nextLabel_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    reactive::Effect rebuild_;
};

} // namespace vsp
