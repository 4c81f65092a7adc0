#pragma once

// The "export" tab of the right inspector: one card per format with its export button, the
// progress of the running export with a Cancel button, and a breakdown of the service's items.
// Leaving the pane (it is destroyed) cancels the export it started.

#include "export/SlideExportService.h"

#include <QFuture>
#include <QWidget>
#include <functional>

namespace vsp {
class StudioState;
}

namespace vsp::exportui {

struct ExportPaneServices {
    /// Required; must outlive the pane.
    StudioState* studio = nullptr;
    /// Runs one export of the open service (the studio's export command); ends with it.
    std::function<QFuture<void>(QWidget* context, SlideExportFormat format)> runExport{};
    /// Cancels the running export.
    std::function<void()> cancelExport{};
    /// Whether the PDF card is shown.
    std::function<bool()> isPdfEnabled{};
};

/// The pane, or null for another tab id than "export".
QWidget* buildExportPane(const QString& tabId, const ExportPaneServices& services);

} // namespace vsp::exportui
