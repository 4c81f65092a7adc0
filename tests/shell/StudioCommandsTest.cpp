/*
 * Runs the studio's file, export, update and shortcut-sheet commands and checks the service state,
 * the files on disk, the toasts and the dialogs that result. A test first sets the answer that the
 * fixture's file dialog, updater or exporter will give, then starts the command, waits for its
 * future and lets the event loop settle before it looks. Save, open and new are run from the menu
 * bar, the header bar or the history pane, because wording and interaction ids depend on the
 * surface. Undo steps and autosave are checked where a command must change several things
 * together.
 */
#include "shell/StudioCommands.h"

#include "CommandsTestSupport.h"
#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "design/AppToastCard.h"
#include "design/KbdBadge.h"
#include "shell/HeaderBar.h"

#include <QFile>
#include <QLabel>
#include <QPromise>

namespace vsp::shell {
namespace {

using namespace test;

class StudioCommandsTest : public CommandsFixture {
protected:
    // Appends to a copy of the current items and sets the whole list, so earlier items stay. Each
    // call is an undo step of its own, which the New Service test relies on.
    void addText(const char* id)
    {
        std::vector<ServiceItem> items = studio.serviceItems.peek();
        items.push_back(ServiceTextItem{{.uniqueId = QString::fromUtf8(id), .label = QString::fromUtf8(id)},
                                        QStringLiteral("Hello")});
        studio.serviceItems.set(std::move(items));
    }
    /// Serves the event loop until `future` (whose continuation runs there) is done.
    void finish(QFuture<void> future)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on, so its later checks
        // may fail as well.
        ASSERT_TRUE(waitFor([&] { return future.isFinished(); }));
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Gives the last of the window's open dialogs, or null when none is open or when that one is
    // not a confirm dialog.
    design::AppConfirmDialog* openConfirm() const
    {
        const auto dialogs = design::AppDialog::openDialogs(&window);
        return dialogs.isEmpty() ? nullptr : qobject_cast<design::AppConfirmDialog*>(dialogs.back()->shell());
    }
};

TEST_F(StudioCommandsTest, FailedSaveIsReportedAndTheDocumentStaysUnsaved)
{
    addText("a");
    // A folder that does not exist: the write fails.
    dialogs->saveAnswer = path("missing/folder/service.vsp");
    // Built before the save, so the badge has to follow the change of state and cannot simply
    // start out with it.
    HeaderBar header(*commands, {}, &window);
    finish(commands->saveService(&window, CommandSurface::menuBar));
    ASSERT_TRUE(waitFor([&] { return !toastTitles().isEmpty(); }));

    ASSERT_EQ(toastTitles().size(), 1);
    // Only the start of the title is compared, because the reason for the failure follows it. The
    // full title is then used to find the card.
    EXPECT_TRUE(toastTitles()[0].startsWith(QStringLiteral("Failed to save service file: ")))
        << toastTitles()[0].toStdString();
    EXPECT_EQ(toast(toastTitles()[0])->variant(), design::AppToastVariant::Destructive);
    EXPECT_FALSE(studio.currentOpenedFile.peek()) << "no file is attached";
    // The machine's state and the badge must tell the same story as the toast, and no path may be
    // attached, or the next save would skip the question.
    EXPECT_TRUE(std::holds_alternative<DocumentError>(studio.documentPersistenceMachine.state()));
    EXPECT_EQ(header.saveBadge()->text(), QStringLiteral("Save failed"));
    EXPECT_TRUE(header.saveBadge()->tooltip().startsWith(QStringLiteral("Save failed: ")));
    EXPECT_EQ(header.saveBadge()->iconColor(), design::currentTheme().destructiveText);
}

TEST_F(StudioCommandsTest, SaveAsAttachesTheFileAndTheNextSaveWritesThere)
{
    for (const CommandSurface surface : {CommandSurface::menuBar, CommandSurface::headerBar}) {
        SCOPED_TRACE(surface == CommandSurface::menuBar ? "menu" : "header");
        // A service that belongs to no file yet.
        studio.clearService();
        // The second round would otherwise start with the first round's file attached and save
        // without asking.
        studio.currentOpenedFile.set(std::nullopt);
        addText("a");
        const QString file = path(surface == CommandSurface::menuBar ? "menu.vsp" : "header.vsp");
        dialogs->saveAnswer = file;
        // Counts from zero in each round, so the 1 expected twice below means asked once for the
        // first save and not again for the second.
        dialogs->saveAsked = 0;
        finish(commands->saveService(&window, surface));
        settle();
        EXPECT_EQ(dialogs->saveAsked, 1) << "no file attached: it asks";
        EXPECT_EQ(studio.currentOpenedFile.peek(), file);
        // The autosave of the change still follows (it is what a restart brings back); then the
        // service is clean.
        scheduler.advance(std::chrono::seconds(1));
        settle();
        EXPECT_TRUE(std::holds_alternative<DocumentClean>(studio.documentPersistenceMachine.state()));
        EXPECT_TRUE(studio.isAutosaveCurrent());
        EXPECT_TRUE(toast(QStringLiteral("Service saved to ") + file));

        addText("b");
        finish(commands->saveService(&window, surface));
        settle();
        EXPECT_EQ(dialogs->saveAsked, 1) << "attached: it writes without asking";
        auto* saved = toast(QStringLiteral("Saved"));
        ASSERT_TRUE(saved);
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // Reads the file back from disk: two items, a and b, show that the second save really
        // wrote to the attached file.
        EXPECT_EQ(serviceDocumentFromFileText(written.readAll()).items.size(), 2u);
        // Both rounds expect a toast titled "Saved", so a card left over from the first would
        // satisfy the second without a save.
        for (auto* card : design::ToastHost::find(&window)->toasts()) {
            design::ToastHost::find(&window)->dismiss(card);
        }
        settle();
    }
}

TEST_F(StudioCommandsTest, CancellingSaveAsChangesNothing)
{
    addText("a");
    // No value stands for a cancelled dialog. The command's future must still finish, or finish()
    // would fail.
    dialogs->saveAnswer.reset();
    finish(commands->saveServiceAs(&window, CommandSurface::menuBar));
    settle();
    EXPECT_FALSE(studio.currentOpenedFile.peek());
    EXPECT_TRUE(toastTitles().isEmpty());
}

TEST_F(StudioCommandsTest, OpenLoadsTheFileOrReportsWhyNot)
{
    addText("a");
    addText("b");
    const QString file = path("open.vsp");
    dialogs->saveAnswer = file;
    finish(commands->saveServiceAs(&window, CommandSurface::menuBar));
    // Empties the service, so the two items found later can only have come from the file.
    studio.clearService();
    settle();

    dialogs->openAnswer = file;
    QFuture<void> opening = commands->openService(&window, CommandSurface::menuBar);
    ASSERT_TRUE(waitFor([&] { return opening.isFinished(); }));
    settle();
    EXPECT_EQ(studio.serviceItems.peek().size(), 2u);
    EXPECT_EQ(studio.currentOpenedFile.peek(), file);
    auto* loaded = toast(QStringLiteral("Service order loaded successfully"));
    ASSERT_TRUE(loaded);

    // A file that cannot be read tells the user why, and the open service stays.
    const QString broken = path("broken.vsp");
    QFile bad(broken);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Valid JSON with the wrong shape: items is a number where a list belongs, so the load fails
    // after the text itself has parsed.
    bad.write("{\"items\": 3}");
    bad.close();
    dialogs->openAnswer = broken;
    QFuture<void> failing = commands->openService(&window, CommandSurface::menuBar);
    ASSERT_TRUE(waitFor([&] { return failing.isFinished(); }));
    settle();
    bool reported = false;
    // Toasts of the earlier save and load may still be showing, so the list is searched for the
    // one with both the failure text and the path.
    for (const QString& title : toastTitles()) {
        reported = reported || (title.startsWith(QStringLiteral("Failed to load service file: ")) &&
                                title.contains(broken));
    }
    EXPECT_TRUE(reported) << toastTitles().join(QStringLiteral(" | ")).toStdString();
    // The failed load must replace neither the items nor the attached path; otherwise the next
    // save could write to the wrong file.
    EXPECT_EQ(studio.serviceItems.peek().size(), 2u);
    EXPECT_EQ(studio.currentOpenedFile.peek(), file);
}

TEST_F(StudioCommandsTest, NewServiceAsksFirstAndTheNextSaveNeverWritesTheFinishedFile)
{
    addText("a");
    dialogs->saveAnswer = path("kept.vsp");
    finish(commands->saveServiceAs(&window, CommandSurface::menuBar));
    settle();
    ASSERT_TRUE(studio.currentOpenedFile.peek());

    for (const CommandSurface surface : {CommandSurface::menuBar, CommandSurface::headerBar}) {
        // A new recorder for each round, so an id recorded for one surface cannot satisfy the
        // check for the other.
        Interactions interactions;
        commands->newService(&window, surface);
        settle();
        auto* confirm = openConfirm();
        // ASSERT because the pointer is used directly below; openConfirm() gives null when no
        // confirm dialog is up.
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->confirmButton()->label(), surface == CommandSurface::menuBar
                                                         ? QStringLiteral("New Service")
                                                         : QStringLiteral("Clear & Start New"));
        confirm->cancelButton()->click();
        settle();
        EXPECT_EQ(studio.serviceItems.peek().size(), 1u) << "cancelled: unchanged";
        EXPECT_TRUE(interactions.ids.contains(
            surface == CommandSurface::menuBar ? QStringLiteral("desktop_menu_bar.new_service.cancel.click")
                                               : QStringLiteral("header_bar.new_service.cancel.click")));
    }
    // Taken after both cancelled rounds. The one step added by the confirmed command holds the
    // emptied items and the detached file together, so a single undo restores both.
    const std::size_t steps = undoSteps();
    commands->newService(&window, CommandSurface::menuBar);
    settle();
    openConfirm()->confirmButton()->click();
    settle();
    EXPECT_TRUE(studio.serviceItems.peek().empty());
    EXPECT_EQ(studio.currentOpenedFile.peek(), std::nullopt) << "the new service belongs to no file";
    EXPECT_EQ(undoSteps(), steps + 1);

