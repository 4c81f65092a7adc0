#pragma once

// The export pane's lifecycle: which export it is preparing or running, and how the last one
// ended. States and events are closed families; transitionExportLifecycle is pure.

#include "export/SlideExportService.h"

#include <QString>
#include <optional>
#include <variant>

namespace vsp::exportui {

struct ExportIdle {
    friend bool operator==(const ExportIdle&, const ExportIdle&) = default;
};
/// A request was accepted and the slides are being compiled.
struct ExportPreparing {
    SlideExportFormat type = SlideExportFormat::pptx;
    friend bool operator==(const ExportPreparing&, const ExportPreparing&) = default;
};
/// The exporter runs; `message` is its latest progress text.
struct ExportInProgress {
    SlideExportFormat type = SlideExportFormat::pptx;
    QString message{};
    friend bool operator==(const ExportInProgress&, const ExportInProgress&) = default;
};
struct ExportSucceeded {
    SlideExportFormat type = SlideExportFormat::pptx;
    QString filePath{};
    friend bool operator==(const ExportSucceeded&, const ExportSucceeded&) = default;
};
struct ExportFailed {
    SlideExportFormat type = SlideExportFormat::pptx;
    std::optional<QString> error{};
    friend bool operator==(const ExportFailed&, const ExportFailed&) = default;
};
struct ExportCancelled {
    SlideExportFormat type = SlideExportFormat::pptx;
    friend bool operator==(const ExportCancelled&, const ExportCancelled&) = default;
};

using ExportLifecycleState = std::variant<ExportIdle, ExportPreparing, ExportInProgress, ExportSucceeded,
                                          ExportFailed, ExportCancelled>;

/// An export button was pressed.
struct ExportRequested {
    SlideExportFormat type = SlideExportFormat::pptx;
};
/// The compiled presentation has no slides.
struct ExportEmptyService {};
/// The exporter is about to be called, or reports that it is exporting.
struct ExportStarted {
    SlideExportFormat type = SlideExportFormat::pptx;
    QString message{};
};
struct ExportProgressUpdated {
    QString message{};
};
/// The exporter returned a non-empty path.
struct ExportCompleted {
    QString filePath{};
};
/// The exporter threw, or returned no path.
struct ExportFailedEvent {
    std::optional<QString> error{};
};
/// The export's token was cancelled.
struct ExportCancelRequested {};

using ExportEvent = std::variant<ExportRequested, ExportEmptyService, ExportStarted, ExportProgressUpdated,
                                 ExportCompleted, ExportFailedEvent, ExportCancelRequested>;

/// Idle, succeeded, failed and cancelled: nothing runs.
bool isExportResting(const ExportLifecycleState& state);

/// The next state; an event the state does not handle gives the state unchanged.
ExportLifecycleState transitionExportLifecycle(const ExportLifecycleState& state, const ExportEvent& event);

} // namespace vsp::exportui
