#pragma once

// A developer's probe of the start-up, switched on by environment variables and never by a user:
// - VSP_FIRST_FRAME_PNG=<file>: after the main window's first frame, its picture is saved there;
// - VSP_EXIT_AFTER_FIRST_FRAME=1: after the first frame the time since the process began is
//   printed to standard output as "first-frame-ms <n>" and the studio quits.
// Used by the start-up benchmark and for screenshots under a virtual display.

#include <chrono>

namespace vsp::shell {
class VesperlineHome;
}

namespace vsp::app {

class FirstFrameProbe {
public:
    /// Does nothing unless one of the variables is set.
    static void attach(shell::VesperlineHome* home, std::chrono::steady_clock::time_point processStart);
};

} // namespace vsp::app
