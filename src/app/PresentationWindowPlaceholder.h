#pragma once

// The content of the presenter and audience windows until their views are part of the studio:
// the window's frame with a note that the view comes in a later version. Closing the window
// ends the presentation as it will with the real views.

#include <QString>
#include <QWidget>

namespace vsp::app {

/// `role` is "presenter" or "preview"; `viewTitle` the title of the view the window shows.
QWidget* buildPresentationWindowPlaceholder(const QString& role, const QString& viewTitle);

} // namespace vsp::app
