#pragma once

// The studio's main window as the program composes it: the shell's window over the program's
// studio with the command surfaces, the studio's left and right panes, the custom-slide editor,
// and a close that waits for (or tells of) a pending account save. main registers it with the
// window orchestrator; the wiring tests build the same one.

namespace vsp::shell {
class ProgramStudio;
class VesperlineHome;
} // namespace vsp::shell

namespace vsp::app {

/// A new main window over `studio` (which must outlive it), without a parent. UI thread.
shell::VesperlineHome* buildMainWindow(shell::ProgramStudio& studio);

} // namespace vsp::app
