/*
 * Checks the clearing of the local hymn analytics history from the settings pane, from the
 * question through the deletion to the message shown afterwards. The fixture records two
 * presentations in a temporary folder and builds a pane on that service. Each test then opens the
 * question, presses a button in it and reads the newest toast of the window. The service's events
 * and its file on disk are compared with what the toast claims.
 */
#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "design/AppToast.h"
#include "design/AppToastCard.h"
#include "diagnostics/ui/SettingsPane.h"
#include "support/FakeHttpServer.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vsp::diagnostics {
namespace {

using vsp::testing::waitUntil;

struct Toast {
    QString title;
    /// Every text of the card.
    QString texts;
};

// Reads the newest card, the last in the host's list, and copies its texts, so the result stays
// valid after the card has gone. It is empty while the window has no toast host or no toast, which
// lets the tests wait on it.
std::optional<Toast> lastToast(QWidget* window)
{
    design::ToastHost* host = design::ToastHost::find(window);
    if (!host || host->toasts().isEmpty()) {
        return std::nullopt;
    }
    design::AppToastCard* card = host->toasts().back();
    QStringList texts;
    for (QLabel* label : card->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return Toast{card->title(), texts.join(QLatin1Char('|'))};
}

// Members are destroyed from last to first: the window takes the pane with it while the service
// still exists, and the service goes before the folder it writes to.
class ClearHistoryTest : public ::testing::Test {
protected:
    ClearHistoryTest()
        : analytics(HymnAnalyticsService::Options{
              .applicationSupportFolder = [this] { return support.path(); },
              .duckDbLibraryCandidates = {QStringLiteral("/nonexistent/libduckdb.so")},
              .playCounterReporter = {}})
    {
        bool ready = false;
        analytics.init([&] { ready = true; });
        // An EXPECT, because googletest's ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(waitUntil([&] { return ready; }));
        int recorded = 0;
        for (const char* id : {"h1", "h2"}) {
            analytics.recordHymnPresentation(RecordedHymn{.id = QString::fromLatin1(id),
                                                          .number = QStringLiteral("1"),
                                                          .title = QStringLiteral("Hymn"),
                                                          .hymnalId = QStringLiteral("x"),
                                                          .hymnalCode = QStringLiteral("Hymn")},
                                             std::nullopt, std::nullopt, QStringLiteral("Vespers"), 1,
                                             [&](bool) { ++recorded; });
        }
        // Recording reports back through a callback. Both reports are awaited, since the tests
        // count on exactly two events and the callbacks write to a local counter.
        EXPECT_TRUE(waitUntil([&] { return recorded == 2; }));
        window.resize(1000, 800);
        pane = new SettingsPane({.analytics = &analytics, .showLicensePage = [](QWidget*) {}}, &window);
        window.show();
    }
    // Looks in the most recently opened dialog and gives null when none is open. The tests call it
    // afresh each time, as a pointer from the first question would be stale once that one has
    // closed.
    design::AppConfirmDialog* question()
    {
        const QList<design::AppDialog*> dialogs = design::AppDialog::openDialogs(&window);
        return dialogs.isEmpty() ? nullptr : dialogs.back()->findChild<design::AppConfirmDialog*>();
    }
    QTemporaryDir support;
    HymnAnalyticsService analytics;
    QWidget window;
    SettingsPane* pane = nullptr;
};

TEST_F(ClearHistoryTest, AsksFirstThenSaysHowManyRecordsWent)
{
    pane->confirmClearHymnAnalytics();
    ASSERT_NE(question(), nullptr);
    question()->cancelButton()->click();
    // Lets the cancelled question finish closing before the history is checked and the question is
    // asked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(analytics.events().size(), 2u) << "cancel keeps the history";

    pane->confirmClearHymnAnalytics();
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    question()->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return lastToast(&window).has_value(); }));
    EXPECT_EQ(lastToast(&window)->title, QStringLiteral("Local hymn analytics history cleared"));
    EXPECT_TRUE(lastToast(&window)->texts.contains(QStringLiteral("2 records removed.")))
        << lastToast(&window)->texts.toStdString();
    // Both copies have to go: the events the service reports and the file they were kept in.
    EXPECT_EQ(analytics.events().size(), 0u);
    EXPECT_FALSE(QFile::exists(support.path() + QStringLiteral("/analytics/analytics_events.jsonl")));
}

TEST_F(ClearHistoryTest, AStoreThatCannotBeClearedIsShownNotReportedAsSuccess)
{
    // A folder where the history file should be: it cannot be deleted as a file.
    const QString file = support.path() + QStringLiteral("/analytics/analytics_events.jsonl");
    // The fixture has already written this file, and a folder cannot be created where a file of
    // the same name stands.
    QFile::remove(file);
    // The inner folder keeps the outer one from being empty, so removing it as an empty folder
    // would fail as well.
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/keep")));
    pane->confirmClearHymnAnalytics();
    ASSERT_NE(question(), nullptr);
    question()->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return lastToast(&window).has_value(); }));
    EXPECT_EQ(lastToast(&window)->title, QStringLiteral("Could not clear the hymn analytics history"));
    EXPECT_TRUE(
        lastToast(&window)->texts.contains(QStringLiteral("The usage history file could not be deleted.")))
        << lastToast(&window)->texts.toStdString();
}

} // namespace
} // namespace vsp::diagnostics
