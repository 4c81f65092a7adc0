/*
 * Drives StudioState through its public values and methods, with fake services and a hand-moved
 * clock in place of disk, database and network. Values that look like plain properties are partly
 * backed by the state machines, so the tests set one and read the effect through another or
 * through the machine's state. Edits flow from the service items into history, the pending
 * autosave and the compiled slides. Asynchronous work is waited for explicitly, and autosave runs
 * when a test advances the clock.
 */
#include "studio/StudioState.h"

#include "StudioTestSupport.h"
#include "hymns/SlideCompiler.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace vsp::test;

// Each test gets fresh timers and documents. The test body declares its own StudioState, which is
// destroyed before these members, so the services it uses outlive it.
class StudioStateTest : public ::testing::Test {
protected:
    // Time stands still at 9:00:00 until a test advances it, so a pending autosave can be counted
    // without a race.
    std::shared_ptr<ManualTimers> timers =
        std::make_shared<ManualTimers>(DateTime::fromFields(2025, 3, 9, 9, 0, 0));
    FakeDocuments documents;
    // Wires the fake documents and the scheduler and leaves the catalogue and account services at
    // their defaults; tests that need those fill them in on the returned copy. The scheduler is
    // passed by address, so timers must stay alive as long as any state built from it.
    StudioServices services()
    {
        StudioServices s;
        s.documents = documents.services();
        s.scheduler = &timers->scheduler;
        return s;
    }
};

// Pins the values a new state has before anything is loaded. Saved services and the interface
// start from these, so a changed default shows up here first.
TEST_F(StudioStateTest, StartsWithTheDefaults)
{
    StudioState state(services());
    EXPECT_TRUE(state.hymnCatalog().empty());
    EXPECT_TRUE(state.serviceItems().empty());
    EXPECT_EQ(state.activeSlideIndex(), 0);
    EXPECT_TRUE(state.isWidescreen());
    EXPECT_EQ(state.globalDefaultViewMode(), QStringLiteral("images"));
    EXPECT_EQ(state.transitionType(), QStringLiteral("none"));
    EXPECT_EQ(state.transitionDirection(), QStringLiteral("left"));
    EXPECT_EQ(state.transitionOrientation(), QStringLiteral("vertical"));
    EXPECT_EQ(state.transitionInOut(), QStringLiteral("out"));
    EXPECT_FALSE(state.transitionThroughBlack());
    EXPECT_EQ(state.transitionSpeed(), QStringLiteral("med"));
    EXPECT_FALSE(state.advanceOnTime());
    EXPECT_EQ(state.advanceTimeSec(), 5.0);
    EXPECT_EQ(state.themeMode(), ThemeMode::dark);
    EXPECT_EQ(state.slideStyle(), SlideStyle{});
    EXPECT_EQ(state.sheetMusicStyle(), SheetMusicStyle{});
    // A new service is detached from any file and has no save time.
    EXPECT_EQ(state.documentPersistenceMachine.state(), DocumentPersistenceState(DocumentDetached{}));
    EXPECT_FALSE(state.isPresenting());
    EXPECT_FALSE(state.canUndo());
    EXPECT_FALSE(state.canRedo());
    EXPECT_EQ(state.exportProgressText(), QString());
    // Constructing starts no autosave.
    EXPECT_EQ(timers->activeCount(), 0);
}

// An end-of-service item stays last: added items are inserted in front of the first one found. It
// is recognised by its label, ignoring case and surrounding blanks, or by its id.
TEST_F(StudioStateTest, NewItemsGoBeforeTheFirstEndOfServiceItem)
{
    struct Case {
        const char* name;
        ServiceItem end;
    };
    // The first row has an ordinary id and matches by label, the other two have an ordinary label
    // and match by id, so each way of recognising the item is tested alone.
    const Case cases[] = {
        {"label in any case with blanks",
         textItem(QStringLiteral("t9"), QStringLiteral("  End Of SERVICE "))},
        {"id end_of_service", textItem(QStringLiteral("end_of_service_1"), QStringLiteral("Goodbye"))},
        {"id end_service", textItem(QStringLiteral("end_service"), QStringLiteral("Goodbye"))},
    };
    for (const Case& c : cases) {
        StudioState state(services());
        // The list holds a second end item at index 3. The new item must land at index 2, before
        // the first of them; inserting before the last would put it at 3.
        state.serviceItems.set({textItem(QStringLiteral("a")), textItem(QStringLiteral("b")), c.end,
                                textItem(QStringLiteral("end_service_2"))});
        // Counted after the list is set, so that a step recorded by the set itself is not taken
        // for one recorded by the add.
        const std::size_t steps = undoStackOf(state.historyMachine.state()).size();
        state.addServiceItem(textItem(QStringLiteral("new")));
        EXPECT_EQ(itemUniqueId(state.serviceItems()[2]), QStringLiteral("new")) << c.name;
        EXPECT_EQ(state.selectedServiceItemId(), QStringLiteral("new")) << c.name;
        EXPECT_EQ(undoStackOf(state.historyMachine.state()).size(), steps + 1) << c.name;
    }
}

