#pragma once

// Puts the command surfaces into a main window: the menu bar (its keys through the window's one
// key table), the header bar with its search field as the target of Ctrl+K, the script runner of
// the window, and Qt's file dialogs for service files. The commands and the runner are
// process-wide: every main window shares them with the studio state. UI thread only.

#include "shell/DesktopMenuBar.h"
#include "shell/StudioCommands.h"

namespace vsp {
class ExpertEntryScriptRunner;
}

namespace vsp::shell {

class ShortcutLayer;
class VesperlineHome;

/// The studio's commands over studioState() and the program's services, created on first use.
StudioCommands& studioCommands();
/// The expert-entry runner over studioState(), created on first use.
ExpertEntryScriptRunner& studioScriptRunner();

/// Menu keys through `layer`: a key the window answers already is only shown on its item. Escape
/// is only shown too: in the main window it belongs to fields and dialogs (a window-wide binding
/// would swallow the Escape that closes a dialog whose focus is on a button).
MenuKeyBinder shortcutLayerBinder(ShortcutLayer& layer);

/// With the process-wide commands and runner.
void installCommandSurfaces(VesperlineHome& home);
/// With the given ones (`commands` must outlive the window).
void installCommandSurfaces(VesperlineHome& home, StudioCommands& commands, ScriptRunner runner);

} // namespace vsp::shell
