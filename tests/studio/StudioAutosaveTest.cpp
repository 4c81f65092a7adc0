/*
 * Drives a StudioState over fake document services and a hand-advanced clock, and checks what the
 * autosave writes and when. A change to a saved value arms a one-second timer; when it is due, the
 * service goes to the save function, and the result moves the persistence machine on and may add a
 * checkpoint. Tests therefore go in a fixed order: change, advance the clock, let the result
 * arrive with settle() or waitFor(), then compare. Later tests hold the start-up restore open to
 * see edits refused, count slide compiles, and push services to the bounds where an edit must be
 * turned away without leaving a trace.
 */
#include "StudioTestSupport.h"
#include "accounts/AccountState.h"
#include "documents/ServiceLimits.h"
#include "documents/ServiceOrderPersistence.h"
#include "hymns/SlideCompiler.h"
#include "model/FutureChain.h"
#include "studio/StudioState.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace vsp::test;
using namespace std::chrono_literals;

// The member order matters. Members are built in the order they are declared and destroyed in
// reverse, so the timers and the fake documents exist before the state is given their services,
// and they outlive it. Moving the state above them would hand it the address of a scheduler that
// is not built yet.
class StudioAutosaveTest : public ::testing::Test {
protected:
    // 09:05:03 local time.
    std::shared_ptr<ManualTimers> timers =
        std::make_shared<ManualTimers>(DateTime::fromFields(2025, 3, 9, 9, 5, 3));
    FakeDocuments documents;
    StudioState state{[this] {
        StudioServices s;
        s.documents = documents.services();
        s.scheduler = &timers->scheduler;
        return s;
    }()};

    // Replaces the whole item list by one text item rather than adding to it. A save that follows
    // several edits therefore holds just the last id, which tells the tests which moment of the
    // service was written.
    void edit(const QString& id) { state.serviceItems.set({textItem(id)}); }
    // Compares only which alternative the machine holds, not its fields. Where the file, the save
    // time or the message matters, the tests compare the whole state value instead.
    template <class S> bool stateIs() const
    {
        return std::holds_alternative<S>(state.documentPersistenceMachine.state());
    }
};

