#pragma once

// The content of the presenter window: the presenter console over the studio state. Whenever
// anything the presentation snapshot shows changes, the view builds a fresh snapshot and hands it
// to the console with a new desktop controller, so the console rebuilds while keeping its own
// state. Keys that reach the window itself go to the console's keyboard map. UI thread only.

#include "model/Reactive.h"
#include "model/RemotePresentationState.h"
#include "presentation/SharedPresenterConsole.h"
#include "studio/DesktopPresentationControllerDelegate.h"

#include <QWidget>

namespace vsp {

class StudioState;

class PresenterConsoleWindowView final : public QWidget {
    Q_OBJECT
public:
    /// `state` must outlive the view; `live` starts and ends the presentation (the console's exit
    /// button ends it through `live` as well); `options` are the console's timers and clock.
    PresenterConsoleWindowView(StudioState& state, LivePresentationActions live, QWidget* parent = nullptr,
                               PresenterConsoleOptions options = {});
    ~PresenterConsoleWindowView() override;

    const RemotePresentationState& snapshot() const { return snapshot_; }
    SharedPresenterConsole* console() const { return console_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    StudioState& state_;
    LivePresentationActions live_;
    PresenterConsoleOptions options_;
    RemotePresentationState snapshot_;
    SharedPresenterConsole* console_ = nullptr;
    reactive::Effect rebuild_;
};

} // namespace vsp
