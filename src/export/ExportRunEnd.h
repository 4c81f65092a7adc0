#pragma once

// The ending shared by the slide exports (ZIP, PDF, PowerPoint): the telemetry span closed with
// the outcome, then the caller's last callbacks and the future resolved. UI thread.

#include "export/SlideExportService.h"

#include <QPromise>
#include <exception>

namespace vsp {

class TelemetrySpanHandle;

/// Ends `span`: "OK" with the format, slide count and file size when there is no error,
/// "CANCELLED" with the format for ExportCancelledException, else "ERROR" with the error text,
/// and then the exception is reported to telemetry under `spanName`.
void closeExportSpan(const TelemetrySpanHandle& span, const QString& format, const QString& spanName,
                     const std::exception_ptr& error, const SlideExportResult& result);

/// onExportingChanged(false), onProgressChanged(""), then the future gets the error or the result.
void settleExport(const SlideExportRequest& request, QPromise<SlideExportResult>& promise,
                  const std::exception_ptr& error, const SlideExportResult& result);

} // namespace vsp
