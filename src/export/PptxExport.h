#pragma once

// The PowerPoint export: on the UI thread it downloads the web background pictures, recolours
// the sheet-music pages (or renders them from their PDF), draws custom slides with elements,
// and then one worker builds the presentation through the native document library and writes
// the file. Lyrics and text stay editable text in the presentation.

#include "export/SlideExportService.h"
#include "render/PictureProvider.h"

#include <QFuture>

namespace vsp {

struct PptxExportSettings {
    /// Sheet-music pages are rendered from their PDF (the "exp_pdf_slide_export" experiment).
    bool renderPdfPages = false;
    /// Limits of each background download.
    PictureLimits downloadLimits{};
};

/// The settings of the running program (its feature flags). UI thread.
PptxExportSettings pptxExportSettings();

/// Starts the export on the UI thread's event loop, with the contract of exportSlides: the
/// future gives the result, or fails with ExportCancelledException or the error that stopped it,
/// and no file is left behind then; onExportingChanged(true) comes first,
/// onExportingChanged(false) and onProgressChanged("") last. An empty slide list fails at once
/// with "Service order is empty." and no callback. Records the telemetry span "export.pptx".
/// Call on the UI thread.
QFuture<SlideExportResult> exportPresentationToPptx(SlideExportRequest request, PptxExportSettings settings);

} // namespace vsp
