#pragma once

// The service editing panes by tab id, for the main window's pane layout. UI thread only.

#include <QString>
#include <QWidget>

namespace vsp::editing {

/// The editing pane of a tab ("service", "slides", "properties", ...), or null when the tab is
/// not one of the editing panes. The caller takes ownership.
QWidget* buildEditingPane(const QString& tabId);

} // namespace vsp::editing
