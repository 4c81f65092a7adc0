/*
 * Both functions take an outcome as an exception pointer and a result, and treat a null pointer as
 * success; the result is read only in that case.
 */
#include "export/ExportRunEnd.h"

#include "diagnostics/TelemetryService.h"
#include "model/ErrorText.h"

namespace vsp {

void closeExportSpan(const TelemetrySpanHandle& span, const QString& format, const QString& spanName,
                     const std::exception_ptr& error, const SlideExportResult& result)
{
    if (!error) {
        span.finish(QStringLiteral("OK"), Json{{"export.format", format.toStdString()},
                                               {"slide.count", result.slideCount},
                                               {"file.size_bytes", result.sizeBytes}});
        return;
    }
    try {
        // Rethrowing gives access to the type behind the pointer. The cancel handler stands before
        // std::exception, its base class, or a cancel would be recorded and reported as an error.
        std::rethrow_exception(error);
    } catch (const ExportCancelledException&) {
        span.finish(QStringLiteral("CANCELLED"), Json{{"export.format", format.toStdString()}});
    } catch (const std::exception& e) {
        span.finish(QStringLiteral("ERROR"), Json{{"error", e.what()}});
        telemetryService().recordException(e, spanName);
    } catch (...) {
        span.finish(QStringLiteral("ERROR"), Json{{"error", errorText(error).toStdString()}});
    }
}

void settleExport(const SlideExportRequest& request, QPromise<SlideExportResult>& promise,
                  const std::exception_ptr& error, const SlideExportResult& result)
{
    // The callbacks run before the promise is settled, so code waiting on the future finds the
    // exporting flag and the progress text already reset.
    if (request.onExportingChanged) {
        request.onExportingChanged(false);
    }
    if (request.onProgressChanged) {
        request.onProgressChanged(QString());
    }
    if (error) {
        promise.setException(error);
    } else {
        promise.addResult(result);
    }
    promise.finish();
}

} // namespace vsp
