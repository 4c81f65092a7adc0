/*
 * Covers the path of a feedback form from its input to the server's answer. Text is checked by
 * validateFeedbackForm, transitionFeedbackFlow guards the state of the form, toJson builds the
 * body, and FeedbackService posts it and turns the outcome into a FeedbackResult. These parts are
 * tested separately; only the service tests for answers need the fake server. The remaining test
 * checks the order and format of the collected diagnostics.
 */
#include "diagnostics/FeedbackService.h"

#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::waitUntil;

// The spaces around the text fields and the access token in the logs are deliberate: they show
// that toJson trims and redacts.
FeedbackSubmission sample()
{
    return FeedbackSubmission{
        .category = FeedbackCategory::bugReport,
        .title = QStringLiteral("  Flicker  "),
        .description = QStringLiteral(" The second display flickers. "),
        .email = QStringLiteral(" organist@example.org "),
        .includeDiagnostics = true,
        .diagnostics = {{QStringLiteral("app_version"), QStringLiteral("v1")}},
        .logs = QStringLiteral("GET /x?access_token=abc123 done"),
    };
}

TEST(FeedbackSubmission, BodyKeepsOnlyWhatWasGiven)
{
    const Json full = sample().toJson();
    // The comparison is on the exact text, so the order of the keys counts too. Redaction replaces
    // the token's value up to the next space and keeps the rest of the line.
    EXPECT_EQ(full.dump(),
              R"({"category":"bug","title":"Flicker","description":"The second display flickers.",)"
              R"("email":"organist@example.org","diagnostics":{"app_version":"v1"},)"
              R"("logs":"GET /x?access_token=<redacted> done"})");
    // An email or log of nothing but white space is left out of the body, not sent as an empty
    // string. The diagnostics are still filled in here, so it is the cleared includeDiagnostics
    // that keeps them out.
    FeedbackSubmission bare = sample();
    bare.category = FeedbackCategory::featureRequest;
    bare.email = QStringLiteral("  ");
    bare.includeDiagnostics = false;
    bare.logs = QStringLiteral("\n");
    EXPECT_EQ(bare.toJson().dump(),
              R"({"category":"feature","title":"Flicker","description":"The second display flickers."})");
}

TEST(FeedbackForm, ValidationBoundaries)
{
    const QString details = QStringLiteral("0123456789");
    struct Case {
        QString summary, details, email;
        std::optional<QString> expected;
    };
    const QString shortSummary = QStringLiteral("Please enter a brief summary (at least 3 characters).");
    const QString shortDetails =
        QStringLiteral("Please provide additional details (at least 10 characters).");
    const QString badEmail = QStringLiteral("Please enter a valid email address.");
    // Lengths are counted after trimming: " ab " has two characters and fails, "abc" passes, and "
    // 012345678 " has nine where ten are needed. An empty email is accepted; a given one needs a
    // single @, a dot after it and no spaces.
    const std::vector<Case> cases{
        {QStringLiteral(" ab "), details, {}, shortSummary},
        {QStringLiteral("abc"), details, {}, std::nullopt},
        {QStringLiteral("abc"), QStringLiteral(" 012345678 "), {}, shortDetails},
        {QStringLiteral("abc"), details, QStringLiteral("a@b.c"), std::nullopt},
        {QStringLiteral("abc"), details, QStringLiteral("a@bc"), badEmail},
        {QStringLiteral("abc"), details, QStringLiteral("a b@c.d"), badEmail},
        {QStringLiteral("abc"), details, QStringLiteral("a@b@c.d"), badEmail},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validateFeedbackForm(c.summary, c.details, c.email), c.expected) << c.email.toStdString();
    }
}

TEST(FeedbackFlow, ASecondSendIsRefusedWhileOneRuns)
{
    FeedbackFlowState state = FeedbackEditing{};
    state = transitionFeedbackFlow(state, FeedbackValidationFailed{QStringLiteral("x")});
    EXPECT_EQ(state, FeedbackFlowState(FeedbackValidationError{QStringLiteral("x")}));
    // A form that failed validation can be sent straight away, without an edit in between.
    state = transitionFeedbackFlow(state, FeedbackSubmitRequested{});
    EXPECT_EQ(state, FeedbackFlowState(FeedbackSubmitting{}));
    // While a send is running, another request or an edit gives back the same state, so a double
    // click cannot send twice.
    EXPECT_EQ(transitionFeedbackFlow(state, FeedbackSubmitRequested{}), state);
    EXPECT_EQ(transitionFeedbackFlow(state, FeedbackEdited{}), state);
    const FeedbackResult ok{.success = true, .issueNumber = 7};
    state = transitionFeedbackFlow(state, FeedbackSubmitSucceeded{ok});
    EXPECT_EQ(state, FeedbackFlowState(FeedbackSubmitted{ok}));
    EXPECT_EQ(transitionFeedbackFlow(state, FeedbackEdited{}), state) << "a sent form takes no event";
}