TEST_F(StudioAutosaveTest, ABurstOfChangesGivesOneSaveOneSecondAfterTheLast)
{
    // Every edit starts the second over. The edits fall at 0, 400 and 800 ms, so at 1,799 ms
    // nothing may be written, and the save is due at 1,800 ms. A timer that was not restarted
    // would have fired at 1,000 ms with "b".
    edit(QStringLiteral("a"));
    EXPECT_TRUE(stateIs<DocumentDirtyPending>());
    timers->advance(400ms);
    edit(QStringLiteral("b"));
    timers->advance(400ms);
    edit(QStringLiteral("c"));
    timers->advance(999ms);
    EXPECT_TRUE(documents.saved.empty());
    timers->advance(1ms);
    ASSERT_EQ(documents.saved.size(), 1U);
    EXPECT_EQ(idsOf(documents.saved[0].items), std::vector<QString>{QStringLiteral("c")});
    EXPECT_EQ(documents.saved[0].title, QStringLiteral("Vespra Service"));

    // The write was requested inside advance(), but its result reaches the state later. Without
    // settle() the machine would still be waiting for the end of the run and there would be no
    // checkpoint to look at.
    settle();
    // The start at 09:05:03 plus 1.8 s gives 09:05:04.800. The state keeps the microseconds, while
    // the checkpoint's title shows whole seconds.
    const DateTime savedAt = DateTime::fromFields(2025, 3, 9, 9, 5, 4, 800'000);
    EXPECT_EQ(state.documentPersistenceMachine.state(), DocumentPersistenceState(DocumentDetached{savedAt}));
    ASSERT_EQ(state.checkpoints().size(), 1U);
    EXPECT_EQ(state.checkpoints()[0].title, QStringLiteral("Auto Checkpoint (09:05:04)"));

    // The checkpoint made by the run must not count as a change of its own, or the autosave would
    // go on saving once a second for good.
    timers->advance(10s);
    EXPECT_EQ(documents.saved.size(), 1U);
}

TEST_F(StudioAutosaveTest, EachOfTheSavedValuesStartsASave)
{
    // Each entry sets a value that differs from the one a new state holds. Setting a value to what
    // it already is changes nothing and would arm no timer, so if a default changes, its entry
    // here needs another value.
    const std::vector<std::pair<const char*, std::function<void(StudioState&)>>> changes = {
        {"slideStyle", [](StudioState& s) { s.slideStyle.set(SlideStyle{.fontSize = 40.0}); }},
        {"sheetMusicStyle", [](StudioState& s) { s.sheetMusicStyle.set(SheetMusicStyle{.contrast = 1.5}); }},
        {"isWidescreen", [](StudioState& s) { s.isWidescreen.set(false); }},
        {"globalDefaultViewMode",
         [](StudioState& s) { s.globalDefaultViewMode.set(QStringLiteral("lyrics")); }},
        {"transitionType", [](StudioState& s) { s.transitionType.set(QStringLiteral("fade")); }},
        {"transitionDirection", [](StudioState& s) { s.transitionDirection.set(QStringLiteral("up")); }},
        {"transitionOrientation",
         [](StudioState& s) { s.transitionOrientation.set(QStringLiteral("horizontal")); }},
        {"transitionInOut", [](StudioState& s) { s.transitionInOut.set(QStringLiteral("in")); }},
        {"transitionThroughBlack", [](StudioState& s) { s.transitionThroughBlack.set(true); }},
        {"transitionSpeed", [](StudioState& s) { s.transitionSpeed.set(QStringLiteral("fast")); }},
        {"advanceOnTime", [](StudioState& s) { s.advanceOnTime.set(true); }},
        {"advanceTimeSec", [](StudioState& s) { s.advanceTimeSec.set(7.5); }},
    };
    for (const auto& [name, change] : changes) {
        change(state);
        EXPECT_EQ(timers->activeCount(), 1) << name;
        EXPECT_TRUE(stateIs<DocumentDirtyPending>()) << name;
        // Stops the timer so that the next entry starts from a count of zero. If it were left
        // running, an entry that armed nothing would still find one active timer and pass.
        state.cancelAutosaveTimer();
    }
}

TEST_F(StudioAutosaveTest, PositionSelectionThemeCatalogueAndCheckpointsStartNone)
{
    // None of these values is part of the saved service. The five seconds below are well past the
    // one-second delay, so a timer armed by any of them would show up as a write or as a state
    // other than the untouched detached one.
    state.activeSlideIndex.set(3);
    state.selectedServiceItemId.set(QStringLiteral("x"));
    state.selectedElementId.set(QStringLiteral("txt_1"));
    state.themeMode.set(ThemeMode::light);
    state.hymnCatalog.set({HymnMetadata{.id = QStringLiteral("h")}});
    state.cachedHymnIds.set({QStringLiteral("h")});
    state.createCheckpoint(QStringLiteral("Manual"));
    state.workspacePanelsMachine.dispatch(ToggleBottomStripRequested{});
    state.toggleWhiteout();
    timers->advance(5s);
    EXPECT_TRUE(documents.saved.empty());
    EXPECT_EQ(state.documentPersistenceMachine.state(), DocumentPersistenceState(DocumentDetached{}));
}

TEST_F(StudioAutosaveTest, AFailedWriteEndsInTheErrorState)
{
    documents.failWith = QStringLiteral("No space left on device");
    edit(QStringLiteral("a"));
    timers->advance(1s);
    settle();
    // Both optional fields are empty because this service was neither opened from a file nor saved
    // before. The message of the failed write is carried through word for word.
    EXPECT_EQ(state.documentPersistenceMachine.state(),
              DocumentPersistenceState(
                  DocumentError{std::nullopt, std::nullopt, QStringLiteral("No space left on device")}));
    EXPECT_TRUE(state.checkpoints().empty());
    EXPECT_FALSE(state.lastSavedTime().has_value());

    // The next change tries again.
    documents.failWith.reset();
    edit(QStringLiteral("b"));
    EXPECT_TRUE(stateIs<DocumentDirtyPending>());
    timers->advance(1s);
    settle();
    EXPECT_TRUE(stateIs<DocumentDetached>());
    // The fake records a save when it is asked for, before it succeeds or fails. The failed write
    // of "a" is therefore counted with the good one of "b".
    EXPECT_EQ(documents.saved.size(), 2U);
}

TEST_F(StudioAutosaveTest, RunsNeverOverlapAndAChangeDuringARunIsSavedNext)
{
    // The fake now leaves a save unfinished until complete() is called, so the test can act in the
    // middle of a run.
    documents.holdSaves = true;
    edit(QStringLiteral("a"));
    timers->advance(1s);
    ASSERT_EQ(documents.openSaves(), 1U);
    EXPECT_TRUE(stateIs<DocumentSaving>());

    // The edit arms the timer again but does not move the machine out of saving, since a write is
    // still under way. When the timer comes due, the new run has to wait: a second write at the
    // same time could finish first and then be overwritten by the older service.
    edit(QStringLiteral("b"));
    EXPECT_TRUE(stateIs<DocumentSaving>());
    timers->advance(1s); // due while the first run still writes
    EXPECT_EQ(documents.saved.size(), 1U);

    documents.complete();
    settle();
    // The second save appears without another advance(). Its second had already passed during the
    // first run, so it starts as soon as that run ends.
    ASSERT_EQ(documents.saved.size(), 2U);
    EXPECT_EQ(idsOf(documents.saved[1].items), std::vector<QString>{QStringLiteral("b")});
    EXPECT_TRUE(stateIs<DocumentSaving>());

    documents.complete();
    settle();
    EXPECT_TRUE(stateIs<DocumentDetached>());
    // Only the run that wrote the service as it was made a checkpoint: the first one wrote "a"
    // while the service already held "b".
    ASSERT_EQ(state.checkpoints().size(), 1U);
    EXPECT_EQ(idsOf(state.checkpoints()[0].items), std::vector<QString>{QStringLiteral("b")});
}

TEST_F(StudioAutosaveTest, AChangeDuringARunLeavesTheDocumentPending)
{
    documents.holdSaves = true;
    const DateTime loadedAt = DateTime::fromFields(2025, 3, 1, 8, 0, 0);
    // The load itself makes a save pending, because the autosave does not hold this service yet.
    // The edit to "b" restarts that timer, so one run results and it writes "b".
    state.loadFromDocument(
        ServiceOrderDocument{.items = {textItem(QStringLiteral("a"))}, .savedAt = loadedAt},
        {.file = QStringLiteral("/s/a.vsp")});
    edit(QStringLiteral("b"));
    // In contrast to the test above, the timer armed by "c" is not due when the run ends. The
    // machine must go back to pending instead of straight into another save, and it keeps the save
    // time the file was loaded with.
    timers->advance(1s);
    edit(QStringLiteral("c")); // the timer runs again; the first run has not finished
    documents.complete();
    settle();
    // The run wrote "b", not the service as it is: no save time of it is reported.
    EXPECT_EQ(state.documentPersistenceMachine.state(),
              DocumentPersistenceState(DocumentDirtyPending{QStringLiteral("/s/a.vsp"), loadedAt}));
    EXPECT_TRUE(state.checkpoints().empty());
    timers->advance(1s);
    ASSERT_EQ(documents.saved.size(), 2U);
    documents.complete();
    settle();
    // With an attached file, a finished run ends in the clean state with the file's path and the
    // time of this save. Without a file, the same run would end in the detached state.
    EXPECT_EQ(state.documentPersistenceMachine.state(),
              DocumentPersistenceState(DocumentClean{QStringLiteral("/s/a.vsp"), timers->now()}));
    EXPECT_EQ(titlesOf(state.checkpoints()).size(), 1U);
}

TEST_F(StudioAutosaveTest, ARunOvertakenByALoadReportsNothingAndTheNextRunSavesTheLoadedService)
{
    documents.holdSaves = true;
    edit(QStringLiteral("a"));
    timers->advance(1s);
    ASSERT_EQ(documents.openSaves(), 1U);

    const DateTime openedAt = DateTime::fromFields(2025, 2, 2, 10, 0, 0);
    // The load replaces the service while "a" is still being written. The run cannot be called
    // back, so its end has to be judged against the service as it is by then, not against the one
    // it started with.
    state.loadFromDocument(
        ServiceOrderDocument{.items = {textItem(QStringLiteral("opened"))}, .savedAt = openedAt},
        {.file = QStringLiteral("/s/opened.vsp")});
    documents.complete(); // the run of "a" ends after the load
    settle();
    EXPECT_EQ(state.documentPersistenceMachine.state(),
              DocumentPersistenceState(DocumentDirtyPending{QStringLiteral("/s/opened.vsp"), openedAt}));
    EXPECT_TRUE(state.checkpoints().empty()) << "no checkpoint of a service that was never written";
    // The last write holds "a" while the studio shows "opened". Reporting the autosave as current
    // here would let the application quit without writing the opened service.
    EXPECT_FALSE(state.isAutosaveCurrent());

    // The load armed a timer of its own, so no further edit is needed for the opened service to be
    // saved.
    timers->advance(1s);
    ASSERT_EQ(documents.saved.size(), 2U);
    EXPECT_EQ(idsOf(documents.saved[1].items), std::vector<QString>{QStringLiteral("opened")});
    documents.complete();
    settle();
    EXPECT_TRUE(state.isAutosaveCurrent());
    EXPECT_TRUE(stateIs<DocumentClean>());
    ASSERT_EQ(state.checkpoints().size(), 1U);
    EXPECT_EQ(idsOf(state.checkpoints()[0].items), std::vector<QString>{QStringLiteral("opened")});
}

TEST_F(StudioAutosaveTest, EveryPathThatChangesTheServiceEndsInAnAutosaveOfIt)
{
    const std::vector<std::pair<const char*, std::function<void(StudioState&)>>> paths = {
        {"edit", [](StudioState& s) { s.addServiceItem(textItem(QStringLiteral("added"))); }},
        {"undo", [](StudioState& s) { s.undo(); }},
        {"redo",
         [](StudioState& s) {
             // After undo and redo the service equals the one already written. The checks below
             // compare the last save with the service and ask for no new write, so they hold
             // whether or not this path saves again.
             s.undo();
             s.redo();
         }},
        {"restore checkpoint",
         [](StudioState& s) {
             s.restoreCheckpoint(ServiceOrderDocument{.items = {textItem(QStringLiteral("cp"))}});
         }},
        {"open",
         [](StudioState& s) {
             s.loadFromDocument(ServiceOrderDocument{.items = {textItem(QStringLiteral("file"))}},
                                {.file = QStringLiteral("/s/f.vsp")});
         }},
        {"new", [](StudioState& s) { s.clearService(); }},
        {"edit then save to a file",
         [](StudioState& s) {
             // Saving to a file does not stand in for the autosave. The last write must hold
             // "first", "second" and "saved", although the file has just been marked as saved.
             s.addServiceItem(textItem(QStringLiteral("saved")));
             s.markDocumentSaved(QStringLiteral("/s/saved.vsp"));
         }},
    };
    for (const auto& [name, change] : paths) {
        // Each path gets its own clock, documents and state, so undo steps, checkpoints and saves
        // of one path cannot help the next one pass.
        auto localTimers = std::make_shared<ManualTimers>(DateTime::fromFields(2025, 3, 9, 9, 5, 3));
        FakeDocuments docs;
        StudioServices services;
        services.documents = docs.services();
        services.scheduler = &localTimers->scheduler;
        StudioState s(services);
        // Two items are added so that undo has a step to take back, and the autosave is brought up
        // to date first. What the path leaves unsaved is then its own doing.
        s.addServiceItem(textItem(QStringLiteral("first")));
        s.addServiceItem(textItem(QStringLiteral("second")));
        localTimers->advance(1s);
        settle();
        ASSERT_TRUE(s.isAutosaveCurrent()) << name;

        change(s);
        // The rule holds at once, before the timer is due: a service may not read as detached,
        // which looks saved, while the autosave holds something else. Pending and clean states are
        // not ruled out here.
        EXPECT_FALSE(std::holds_alternative<DocumentDetached>(s.documentPersistenceMachine.state()) &&
                     !s.isAutosaveCurrent())
            << name << ": reads as saved while the autosave holds another service";
        localTimers->advance(1s);
        settle();
        ASSERT_FALSE(docs.saved.empty()) << name;
        EXPECT_EQ(docs.saved.back().items, s.serviceItems()) << name;
        EXPECT_TRUE(s.isAutosaveCurrent()) << name;
        EXPECT_FALSE(std::holds_alternative<DocumentDirtyPending>(s.documentPersistenceMachine.state()))
            << name;
    }
}

TEST_F(StudioAutosaveTest, NewServiceThenUndoThenQuitKeepsTheUndoneService)
{
    edit(QStringLiteral("a"));
    timers->advance(1s);
    settle();
    state.clearService();
    // Writes the empty service over "a", which is possible because the first run left a
    // checkpoint. From here on, the autosave no longer holds the item that undo brings back.
    timers->advance(1s);
    settle();
    ASSERT_TRUE(documents.saved.back().items.empty());
    // Undo must make a save pending like any other change. Otherwise the flush below would find
    // nothing to do, and the next start would restore the empty service.
    state.undo();
    state.flushPendingAutosave(); // what quitting does
    ASSERT_EQ(documents.savedNow.size(), 1U);
    EXPECT_EQ(idsOf(documents.savedNow[0].items), std::vector<QString>{QStringLiteral("a")});
}

TEST_F(StudioAutosaveTest, WhileTheStartRestoresNothingChangesTheServiceOrWritesTheAutosave)
{
    // The promise is shared because the function that hands out its future has to be copyable and
    // a QPromise can only be moved. After start() the future stays unfinished until the test calls
    // finish(), which keeps the restore open for as long as needed.
    auto restore = std::make_shared<QPromise<AutosaveRestore>>();
    restore->start();
    StudioServices s;
    s.documents = documents.services();
    // Only the read is replaced. Writes still go to the fake documents, where the test can count
    // them.
    s.documents.loadFromAutosave = [restore] { return restore->future(); };
    s.scheduler = &timers->scheduler;
    StudioState starting(s);
    QFuture<void> init = starting.init();
    settle();
    ASSERT_TRUE(starting.isRestoringSession.peek());
    // The Snapshot button makes checkpoints meanwhile: undo would load one of them.
    starting.createCheckpoint(QStringLiteral("Empty 1"));
    starting.createCheckpoint(QStringLiteral("Empty 2"));

    const ServiceOrderDocument opened{.items = {textItem(QStringLiteral("opened"))}};
    struct Change {
        const char* name;
        std::function<bool()> make; // false: the change said it was not made
    };
    const std::vector<Change> changes{
        {"an added item", [&] { return starting.addServiceItem(textItem(QStringLiteral("early"))); }},
        {"a new item list", [&] { return starting.serviceItems.set({textItem(QStringLiteral("early"))}); }},
        {"the style", [&] { return starting.slideStyle.set(SlideStyle{.fontSize = 40.0}); }},
        {"the aspect ratio", [&] { return starting.isWidescreen.set(false); }},
        {"a default transition", [&] { return starting.transitionType.set(QStringLiteral("fade")); }},
        {"several values at once", [&] { return starting.changeDocument(opened); }},
        {"an opened file", [&] { return starting.loadFromDocument(opened); }},
        {"a checkpoint restored",
         [&] { return starting.restoreCheckpoint(starting.checkpoints.peek().back()); }},
        {"undo",
         [&] {
             // undo() returns nothing, so the answer is taken from the checkpoint count: two are
             // there beforehand, and another number means that undo did something. The loop also
             // checks that the items are still empty.
             starting.undo();
             return starting.checkpoints.peek().size() != 2;
         }},
        {"New Service", [&] { return starting.clearService(); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Clears the last refusal, so that each change has to set the message itself and cannot
        // pass on the one left by the change before it.
        starting.refusedEdit.set(QString());
        EXPECT_FALSE(change.make());
        EXPECT_EQ(starting.refusedEdit.peek(), stillRestoringRefusal) << "the user is told why";
        EXPECT_TRUE(starting.serviceItems.peek().empty());
    }
    EXPECT_TRUE(starting.isWidescreen.peek());
    EXPECT_TRUE(undoStackOf(starting.historyMachine.state()).empty());
    // Setting what a value holds changes nothing, and is no refusal to tell.
    starting.refusedEdit.set(QString());
    EXPECT_TRUE(starting.isWidescreen.set(true));
    EXPECT_TRUE(starting.refusedEdit.peek().isEmpty());

    // Neither the timer nor a flush may write while the restore runs. The service is still empty
    // at this point, and saving it would replace the last session before it had been read.
    timers->advance(5s);
    settle();
    starting.flushPendingAutosave();
    EXPECT_TRUE(documents.saved.empty()) << "the autosave was replaced before the restore";
    EXPECT_TRUE(documents.savedNow.empty());

    restore->addResult(AutosaveRestore{.document = ServiceOrderDocument{.items = {textItem(QStringLiteral("last session"))}}});
    restore->finish();
    ASSERT_TRUE(waitFor([&] { return init.isFinished(); }));
    // A future that ended with an exception also counts as finished. This call throws that
    // exception here, where it is easier to understand than the failed comparisons that would
    // follow.
    init.waitForFinished();
    EXPECT_FALSE(starting.isRestoringSession.peek());
    EXPECT_EQ(idsOf(starting.serviceItems()), std::vector<QString>{QStringLiteral("last session")});
    // The restored service came from the autosave, so writing it back would be pointless. A
    // restore that armed the timer would show up as a save within these five seconds.
    timers->advance(5s);
    settle();
    EXPECT_TRUE(documents.saved.empty()) << "the autosave already holds the restored service";
    EXPECT_TRUE(starting.isAutosaveCurrent());

    // Now edits go on top of the restored service.
    EXPECT_TRUE(starting.addServiceItem(textItem(QStringLiteral("after"))));
    timers->advance(1s);
    settle();
    ASSERT_EQ(documents.saved.size(), 1U);
    EXPECT_EQ(idsOf(documents.saved[0].items),
              (std::vector<QString>{QStringLiteral("last session"), QStringLiteral("after")}));
}

TEST_F(StudioAutosaveTest, AStartThatFailsOrFindsNothingEndsTheRestore)
{
    struct Case {
        const char* name;
        std::function<QFuture<AutosaveRestore>()> read;
    };
    // A read can fail in two ways: through the future it returns, or by throwing before there is a
    // future at all. Both must end the restore, since a restore that stayed open would refuse
    // every later edit.
    const Case cases[] = {
        {"no autosave", [] { return QtFuture::makeReadyFuture(AutosaveRestore{}); }},
        {"a failed read",
         [] {
             return QtFuture::makeExceptionalFuture<AutosaveRestore>(
                 std::make_exception_ptr(std::runtime_error("disk gone")));
         }},
        {"a read that throws", []() -> QFuture<AutosaveRestore> { throw std::runtime_error("disk gone"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StudioServices s;
        s.documents = documents.services();
        s.documents.loadFromAutosave = c.read;
        s.scheduler = &timers->scheduler;
        StudioState starting(s);
        QFuture<void> init = starting.init();
        ASSERT_TRUE(waitFor([&] { return init.isFinished(); }));
        EXPECT_FALSE(starting.isRestoringSession.peek());
        EXPECT_TRUE(starting.addServiceItem(textItem(QStringLiteral("first"))));
    }
}

/// A service of 200 readings of 20 lines (1,000 slides) and a hymn shown by its page pictures.
ServiceOrderDocument readingsAndAPagedHymn(const QString& hymnId)
{
    ServiceOrderDocument document;
    QStringList lines;
    for (int i = 0; i < 20; ++i) {
        lines << QStringLiteral("Line %1 of the psalm").arg(i);
    }
    for (int i = 0; i < 200; ++i) {
        // At four lines a slide, the 20 lines make 5 slides, and 200 readings make 1,000. The hymn
        // comes after them, so its slides start at index 1,000.
        document.items.push_back(
            ServiceTextItem{{.uniqueId = QStringLiteral("r%1").arg(i)}, lines.join(u'\n')});
    }
    ServiceHymnItem hymn = hymnItem(QStringLiteral("paged"));
    hymn.metadata.id = hymnId;
    // Every part gets two page pictures. Whether they are shown depends on the purchase: a part
    // gives one lyrics slide without it and two picture slides with it.
    for (PortionItem& part : hymn.portions) {
        part.assets = {QByteArray("page one"), QByteArray("page two")};
    }
    document.items.push_back(hymn);
    return document;
}

TEST_F(StudioAutosaveTest, TheRestoredServiceArrivesCompiledAndTheUiThreadCompilesNothing)
{
    documents.autosaved = readingsAndAPagedHymn(QStringLiteral("cnmr_205"));
    const std::uint64_t compiles = slideCompileCountForTesting();
    QFuture<void> init = state.init();
    ASSERT_TRUE(waitFor([&] { return init.isFinished(); }));
    init.waitForFinished(); // rethrows a failed step

    EXPECT_EQ(state.serviceItems.peek(), documents.autosaved->items);
    // The slides are read before the count is compared, so a compile put off until the first read
    // would be counted too. The comparison compile further down comes after that check because it
    // is the test's own work.
    const std::shared_ptr<const CompiledSlideList> shown = state.presentationSlides.peek();
    EXPECT_EQ(state.activeSlideIndex.peek(), 0);
    EXPECT_EQ(slideCompileCountForTesting(), compiles) << "the UI thread compiled the restored service";
    EXPECT_EQ(*shown, compilePresentationSlides(state.serviceItems.peek(), state.slideStyle.peek()));
    EXPECT_EQ(shown->size(), 1'000U + 3U + 1U);
    ASSERT_FALSE(state.checkpoints().empty());
    EXPECT_EQ(state.checkpoints()[0].title, QStringLiteral("Initial Session Restore"));

    // The slides stay the studio's until the service changes.
    state.activeSlideIndex.set(5);
    // Compares the pointers, not the contents. Moving to another slide must hand out the very same
    // list, not an equal one compiled anew.
    EXPECT_EQ(state.presentationSlides.peek(), shown);
}

TEST_F(StudioAutosaveTest, APreparedServiceIsCompiledAgainWhenThePurchasesChangedMeanwhile)
{
    // Compiled while the hymn is not purchased: its parts show lyrics.
    const QString hymnId = QStringLiteral("cnmr_prepared_then_bought");
    QFuture<PreparedDocument> preparing = state.prepareDocument(readingsAndAPagedHymn(hymnId));
    ASSERT_TRUE(waitFor([&] { return preparing.isFinished(); }));
    PreparedDocument prepared = moveResultOut(preparing);
    ASSERT_EQ(prepared.slides->size(), 1'000U + 3U + 1U);

    // Bought before the service is put in place: its pages show.
    accountState().addCustomEntitlement(hymnId);
    // Counted after the preparation, so the one compile expected below is the load's. Using the
    // prepared slides as they are would add none and would show lyrics for a hymn whose pages are
    // now available.
    const std::uint64_t compiles = slideCompileCountForTesting();
    state.loadFromDocument(std::move(prepared), {});
    const CompiledSlideList& shown = *state.presentationSlides.peek();
    EXPECT_EQ(slideCompileCountForTesting(), compiles + 1);
    // The three parts now give two slides each, so the total goes from 1,004 to 1,007.
    EXPECT_EQ(shown.size(), 1'000U + 3U * 2U + 1U);
    EXPECT_EQ(shown[1'000].viewMode, QStringLiteral("images"));
}

TEST_F(StudioAutosaveTest, NoItemsAndNoCheckpointsWritesNothing)
{
    // The list is emptied again before the second is over. The timer still comes due, but a
    // service without items and without checkpoints has nothing worth keeping, and the machine
    // goes back to detached without a write.
    edit(QStringLiteral("a"));
    state.serviceItems.set({});
    timers->advance(1s);
    EXPECT_TRUE(documents.saved.empty());
    EXPECT_TRUE(stateIs<DocumentDetached>());

    // With checkpoints, the empty service is written, without an automatic checkpoint.
    state.createCheckpoint(QStringLiteral("Kept"));
    edit(QStringLiteral("a"));
    state.clearService();
    timers->advance(1s);
    settle();
    ASSERT_EQ(documents.saved.size(), 1U);
    EXPECT_TRUE(documents.saved[0].items.empty());
    EXPECT_EQ(titlesOf(state.checkpoints()), std::vector<QString>{QStringLiteral("Kept")});
}

TEST_F(StudioAutosaveTest, LoadingReplacesAPendingSaveByOneOfTheLoadedService)
{
    edit(QStringLiteral("a"));
    state.loadFromDocument(ServiceOrderDocument{.items = {textItem(QStringLiteral("b"))}});
    EXPECT_TRUE(stateIs<DocumentDirtyPending>());
    // Five seconds leave room for two runs. Exactly one save shows that the load took over the
    // pending timer and did not add a second one.
    timers->advance(5s);
    settle();
    ASSERT_EQ(documents.saved.size(), 1U);
    EXPECT_EQ(idsOf(documents.saved[0].items), std::vector<QString>{QStringLiteral("b")});
    EXPECT_TRUE(stateIs<DocumentDetached>());
}

TEST_F(StudioAutosaveTest, APendingChangeIsWrittenWhenFlushed)
{
    state.flushPendingAutosave(); // nothing pending
    EXPECT_TRUE(documents.savedNow.empty());

    edit(QStringLiteral("a"));
    state.flushPendingAutosave();
    ASSERT_EQ(documents.savedNow.size(), 1U);
    EXPECT_EQ(idsOf(documents.savedNow[0].items), std::vector<QString>{QStringLiteral("a")});
    // The state is checked without settle(): a flush writes through the immediate save and is
    // finished when it returns, as it must be when the application is about to end. The wait below
    // shows that it also stopped the timer, so the change is not written twice.
    EXPECT_TRUE(stateIs<DocumentDetached>());
    timers->advance(5s);
    EXPECT_TRUE(documents.saved.empty());
}

TEST_F(StudioAutosaveTest, APendingChangeIsWrittenWhenTheApplicationQuits)
{
    edit(QStringLiteral("last words"));
    // exec() emits aboutToQuit when quit() ends its loop; later tests go on with processEvents.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    ASSERT_EQ(documents.savedNow.size(), 1U);
    EXPECT_EQ(idsOf(documents.savedNow[0].items), std::vector<QString>{QStringLiteral("last words")});
}

TEST_F(StudioAutosaveTest, TheWholeRoadWithTheRealAutosaveFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Declared before the state because the save function refers to it. The state is destroyed
    // first and cannot call into a persistence object that is gone.
    ServiceOrderPersistence persistence({.autosaveFolders = AutosaveFolders::fixed(dir.path())});
    StudioServices s;
    s.scheduler = &timers->scheduler;
    s.documents.saveToAutosave = [&](const ServiceOrderDocument& d) { return persistence.saveToAutosave(d); };
    StudioState real(s);

    real.addServiceItem(hymnItem(QStringLiteral("h1")));
    timers->advance(1s);
    // A real file is written, so the test waits for the run to end and does not rely on settle()
    // being long enough.
    ASSERT_TRUE(waitFor([&] { return !real.isAutosaveRunning(); }));
    EXPECT_TRUE(std::holds_alternative<DocumentDetached>(real.documentPersistenceMachine.state()));
    QFile file(dir.filePath(QStringLiteral("autosave_service.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ServiceOrderDocument written = serviceDocumentFromFileText(file.readAll());
    EXPECT_EQ(written.items, real.serviceItems());

    // A folder that cannot exist (its parent is a file) makes the next run fail visibly.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ServiceOrderPersistence broken(
        {.autosaveFolders = AutosaveFolders::fixed(blocked + QStringLiteral("/sub"))});
    // The copy keeps the same clock and swaps only the save function. The first state has nothing
    // pending by now, so advancing the clock starts a run of the failing one alone.
    StudioServices bs = s;
    bs.documents.saveToAutosave = [&](const ServiceOrderDocument& d) { return broken.saveToAutosave(d); };
    StudioState failing(bs);
    failing.addServiceItem(textItem(QStringLiteral("t")));
    timers->advance(1s);
    ASSERT_TRUE(waitFor([&] { return !failing.isAutosaveRunning(); }));
    const auto* error = std::get_if<DocumentError>(&failing.documentPersistenceMachine.state());
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->message.isEmpty());
}

TEST_F(StudioAutosaveTest, AChangePastABoundOfTheReadersIsRefusedAndNothingIsSaved)
{
    // At the item bound, loaded as the start-up restore loads it (the autosave holds it).
    ServiceOrderDocument full;
    for (std::size_t i = 0; i < kMaxServiceItems; ++i) {
        full.items.push_back(textItem(QStringLiteral("t%1").arg(i)));
    }
    // Without an undo step and without a pending save, the load leaves both the undo stack and the
    // list of saves empty. Anything found in them later comes from the refused edits.
    state.loadFromDocument(full, {.file = std::nullopt, .recordUndo = false, .alreadyAutosaved = true});
    ASSERT_EQ(state.serviceItems().size(), kMaxServiceItems);
    int refusals = 0;
    reactive::Effect told = reactive::effect([&] {
        state.refusedEdit.get();
        ++refusals;
    });
    // An effect runs once when it is created. The count is set back so that it counts refusals
    // from here on.
    refusals = 0;

    EXPECT_FALSE(state.addServiceItem(textItem(QStringLiteral("one more"))))
        << "the caller hears of the refusal";
    EXPECT_EQ(state.serviceItems().size(), kMaxServiceItems);
    EXPECT_EQ(state.refusedEdit.peek(), QStringLiteral("too many items (10,001; at most 10,000)"));
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(undoStackOf(state.historyMachine.state()).empty()) << "a refused addition is no undo step";

    // Every way of changing the saved service meets the same bounds.
    std::vector<ServiceItem> more = state.serviceItems.peek();
    more.push_back(textItem(QStringLiteral("x")));
    EXPECT_FALSE(state.serviceItems.set(more));
    EXPECT_EQ(refusals, 2) << "the same refusal again is told again";
    SlideStyle manyStops = state.slideStyle.peek();
    // One stop more than a style may hold, 33 against 32. The refused style leaves the two stops
    // the service had.
    manyStops.gradientStops.resize(kMaxGradientStops + 1);
    EXPECT_FALSE(state.slideStyle.set(manyStops));
    EXPECT_EQ(state.refusedEdit.peek(),
              QStringLiteral("too many gradient stops in one style (33; at most 32)"));
    EXPECT_EQ(state.slideStyle.peek().gradientStops.size(), 2U);
    std::vector<ServiceItem> labelled = state.serviceItems.peek();
    // 1 << 20 is 1,048,576 characters, far over the 1,000 a label may have. The number of items
    // stays at its bound, so the label is the only thing to refuse.
    labelled[0] =
        editedItem(labelled[0], [](auto& item) { item.label = QString(1 << 20, QLatin1Char('L')); });
    state.serviceItems.set(labelled);
    EXPECT_EQ(state.refusedEdit.peek(),
              QStringLiteral("an item label too long (1,048,576 characters; at most 1,000)"));
    EXPECT_EQ(itemLabel(state.serviceItems.peek()[0]), QStringLiteral("Text"));
    EXPECT_TRUE(undoStackOf(state.historyMachine.state()).empty()) << "no refused change is an undo step";

    timers->advance(5s);
    EXPECT_TRUE(documents.saved.empty()) << "nothing of a refused change is written";
    EXPECT_TRUE(state.isAutosaveCurrent());

    // Within the bounds, changes go on as before.
    labelled[0] = editedItem(labelled[0], [](auto& item) { item.label = QStringLiteral("Welcome"); });
    EXPECT_TRUE(state.serviceItems.set(labelled));
    EXPECT_EQ(itemLabel(state.serviceItems.peek()[0]), QStringLiteral("Welcome"));
    timers->advance(1s);
    EXPECT_EQ(documents.saved.size(), 1U);
}

/// A hymn of `offered` offered and `arranged` arranged parts (disabled: no slides) and footers
/// for `footers` of them.
ServiceHymnItem hymnOfParts(const QString& id, int offered, int arranged, int footers = 0)
{
    ServiceHymnItem hymn = hymnItem(id);
    const PortionItem part{.uniqueId = id + QStringLiteral("_p"), .label = QStringLiteral("Verse"), .isEnabled = false};
    // The same part is repeated, ids included, because only the number of parts matters to the
    // totals. Leaving the parts disabled keeps the slide bound from being met before the bound
    // under test.
    hymn.supportedPortions.assign(std::size_t(offered), part);
    hymn.portions.assign(std::size_t(arranged), part);
    QMap<QString, QString> map;
    for (int i = 0; i < footers; ++i) {
        map.insert(QString::number(i), QStringLiteral("Amen"));
    }
    hymn.customFooters = map;
    return hymn;
}

ServiceTextItem customSlide(const QString& id, int elements)
{
    ServiceTextItem slide = textItem(id);
    slide.customElements = std::vector<SlideElementData>(
        std::size_t(elements), TextElementData{.id = QStringLiteral("e"), .width = 0.5, .height = 0.2});
    return slide;
}

ServiceTextItem styledText(const QString& id, int stops)
{
    ServiceTextItem text = textItem(id);
    text.customSlideStyle = SlideStyle{.gradientStops = std::vector<GradientStopData>(std::size_t(stops))};
    return text;
}

TEST_F(StudioAutosaveTest, AnEditPastATotalOfTheServiceIsRefusedWithThatTotalsBound)
{
    struct Case {
        const char* name;
        std::function<std::vector<ServiceItem>()> atTotal; // a service at the total
        ServiceItem oneMore;                                // an item within every bound of its own
        QString refusal;
    };
    const Case cases[] = {
        {"custom slide elements",
         [] {
             std::vector<ServiceItem> items;
             // 20 slides of 500 elements make exactly 10,000, so a single element more goes over.
             for (int i = 0; i < 20; ++i) {
                 items.push_back(customSlide(QStringLiteral("c%1").arg(i), 500));
             }
             return items;
         },
         customSlide(QStringLiteral("one more"), 1),
         QStringLiteral("too many custom slide elements altogether (10,001; at most 10,000)")},
        {"hymn parts",
         [] {
             std::vector<ServiceItem> items;
             // Offered and arranged parts both count: 10 hymns of 1,000 and 1,000 make 20,000. The
             // extra item brings one arranged part and no offered one.
             for (int i = 0; i < 10; ++i) {
                 items.push_back(hymnOfParts(QStringLiteral("h%1").arg(i), 1'000, 1'000));
             }
             return items;
         },
         hymnOfParts(QStringLiteral("one more"), 0, 1),
         QStringLiteral("too many hymn parts altogether (20,001; at most 20,000)")},
        {"hymn footers",
         [] {
             std::vector<ServiceItem> items;
             // 20 hymns of 1,000 footers make 20,000, while their 20 arranged parts stay far from
             // the bound on parts. The refusal can then only be about footers.
             for (int i = 0; i < 20; ++i) {
                 items.push_back(hymnOfParts(QStringLiteral("h%1").arg(i), 0, 1, 1'000));
             }
             return items;
         },
         hymnOfParts(QStringLiteral("one more"), 0, 1, 1),
         QStringLiteral("too many hymn footers altogether (20,001; at most 20,000)")},
        {"gradient stops (the service's style holds two)",
         [] {
             std::vector<ServiceItem> items;
             // 1,563 texts of 32 stops make 50,016; the 14 of the last text and the 2 of the
             // service's own style bring it to 50,032. The total does not divide evenly by 32,
             // hence the smaller last text.
             for (int i = 0; i < 1'563; ++i) {
                 items.push_back(styledText(QStringLiteral("s%1").arg(i), 32));
             }
             items.push_back(styledText(QStringLiteral("last"), 14));
             return items;
         },
         styledText(QStringLiteral("one more"), 1),
         QStringLiteral("too many gradient stops altogether (50,033; at most 50,032)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceOrderDocument atTotal;
        atTotal.items = c.atTotal();
        state.loadFromDocument(atTotal, {.file = std::nullopt, .recordUndo = false, .alreadyAutosaved = true});
        ASSERT_EQ(state.serviceItems.peek().size(), atTotal.items.size());

        // The state is shared by all cases, and an admitted change of an earlier case may have
        // left undo steps. The count is therefore compared with the one just before the edit, not
        // with zero.
        const std::size_t steps = undoStackOf(state.historyMachine.state()).size();
        state.addServiceItem(c.oneMore);
        EXPECT_EQ(state.refusedEdit.peek(), c.refusal);
        EXPECT_EQ(state.serviceItems.peek().size(), atTotal.items.size());
        EXPECT_EQ(undoStackOf(state.historyMachine.state()).size(), steps) << "a refused addition is no undo step";

        // Replacing the list meets the same bound; a change within it goes through.
        state.refusedEdit.set(QString());
        std::vector<ServiceItem> next = state.serviceItems.peek();
        next.push_back(c.oneMore);
        state.serviceItems.set(next);
        EXPECT_EQ(state.refusedEdit.peek(), c.refusal);
        // Dropping the first item frees more than the extra item needs, for instance 32 stops
        // against 1. The same addition is then admitted, so the refusal came from the total and
        // not from the item.
        next.erase(next.begin());
        state.serviceItems.set(next);
        EXPECT_EQ(itemUniqueId(state.serviceItems.peek().back()), QStringLiteral("one more"));
    }

    // At the stops' total, a stop more in the service's own style is one too many.
    ServiceOrderDocument stops;
    // Takes the gradient stop case by its place in the array, so a case inserted before it changes
    // what is tested here. Its items hold 50,030 stops: a style of 2 reaches the bound, a style of
    // 3 makes 50,033.
    stops.items = cases[3].atTotal();
    state.loadFromDocument(stops, {.file = std::nullopt, .recordUndo = false, .alreadyAutosaved = true});
    SlideStyle threeStops = state.slideStyle.peek();
    threeStops.gradientStops.resize(3);
    state.slideStyle.set(threeStops);
    EXPECT_EQ(state.refusedEdit.peek(), QStringLiteral("too many gradient stops altogether (50,033; at most 50,032)"));
    EXPECT_EQ(state.slideStyle.peek().gradientStops.size(), 2U);

    // Characters: a text within its own bound that takes the service past the total.
    ServiceOrderDocument text;
    // The first text stays 5,000 characters under the total and the second brings 10,000, so
    // together they go about 5,000 over. Only the leading digits of the count are compared, which
    // leaves the exact number of counted characters open.
    text.items = {ServiceTextItem{{.uniqueId = QStringLiteral("long")},
                                  QString(qsizetype(kMaxServiceChars) - 5'000, QLatin1Char('W'))}};
    state.loadFromDocument(text, {.file = std::nullopt, .recordUndo = false, .alreadyAutosaved = true});
    state.addServiceItem(ServiceTextItem{{.uniqueId = QStringLiteral("more")}, QString(10'000, QLatin1Char('W'))});
    EXPECT_TRUE(state.refusedEdit.peek().startsWith(QStringLiteral("too many characters of text altogether (16,78")))
        << state.refusedEdit.peek().toStdString();
    EXPECT_EQ(state.serviceItems.peek().size(), 1U);
}

TEST_F(StudioAutosaveTest, ASlidePastTheSlideBoundIsRefusedAsTheReaderWouldRefuseIt)
{
    // 100,000 slides of four lines in one text item; one more slide is one too many.
    QStringList lines;
    for (int i = 0; i < 400'000; ++i) {
        lines << QStringLiteral("Amen");
    }
    ServiceOrderDocument full;
    full.items.push_back(ServiceTextItem{{.uniqueId = QStringLiteral("long")}, lines.join(QLatin1Char('\n'))});
    state.loadFromDocument(full, {.file = std::nullopt, .recordUndo = false, .alreadyAutosaved = true});

    // A blank item has no text but still counts as one slide, which makes 100,001.
    state.addServiceItem(ServiceBlankItem{{.uniqueId = QStringLiteral("one more")}});
    EXPECT_EQ(state.serviceItems().size(), 1U);
    EXPECT_EQ(state.refusedEdit.peek(), QStringLiteral("too many slides (100,001; at most 100,000)"));
    // Fewer lines per slide would make more slides of the same text.
    SlideStyle twoLines = state.slideStyle.peek();
    twoLines.linesPerSlide = 2;
    // The style is checked against the slides it would produce and not only against its own
    // fields: 400,000 lines at two a slide make 200,000. The service keeps its four lines a slide.
    state.slideStyle.set(twoLines);
    EXPECT_EQ(state.slideStyle.peek().linesPerSlide, 4);
    EXPECT_EQ(state.refusedEdit.peek(), QStringLiteral("too many slides (200,000; at most 100,000)"));
    timers->advance(5s);
    EXPECT_TRUE(documents.saved.empty());
}

TEST_F(StudioAutosaveTest, AChangeOfSeveralSavedValuesIsAdmittedOrRefusedWhole)
{
    // 1,563 readings with the most stops a style may hold: with the service's two, 50,018 stops
    // of the 50,032 the service may hold.
    std::vector<ServiceItem> styled;
    for (int i = 0; i < 1'563; ++i) {
        styled.push_back(styledText(QStringLiteral("s%1").arg(i), 32));
    }
    ServiceOrderDocument atTotal;
    atTotal.items = styled;
    state.loadFromDocument(atTotal, {.file = std::nullopt, .recordUndo = false, .alreadyAutosaved = true});
    const SlideStyle full{.gradientStops = std::vector<GradientStopData>(32)};
    const auto stepsNow = [&] { return undoStackOf(state.historyMachine.state()).size(); };

    // Refused: the style alone would pass, the items with it would not. Nothing of it stays.
    ServiceOrderDocument tooMany = state.createCurrentDocument();
    tooMany.slideStyle = full;
    tooMany.isWidescreen = false;
    tooMany.items.push_back(styledText(QStringLiteral("one more"), 32));
    EXPECT_FALSE(state.changeDocument(tooMany));
    EXPECT_EQ(state.refusedEdit.peek(),
              QStringLiteral("too many gradient stops altogether (50,080; at most 50,032)"));
    EXPECT_EQ(state.slideStyle.peek().gradientStops.size(), 2U);
    EXPECT_TRUE(state.isWidescreen.peek());
    EXPECT_EQ(state.serviceItems.peek().size(), styled.size());
    EXPECT_EQ(stepsNow(), 0U);
    timers->advance(5s);
    EXPECT_TRUE(documents.saved.empty());

    // Admitted only as a whole: the service's style takes 30 stops more while the items give up
    // theirs; either alone first would be refused.
    ServiceOrderDocument swapped = state.createCurrentDocument();
    // The new items carry no style of their own, so the finished service holds just the 32 stops
    // of its own style. The check has to look at that end result, not at the values one after
    // another.
    swapped.slideStyle = full;
    swapped.isWidescreen = false;
    swapped.items.clear();
    for (std::size_t i = 0; i < styled.size(); ++i) {
        swapped.items.push_back(textItem(QStringLiteral("s%1").arg(i)));
    }
    // The 50,016 stops of the items plus 32 make 50,048, which is 16 too many. This shows that the
    // change below could not be made by setting the style first.
    EXPECT_FALSE(state.slideStyle.set(full)) << "the style alone passes the total";
    ASSERT_TRUE(state.changeDocument(swapped));
    EXPECT_EQ(state.slideStyle.peek(), full);
    EXPECT_FALSE(state.isWidescreen.peek());
    EXPECT_FALSE(itemCustomSlideStyle(state.serviceItems.peek().front()).has_value());
    EXPECT_EQ(stepsNow(), 1U) << "one command, one undo step";
    timers->advance(1s);
    settle();
    ASSERT_EQ(documents.saved.size(), 1U);
    EXPECT_EQ(documents.saved[0].slideStyle, full);

    // One undo brings back the style, the aspect ratio and the items together. Separate steps
    // would pass through a mix of old and new values that the service never had.
    state.undo();
    EXPECT_EQ(state.slideStyle.peek().gradientStops.size(), 2U);
    EXPECT_TRUE(state.isWidescreen.peek());
    EXPECT_EQ(state.serviceItems.peek(), styled);

    // Leaving the file detaches the service only when the change is made.
    state.currentOpenedFile.set(QStringLiteral("/services/sunday.vsp"));
    // The attached file is given up as part of the change. Dropping it before the bounds are
    // checked would leave a refused change with the old service and no file to save it to.
    EXPECT_FALSE(state.changeDocument(tooMany, StudioState::AttachedFile::leave));
    EXPECT_EQ(state.currentOpenedFile.peek(), std::optional<QString>(QStringLiteral("/services/sunday.vsp")));
    EXPECT_TRUE(state.changeDocument(swapped, StudioState::AttachedFile::leave));
    EXPECT_FALSE(state.currentOpenedFile.peek().has_value());
    EXPECT_TRUE(stateIs<DocumentDirtyPending>());
}

} // namespace
} // namespace vsp
