#pragma once

// The exports of a service's compiled slides: a ZIP of PNG pictures, a PDF with one picture per
// page and a PowerPoint file (built by exportPresentationToPptx). Slides are drawn by the one
// slide painter on the UI thread, one per event-loop turn so the studio stays responsive and a
// cancel is seen between slides; PNG encoding runs on a pool of worker threads and the file is
// assembled on a worker. Every picture goes through slideRenderCache(), so an unchanged slide is
// drawn once per process. The file is written to a temporary file in the target folder and
// renamed into place; a cancelled or failed export leaves no file.

#include "export/ExportCancellation.h"
#include "model/CompiledSlide.h"
#include "model/SlideStyle.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <vector>

namespace vsp {

enum class SlideExportFormat { zip, pdf, pptx };

struct SlideExportRequest {
    SheetMusicStyle sheetMusicStyle{};
    /// The style of slides that have none of their own.
    SlideStyle slideStyle{};
    std::vector<CompiledSlide> slides{};
    bool isWidescreen = true;
    ExportCancelledQuery isCancelled{};
    std::function<void(bool running)> onExportingChanged{};
    /// Each progress text, and the empty text at the end.
    std::function<void(const QString& text)> onProgressChanged{};
    /// The folder of the file; empty means the downloads folder (the documents folder when the
    /// platform has none). Created when missing.
    QString folder{};
    /// Threads that encode pictures; 0 means one per core.
    int encodeThreads = 0;
};

struct SlideExportResult {
    QString path{};
    qint64 sizeBytes = 0;
    int slideCount = 0;
    /// Pictures that could not be loaded and were drawn as the painter's fallback.
    int missingPictures = 0;
};

/// Starts the export on the UI thread's event loop. The future gives the result, or fails with
/// ExportCancelledException when cancelled or with the error that stopped it; in both cases
/// no file is left behind. onExportingChanged(true) comes first, onExportingChanged(false) and
/// onProgressChanged("") last. Call on the UI thread with at least one slide.
QFuture<SlideExportResult> exportSlides(SlideExportFormat format, SlideExportRequest request);

/// "vespra_slides_<ms>.zip", "vespra_presentation_<ms>.pdf", "vespra_presentation_<ms>.pptx".
QString exportFileName(SlideExportFormat format, qint64 msSinceEpoch);

/// The folder exports are written to when a request names none.
QString defaultExportFolder();

/// "slide_01.png" ... "slide_99.png", "slide_100.png".
QString zipEntryName(int slideNumber);

} // namespace vsp
