/*
 * Drives the feedback form as a user would and checks what it shows and what it sends. The first
 * test sends a report to a local fake server and examines the JSON that arrives; the second uses
 * the keyboard alone; the third opens the form from the settings pane with no server to reach.
 * Widgets are found by object name, and messages are read from the form's banner. Answers arrive
 * through the event loop, so results of sending are waited for, while the form's own checks can be
 * read right after the click.
 */
#include "diagnostics/ui/FeedbackDialog.h"

#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/InlineBanner.h"
#include "shell/StudioPanes.h"
#include "support/FakeHttpServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp::diagnostics {
namespace {

using vsp::testing::FakeHttpServer;
using vsp::testing::FakeRequest;
using vsp::testing::FakeResponse;
using vsp::testing::waitUntil;

// Gives the most recently opened dialog, or null. It is looked up again after sending, because the
// ticket may be shown in another dialog than the form.
QWidget* openDialogIn(QWidget& window)
{
    const QList<design::AppDialog*> dialogs = design::AppDialog::openDialogs(&window);
    return dialogs.isEmpty() ? nullptr : dialogs.back();
}

// Sets all three fields, so leaving out the address empties that field instead of keeping an
// earlier one.
void fill(QWidget* dialog, const QString& summary, const QString& details, const QString& email = {})
{
    dialog->findChild<QLineEdit*>(QStringLiteral("feedback_summary"))->setText(summary);
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("feedback_details"))->setPlainText(details);
    dialog->findChild<QLineEdit*>(QStringLiteral("feedback_email"))->setText(email);
}

// Handles pending events first, so that a change to the banner caused by the last click or edit
// has taken effect. A missing banner and one without text both give an empty string.
QString bannerOf(QWidget* dialog)
{
    QCoreApplication::processEvents();
    auto* banner = dialog->findChild<design::InlineBanner*>(QStringLiteral("feedback_error"));
    return banner ? banner->message() : QString();
}

TEST(FeedbackDialog, SendsTheBugReportAndShowsTheTicket)
{
    FakeHttpServer server;
    // Stays empty until a request arrives, which tells "nothing was sent" apart from "an empty
    // body was sent".
    std::optional<QByteArray> body;
    server.setHandler([&](const FakeRequest& request) {
        body = request.body;
        return FakeResponse{.status = 201, .body = R"({"issueNumber":"128","url":null})"};
    });
    net::HttpClient http(net::BaseUrls{
        .makerService = server.baseUrl(), .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}});
    FeedbackService service({.http = &http});
    QWidget window;
    window.resize(1000, 900);
    window.show();
    showFeedbackDialog(&window,
                       {.feedback = &service,
                        .recentLogs = [] { return QStringLiteral("GET /login?password=hunter2 done"); },
                        .studioFacts = [] { return FeedbackService::StudioFacts{.serviceItems = 3}; }});
    QWidget* dialog = openDialogIn(window);
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<design::AppButton*>(QStringLiteral("category_bug"))->click();
    // Two characters are one short of the minimum of three, while the details are long enough, so
    // the message can be about the summary alone.
    fill(dialog, QStringLiteral("ab"), QStringLiteral("long enough details"));
    dialog->findChild<design::AppButton*>(QStringLiteral("feedback_send"))->click();
    EXPECT_EQ(bannerOf(dialog), QStringLiteral("Please enter a brief summary (at least 3 characters)."));

    // No email is given here, and the report must then have no "email" key at all.
    fill(dialog, QStringLiteral("Flicker"), QStringLiteral("The second display flickers."));
    EXPECT_EQ(bannerOf(dialog), QString()) << "editing clears the message";
    dialog->findChild<QCheckBox*>(QStringLiteral("feedback_attach_logs"))->setChecked(true);
    dialog->findChild<design::AppButton*>(QStringLiteral("feedback_send"))->click();
    // Read straight after the click, with no events handled in between, so the label must change
    // as part of the click and not when the answer comes.
    EXPECT_EQ(dialog->findChild<design::AppButton*>(QStringLiteral("feedback_send"))->label(),
              QStringLiteral("Sending..."));
    ASSERT_TRUE(waitUntil([&] {
        QWidget* top = openDialogIn(window);
        return top && top->findChild<QLabel*>(QStringLiteral("feedback_ticket"));
    }));
    EXPECT_EQ(openDialogIn(window)->findChild<QLabel*>(QStringLiteral("feedback_ticket"))->text(),
              QStringLiteral("Reference Ticket #128"));
    ASSERT_TRUE(body.has_value());
    const Json sent = Json::parse(body->toStdString());
    EXPECT_EQ(sent["category"], "bug");
    // The count goes in as the number 3 and is sent as the text "3".
    EXPECT_EQ(sent["diagnostics"]["service_items"], "3");
    EXPECT_FALSE(sent.contains("email"));
    // The logs are still attached, but without the password's value. Reading them as a string also
    // fails the test if they were left out.
    EXPECT_FALSE(QString::fromStdString(sent["logs"].get<std::string>()).contains(QStringLiteral("hunter2")));
}

