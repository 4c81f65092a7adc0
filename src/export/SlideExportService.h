#pragma once

// The exports of a service's compiled slides: a ZIP of PNG pictures, a PDF with one picture per
// page and a PowerPoint file (built by exportPresentationToPptx). For the ZIP and the PDF the UI
// thread looks each slide up in slideRenderCache() (an unchanged slide is drawn once per
// process) and hands those to be drawn to worker threads, as many at a time as there are
// drawing threads: each worker draws with the one slide painter onto a QImage, with synchronous
// painter resources of its own, and encodes the PNG. PDF pages of sheet music (with
// pdfEnabled) are rendered by the run's own PDF renderer on the UI thread first and handed to
// the worker as bytes. A cancel is seen between slides; drawings already running finish and are
// dropped. The file is assembled and written on a worker, to a temporary file in the target
// folder renamed into place; a cancelled or failed export leaves no file. Each run records a
// telemetry span ("export.zip", "export.pdf") ending "OK", "CANCELLED" or "ERROR".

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
    /// Slides drawn and encoded at the same time, each on a worker thread; 0 means one per core.
    int encodeThreads = 0;
    /// Sheet music with a PDF page is drawn from the page (rendered by the run's own renderer,
    /// disposed of at the end) instead of its prepared picture. The caller reads the experiment
    /// flag once when the export starts.
    bool pdfEnabled = false;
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