// Adding several items is one undoable step, however many there are.
TEST_F(StudioStateTest, AddServiceItemsUsesOneSnapshotAndSelectsTheLast)
{
    StudioState state(services());
    // An empty list must leave no trace: no undo step that would appear to do nothing, and no
    // selection.
    state.addServiceItems({});
    EXPECT_TRUE(std::holds_alternative<HistoryEmpty>(state.historyMachine.state()));
    EXPECT_FALSE(state.selectedServiceItemId().has_value());

    state.serviceItems.set(
        {textItem(QStringLiteral("a")), textItem(QStringLiteral("end"), QStringLiteral("end of service"))});
    const std::size_t steps = undoStackOf(state.historyMachine.state()).size();
    // Both items go in front of the end item in the order given, and the last one added, b,
    // becomes the selected one.
    state.addServiceItems({hymnItem(QStringLiteral("h1")), textItem(QStringLiteral("b"))});
    EXPECT_EQ(idsOf(state.serviceItems()),
              (std::vector<QString>{QStringLiteral("a"), QStringLiteral("h1"), QStringLiteral("b"),
                                    QStringLiteral("end")}));
    EXPECT_EQ(state.selectedServiceItemId(), QStringLiteral("b"));
    EXPECT_EQ(undoStackOf(state.historyMachine.state()).size(), steps + 1);
}

// Loading takes over the document's settings, items and save time. Whether a file is passed
// decides if the service is attached to it.
TEST_F(StudioStateTest, LoadFromDocumentAttachesOrDetachesAndResetsTheSlide)
{
    StudioState state(services());
    const DateTime savedAt = DateTime::fromFields(2025, 3, 1, 18, 30);
    const ServiceOrderDocument document{
        .isWidescreen = false,
        .globalDefaultViewMode = QStringLiteral("lyrics"),
        .globalDefaultTransitionType = QStringLiteral("fade"),
        .globalDefaultAdvanceTimeSec = 8.0,
        .items = {textItem(QStringLiteral("a"))},
        .savedAt = savedAt,
    };
    // Starts from a slide index other than 0, so that the reset after the load is visible.
    state.activeSlideIndex.set(4);
    state.selectedServiceItemId.set(QStringLiteral("kept"));

    // An empty service records no snapshot.
    state.loadFromDocument(document, {.file = QStringLiteral("/services/easter.vsp")});
    // The state had no items before this load, so there was nothing worth an undo step.
    EXPECT_TRUE(std::holds_alternative<HistoryEmpty>(state.historyMachine.state()));
    // Attached, and the autosave of the loaded service follows.
    EXPECT_EQ(state.documentPersistenceMachine.state(),
              DocumentPersistenceState(DocumentDirtyPending{QStringLiteral("/services/easter.vsp"), savedAt}));
    EXPECT_EQ(state.currentOpenedFile(), QStringLiteral("/services/easter.vsp"));
    // The save time comes from the document, not from the clock, which stands eight days later.
    EXPECT_EQ(state.lastSavedTime(), savedAt);
    EXPECT_EQ(state.activeSlideIndex(), 0);
    // The selection is left alone by a load, even though no loaded item has this id.
    EXPECT_EQ(state.selectedServiceItemId(), QStringLiteral("kept"));
    EXPECT_FALSE(state.isWidescreen());
    EXPECT_EQ(state.globalDefaultViewMode(), QStringLiteral("lyrics"));
    EXPECT_EQ(state.transitionType(), QStringLiteral("fade"));
    EXPECT_EQ(state.advanceTimeSec(), 8.0);
    EXPECT_EQ(state.serviceItems(), document.items);

    // Moves off slide 0 again, so the second load has to reset the index as well.
    state.activeSlideIndex.set(2);
    state.loadFromDocument(document);
    // This time a service with an item was being replaced, so it was recorded and undo can return
    // to it.
    EXPECT_EQ(undoStackOf(state.historyMachine.state()).size(), 1U);
    // Loading without a file drops the link to the earlier one, while the save time is still the
    // document's.
    EXPECT_EQ(state.documentPersistenceMachine.state(),
              DocumentPersistenceState(DocumentDirtyPending{std::nullopt, savedAt}));
    EXPECT_EQ(state.activeSlideIndex(), 0);
    // One autosave of the loaded service follows the loads.
    EXPECT_EQ(timers->activeCount(), 1);
    // One second is enough for the autosave to fall due. The save completes asynchronously, hence
    // the settle before looking at the result.
    timers->advance(std::chrono::seconds(1));
    settle();
    ASSERT_EQ(documents.saved.size(), 1U);
    EXPECT_EQ(documents.saved[0].items, document.items);
}

