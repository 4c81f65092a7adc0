#pragma once

// Cooperative cancellation of an export: the exporter asks between its steps and stops by
// throwing ExportCancelledException. A step already running is never interrupted.

#include <functional>
#include <stdexcept>

namespace vsp {

/// Ends a cancelled export; its text is "Export cancelled".
class ExportCancelledException : public std::runtime_error {
public:
    ExportCancelledException()
        : std::runtime_error("Export cancelled")
    {
    }
};

/// Answers whether the export has been cancelled (read on the UI thread only).
using ExportCancelledQuery = std::function<bool()>;

/// Throws ExportCancelledException when `cancelled` says so; an empty query never cancels.
inline void exportCheckpoint(const ExportCancelledQuery& cancelled)
{
    if (cancelled && cancelled()) {
        throw ExportCancelledException();
    }
}

} // namespace vsp
