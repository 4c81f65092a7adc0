#pragma once

// The side panes of the program's main window: each tab id maps to the builder of its real view.
// A tab whose view is not part of this build shows its placeholder. UI thread only.

#include <QString>
#include <QWidget>

namespace vsp::shell {

/// The content of the left pane for a tab id ("service", "slides", ...); never null.
QWidget* buildStudioLeftPane(const QString& tabId);
/// The content of the right pane for a tab id ("properties", "presentation", ...); never null.
QWidget* buildStudioRightPane(const QString& tabId);

} // namespace vsp::shell