// These properties have no storage of their own to set freely: each write becomes an event for a
// machine, which may refuse it, and each read is derived from the machine's state.
TEST_F(StudioStateTest, MachineBackedValuesDispatchTheirEvents)
{
    StudioState state(services());
    state.isLiveWhiteout.set(true);
    // Turning blackout off while whiteout is on must not clear the whiteout, since both are views
    // of one mode.
    state.isLiveBlackout.set(false);
    EXPECT_TRUE(state.isLiveWhiteout());
    state.isLiveBlackout.set(true);
    // The first call returns the value object and the second reads its content.
    EXPECT_EQ(state.displayOverrideMode()(), DisplayOverrideMode::blackout);
    EXPECT_FALSE(state.isLiveWhiteout());
    state.toggleBlackout();
    EXPECT_EQ(state.displayOverrideMode()(), DisplayOverrideMode::normal);

    // Progress text set while no export is running is refused, and setting it does not start an
    // export either. The same text is accepted once the export has started.
    state.exportProgressText.set(QStringLiteral("Slide 1 of 9"));
    EXPECT_FALSE(state.isExportingPptx());
    state.isExportingPptx.set(true);
    state.exportProgressText.set(QStringLiteral("Slide 1 of 9"));
    EXPECT_EQ(state.exportProgressText(), QStringLiteral("Slide 1 of 9"));
    state.isExportingPptx.set(false);
    // Ending the export discards its text, because idle has no place for it.
    EXPECT_EQ(state.exportProgressText(), QString());

    const DateTime t = DateTime::fromFields(2025, 3, 9, 9, 30);
    // Setting a file on a detached service attaches it, and setting the time then updates the
    // state, which ends up clean with both.
    state.currentOpenedFile.set(QStringLiteral("/s/a.vsp"));
    state.lastSavedTime.set(t);
    EXPECT_EQ(state.documentPersistenceMachine.state(),
              DocumentPersistenceState(DocumentClean{QStringLiteral("/s/a.vsp"), t}));
    // A missing time is ignored, so the last known save time cannot be erased this way.
    state.lastSavedTime.set(std::nullopt);
    EXPECT_EQ(state.lastSavedTime(), t);
    state.currentOpenedFile.set(std::nullopt);
    // Clearing the file detaches the service but keeps the time of the last save.
    EXPECT_EQ(state.documentPersistenceMachine.state(), DocumentPersistenceState(DocumentDetached{t}));
}

// Closing has two steps, and they matter here: the request already ends isPresenting, but the
// override is cleared when the presentation has actually closed.
TEST_F(StudioStateTest, EndingAPresentationClearsTheOverride)
{
    StudioState state(services());
    state.presentationSessionMachine.dispatch(WindowRegistered{{1, QStringLiteral("main")}});
    state.presentationSessionMachine.dispatch(StartPresentationRequested{
        PresentationLaunchMode::dualSideBySide, timers->now(), {{2, QStringLiteral("presenter")}}});
    EXPECT_TRUE(state.isPresenting());
    state.toggleBlackout();
    state.presentationSessionMachine.dispatch(ClosePresentationRequested{});
    EXPECT_FALSE(state.isPresenting());
    // The windows may still be on screen while closing, so the blackout holds until then.
    EXPECT_TRUE(state.isLiveBlackout());
    state.presentationSessionMachine.dispatch(PresentationClosed{});
    EXPECT_FALSE(state.isLiveBlackout());
    // The presenter window goes away with the presentation, while the main window remains
    // registered.
    EXPECT_EQ(presentationWindows(state.presentationSessionMachine.state()),
              (std::vector<PresentationWindowHandle>{{1, QStringLiteral("main")}}));
}

