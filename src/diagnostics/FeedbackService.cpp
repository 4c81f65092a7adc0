/*
 * Checks, sends and reports user feedback. validateFeedbackForm() and transitionFeedbackFlow()
 * have no side effects: one yields the message for bad input, the other computes the next form
 * state from an event. submitFeedback() turns a submission into JSON, posts it and reduces the
 * answer to a FeedbackResult, with one telemetry span around the exchange. It neither validates
 * nor moves the flow state, so the caller has to do both.
 */
#include "diagnostics/FeedbackService.h"

#include "diagnostics/TelemetryService.h"
#include "diagnostics/UpdaterService.h"
#include "model/AppVersion.h"
#include "model/JsonParse.h"
#include "model/LogRedactor.h"
#include "model/Logger.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>
#include <cmath>

namespace vsp {

namespace {

// The service's answer as JSON: null when it is not JSON or is nested beyond the bound for
// outside text.
Json parseAnswer(const net::HttpResponse& response)
{
    try {
        // Callers test is_object(), so the null from a failed parse is handled like an answer that
        // is an array or a bare value.
        return json::parse(response.text().toStdString());
    } catch (const std::exception&) {
        return Json();
    }
}

log::Logger feedbackLog() { return log::Logger::get(QStringLiteral("vsp.feedback")); }

const QString kUnreachable = QStringLiteral(
    "Could not reach the feedback server. Please check your internet connection and try again.");

// Submitting and submitted are left out, so a second submit request does not change the flow while
// one is running.
bool isAllowedFrom(const FeedbackFlowState& state)
{
    return std::holds_alternative<FeedbackEditing>(state) ||
           std::holds_alternative<FeedbackValidationError>(state) ||
           std::holds_alternative<FeedbackSubmitError>(state);
}

} // namespace

QString feedbackCategoryLabel(FeedbackCategory category)
{
    return category == FeedbackCategory::bugReport ? QStringLiteral("Bug Report")
                                                   : QStringLiteral("Feature Request");
}

// Whatever is not bugReport goes out as "feature", so a new category needs its own branch here and
// in feedbackCategoryLabel().
QString feedbackCategoryWire(FeedbackCategory category)
{
    return category == FeedbackCategory::bugReport ? QStringLiteral("bug") : QStringLiteral("feature");
}

// Optional parts are left out rather than sent empty. Blank is judged after trimming, so an e-mail
// of two spaces produces no key.
Json FeedbackSubmission::toJson() const
{
    Json out = Json::object();
    out["category"] = feedbackCategoryWire(category);
    out["title"] = title.trimmed();
    out["description"] = description.trimmed();
    if (email && !email->trimmed().isEmpty()) {
        out["email"] = email->trimmed();
    }
    if (includeDiagnostics && !diagnostics.isEmpty()) {
        Json map = Json::object();
        for (const auto& [key, value] : diagnostics) {
            // The list becomes an object, so the last value wins for a repeated key.
            map[key.toStdString()] = value;
        }
        out["diagnostics"] = std::move(map);
    }
    // Logs depend on their own content, not on includeDiagnostics, and pass through LogRedactor
    // before they enter the request.
    if (logs && !logs->trimmed().isEmpty()) {
        out["logs"] = LogRedactor::redact(*logs);
    }
    return out;
}

// An event that does not fit returns the state unchanged; FeedbackSubmitSucceeded while editing is
// ignored, for example. From either error state the user may edit or submit again.
FeedbackFlowState transitionFeedbackFlow(const FeedbackFlowState& state, const FeedbackEvent& event)
{
    if (isAllowedFrom(state)) {
        if (std::holds_alternative<FeedbackEdited>(event)) {
            return FeedbackEditing{};
        }
        if (const auto* failed = std::get_if<FeedbackValidationFailed>(&event)) {
            return FeedbackValidationError{failed->message};
        }
        if (std::holds_alternative<FeedbackSubmitRequested>(event)) {
            return FeedbackSubmitting{};
        }
        return state;
    }
    // Here the outcome alone moves the flow on, and an edit is ignored. The submitted state has no
    // transition out, so another round needs a fresh state.
    if (std::holds_alternative<FeedbackSubmitting>(state)) {
        if (const auto* ok = std::get_if<FeedbackSubmitSucceeded>(&event)) {
            return FeedbackSubmitted{ok->result};
        }
        if (const auto* failed = std::get_if<FeedbackSubmitFailed>(&event)) {
            return FeedbackSubmitError{failed->message};
        }
    }
    return state;
}

// The first failing check gives the message; nullopt means the form may be sent. Lengths count
// UTF-16 units after trimming, so " ab " has 2 and fails while "abc" passes.
std::optional<QString> validateFeedbackForm(const QString& summary, const QString& details,
                                            const QString& email)
{
    if (summary.trimmed().size() < 3) {
        return QStringLiteral("Please enter a brief summary (at least 3 characters).");
    }
    if (details.trimmed().size() < 10) {
        return QStringLiteral("Please provide additional details (at least 10 characters).");
    }
    // Demands text, a single @ and a later part with a dot inside it, without white space. The
    // address is optional, so a blank one skips the test.
    static const QRegularExpression emailRe(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString address = email.trimmed();
    if (!address.isEmpty() && !emailRe.match(address).hasMatch()) {
        return QStringLiteral("Please enter a valid email address.");
    }
    return std::nullopt;
}

FeedbackService::FeedbackService()
    : FeedbackService(Options{})
{
}

// runningVersion_ is taken from the member options_ because the parameter has been moved from by
// then; options_ must therefore be declared before it.
FeedbackService::FeedbackService(Options options)
    : options_(std::move(options))
    , runningVersion_(options_.runningVersion.isEmpty() ? appVersion() : options_.runningVersion)
    , context_(std::make_unique<QObject>())
{
}

FeedbackService::~FeedbackService() = default;

net::HttpClient& FeedbackService::http() { return options_.http ? *options_.http : net::httpClient(); }

FeedbackDiagnostics FeedbackService::collectDiagnostics(std::optional<QSizeF> viewSize,
                                                        StudioFacts studio) const
{
    FeedbackDiagnostics out;
    out.append({QStringLiteral("app_version"), QStringLiteral("v") + runningVersion_});
    out.append({QStringLiteral("platform"), currentUpdaterPlatform()});
    out.append({QStringLiteral("os_version"), QSysInfo::prettyProductName()});
    out.append({QStringLiteral("locale"), QLocale::system().name()});
    // Sizes are rounded to whole numbers: 1279.6 by 720.4 becomes "1280x720". The aspect ratio
    // below comes from studio.isWidescreen, not from this size.
    out.append({QStringLiteral("display_resolution"),
                viewSize ? QStringLiteral("%1x%2")
                               .arg(static_cast<long long>(std::lround(viewSize->width())))
                               .arg(static_cast<long long>(std::lround(viewSize->height())))
                         : QStringLiteral("unknown")});
    out.append({QStringLiteral("aspect_ratio"),
                studio.isWidescreen ? QStringLiteral("16:9") : QStringLiteral("4:3")});
    out.append({QStringLiteral("service_items"), QString::number(studio.serviceItems)});
    return out;
}

// The submission is serialized before the call returns, so it need not outlive it. done must be
// callable, as it is invoked without a test. Whichever way the answer is handled, the span is
// finished and done is called once.
void FeedbackService::submitFeedback(const FeedbackSubmission& submission,
                                     std::function<void(const FeedbackResult&)> done)
{
    const TelemetrySpanHandle span =
        telemetryService().startSpan(QStringLiteral("feedback.submit"),
                                     Json{{"feedback.category", feedbackCategoryWire(submission.category)},
                                          {"feedback.include_diagnostics", submission.includeDiagnostics}});
    const std::string body = submission.toJson().dump();
    net::HttpRequest request{
        .method = QByteArrayLiteral("POST"),
        .host = net::Host::MakerService,
        .path = QStringLiteral("/api/feedback"),
        .headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
        .body = QByteArray::fromStdString(body),
        .timeout = submitTimeout,
    };
    // Shared by missing responses and by 200 or 201 answers of the wrong shape. The technical
    // reason goes to the span and the exception record, while the user gets kUnreachable.
    auto unreachable = [span, done](const QString& error) {
        span.finish(QStringLiteral("ERROR"), Json{{"error", error}});
        telemetryService().recordException(log::ErrorInfo{error, QStringLiteral("FeedbackError")},
                                           std::nullopt, QStringLiteral("feedback.submit"));
        done(FeedbackResult{.success = false, .error = kUnreachable});
    };
    http().send(std::move(request), context_.get(), [span, done, unreachable](const net::HttpResult& result) {
        if (!result.hasResponse()) {
            unreachable(result.error().message);
            return;
        }
        const net::HttpResponse& response = result.response();
        if (response.status == 200 || response.status == 201) {
            const Json value = parseAnswer(response);
            if (!value.is_object()) {
                unreachable(QStringLiteral("The feedback answer is not a JSON object"));
                return;
            }
            // The number may come as an integer or as text, so " 42 " gives 42. Text such as "#42"
            // leaves it unset, and the submission still counts as successful.
            std::optional<std::int64_t> issue;
            if (auto it = value.find("issueNumber"); it != value.end()) {
                if (it->is_number_integer()) {
                    issue = it->get<std::int64_t>();
                } else if (it->is_string()) {
                    bool ok = false;
                    const qlonglong parsed =
                        QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
                    if (ok) {
                        issue = parsed;
                    }
                }
            }
            std::optional<QString> url;
            // A missing or null url is accepted, but another type turns the whole answer into a
            // failure.
            if (auto it = value.find("url"); it != value.end() && !it->is_null()) {
                if (!it->is_string()) {
                    unreachable(QStringLiteral("The feedback answer has a url that is not a text"));
                    return;
                }
                url = QString::fromStdString(it->get<std::string>());
            }
            span.finish(QStringLiteral("OK"),
                        issue ? Json{{"feedback.issue_number", *issue}} : Json::object());
            done(FeedbackResult{.success = true, .issueNumber = issue, .url = url});
            return;
        }
        // The server's own error text wins. Without one, a 503 gives "Submission failed (503).
        // Please try again later."
        std::optional<QString> error;
        const Json value = parseAnswer(response);
        if (value.is_object()) {
            if (auto it = value.find("error"); it != value.end() && !it->is_null()) {
                error = json::textForm(*it);
            }
        } else {
            feedbackLog().fine(QStringLiteral("Failed to parse feedback server error JSON"));
        }
        span.finish(QStringLiteral("ERROR"), Json{{"http.status_code", response.status}});
        done(FeedbackResult{
            .success = false,
            .error = error.value_or(
                QStringLiteral("Submission failed (%1). Please try again later.").arg(response.status)),
        });
    });
}

FeedbackService& feedbackService()
{
    static FeedbackService* const instance = new FeedbackService();
    return *instance;
}

} // namespace vsp
