/*
 * Drives the history pane and the hymn reporting pane as live widgets: a test changes the state,
 * clicks a button or calls a pane method, then runs the event loop until the rows, figures or
 * status line have followed. The history tests and the last test work on the process-wide studio
 * state, so they set the checkpoints or service items they depend on themselves. The reporting
 * fixture builds its own usage service over a temporary folder; its tests fill it through scan()
 * before makePane() puts the result on screen.
 */
#include "documents/ui/DocumentsPanes.h"

#include "design/AppButton.h"
#include "design/AppToast.h"
#include "design/AppToastCard.h"
#include "design/FilterChipPill.h"
#include "documents/FileDialogs.h"
#include "documents/HymnAnalyticsService.h"
#include "documents/ui/HistoryFilesPane.h"
#include "documents/ui/HymnReportingPane.h"
#include "model/Clock.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp::documents_ui {
namespace {

// One day in microseconds, the unit addMicroseconds() takes: 24 x 3600 x 1,000,000. The value does
// not fit in 32 bits.
constexpr std::int64_t kDay = 86'400'000'000LL;

// Answers the save dialog from a value set beforehand, so that an export runs without a window
// waiting for a user. The answer stays in force for later calls until a test replaces it.
class ScriptedDialogs final : public FileDialogs {
public:
    // Empty at the start, which the panes take as a cancelled dialog.
    std::optional<QString> saveAnswer;
    // The proposed file names in call order. They are noted even when the answer is a cancel,
    // which lets a test prove that the dialog was reached.
    QStringList suggested;
    std::optional<QString> chooseSaveLocation(const QString&, const QString& suggestedName,
                                              const FileTypeGroup&) override
    {
        suggested << suggestedName;
        return saveAnswer;
    }
    std::optional<QString> chooseFileToOpen(const FileTypeGroup&) override { return std::nullopt; }
};

// Takes the bare hymn id: the item's unique id gets the "hymn_" prefix, the metadata keeps the id
// as given. Number and hymnal are fixed, which is why the report tests look for 12 and CNMR.
ServiceHymnItem hymnItem(const QString& id, const QString& title)
{
    ServiceHymnItem item;
    item.uniqueId = QStringLiteral("hymn_") + id;
    item.label = title;
    item.metadata = HymnMetadata{
        .id = id, .number = QStringLiteral("12"), .hymnalId = QStringLiteral("cnmr"), .title = title};
    return item;
}

/// Clicks a design-system button as the user would.
/// QTest's simulated clock only moves by the delay: clicks without one read as double clicks.
void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center(), 500); }