// Clearing removes the items and the link to the file but keeps the service's settings. Undo
// restores both items and link, so the link has to be remembered along with the snapshot.
TEST_F(StudioStateTest, ClearServiceLeavesTheFileAndUndoBringsItBack)
{
    StudioState state(services());
    const QString file = QStringLiteral("/services/last-week.vsp");
    state.loadFromDocument(ServiceOrderDocument{.items = {textItem(QStringLiteral("a"))}}, {.file = file});
    state.transitionType.set(QStringLiteral("push"));
    state.clearService();
    EXPECT_TRUE(state.serviceItems().empty());
    EXPECT_EQ(state.transitionType(), QStringLiteral("push"));
    EXPECT_EQ(state.currentOpenedFile(), std::nullopt);
    // The emptied service is a change still to be autosaved, now without a file. Dropping the link
    // first keeps that save from being tied to last week's file.
    EXPECT_TRUE(std::holds_alternative<DocumentDirtyPending>(state.documentPersistenceMachine.state()));
    state.undo();
    EXPECT_EQ(idsOf(state.serviceItems()), std::vector<QString>{QStringLiteral("a")});
    EXPECT_EQ(state.currentOpenedFile(), file);
    EXPECT_TRUE(std::holds_alternative<DocumentDirtyPending>(state.documentPersistenceMachine.state()))
        << "the file does not hold what undo brought back";
    // Redo repeats the whole clearing, including the loss of the file link.
    state.redo();
    EXPECT_TRUE(state.serviceItems().empty());
    EXPECT_EQ(state.currentOpenedFile(), std::nullopt);
}

// A hymn whose id is not yet in the catalogue goes to the front; one with a known id is replaced
// where it stands.
TEST_F(StudioStateTest, CustomHymnsKeepTheirPlaceOrComeFirst)
{
    StudioAccountServices accounts;
    QStringList entitled;
    // The callbacks write into local lists by reference. Those lists are declared before the state
    // and so outlive it.
    accounts.addCustomEntitlement = [&](const QString& id) { entitled.append(id); };
    StudioCatalogServices catalog;
    QStringList deleted;
    catalog.deleteCustomHymnFromDatabase = [&](const QString& id) {
        deleted.append(id);
        return QtFuture::makeReadyFuture();
    };
    catalog.getCachedHymnIds = [] { return QtFuture::makeReadyFuture(QSet<QString>{QStringLiteral("x")}); };
    StudioServices s = services();
    s.accounts = accounts;
    s.catalog = catalog;
    StudioState state(s);

    const HymnMetadata a{.id = QStringLiteral("a"), .title = QStringLiteral("A")};
    const HymnMetadata b{.id = QStringLiteral("b"), .title = QStringLiteral("B")};
    const HymnMetadata custom{
        .id = QStringLiteral("custom_1"), .title = QStringLiteral("Mine"), .isCustom = true};
    state.hymnCatalog.set({a, b});
    state.addOrUpdateCustomHymn(custom);
    // After the first call the order is custom_1, a, b. This one replaces b at index 2, so the
    // size stays 3 instead of growing to 4.
    state.addOrUpdateCustomHymn(HymnMetadata{.id = QStringLiteral("b"), .title = QStringLiteral("B2")});
    ASSERT_EQ(state.hymnCatalog().size(), 3U);
    EXPECT_EQ(state.hymnCatalog()[0], custom);
    EXPECT_EQ(state.hymnCatalog()[2].title, QStringLiteral("B2"));
    // A hymn that was added counts as cached at once, without asking the catalogue service again.
    EXPECT_TRUE(state.cachedHymnIds().contains(QStringLiteral("custom_1")));
    // Both calls grant an entitlement, the update as well as the addition.
    EXPECT_EQ(entitled, (QStringList{QStringLiteral("custom_1"), QStringLiteral("b")}));

    // Removal goes through the database and so returns a future. When it has finished, the hymn is
    // gone from the database, the catalogue and the cached ids.
    QFuture<void> removing = state.removeCustomHymn(QStringLiteral("custom_1"));
    ASSERT_TRUE(waitFor([&] { return removing.isFinished(); }));
    EXPECT_EQ(deleted, QStringList{QStringLiteral("custom_1")});
    EXPECT_EQ(state.hymnCatalog().size(), 2U);
    EXPECT_FALSE(state.cachedHymnIds().contains(QStringLiteral("custom_1")));

    QFuture<void> refreshing = state.refreshCachedHymns();
    ASSERT_TRUE(waitFor([&] { return refreshing.isFinished(); }));
    // Refreshing replaces the whole set with what the service reports and does not merge it with
    // the old ids.
    EXPECT_EQ(state.cachedHymnIds(), QSet<QString>{QStringLiteral("x")});
}

