#pragma once

// The launch modes of a presentation and a window as the studio's presentation-session machine
// records it. These records belong with that machine; until the studio state is in this target's
// reach they are declared here with the same names, fields and values, so that code written
// against them compiles unchanged once this header gives way to the studio's.

#include <QString>

namespace vsp {

enum class PresentationLaunchMode {
    /// Presenter and audience windows side by side.
    dualSideBySide,
    /// The presenter window alone.
    presenterOnly,
    /// The audience window alone.
    previewOnly,
    /// Both windows, full screen on the first and the second display.
    multiDisplayFullscreen,
};

/// A window as the machine records it: its number in the window registry and its role
/// ("main", "presenter" or "preview").
struct PresentationWindowHandle {
    int id = 0;
    QString role;
    /// "presenter" or "preview".
    bool isPresentationWindow() const
    {
        return role == QLatin1String("presenter") || role == QLatin1String("preview");
    }
    friend bool operator==(const PresentationWindowHandle&, const PresentationWindowHandle&) = default;
};

} // namespace vsp