TEST(FeedbackService, AnswersOfTheServer)
{
    FakeHttpServer server;
    net::HttpClient http(net::BaseUrls{
        .makerService = server.baseUrl(), .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}});
    FeedbackService service({.http = &http, .runningVersion = QStringLiteral("1.0")});
    // A case pairs a raw answer of the server with the full result expected from it, so fields
    // left out of the expectation must be empty in the result.
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        FeedbackResult expected;
    };
    // The same message serves two cases: no connection at all, and a 200 whose body is not JSON.
    const QString unreachable = QStringLiteral(
        "Could not reach the feedback server. Please check your internet connection and try again.");
    // A ticket number given as the text "482" is read as the number 482, and a null url reads as
    // absent. On failure the server's own error text is preferred; without one, the message names
    // the status, here 502.
    const std::vector<Case> cases{
        {"201 with a ticket as text",
         201,
         R"({"issueNumber":"482","url":"https://t/482"})",
         {.success = true, .issueNumber = 482, .url = QStringLiteral("https://t/482")}},
        {"200 without a ticket", 200, R"({"url":null})", {.success = true}},
        {"502 that is not JSON",
         502,
         "<html>Bad Gateway</html>",
         {.error = QStringLiteral("Submission failed (502). Please try again later.")}},
        {"400 with an error text",
         400,
         R"({"error":"Title too long"})",
         {.error = QStringLiteral("Title too long")}},
        {"200 that is not JSON", 200, "OK", {.error = unreachable}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler refers to the current case, which works because the loop waits for the
        // result before moving on.
        server.setHandler(
            [&c](const FakeRequest&) { return FakeResponse{.status = c.status, .body = c.body}; });
        std::optional<FeedbackResult> result;
        service.submitFeedback(sample(), [&](const FeedbackResult& r) { result = r; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.expected);
    }
    const FakeRequest& sent = server.requests().back();
    EXPECT_EQ(sent.target, "/api/feedback");
    EXPECT_EQ(sent.headers.value("content-type"), "application/json");
    EXPECT_TRUE(sent.body.contains("\"category\":\"bug\""));

    std::optional<FeedbackResult> offline;
    // The port is one where nothing is expected to listen, so the connection itself fails and no
    // status arrives.
    http.setBaseUrl(net::Host::MakerService, QStringLiteral("http://127.0.0.1:1"));
    service.submitFeedback(sample(), [&](const FeedbackResult& r) { offline = r; });
    ASSERT_TRUE(waitUntil([&] { return offline.has_value(); }));
    EXPECT_EQ(offline->error, unreachable);
}

TEST(FeedbackService, DiagnosticsInOrder)
{
    // No HTTP client is given, since collecting diagnostics sends nothing.
    FeedbackService service({.runningVersion = QStringLiteral("2.0")});
    const FeedbackDiagnostics map =
        service.collectDiagnostics(QSizeF(1279.6, 719.4), {.isWidescreen = false, .serviceItems = 4});
    QStringList keys;
    for (const auto& pair : map) {
        keys << pair.first;
    }
    // The checks below go by position, so a new entry in the middle shifts them.
    EXPECT_EQ(keys, (QStringList{"app_version", "platform", "os_version", "locale", "display_resolution",
                                 "aspect_ratio", "service_items"}));
    EXPECT_EQ(map.at(0).second, QStringLiteral("v2.0"));
    // Width and height are rounded to the nearest whole number: 1279.6 gives 1280 and 719.4 gives
    // 719.
    EXPECT_EQ(map.at(4).second, QStringLiteral("1280x719"));
    EXPECT_EQ(map.at(5).second, QStringLiteral("4:3"));
    EXPECT_EQ(map.at(6).second, QStringLiteral("4"));
    // Without a display size the entry stays in its place with the text "unknown", so the
    // positions do not change.
    EXPECT_EQ(service.collectDiagnostics(std::nullopt, {}).at(4).second, QStringLiteral("unknown"));
}

} // namespace
} // namespace vsp
