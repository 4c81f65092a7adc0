#pragma once

// The platform's handle of one top-level window as the window orchestrator sees it, the record
// it is made from, and the list of displays. The orchestrator makes windows only through a
// StudioWindowFactory, so that the studio's real windows (WidgetWindowController) and tests'
// fakes are interchangeable. UI thread only.

#include <QSize>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace vsp {

/// One display as the platform reports it.
struct DisplayInfo {
    /// Size in device pixels.
    QSize pixelSize;
    /// Device pixels per logical pixel; zero or less counts as 1.
    double devicePixelRatio = 1.0;

    /// The size in logical pixels: the pixel size divided by the ratio.
    QSizeF logicalSize() const;
    friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

using DisplayListProvider = std::function<std::vector<DisplayInfo>()>;

/// Given to each window: once the platform reports the window destroyed (by the user closing it
/// or by destroy()), the controller finishes its own handling and then runs the callback.
struct StudioWindowDelegate {
    std::function<void()> onWindowDestroyed;
};

/// Everything a window is made with.
struct StudioWindowSpec {
    int id = 0;
    /// "main", "presenter" or "preview".
    QString role;
    /// The window's title ("Vesperline", "Presenter View", "Audience Display").
    QString title;
    /// The title of the view the window shows ("Vesperline", "Presenter Console",
    /// "Presentation Output").
    QString viewTitle;
    /// Logical pixels.
    QSizeF size;
    /// Logical pixels; no maximum.
    QSizeF minimumSize;
    /// Top-left corner in logical pixels from the first display's top-left corner; none leaves
    /// the placement to the window system.
    std::optional<QPointF> position{};
    StudioWindowDelegate delegate;
};

class StudioWindowController {
public:
    virtual ~StudioWindowController() = default;

    /// Shows the window with its content; later calls do nothing.
    virtual void present() = 0;
    /// Makes the window full screen on display `displayIndex` of the platform's list; throws
    /// std::runtime_error with a readable message when it cannot.
    virtual void setFullScreenOn(int displayIndex) = 0;
    /// Destroys the window; the destroyed notification follows (maybe later). A second call does
    /// nothing. Throws std::runtime_error when the platform refuses.
    virtual void destroy() = 0;
    /// True once destroy() was called or the platform reported the window gone.
    virtual bool isDestroyed() const = 0;

protected:
    StudioWindowController() = default;
    StudioWindowController(const StudioWindowController&) = default;
    StudioWindowController& operator=(const StudioWindowController&) = default;
};

/// Makes the top-level window of a spec. It must not run the delegate's callback itself.
using StudioWindowFactory = std::function<std::shared_ptr<StudioWindowController>(const StudioWindowSpec&)>;

} // namespace vsp
