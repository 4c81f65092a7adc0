#pragma once

// Keyboard focus in the side panes: Tab and Shift+Tab go through a pane's controls in the order
// they stand on screen, and a pane's scroll area shows the control the keyboard focus moves to.
// Qt's own order is the order the controls were made in, and a pane that rebuilds a section puts
// the new controls after everything else in its window: Tab then left the pane half-way down and
// never reached what was rebuilt.

class QWidget;

namespace vsp::design {

/// Orders the keyboard focus of the controls inside `scope` (a pane, which it must not outlive):
/// before every Tab or Shift+Tab in its window, the controls that Tab stops at are put into the
/// window's focus chain as one block at the scope's own place, top to bottom and, within a row
/// (controls whose heights overlap), left to right, however and whenever they were built. So Tab
/// enters the scope at its first control, leaves it after its last, and the block holds through
/// rebuilds. When the keyboard (Tab, Shift+Tab, a shortcut) moves the focus to a control inside
/// the scope, every scroll area around it inside the scope scrolls to show the control and the
/// room of its focus ring. UI thread only.
void keepVisualFocusOrder(QWidget* scope);

} // namespace vsp::design
