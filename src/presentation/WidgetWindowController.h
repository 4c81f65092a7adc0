#pragma once

// The studio's real top-level windows: a StudioWindowController over a QWidget, and the list of
// displays Qt sees. UI thread only.

#include "presentation/StudioWindowController.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace vsp {

/// Builds the top-level widget of a window (no parent) with the content of its role. The
/// controller sets the title and sizes and owns the widget from then on.
using StudioWindowContentBuilder = std::function<QWidget*(const StudioWindowSpec& spec)>;

class WidgetWindowController final : public StudioWindowController,
                                     public std::enable_shared_from_this<WidgetWindowController> {
public:
    /// Made only through create(), so that the destroyed notification can keep it alive.
    static std::shared_ptr<WidgetWindowController> create(const StudioWindowSpec& spec, QWidget* window);
    ~WidgetWindowController() override;

    void present() override;
    /// Full screen on QGuiApplication::screens()[displayIndex].
    void setFullScreenOn(int displayIndex) override;
    /// Hides the window at once and deletes it from the event loop, so that a window may end the
    /// presentation from inside one of its own event handlers.
    void destroy() override;
    bool isDestroyed() const override { return destroyed_; }

    /// The window, or null once it is gone.
    QWidget* window() const { return window_; }

private:
    WidgetWindowController(StudioWindowDelegate delegate, QWidget* window);
    void attach();

    StudioWindowDelegate delegate_;
    QPointer<QWidget> window_;
    bool presented_ = false;
    bool destroyed_ = false;
    bool notified_ = false;
};

/// A factory of WidgetWindowControllers whose widgets `build` makes.
StudioWindowFactory widgetWindowFactory(StudioWindowContentBuilder build);

/// The displays Qt sees, in QGuiApplication's order (the primary screen first).
std::vector<DisplayInfo> qtDisplays();

} // namespace vsp
