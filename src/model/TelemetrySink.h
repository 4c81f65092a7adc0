#pragma once

// What the log set-up hands to telemetry. The diagnostics target implements it
// (TelemetryService); model cannot depend on diagnostics, so the set-up receives it as an
// interface.

#include "model/Json.h"
#include "model/Logger.h"

#include <QString>
#include <optional>

namespace vsp {

class TelemetrySink {
public:
    virtual ~TelemetrySink() = default;

    /// An error or crash report. `error` is the record's error object, or its redacted message
    /// when it has none; `severity` is "ERROR" or "FATAL". Must not throw.
    virtual void recordError(const log::ErrorInfo& error, const std::optional<QString>& stackTrace,
                             const QString& context, bool fatal, const std::optional<QString>& loggerName,
                             const QString& severity) = 0;

    /// A recent event kept for the next error report. Must not throw.
    virtual void addBreadcrumb(const QString& category, const QString& message, const Json& data) = 0;
};

} // namespace vsp