    // Ctrl+S on the new service asks for a name; cancelled, the finished file is untouched.
    addText("new");
    // No answer again means a cancelled dialog, so this save must ask once and write nothing.
    dialogs->saveAnswer.reset();
    dialogs->saveAsked = 0;
    finish(commands->saveService(&window, CommandSurface::menuBar));
    settle();
    EXPECT_EQ(dialogs->saveAsked, 1) << "no file attached: it asks";
    EXPECT_FALSE(toast(QStringLiteral("Saved")));
    QFile kept(path("kept.vsp"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const std::vector<ServiceItem> onDisk = serviceDocumentFromFileText(kept.readAll()).items;
    // The file still holds one item, a. Had the save gone to the old path, the item "new" would be
    // there in its place.
    ASSERT_EQ(onDisk.size(), 1u);
    EXPECT_EQ(itemUniqueId(onDisk[0]), QStringLiteral("a"));

    // The item added to the new service is a step of its own; then the undo of New Service
    // brings the items and the file back together.
    studio.undo();
    EXPECT_TRUE(studio.serviceItems.peek().empty());
    EXPECT_EQ(studio.currentOpenedFile.peek(), std::nullopt);
    studio.undo();
    EXPECT_EQ(studio.serviceItems.peek().size(), 1u);
    EXPECT_EQ(studio.currentOpenedFile.peek(), path("kept.vsp"));
}

TEST_F(StudioCommandsTest, TheHistoryPanesFileCommandsShowThePanesOwnToasts)
{
    // The texts of a toast card: its title and subtitle labels.
    const auto texts = [this](const QString& title) {
        // Stays empty when there is no toast with that title, so a contains() check on the result
        // also fails when the toast is missing.
        QStringList all;
        if (design::AppToastCard* card = toast(title)) {
            for (const QLabel* label : card->findChildren<QLabel*>()) {
                all << label->text();
            }
        }
        return all;
    };
    constexpr CommandSurface pane = CommandSurface::historyPane;
    addText("a");
    addText("b");
    const QString file = path("pane.vsp");
    dialogs->saveAnswer = file;
    finish(commands->saveService(&window, pane));
    settle();
    EXPECT_EQ(studio.currentOpenedFile.peek(), file);
    // The path is looked for among the card's labels, since the pane's toast has a short fixed
    // title and tells the file apart from it.
    EXPECT_TRUE(texts(QStringLiteral("Service Saved")).contains(file)) << "a save without a file asks first";

    const QString copy = path("pane-copy.vsp");
    // A file is already attached at this point; Save As must take the new path all the same.
    dialogs->saveAnswer = copy;
    finish(commands->saveServiceAs(&window, pane));
    settle();
    EXPECT_TRUE(texts(QStringLiteral("Service Saved As")).contains(copy));

    studio.clearService();
    settle();
    // Opens the first file and not the copy saved last, so the load has to attach the path it was
    // given.
    dialogs->openAnswer = file;
    finish(commands->openService(&window, pane));
    settle();
    EXPECT_EQ(studio.serviceItems.peek().size(), 2u);
    EXPECT_EQ(studio.currentOpenedFile.peek(), file);
    // The count is part of the text: two items saved above give "2 items from" and the path.
    EXPECT_TRUE(texts(QStringLiteral("Service Loaded")).contains(QStringLiteral("2 items from ") + file));

    commands->newService(&window, pane);
    settle();
    auto* confirm = openConfirm();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->confirmButton()->label(), QStringLiteral("Clear Service"));
    confirm->confirmButton()->click();
    settle();
    EXPECT_TRUE(studio.serviceItems.peek().empty());
    EXPECT_TRUE(toast(QStringLiteral("Service Cleared")));
}

TEST_F(StudioCommandsTest, ExportsOfAnEmptyServiceWarnAndReachNoExporter)
{
    for (const ExportType type : {ExportType::pptx, ExportType::pdf, ExportType::zip}) {
        finish(commands->directExport(&window, type));
    }
    // Three calls give three equal toasts, one for each type; repeated titles are not folded into
    // one.
    EXPECT_EQ(toastTitles(), (QStringList{"No slides in service to export", "No slides in service to export",
                                          "No slides in service to export"}));
    // The fixture's PowerPoint exporter leaves an entry here when it is called, as the end of this
    // test shows, so an empty list means that it was not reached.
    EXPECT_TRUE(viewsShown.isEmpty());
    for (auto* card : design::ToastHost::find(&window)->toasts()) {
        design::ToastHost::find(&window)->dismiss(card);
    }
    settle();

    addText("a");
    finish(commands->directExport(&window, ExportType::pptx));
    EXPECT_EQ(viewsShown, QStringList{"pptx export"});
    // The finished export has given up its token, so there is nothing left to cancel.
    EXPECT_FALSE(commands->exportCancellation().current());
}

TEST_F(StudioCommandsTest, CommandsWithoutTheViewsOfOtherAreasAreRefused)
{
    // Pairs a function that takes one service away with the words the error must contain. Both
    // ways of being absent occur: the PowerPoint entry is erased from the map, while the PDF entry
    // stays with an empty function in it.
    const std::vector<std::pair<const char*, std::function<void(StudioCommandServices&)>>> cases{
        {"PowerPoint exporter", [](StudioCommandServices& s) { s.exporters.erase(ExportType::pptx); }},
        {"PDF exporter", [](StudioCommandServices& s) { s.exporters[ExportType::pdf] = {}; }},
        {"account sign-in", [](StudioCommandServices& s) { s.showAccountSignIn = {}; }},
        {"feedback form", [](StudioCommandServices& s) { s.showFeedback = {}; }},
        {"slide image import", [](StudioCommandServices& s) { s.importSlideImages = {}; }},
        {"hymn picker", [](StudioCommandServices& s) { s.showAddHymnDialog = {}; }},
        {"image slide dialog", [](StudioCommandServices& s) { s.showAddImageSlideDialog = {}; }},
    };
    for (const auto& [view, drop] : cases) {
        // A full set for each case, so exactly one service is missing and the message can be tied
        // to it.
        StudioCommandServices services = commandServices();
        drop(services);
        try {
            StudioCommands refused(services);
            // Reached only when the constructor did not throw, which is the failure here.
            ADD_FAILURE() << "made without the " << view;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(view), std::string::npos) << e.what();
        }
    }
}

TEST_F(StudioCommandsTest, ADirectExportRunsWithATokenThatCancelExportCancels)
{
    StudioCommandServices services = commandServices();
    // Shared because a QPromise cannot be copied, while a lambda stored in a std::function must
    // be. The test keeps its own hold on it and so decides when the export ends.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    std::vector<ExportJob> jobs;
    services.exporters[ExportType::zip] = [&jobs, promise](const ExportJob& job) {
        // The job is kept, so the test can look at its token and call its callbacks after the
        // exporter has returned.
        jobs.push_back(job);
        job.onExportingChanged(true);
        job.onProgressChanged(QStringLiteral("Rendering slide 1 of 2"));
        // Started but not finished: the future stays open until finish() below, which leaves the
        // command in the middle of an export.
        promise->start();
        return promise->future();
    };
    commands = std::make_unique<StudioCommands>(services);
    addText("a");

    QFuture<void> running = commands->directExport(&window, ExportType::zip);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].slides.size(), 2u) << "the text slide and the closing slide";
    EXPECT_TRUE(studio.isExportingPptx.peek());
    EXPECT_EQ(studio.exportProgressText.peek(), QStringLiteral("Rendering slide 1 of 2"));
    // The token the exporter received is the very one the commands hold, and that is how a cancel
    // from the menu reaches a running job.
    EXPECT_EQ(commands->exportCancellation().current(), jobs[0].token);

    // Refused while the first runs: the exporter is not called again, so jobs still has one entry.
    commands->directExport(&window, ExportType::zip);
    EXPECT_EQ(jobs.size(), 1u) << "one export at a time";

    EXPECT_TRUE(commands->cancelExport());
    EXPECT_TRUE(jobs[0].token->isCancelled());
    // True is for the call that does the cancelling; a second call on the same token gives false.
    EXPECT_FALSE(commands->cancelExport()) << "already cancelled";
    jobs[0].onExportingChanged(false);
    // The exporter's end is played by hand: flag down, a result with no path, then finish. The
    // result has to come before finish(), since a finished promise takes no more results.
    promise->addResult(std::nullopt);
    promise->finish();
    ASSERT_TRUE(waitFor([&] { return running.isFinished(); }));
    settle();
    EXPECT_FALSE(commands->exportCancellation().current());
    // An empty result together with a cancelled token is told as a cancel, and no export success
    // or failure is reported beside it.
    EXPECT_EQ(toastTitles(), QStringList{"Export cancelled"});
}

