#pragma once

// "Submit Feedback": a feature request or bug report with optional system information and the
// recent redacted log, sent through the feedback service; a thank-you with the ticket number
// follows a successful send.

#include "diagnostics/FeedbackService.h"

#include <QString>
#include <functional>

class QWidget;

namespace vsp::design {
class AppDialog;
}

namespace vsp::diagnostics {

struct FeedbackDialogServices {
    /// feedbackService() when null.
    FeedbackService* feedback = nullptr;
    /// The redacted recent log; VspLogging::exportSanitizedLogs(65,536 bytes) when empty.
    std::function<QString()> recentLogs{};
    /// The studio's aspect ratio and item count; read from studioState() when empty.
    std::function<FeedbackService::StudioFacts()> studioFacts{};
};

/// Opens the form over the window of `context`; null when there is no context.
design::AppDialog* showFeedbackDialog(QWidget* context, FeedbackDialogServices services = {});

} // namespace vsp::diagnostics
