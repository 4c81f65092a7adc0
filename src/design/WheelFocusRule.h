#pragma once

// The wheel scrolls whatever pane it is over. A value control (a slider, a spin box, a combo box,
// a segmented toggle) changes by the wheel only while it holds the keyboard focus, clicked or
// tabbed into; over any other, the wheel goes on to the scroll area around it. A pane taller
// than the window is scrolled over controls that span most of its width: without this, scrolling
// changed the slide (and the live show) unseen, one undo step per notch. Nor does a control take
// the focus from the wheel (Qt's WheelFocus is made StrongFocus), or the first notch would give
// it the second.
//
// One application-wide event filter holds the rule for every pane and dialog. UI thread only.

class QApplication;

namespace vsp::design {

/// Installs the rule on `application` (it owns the filter); a second call does nothing.
void installWheelFocusRule(QApplication& application);

} // namespace vsp::design