// Catalogue and account fakes for init, which record what they were called with. The callbacks
// capture this, so the object must stay where it is and outlive the state that uses them.
struct InitFakes {
    HymnCatalog builtIn{HymnMetadata{.id = QStringLiteral("cnmr_1"), .number = QStringLiteral("1")},
                        HymnMetadata{.id = QStringLiteral("cnmr_2"), .number = QStringLiteral("2")}};
    HymnCatalog custom{HymnMetadata{.id = QStringLiteral("custom_9"), .isCustom = true}};
    std::optional<HymnCatalog> remote;
    // Lets a test decide when the remote catalogue arrives, so it can look at the state while the
    // sync is still open. The future handed out stays unfinished until finishRemote.
    std::shared_ptr<QPromise<std::optional<HymnCatalog>>> remotePromise =
        std::make_shared<QPromise<std::optional<HymnCatalog>>>();
    QStringList entitlements;
    std::optional<HymnCatalog> accountCatalog;
    std::optional<HymnCatalog> cnmFetched;
    int purges = 0;

    // The local lookups return futures that are ready at once, leaving the remote sync as the one
    // step that waits for the test.
    StudioCatalogServices catalog()
    {
        StudioCatalogServices c;
        c.loadLocalCatalog = [this] { return QtFuture::makeReadyFuture(builtIn); };
        c.loadAllCustomHymnsFromDatabase = [this] { return QtFuture::makeReadyFuture(custom); };
        c.purgeInvalidCachedHymns = [this] {
            ++purges;
            return QtFuture::makeReadyFuture(QSet<QString>{});
        };
        c.getCachedHymnIds = [] {
            return QtFuture::makeReadyFuture(QSet<QString>{QStringLiteral("cnmr_1")});
        };
        c.syncRemoteCatalog = [this] {
            remotePromise->start();
            return remotePromise->future();
        };
        return c;
    }
    StudioAccountServices accounts()
    {
        StudioAccountServices a;
        a.addCustomEntitlements = [this](const QStringList& ids) { entitlements = ids; };
        a.init = [this](const HymnCatalog& c) { accountCatalog = c; };
        a.isCnmLoggedIn = [] { return true; };
        a.fetchCnmPurchases = [this](const HymnCatalog& c) { cnmFetched = c; };
        return a;
    }
    // The result has to be added before the promise is finished, because a finished promise
    // accepts no more results.
    void finishRemote(std::optional<HymnCatalog> result)
    {
        remotePromise->addResult(std::move(result));
        remotePromise->finish();
    }
};

