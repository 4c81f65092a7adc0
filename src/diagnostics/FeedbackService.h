#pragma once

// Feature requests and bug reports sent from inside the studio: the submission as JSON to the
// maker's web service ("/api/feedback"), which files it and answers with a ticket number. The
// flow of the dialog is a small state machine so that a second send cannot start while one
// runs. UI thread only; nothing here throws.

#include "model/Json.h"
#include "model/StateMachine.h"
#include "net/HttpClient.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QSize>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vsp {

enum class FeedbackCategory { featureRequest, bugReport };

QString feedbackCategoryLabel(FeedbackCategory category);
/// "feature" or "bug": the category as sent.
QString feedbackCategoryWire(FeedbackCategory category);

/// Ordered name/value pairs (the order is the order shown and sent).
using FeedbackDiagnostics = QList<QPair<QString, QString>>;

struct FeedbackSubmission {
    FeedbackCategory category = FeedbackCategory::featureRequest;
    QString title = {};
    QString description = {};
    std::optional<QString> email = std::nullopt;
    bool includeDiagnostics = true;
    FeedbackDiagnostics diagnostics = {};
    std::optional<QString> logs = std::nullopt;
    friend bool operator==(const FeedbackSubmission&, const FeedbackSubmission&) = default;

    /// The request body: category, trimmed texts, the e-mail when given, the diagnostics when
    /// included and not empty, the log (redacted once more) when not blank.
    Json toJson() const;
};

struct FeedbackResult {
    bool success = false;
    std::optional<std::int64_t> issueNumber = std::nullopt;
    std::optional<QString> url = std::nullopt;
    /// Shown to the user; always set when `success` is false.
    std::optional<QString> error = std::nullopt;
    friend bool operator==(const FeedbackResult&, const FeedbackResult&) = default;
};

// The dialog's flow.
struct FeedbackEditing {
    friend bool operator==(const FeedbackEditing&, const FeedbackEditing&) = default;
};
struct FeedbackSubmitting {
    friend bool operator==(const FeedbackSubmitting&, const FeedbackSubmitting&) = default;
};
struct FeedbackValidationError {
    QString message = {};
    friend bool operator==(const FeedbackValidationError&, const FeedbackValidationError&) = default;
};
struct FeedbackSubmitError {
    QString message = {};
    friend bool operator==(const FeedbackSubmitError&, const FeedbackSubmitError&) = default;
};
struct FeedbackSubmitted {
    FeedbackResult result = {};
    friend bool operator==(const FeedbackSubmitted&, const FeedbackSubmitted&) = default;
};
using FeedbackFlowState = std::variant<FeedbackEditing, FeedbackSubmitting, FeedbackValidationError,
                                       FeedbackSubmitError, FeedbackSubmitted>;

struct FeedbackEdited {};
struct FeedbackValidationFailed {
    QString message = {};
};
struct FeedbackSubmitRequested {};
struct FeedbackSubmitSucceeded {
    FeedbackResult result = {};
};
struct FeedbackSubmitFailed {
    QString message = {};
};
using FeedbackEvent = std::variant<FeedbackEdited, FeedbackValidationFailed, FeedbackSubmitRequested,
                                   FeedbackSubmitSucceeded, FeedbackSubmitFailed>;

/// Pairs that are not allowed return the state unchanged (the machine refuses them).
FeedbackFlowState transitionFeedbackFlow(const FeedbackFlowState& state, const FeedbackEvent& event);

/// The first problem of a form as typed (texts are trimmed first), or none.
std::optional<QString> validateFeedbackForm(const QString& summary, const QString& details,
                                            const QString& email);

class FeedbackService {
public:
    static constexpr std::chrono::milliseconds submitTimeout{15'000};
    static constexpr std::int64_t logBytes = 65'536;

    struct Options {
        /// The HTTP seam; the process-wide client when null.
        net::HttpClient* http = nullptr;
        /// appVersion() when empty.
        QString runningVersion = {};
    };

    FeedbackService();
    explicit FeedbackService(Options options);
    ~FeedbackService();
    FeedbackService(const FeedbackService&) = delete;
    FeedbackService& operator=(const FeedbackService&) = delete;

    /// What the studio is showing, for the diagnostics.
    struct StudioFacts {
        bool isWidescreen = true;
        int serviceItems = 0;
    };
    /// App version, platform, OS, locale, display size ("unknown" without one), aspect ratio and
    /// the number of service items.
    FeedbackDiagnostics collectDiagnostics(std::optional<QSizeF> viewSize, StudioFacts studio) const;
    /// Sends the submission; `done` later receives the outcome (never an exception).
    void submitFeedback(const FeedbackSubmission& submission,
                        std::function<void(const FeedbackResult&)> done);

private:
    net::HttpClient& http();
    Options options_;
    QString runningVersion_;
    std::unique_ptr<QObject> context_;
};

/// The process-wide service, created on first use, never destroyed.
FeedbackService& feedbackService();

} // namespace vsp