TEST_F(StudioCommandsTest, UpdateCheckToasts)
{
    struct Case {
        const char* name;
        UpdaterState answer;
        QStringList toasts;
    };
    // Each row gives the updater's answer and the full list of toasts in order. An answer that is
    // still "checking" adds nothing to the first toast.
    const Case cases[] = {
        {"up to date",
         UpdaterUpToDate{.currentVersion = QStringLiteral("2026.12.13+65")},
         {"Checking for updates...", "You're up to date (v2026.12.13+65)."}},
        {"available",
         UpdaterAvailable{.latestVersion = QStringLiteral("2027.1.2+70"),
                          .downloadUrl = QStringLiteral("https://example.invalid/get")},
         {"Checking for updates...", "Vesperline v2027.1.2+70 is available."}},
        {"failed",
         UpdaterError{.message = QStringLiteral("feed unreachable")},
         {"Checking for updates...", "Update Check Failed"}},
        {"already checking", UpdaterChecking{}, {"Checking for updates..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        updateAnswer = c.answer;
        commands->checkForUpdates(&window);
        settle();
        // The whole list is compared, so one card left from the row before would fail this one;
        // that is why the loop ends by clearing them.
        EXPECT_EQ(toastTitles(), c.toasts);
        if (std::holds_alternative<UpdaterAvailable>(c.answer)) {
            auto* card = toast(QStringLiteral("Vesperline v2027.1.2+70 is available."));
            ASSERT_TRUE(card && card->actionButton());
            EXPECT_EQ(card->actionButton()->label(), QStringLiteral("Install & Restart"));
            card->actionButton()->click();
            ASSERT_TRUE(waitFor([&] { return !installedFrom.isEmpty(); }));
            // The button hands on the download address from the updater's answer, and only once,
            // since the list has a single entry.
            EXPECT_EQ(installedFrom, QStringList{"https://example.invalid/get"});
        }
        for (auto* card : design::ToastHost::find(&window)->toasts()) {
            design::ToastHost::find(&window)->dismiss(card);
        }
        // Waits until the dismissed cards are really gone, because the next row starts by adding
        // its own.
        ASSERT_TRUE(waitFor([&] { return toastTitles().isEmpty(); }));
    }
}

TEST_F(StudioCommandsTest, ShortcutSheetHasItsRowsAndThePdfRowOnlyWithTheFlag)
{
    for (const bool pdf : {false, true}) {
        SCOPED_TRACE(pdf);
        // Set before the sheet is opened, so its rows are built under this round's flag.
        flags.insert(QStringLiteral("export_pdf"), pdf);
        design::AppDialog* sheet = commands->showShortcutsCheatSheet(&window);
        ASSERT_TRUE(sheet);
        QStringList labels;
        for (QWidget* row : sheet->findChildren<QWidget*>(QStringLiteral("shortcutRow"))) {
            labels << row->findChild<QLabel*>()->text();
        }
        EXPECT_EQ(labels.size(), pdf ? 24 : 23);
        EXPECT_EQ(labels.first(), QStringLiteral("Quick Command / Omnibox"));
        EXPECT_EQ(labels.last(), QStringLiteral("Next / Previous Slide"));
        // With the flag on, the PDF row stands directly after the PowerPoint row. With it off,
        // indexOf finds nothing and gives -1, which is the value expected then.
        EXPECT_EQ(labels.indexOf(QStringLiteral("Export PDF Document (.pdf)")),
                  pdf ? labels.indexOf(QStringLiteral("Export PowerPoint (.pptx)")) + 1 : -1);
        auto* close = sheet->findChild<design::AppButton*>();
        ASSERT_TRUE(close);
        EXPECT_EQ(close->interactionId(), QStringLiteral("desktop_menu_bar.of.click"));
        close->click();
        settle();
        // The sheet must be gone before the next round opens one, so that each round looks at its
        // own rows.
        EXPECT_TRUE(design::AppDialog::openDialogs(&window).isEmpty());
    }
}

} // namespace
} // namespace vsp::shell