// Init completes without waiting for the remote catalogue. The first half checks the state at that
// point, the second what the late answer changes.
TEST_F(StudioStateTest, InitLoadsTheCatalogueRestoresTheAutosaveAndSyncs)
{
    InitFakes fakes;
    documents.autosaved = ServiceOrderDocument{.title = QStringLiteral("Autosave"),
                                               .globalDefaultTransitionType = QStringLiteral("wipe"),
                                               .items = {textItem(QStringLiteral("restored"))}};
    StudioServices s = services();
    s.catalog = fakes.catalog();
    s.accounts = fakes.accounts();
    StudioState state(s);

    QFuture<void> init = state.init();
    ASSERT_TRUE(waitFor([&] { return init.isFinished(); }));
    EXPECT_EQ(documents.usageStarts, 1);
    EXPECT_EQ(fakes.purges, 1);
    // One custom hymn and two built-in ones make three, with the custom hymn in front.
    ASSERT_EQ(state.hymnCatalog().size(), 3U);
    EXPECT_EQ(state.hymnCatalog()[0].id, QStringLiteral("custom_9"));
    // Entitlements are granted for the custom hymns alone, whereas the account service receives
    // the whole merged catalogue.
    EXPECT_EQ(fakes.entitlements, QStringList{QStringLiteral("custom_9")});
    EXPECT_EQ(fakes.accountCatalog, state.hymnCatalog());
    EXPECT_EQ(state.cachedHymnIds(), QSet<QString>{QStringLiteral("cnmr_1")});
    EXPECT_EQ(idsOf(state.serviceItems()), std::vector<QString>{QStringLiteral("restored")});
    EXPECT_EQ(state.transitionType(), QStringLiteral("wipe"));
    // Restoring is not an edit the user could undo, so it appears as a checkpoint and leaves the
    // history empty.
    EXPECT_TRUE(std::holds_alternative<HistoryEmpty>(state.historyMachine.state()));
    EXPECT_EQ(titlesOf(state.checkpoints()), std::vector<QString>{QStringLiteral("Initial Session Restore")});
    EXPECT_TRUE(std::holds_alternative<DocumentDetached>(state.documentPersistenceMachine.state()));
    // The remote promise is still open, so the sync is running with the three local entries as its
    // count.
    EXPECT_EQ(state.catalogSyncMachine.state(), CatalogSyncState(CatalogSyncing{3}));
    // Restoring starts no autosave.
    EXPECT_EQ(timers->activeCount(), 0);

    // The remote list replaces the built-in entries; the custom ones stay, also one added since.
    state.addOrUpdateCustomHymn(HymnMetadata{.id = QStringLiteral("custom_10"), .isCustom = true});
    const HymnCatalog remote{HymnMetadata{.id = QStringLiteral("r1")},
                             HymnMetadata{.id = QStringLiteral("r2")}};
    fakes.finishRemote(remote);
    ASSERT_TRUE(
        waitFor([&] { return std::holds_alternative<CatalogSynced>(state.catalogSyncMachine.state()); }));
    std::vector<QString> ids;
    for (const HymnMetadata& e : state.hymnCatalog()) {
        ids.push_back(e.id);
    }
    // custom_10 was added while the sync was open and is kept, so the merge must read the
    // catalogue as it is when the answer arrives and not as it was at the start. Both built-in
    // entries are gone.
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("custom_10"), QStringLiteral("custom_9"),
                                         QStringLiteral("r1"), QStringLiteral("r2")}));
    // The purchases are looked up with the remote list alone, without the custom hymns.
    EXPECT_EQ(fakes.cnmFetched, remote);
    // Two custom and two remote entries: the count covers the merged catalogue, not just the two
    // that were received.
    EXPECT_EQ(catalogCount(state.catalogSyncMachine.state()), 4);
}

// An autosave without items is not worth restoring, and an empty remote answer must not wipe out
// the local catalogue.
TEST_F(StudioStateTest, InitWithAnEmptyAutosaveAndAnEmptyRemoteCatalogue)
{
    InitFakes fakes;
    documents.autosaved = ServiceOrderDocument{.items = {}};
    documents.refusedCopies = {QStringLiteral("/support/autosave_service.json.refused-0123456789ab")};
    StudioServices s = services();
    s.catalog = fakes.catalog();
    StudioState state(s);
    // The list fills during init and is empty before it.
    EXPECT_TRUE(state.refusedAutosaveCopies().isEmpty());
    QFuture<void> init = state.init();
    ASSERT_TRUE(waitFor([&] { return init.isFinished(); }));
    EXPECT_TRUE(state.checkpoints().empty());
    EXPECT_TRUE(state.serviceItems().empty());
    // The copies the restore kept reach the studio, for the window to tell the user.
    EXPECT_EQ(state.refusedAutosaveCopies(), documents.refusedCopies);

    fakes.finishRemote(HymnCatalog{});
    // Waits for any state other than syncing, so a wrong outcome fails in the comparison below
    // with both states shown and not as a timeout here.
    ASSERT_TRUE(
        waitFor([&] { return !std::holds_alternative<CatalogSyncing>(state.catalogSyncMachine.state()); }));
    // The empty answer is handled like being offline: the three local entries stay, and the reason
    // is kept in the state.
    EXPECT_EQ(state.catalogSyncMachine.state(),
              CatalogSyncState(CatalogOfflineFallback{3, QStringLiteral("Empty remote catalog response")}));
    EXPECT_EQ(state.hymnCatalog().size(), 3U);
}

