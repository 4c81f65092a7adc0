#pragma once

// The service editing panes by tab id, for the main window's pane layout. UI thread only.

#include "model/ServiceItem.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace vsp::editing {

/// The editing pane of a tab ("service", "slides", "properties", ...), or null when the tab is
/// not one of the editing panes. The caller takes ownership.
QWidget* buildEditingPane(const QString& tabId);

/// The custom-slide canvas of a text item over the program's state, for the centre stage.
QWidget* buildTextItemEditor(const ServiceTextItem& item, std::function<void(const ServiceItem&)> onChanged,
                             bool widescreen);

} // namespace vsp::editing
