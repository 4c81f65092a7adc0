#pragma once

// The side panes of the program's main window: each tab id maps to the builder of its real view.
// UI thread only.

#include <QString>
#include <QWidget>

namespace vsp::shell {

/// The content of the left pane for a tab id ("service", "slides", ...); never null. Throws
/// std::invalid_argument for an id no area builds.
QWidget* buildStudioLeftPane(const QString& tabId);
/// The content of the right pane for a tab id ("properties", "presentation", ...); never null.
QWidget* buildStudioRightPane(const QString& tabId);

} // namespace vsp::shell