// An exception in one step skips the steps after it and reaches the caller through the future.
TEST_F(StudioStateTest, AFailingInitStepEndsInit)
{
    StudioCatalogServices catalog;
    catalog.loadAllCustomHymnsFromDatabase = [] {
        return QtFuture::makeExceptionalFuture<HymnCatalog>(
            std::make_exception_ptr(std::runtime_error("db gone")));
    };
    // This item would appear if init went on to the restore after the custom hymns failed to load.
    documents.autosaved = ServiceOrderDocument{.items = {textItem(QStringLiteral("never"))}};
    StudioServices s = services();
    s.catalog = catalog;
    StudioState state(s);
    QFuture<void> init = state.init();
    ASSERT_TRUE(waitFor([&] { return init.isFinished(); }));
    // A future that holds an exception also counts as finished, so the wait above does not reveal
    // the failure. Waiting on the future rethrows it.
    EXPECT_THROW(init.waitForFinished(), std::runtime_error);
    EXPECT_TRUE(state.serviceItems().empty());
    // The remote sync was not started either.
    EXPECT_EQ(state.catalogSyncMachine.state(), CatalogSyncState(CatalogUninitialized{}));
}

// Usage is recorded when a slide of a hymn goes live, which takes both a running presentation and
// a live slide that belongs to the hymn. Selection alone does not count.
TEST_F(StudioStateTest, LiveUsageRecordsEveryHymnWhoseSlideGoesLive)
{
    StudioState state(services());
    ServiceHymnItem first = hymnItem(QStringLiteral("h1"));
    // The record takes its licence number and its stakeholders from these footers.
    first.customFooters = QMap<QString, QString>{{QStringLiteral("ccli"), QStringLiteral("CCLI 1234")},
                                                 {QStringLiteral("author"), QStringLiteral("H. F. Lyte")}};
    const ServiceHymnItem second = hymnItem(QStringLiteral("h2"), QStringLiteral("342"));
    state.serviceItems.set({textItem(QStringLiteral("t1")), first, second});
    // Looks the index up in the compiled slides, so the test does not depend on how many slides an
    // item yields.
    const auto firstSlideOf = [&](const QString& itemId) {
        const CompiledSlideList& slides = *state.presentationSlides.peek();
        for (std::size_t i = 0; i < slides.size(); ++i) {
            if (slides[i].serviceItemId == itemId) {
                return static_cast<int>(i);
            }
        }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // added and 0 is returned to let the test go on.
        ADD_FAILURE() << "no slide of " << itemId.toStdString();
        return 0;
    };
    const int firstHymn = firstSlideOf(QStringLiteral("h1"));
    const int secondHymn = firstSlideOf(QStringLiteral("h2"));

    // Selecting in the sidebar is not presenting.
    state.selectedServiceItemId.set(QStringLiteral("h1"));
    EXPECT_TRUE(documents.recorded.empty());

    // Live on the text slide: nothing, whatever is selected.
    state.presentationSessionMachine.dispatch(
        StartPresentationRequested{PresentationLaunchMode::previewOnly, timers->now(), {}});
    // Slide 0 belongs to the text item, although h1 is the selected item.
    ASSERT_EQ(state.activeSlideIndex.peek(), 0);
    EXPECT_TRUE(documents.recorded.empty());

    // The arrows move the live slide while the sidebar keeps its selection: each hymn that goes
    // live is recorded.
    state.activeSlideIndex.set(firstHymn);
    ASSERT_EQ(documents.recorded.size(), 1U);
    // No file is open yet, so the record carries the default service title.
    EXPECT_EQ(documents.recorded[0], (HymnPresentationRecord{.ccliNumber = QStringLiteral("CCLI 1234"),
                                                             .metadata = first.metadata,
                                                             .portionCount = 3,
                                                             .serviceTitle = QStringLiteral("Vespra Service"),
                                                             .stakeholders = QStringLiteral("H. F. Lyte")}));
    // The title is the file name without its last suffix. The dot inside the name must survive:
    // cutting at the first one would leave just "Easter".
    state.currentOpenedFile.set(QStringLiteral("/home/ana/Services/Easter.morning.vsp"));
    state.activeSlideIndex.set(secondHymn);
    ASSERT_EQ(documents.recorded.size(), 2U);
    EXPECT_EQ(documents.recorded.back().metadata, second.metadata);
    EXPECT_EQ(documents.recorded.back().serviceTitle, QStringLiteral("Easter.morning"))
        << "filed under the file's name, as the scan of saved services files it";
    EXPECT_EQ(state.usageServiceTitle(), QStringLiteral("Easter.morning"));

    state.presentationSessionMachine.dispatch(PresentationClosed{});
    state.activeSlideIndex.set(firstHymn);
    EXPECT_EQ(documents.recorded.size(), 2U) << "not live any more";
}

