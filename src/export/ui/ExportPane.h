#pragma once

// The "export" tab of the right inspector: one card per format with its export button, the
// progress of the running export with a Cancel button, a hint about unpurchased hymns and a
// breakdown of the service's items. The pane runs the export itself: it compiles the slides,
// holds the export's cancellation token (also as the active export, so the menu's cancel-export
// command reaches it), keeps its lifecycle machine and mirrors the running export into the
// studio's export values. Leaving the pane (it is destroyed) cancels the export it started.

#include "export/ExportCancellation.h"
#include "export/SlideExportService.h"
#include "export/ui/ExportLifecycle.h"
#include "model/CompiledSlide.h"
#include "model/ServiceItem.h"
#include "model/SlideStyle.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vsp {
class StudioState;
}

namespace vsp::exportui {

/// What the pane hands an exporter for one run.
struct ExportPaneJob {
    SlideExportFormat format = SlideExportFormat::pptx;
    QPointer<QWidget> context{};
    std::shared_ptr<ExportCancellationToken> token{};
    std::function<void(bool running)> onExportingChanged{};
    std::function<void(const QString& text)> onProgressChanged{};
    SheetMusicStyle sheetMusicStyle{};
    SlideStyle slideStyle{};
    std::vector<CompiledSlide> slides{};
    bool isWidescreen = true;
};

struct ExportPaneServices {
    /// Required; must outlive the pane.
    StudioState* studio = nullptr;
    /// Required: runs the job's exporter, which writes the file, shows its own success and
    /// failure toasts and gives the written path (none on failure or cancellation).
    std::function<QFuture<std::optional<QString>>(const ExportPaneJob& job)> runExporter{};
    /// Required; must outlive the pane. The running export's token is held there.
    ActiveExportCancellation* activeExport = nullptr;
    /// Required: the open service's slides.
    std::function<std::vector<CompiledSlide>(const std::vector<ServiceItem>& items, const SlideStyle& style)>
        compileSlides{};
    /// Whether a hymn's sheet music is unlocked; read inside the pane's reactive view, so a
    /// reactive source re-shows the hint when purchases change. None: every hymn is.
    std::function<bool(const QString& hymnId)> isPurchased{};
    /// Whether the PDF card is shown.
    std::function<bool()> isPdfEnabled{};
};

/// The pane, or null for another tab id than "export".
QWidget* buildExportPane(const QString& tabId, const ExportPaneServices& services);

/// The pane's machine state (tests), or none for a widget that is not an export pane.
std::optional<ExportLifecycleState> exportPaneState(const QWidget* pane);

} // namespace vsp::exportui