TEST(FeedbackDialog, OpensOnTheSummaryTabLeavesTheDetailsAndCtrlReturnSends)
{
    // No request is made in this test: the one attempt to send has a summary of two characters,
    // and the form turns it down.
    net::HttpClient http(net::BaseUrls{.makerService = QStringLiteral("http://127.0.0.1:9"),
                                       .catalogApi = {},
                                       .catalogDownload = {},
                                       .catalogWeb = {}});
    FeedbackService service({.http = &http});
    QWidget window;
    window.resize(1000, 900);
    window.show();
    // Keyboard focus belongs to the active window; without this QApplication::focusWidget() could
    // be null and the key presses would have no target.
    QApplication::setActiveWindow(&window);
    showFeedbackDialog(&window, {.feedback = &service,
                                 .recentLogs = [] { return QString(); },
                                 .studioFacts = [] { return FeedbackService::StudioFacts{}; }});
    QWidget* dialog = openDialogIn(window);
    ASSERT_NE(dialog, nullptr);
    // Gives an empty name when nothing has the focus, so a comparison fails with a readable
    // message instead of following a null pointer.
    auto focusName = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                           : std::string();
    };
    EXPECT_EQ(focusName(), "feedback_summary");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Has to stop the test on failure, because the keys below go to whichever widget has the
    // focus.
    ASSERT_EQ(focusName(), "feedback_details");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("one"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("two"));
    EXPECT_EQ(bannerOf(dialog), QString()) << "Return makes a new line";
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>(QStringLiteral("feedback_details"))->toPlainText(),
              QStringLiteral("one\ntwo"));
    // The same key as before, now with Ctrl. The message about the short summary proves that a
    // send was attempted, without needing a server.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(bannerOf(dialog), QStringLiteral("Please enter a brief summary (at least 3 characters)."))
        << "Ctrl+Return sends (and the form answers)";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(focusName(), "feedback_details") << "Tab leaves the box";
}

TEST(FeedbackComposition, SubmitFeedbackFromTheSettingsTabSaysWhenTheServiceIsUnreachable)
{
    // This build has no maker address: the form stays open with the message, nothing is lost.
    QWidget window;
    window.resize(1000, 900);
    QWidget* pane = shell::buildStudioLeftPane(QStringLiteral("settings"));
    pane->setParent(&window);
    window.show();
    pane->findChild<design::AppButton*>(QStringLiteral("submit_feedback"))->click();
    QWidget* dialog = openDialogIn(window);
    ASSERT_NE(dialog, nullptr);
    // All fields are valid, so the form's own checks pass and the message that follows comes from
    // the failed attempt to send.
    fill(dialog, QStringLiteral("Countdown"), QStringLiteral("A countdown before the service starts."),
         QStringLiteral("organist@example.org"));
    dialog->findChild<design::AppButton*>(QStringLiteral("feedback_send"))->click();
    // The failure may be reported some time after the click. Each round of the wait also handles
    // events, through bannerOf().
    ASSERT_TRUE(waitUntil([&] { return !bannerOf(dialog).isEmpty(); }));
    EXPECT_EQ(
        bannerOf(dialog),
        QStringLiteral(
            "Could not reach the feedback server. Please check your internet connection and try again."));
    // The summary is still there and the button can be pressed again, so the user can retry
    // without typing anything twice.
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("feedback_summary"))->text(),
              QStringLiteral("Countdown"));
    EXPECT_TRUE(dialog->findChild<design::AppButton*>(QStringLiteral("feedback_send"))->isEnabled());
}

} // namespace
} // namespace vsp::diagnostics