// Compiled slides are kept in runs, one for each source item. After an edit, the runs of untouched
// items are reused, and the result must still equal a full compile.
TEST_F(StudioStateTest, AnEditSharesTheSlidesOfTheItemsItLeftAlone)
{
    StudioState state(services());
    std::vector<ServiceItem> items;
    // Six lines at four to a slide give each item two slides, eight in all: t0 has 0 and 1, t1 has
    // 2 and 3, t2 has 4 and 5, t3 has 6 and 7.
    for (int i = 0; i < 4; ++i) {
        ServiceTextItem item = textItem(QStringLiteral("t%1").arg(i));
        item.content = QStringLiteral("a\nb\nc\nd\ne\nf");
        items.push_back(item);
    }
    state.serviceItems.set(items);
    // Finds the run compiled from the item with this id, or returns an empty run when there is
    // none.
    const auto runOf = [](const CompiledSlideList& slides, const QString& id) {
        for (const CompiledSlideList::Run& run : slides.runs()) {
            if (run->source && itemUniqueId(*run->source) == id) {
                return run;
            }
        }
        return CompiledSlideList::Run();
    };
    const auto sharedIds = [&](const CompiledSlideList& a, const CompiledSlideList& b) {
        QStringList ids;
        for (int i = 0; i < 4; ++i) {
            const QString id = QStringLiteral("t%1").arg(i);
            // Runs are compared as pointers, so equal means the very same run and not one with the
            // same content. The null check keeps two missing runs from passing as shared.
            if (runOf(a, id) != nullptr && runOf(a, id) == runOf(b, id)) {
                ids.append(id);
            }
        }
        return ids;
    };
    // Compiles everything from scratch as the reference, because reuse may save work but must not
    // change the result.
    const auto fullCompile = [&] {
        return CompiledSlideList(compilePresentationSlides(state.serviceItems.peek(), state.slideStyle.peek()));
    };
    state.activeSlideIndex.set(5); // the second slide of t2, four lines to a slide

    // Holding the pointer keeps the old list alive after the edit replaces it, so the two can be
    // compared.
    const std::shared_ptr<const CompiledSlideList> before = state.presentationSlides.get();
    const QString live = (*before)[5].uniqueId;
    state.edit(QStringLiteral("t2:content"), [&] {
        std::vector<ServiceItem> next = state.serviceItems.peek();
        // A seventh line turns t2 into slides of four and three lines. It still has two slides,
        // and the first lines of its second slide are unchanged.
        std::get<ServiceTextItem>(next[2]).content += QStringLiteral("\ng");
        state.serviceItems.set(std::move(next));
    });
    const std::shared_ptr<const CompiledSlideList> typed = state.presentationSlides.get();
    EXPECT_EQ(*typed, fullCompile());
    // Only t2 is missing here: its run was compiled anew, the other three were carried over.
    EXPECT_EQ(sharedIds(*before, *typed), QStringList({"t0", "t1", "t3"}));
    EXPECT_EQ((*typed)[static_cast<std::size_t>(state.activeSlideIndex.get())].uniqueId, live)
        << "the live slide stays";

    state.undo();
    const std::shared_ptr<const CompiledSlideList> undone = state.presentationSlides.get();
    // Undo brings back equal slides. Sharing is then measured against the list just before the
    // undo, where again only t2 differs.
    EXPECT_EQ(*undone, *before);
    EXPECT_EQ(sharedIds(*typed, *undone), QStringList({"t0", "t1", "t3"}));

    SlideStyle style = state.slideStyle.peek();
    // Three lines to a slide also gives two slides an item, so the slide count alone would not
    // reveal a stale run; the comparison with the full compile does.
    style.linesPerSlide = 3;
    state.slideStyle.set(style);
    const std::shared_ptr<const CompiledSlideList> restyled = state.presentationSlides.get();
    EXPECT_EQ(*restyled, fullCompile());
    EXPECT_TRUE(sharedIds(*undone, *restyled).isEmpty()) << "every item reads the service's style";
}

} // namespace
} // namespace vsp