// Call this straight after the step that starts a report: the spy counts only signals sent after
// it was built. It returns once 100 ms have passed without a further report. A failed ASSERT
// leaves this helper only, not the calling test.
void waitForReport(HymnReportingPane& pane)
{
    QSignalSpy shown(&pane, &HymnReportingPane::reportShown);
    ASSERT_TRUE(shown.wait(60'000));
    // A later change may already be queued behind the first result.
    while (shown.wait(100)) {
    }
}

TEST(HistoryFilesPane, SnapshotsListRestoreAndUndoState)
{
    StudioState& studio = studioState();
    studio.checkpoints.clear();
    studio.serviceItems.set({});
    // 9:05:03 in the morning, local time.
    const DateTime morning = DateTime::fromFields(2026, 12, 6, 9, 5, 3);
    // The snapshot's title and its row both carry the time, so the clock stands still to make them
    // predictable. The lambda holds the number itself and does not refer to the local variable.
    clock::setNowForTesting([us = morning.microsecondsSinceEpoch()] { return us; });

    HistoryFilesPane pane(studio, {});
    pane.resize(370, 900);
    pane.show();
    EXPECT_FALSE(pane.undoButton()->isEnabled());
    EXPECT_EQ(pane.checkpointTexts(), QStringList{});

    studio.serviceItems.set({hymnItem(QStringLiteral("h1"), QStringLiteral("Abide")), ServiceBlankItem{}});
    pane.takeSnapshot();
    // The checkpoint is in the state as soon as takeSnapshot() returns; the row for it appears
    // later, from the event loop, and has to be waited for.
    ASSERT_EQ(studio.checkpoints.peek().size(), 1u);
    EXPECT_EQ(studio.checkpoints.peek().front().title, QStringLiteral("Manual Snapshot at 09:05:03"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.checkpointTexts().size() == 1; }, 60'000));
    EXPECT_EQ(pane.checkpointTexts().front(),
              QStringLiteral("Manual Snapshot at 09:05:03\n2 items \u2022 09:05:03"));

    // Restore through the row's own button: the service comes back, the list stays.
    studio.serviceItems.set({});
    QList<design::AppButton*> restores;
    for (design::AppButton* button : pane.findChildren<design::AppButton*>()) {
        if (button->label() == QStringLiteral("Restore")) {
            restores << button;
        }
    }
    // One checkpoint gives one row and so one Restore button.
    ASSERT_EQ(restores.size(), 1);
    click(restores.front());
    EXPECT_EQ(studio.serviceItems.peek().size(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.undoButton()->isEnabled(); }, 60'000));

    // Thirty-one snapshots keep thirty rows.
    for (int i = 0; i < 31; ++i) {
        // With the earlier snapshot this makes 32 in all, and still only 30 rows may be shown. The
        // clock is fixed, so these snapshots share one title and only the row count can be
        // checked.
        pane.takeSnapshot();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.checkpointTexts().size() == 30; }, 60'000));
    // The override holds for the whole process, so it is withdrawn before other tests ask for the
    // time.
    clock::setNowForTesting({});
}

TEST(HistoryFilesPane, ARestoreHitsTheCheckpointItsRowShowsWhileTheListChangesUnderIt)
{
    StudioState& studio = studioState();
    studio.checkpoints.clear();
    HistoryFilesPane pane(studio, {});
    pane.show();
    // The Restore buttons on screen, top to bottom.
    const auto shownRestores = [&pane] {
        // Looked up afresh on each call, because the pane replaces its rows when the list changes.
        QList<design::AppButton*> restores;
        for (design::AppButton* button : pane.findChildren<design::AppButton*>()) {
            if (button->label() == QStringLiteral("Restore") && button->isVisible()) {
                restores << button;
            }
        }
        return restores;
    };
    studio.serviceItems.set({hymnItem(QStringLiteral("h1"), QStringLiteral("Abide"))});
    studio.createCheckpoint(QStringLiteral("First"));
    // The checkpoints differ in size, one item in "First", three in "Second" and none in "Third",
    // so the item count after a restore tells which of them came back.
    studio.serviceItems.set({ServiceBlankItem{}, ServiceBlankItem{}, ServiceBlankItem{}});
    studio.createCheckpoint(QStringLiteral("Second"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownRestores().size() == 2; }, 60'000));
    QList<design::AppButton*> restores = shownRestores();

    // A checkpoint arrives (an autosave, another view) before the rows are built again; the
    // second row still shows "First".
    studio.serviceItems.set({});
    studio.createCheckpoint(QStringLiteral("Third"));
    // click() runs the handler at once, without a turn of the event loop, so the rows still show
    // Second and First while the list already holds Third, Second, First. A restore by row number
    // would take "Second" with its three items; the one item expected below can only come from
    // "First".
    restores[1]->click();
    ASSERT_EQ(studio.serviceItems.peek().size(), 1u) << "the checkpoint the row shows comes back";
    EXPECT_EQ(itemUniqueId(studio.serviceItems.peek().front()), QStringLiteral("hymn_h1"));

    // A row whose checkpoint has left the list restores nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownRestores().size() == 3; }, 60'000));
    // The earlier pointers belong to the previous set of rows and must not be used after the
    // rebuild.
    restores = shownRestores();
    // Keeps the newest checkpoint only. The third row on screen still stands for "First", which is
    // no longer in the list.
    studio.checkpoints.set({studio.checkpoints.peek().front()});
    // Emptied first, so that a restore of "First" would show up as one item.
    studio.serviceItems.set({});
    restores[2]->click();
    EXPECT_TRUE(studio.serviceItems.peek().empty());
    studio.checkpoints.clear();
}

// Gives each test a usage service of its own in a fresh folder, so the counts start at zero and
// nothing carries over between tests.
class ReportingPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HymnAnalyticsService::Options options;
        options.applicationSupportFolder = [folder = dir_.path()] { return folder; };
        // The only candidate is a path that does not exist, so the results do not depend on
        // whether DuckDB is installed on the machine.
        options.duckDbLibraryCandidates = {dir_.path() + QStringLiteral("/nowhere/libduckdb.so")};
        service_ = std::make_unique<HymnAnalyticsService>(std::move(options));
        bool done = false;
        // The service reports readiness through a callback, so the event loop must run until the
        // flag is set. If the wait fails, GoogleTest does not run the test body.
        service_->init([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60'000));
        dialogs_ = std::make_shared<ScriptedDialogs>();
    }

    // An empty copy function makes the pane use the system clipboard. The pane holds a plain
    // pointer to the service, so it must be gone before the fixture is; a local variable in the
    // test body takes care of that.
    std::unique_ptr<HymnReportingPane> makePane(std::function<void(const QString&)> copy = {})
    {
        auto pane =
            std::make_unique<HymnReportingPane>(HymnReportingPaneServices{.analytics = service_.get(),
                                                                          .studio = &studioState(),
                                                                          .dialogs = dialogs_,
                                                                          .copyText = std::move(copy)});
        pane->resize(370, 900);
        pane->show();
        return pane;
    }

    void scan(const ServiceOrderDocument& document)
    {
        // Polled while events are processed, not blocked on, so that any part of the work that
        // needs this thread can go on. Once it has finished, a pane built afterwards finds the
        // events in place.
        QFuture<int> scanned = service_->scanServiceOrderDocuments({document});
        ASSERT_TRUE(QTest::qWaitFor([&] { return scanned.isFinished(); }, 60'000));
    }

    // Declared first and so destroyed last: the folder outlives the service that works in it.
    QTemporaryDir dir_;
    std::unique_ptr<HymnAnalyticsService> service_;
    std::shared_ptr<ScriptedDialogs> dialogs_;
};

// Guards against building the text with chained arg() calls. With a pattern of "%1" and "%2",
// putting in the title "Week %1 plan" first would bring a new %1 into the text, and the next
// arg(3) would fill that one, giving "Week 3 plan".
TEST(HistoryFilesPane, RestoreToastKeepsATitleWithPercentSignsAsWritten)
{
    StudioState& studio = studioState();
    studio.checkpoints.clear();
    HistoryFilesPane pane(studio, {});
    pane.resize(370, 900);
    pane.show();
    struct Case {
        QString title;
        QString subtitle;
    };
    // A single marker, two markers in reverse order, and a percent sign that is no marker at all.
    const std::vector<Case> cases{
        {QStringLiteral("Week %1 plan"), QStringLiteral("Restored \"Week %1 plan\" with 3 items.")},
        {QStringLiteral("%2 and %1"), QStringLiteral("Restored \"%2 and %1\" with 3 items.")},
        {QStringLiteral("100% sung"), QStringLiteral("Restored \"100% sung\" with 3 items.")},
    };
    for (const Case& c : cases) {
        studio.serviceItems.set({ServiceBlankItem{}, ServiceBlankItem{}, ServiceBlankItem{}});
        studio.createCheckpoint(c.title);
        // New checkpoints go to the front of the list, so this is the one just created.
        pane.restoreCheckpoint(studio.checkpoints.peek().front());
        design::ToastHost* host = design::ToastHost::find(&pane);
        ASSERT_NE(host, nullptr);
        ASSERT_FALSE(host->toasts().isEmpty());
        // Toasts of earlier cases may still be showing; the newest is at the back.
        design::AppToastCard* card = host->toasts().back();
        EXPECT_EQ(card->title(), QStringLiteral("Checkpoint Restored"));
        // The subtitle is looked for among the card's labels, and a failure prints all of their
        // texts.
        QStringList texts;
        for (const QLabel* label : card->findChildren<QLabel*>()) {
            texts << label->text();
        }
        EXPECT_TRUE(texts.contains(c.subtitle)) << texts.join(QLatin1Char('|')).toStdString();
    }
    studio.checkpoints.clear();
}

TEST_F(ReportingPaneTest, EmptyHistoryShowsZerosAndTheEmptyStateOnBothTabs)
{
    auto pane = makePane();
    waitForReport(*pane);
    // The third figure keeps its decimal place even when there is nothing to count.
    EXPECT_EQ(pane->statValues(),
              (QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0.0")}));
    EXPECT_TRUE(pane->showsEmptyState());
    pane->selectTab(1);
    EXPECT_TRUE(pane->showsEmptyState());
}

TEST_F(ReportingPaneTest, EventsOutsideThePeriodShowOnlyInTheRotation)
{
    ServiceOrderDocument old;
    old.title = QStringLiteral("Morning");
    // 200 days back lies outside the period the pane starts with, but inside "All Time".
    old.savedAt = DateTime::nowUtc().addMicroseconds(-200 * kDay);
    old.items = {hymnItem(QStringLiteral("h1"), QStringLiteral("Abide With Me"))};
    scan(old);

    auto pane = makePane();
    waitForReport(*pane);
    EXPECT_EQ(pane->statValues(),
              (QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0.0")}));
    // The empty state depends on the whole history, not on the chosen period: here the first tab
    // simply has no cards.
    EXPECT_FALSE(pane->showsEmptyState());
    EXPECT_TRUE(pane->cardTitles().isEmpty());
    pane->selectTab(1);
    // The second tab, the rotation, lists the hymn although the period leaves it out.
    EXPECT_EQ(pane->cardTitles(), QStringList{QStringLiteral("Abide With Me")});

    // The "All Time" chip, pressed as the user would.
    for (design::FilterChipPill* chip : pane->findChildren<design::FilterChipPill*>()) {
        if (chip->label() == QStringLiteral("All Time")) {
            click(chip);
        }
    }
    // The chip only starts a new report; the figures below belong to the new period once that
    // report has been shown.
    waitForReport(*pane);
    EXPECT_EQ(service_->activeDatePreset().peek(), AnalyticsDatePreset::allTime);
    EXPECT_EQ(pane->statValues(),
              (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1.0")}));
    pane->selectTab(0);
    EXPECT_EQ(pane->cardTitles(), QStringList{QStringLiteral("Abide With Me")});
}

TEST_F(ReportingPaneTest, CopyAndExportsReportSuccessOnlyWhenItHappened)
{
    ServiceOrderDocument today;
    // A spreadsheet would read a title that begins with an equals sign as a formula. The copied
    // text keeps the title as it is, while the CSV file puts an apostrophe in front of it.
    today.items = {hymnItem(QStringLiteral("h1"), QStringLiteral("=Abide"))};
    scan(today);
    auto pane = makePane();
    waitForReport(*pane);

    // The system clipboard.
    pane->copyReport();
    EXPECT_EQ(pane->statusMessage(), QStringLiteral("Report copied to clipboard."));
    // The copied report is tab-separated with a header line, and the hymnal id "cnmr" appears in
    // capitals.
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Title\tHymn #\tHymnal")));
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("=Abide\t12\tCNMR")));

    // A clipboard that refuses: an error, never the success message.
    auto refusing = makePane([](const QString&) { throw std::runtime_error("clipboard busy"); });
    // The copy function throws; the pane catches that and puts the exception's text into its
    // message.
    refusing->copyReport();
    EXPECT_EQ(refusing->statusMessage(), QStringLiteral("Could not copy the report: clipboard busy"));

    // Cancelled dialogs write nothing and say nothing.
    const QString before = pane->statusMessage();
    pane->exportCsv();
    pane->exportPdf();
    // Shows that both exports got as far as their dialog, so the unchanged message is due to the
    // cancel and not to an export that never began.
    EXPECT_EQ(dialogs_->suggested, (QStringList{QStringLiteral("ccli_hymn_report.csv"),
                                                QStringLiteral("hymn_usage_summary.pdf")}));
    EXPECT_EQ(pane->statusMessage(), before);

    // The folder "out" does not exist yet; the export has to create it.
    const QString csv = dir_.filePath(QStringLiteral("out/ccli_hymn_report.csv"));
    dialogs_->saveAnswer = csv;
    pane->exportCsv();
    // Saving ends after exportCsv() has returned, so the file is opened only when the message
    // reports it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane->statusMessage().startsWith(QStringLiteral("CSV report saved")); }, 60'000));
    QFile written(csv);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The title is the quoted field, with the apostrophe inside the quotes; number and hymnal
    // stand bare.
    EXPECT_TRUE(written.readAll().contains("\"'=Abide\",12,CNMR"));

    const QString pdf = dir_.filePath(QStringLiteral("out/hymn_usage_summary.pdf"));
    dialogs_->saveAnswer = pdf;
    pane->exportPdf();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane->statusMessage().startsWith(QStringLiteral("PDF summary saved")); }, 60'000));
    QFile summary(pdf);
    ASSERT_TRUE(summary.open(QIODevice::ReadOnly));
    EXPECT_TRUE(summary.read(5) == "%PDF-");

    // A folder in the way: the failure is shown and no success follows.
    QFile blocker(dir_.filePath(QStringLiteral("blocker")));
    // A plain file now has the name the target folder would need, so creating that folder fails
    // whatever rights the user running the test has.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dialogs_->saveAnswer = dir_.filePath(QStringLiteral("blocker/report.csv"));
    pane->exportCsv();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane->statusMessage().startsWith(QStringLiteral("Could not save the CSV report")); },
        60'000));
    dialogs_->saveAnswer = dir_.filePath(QStringLiteral("blocker/summary.pdf"));
    pane->exportPdf();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane->statusMessage().startsWith(QStringLiteral("Could not save the PDF summary")); },
        60'000));
}

TEST(DocumentsPanes, TheProgramsReportingPaneScansIntoTheUsageFile)
{
    // The process-wide usage service and studio state, as the main window's pane builder gets
    // them, with HOME redirected by this test program's main().
    HymnAnalyticsService& analytics = hymnAnalyticsService();
    bool ready = false;
    analytics.init([&] { ready = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 60'000));
    ASSERT_TRUE(analytics.analyticsFolder().has_value());
    // A hard stop before the scan: if the folder lay outside the redirected HOME, the scan would
    // write into the user's real usage history.
    ASSERT_TRUE(analytics.analyticsFolder()->startsWith(QDir::homePath()));

    studioState().serviceItems.set(
        {hymnItem(QStringLiteral("cs1908_205"), QStringLiteral("Blessed Assurance"))});
    std::unique_ptr<QWidget> widget(
        buildDocumentsPane(QStringLiteral("analytics"), {}, std::make_shared<ScriptedDialogs>()));
    // The builder hands over a plain QWidget chosen by name; the cast proves that "analytics"
    // gives the reporting pane.
    auto* pane = dynamic_cast<HymnReportingPane*>(widget.get());
    ASSERT_NE(pane, nullptr);
    pane->show();
    // The open service, and the studio's own checkpoints (an autosave may have added one).
    click(pane->scanButton());
    // The number may vary with the checkpoints present, so the pattern accepts any count except
    // zero.
    const QRegularExpression scanned(
        QStringLiteral("^Scanned services and imported [1-9][0-9]* hymn records\\.$"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanned.match(pane->statusMessage()).hasMatch(); }, 60'000))
        << pane->statusMessage().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane->cardTitles().contains(QStringLiteral("Blessed Assurance")); }, 60'000));
    EXPECT_NE(pane->statValues().front(), QStringLiteral("0"));

    QFile events(*analytics.analyticsFolder() + QStringLiteral("/analytics_events.jsonl"));
    // The file is waited for separately from the message, and until it has content, since a file
    // exists before it is filled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.exists() && events.size() > 0; }, 60'000));
    ASSERT_TRUE(events.open(QIODevice::ReadOnly));
    // The event stores the bare hymn id, without the "hymn_" prefix of the service item.
    EXPECT_TRUE(events.readAll().contains("\"hymn_id\":\"cs1908_205\""));

    // A second scan the same day adds nothing.
    click(pane->scanButton());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return pane->statusMessage() == QStringLiteral("Scanned services and imported 0 hymn records.");
        },
        60'000));

    // The temporary unique_ptr lives to the end of the whole expression, so the pane is still
    // alive for the cast and is deleted afterwards.
    EXPECT_NE(dynamic_cast<HistoryFilesPane*>(
                  std::unique_ptr<QWidget>(buildDocumentsPane(QStringLiteral("history"), {}, {})).get()),
              nullptr);
    // A name that stands for no documents pane gives a null pointer, which callers must expect.
    EXPECT_EQ(buildDocumentsPane(QStringLiteral("properties"), {}, {}), nullptr);
}

} // namespace
} // namespace vsp::documents_ui
