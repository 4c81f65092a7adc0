/*
 * Exercises the studio's state machines, both as plain transition functions from a state and an
 * event to the next state, and through machine objects that hold a current state and apply events
 * with dispatch. Tables feed single states to a transition function and compare the result by
 * value, so a refused event shows up as an unchanged state. The sequence tests build one machine
 * and dispatch in order, each check resting on the state the earlier dispatches left. There the
 * boolean result of dispatch tells an event that took effect from one that was refused.
 */
#include "StudioTestSupport.h"
#include "studio/CatalogSyncMachine.h"
#include "studio/DisplayOverrideMachine.h"
#include "studio/DocumentPersistenceMachine.h"
#include "studio/HistoryMachine.h"
#include "studio/PresentationSessionMachine.h"
#include "studio/StudioExportMachine.h"
#include "studio/WorkspacePanelsMachine.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using L = LeftSidebarTab;
using R = RightInspectorTab;

// Selecting works as a toggle: the tab that is already showing hides its panel, while a different
// tab, or the same tab on a hidden panel, shows it. The boolean in the event is the force flag.
// With it set, selecting the showing tab leaves the panel open instead of closing it.
TEST(WorkspacePanelsMachine, SelectingTheOpenTabClosesItsPanelUnlessForced)
{
    // One row gives a start state, one event and the exact state expected afterwards. The whole
    // state is compared, so a row also fails if the event touches a panel it should leave alone.
    struct Case {
        const char* name;
        WorkspacePanelsState from;
        WorkspacePanelsEvent event;
        WorkspacePanelsState to;
    };
    // The rows rely on the default values: selecting L::service hides the left panel, so that tab
    // starts selected and visible, and the toggles show that the right panel starts visible and
    // the bottom strip hidden.
    const WorkspacePanelsState initial{};
    const WorkspacePanelsState leftHidden{.leftVisible = false};
    const Case cases[] = {
        {"open tab closes", initial, SelectLeftTabRequested{L::service, false}, leftHidden},
        {"again opens", leftHidden, SelectLeftTabRequested{L::service, false}, initial},
        {"other tab while hidden shows it", leftHidden, SelectLeftTabRequested{L::slides, false},
         WorkspacePanelsState{.leftTab = L::slides}},
        {"forced open tab is refused", initial, SelectLeftTabRequested{L::service, true}, initial},
        {"right rail", initial, SelectRightTabRequested{R::history, false},
         WorkspacePanelsState{.rightTab = R::history}},
        {"right open tab closes", WorkspacePanelsState{.rightTab = R::history},
         SelectRightTabRequested{R::history, false},
         WorkspacePanelsState{.rightTab = R::history, .rightVisible = false}},
        {"toggle left", initial, ToggleLeftSidebarRequested{}, leftHidden},
        {"toggle right", initial, ToggleRightInspectorRequested{},
         WorkspacePanelsState{.rightVisible = false}},
        {"toggle bottom", initial, ToggleBottomStripRequested{}, WorkspacePanelsState{.bottomVisible = true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(transitionWorkspacePanels(c.from, c.event), c.to) << c.name;
    }

    // The right panel is visible by default, so forcing the tab that is already open changes
    // nothing, and dispatch reports that by returning false.
    WorkspacePanelsMachine machine(WorkspacePanelsState{.rightTab = R::history}, &transitionWorkspacePanels);
    EXPECT_FALSE(machine.dispatch(SelectRightTabRequested{R::history, true}));
}

// Ids are what text is parsed from, and the text form is the type name, a dot and the enumerator.
// Parsing has no failure result: an unknown id yields a default tab.
TEST(WorkspacePanelsMachine, TabIdsAndTextForms)
{
    // The word export is reserved in C++ and cannot name an enumerator, so the id differs from the
    // enumerator's name here and must be mapped by hand in both directions.
    EXPECT_EQ(tabId(R::exportTab), QStringLiteral("export"));
    EXPECT_EQ(textForm(R::templates), QStringLiteral("RightInspectorTab.templates"));
    EXPECT_EQ(textForm(L::remotes), QStringLiteral("LeftSidebarTab.remotes"));
    EXPECT_EQ(rightInspectorTabFromId(u"export"), R::exportTab);
    EXPECT_EQ(rightInspectorTabFromId(u"nope"), R::properties);
    EXPECT_EQ(leftSidebarTabFromId(u"downloads"), L::downloads);
    // Matching is case-sensitive: "downloads" is found on the line above, but "Downloads" counts
    // as unknown and falls back to the service tab.
    EXPECT_EQ(leftSidebarTabFromId(u"Downloads"), L::service);
}

// Progress and finish are refused while idle. A start is accepted whenever it changes the state,
// which includes clearing the progress text of a running export.
TEST(StudioExportMachine, ProgressAndFinishActOnlyWhileRunning)
{
    StudioExportMachine machine(StudioExportIdle{}, &transitionStudioExport);
    EXPECT_FALSE(machine.dispatch(StudioExportProgressUpdated{QStringLiteral("1/3")}));
    EXPECT_FALSE(machine.dispatch(StudioExportFinished{}));
    // The text passed with a start is dropped: the state that follows equals a running state
    // without any progress.
    EXPECT_TRUE(machine.dispatch(StudioExportStarted{QStringLiteral("ignored")}));
    EXPECT_EQ(machine.state(), StudioExportState(StudioExportRunning{}));
    // Starting again right away would give the same running state without progress, so it counts
    // as no change.
    EXPECT_FALSE(machine.dispatch(StudioExportStarted{}));
    EXPECT_TRUE(machine.dispatch(StudioExportProgressUpdated{QStringLiteral("2/3")}));
    // The same event succeeds now because the state holds "2/3". The start wipes that text, which
    // is a real change.
    EXPECT_TRUE(machine.dispatch(StudioExportStarted{}));
    EXPECT_EQ(machine.state(), StudioExportState(StudioExportRunning{}));
    EXPECT_TRUE(machine.dispatch(StudioExportFinished{}));
    EXPECT_EQ(machine.state(), StudioExportState(StudioExportIdle{}));
}

// The number of catalogue entries travels along with the sync state, so it remains known while a
// sync is running.
TEST(CatalogSyncMachine, SyncStartedKeepsTheCount)
{
    EXPECT_EQ(transitionCatalogSync(CatalogLocalReady{120}, CatalogSyncStarted{}),
              CatalogSyncState(CatalogSyncing{120}));
    // The uninitialised state has no count to carry over, so syncing begins at 0.
    EXPECT_EQ(transitionCatalogSync(CatalogUninitialized{}, CatalogSyncStarted{}),
              CatalogSyncState(CatalogSyncing{0}));
    const DateTime at = DateTime::fromFields(2025, 3, 9, 10);
    // Success takes the count from the event: the 5 held during the sync gives way to the 7
    // reported.
    EXPECT_EQ(transitionCatalogSync(CatalogSyncing{5}, CatalogSyncSucceeded{7, at}),
              CatalogSyncState(CatalogSynced{7, at}));
    EXPECT_EQ(transitionCatalogSync(CatalogSyncing{5}, CatalogSyncFallback{5, QStringLiteral("offline")}),
              CatalogSyncState(CatalogOfflineFallback{5, QStringLiteral("offline")}));
}

// The undo stack holds at most 50 snapshots, and the oldest is dropped to make room. Recording a
// new snapshot also empties the redo stack, since the undone states no longer follow from the
// current one.
TEST(HistoryMachine, CapsTheUndoStackAndEmptiesRedoOnANewSnapshot)
{
    HistoryMachine machine(HistoryEmpty{}, &transitionHistory);
    std::vector<DocumentSnapshot> recorded;
    // 51 snapshots are one more than the cap. Number 0 falls out, leaving 1 at the front and 50 at
    // the back, and the recording that overflows still returns true.
    for (int i = 0; i < 51; ++i) {
        recorded.push_back(makeSnapshot(ServiceOrderDocument{.title = QString::number(i)}));
        EXPECT_TRUE(machine.dispatch(HistorySnapshotRecorded{recorded.back()}));
    }
    const auto& undo = undoStackOf(machine.state());
    ASSERT_EQ(undo.size(), 50U);
    EXPECT_EQ(undo.front(), recorded[1]);
    EXPECT_EQ(undo.back(), recorded[50]);

    const DocumentSnapshot current = makeSnapshot(ServiceOrderDocument{.title = QStringLiteral("current")});
    // Undo takes one entry off the undo stack, 50 to 49, and puts the given current document on
    // the redo stack so that redo can return to it.
    EXPECT_TRUE(machine.dispatch(HistoryUndoRequested{current, nullptr}));
    EXPECT_EQ(undoStackOf(machine.state()).size(), 49U);
    EXPECT_EQ(redoStackOf(machine.state()), std::vector<DocumentSnapshot>{current});
    EXPECT_TRUE(machine.dispatch(HistorySnapshotRecorded{current}));
    EXPECT_TRUE(redoStackOf(machine.state()).empty());
    // The recording just before emptied the redo stack, so there is nothing left to redo.
    EXPECT_FALSE(machine.dispatch(HistoryRedoRequested{current}));
}

// With no recorded step, undo does nothing unless the event supplies a fallback document. With
// one, the current document moves to the redo stack while the undo stack stays empty.
TEST(HistoryMachine, UndoWithAnEmptyStackNeedsAFallback)
{
    const DocumentSnapshot current = makeSnapshot(ServiceOrderDocument{});
    const DocumentSnapshot fallback = makeSnapshot(ServiceOrderDocument{});
    EXPECT_EQ(transitionHistory(HistoryEmpty{}, HistoryUndoRequested{current, nullptr}),
              HistoryState(HistoryEmpty{}));
    EXPECT_EQ(transitionHistory(HistoryEmpty{}, HistoryUndoRequested{current, fallback}),
              HistoryState(HistoryAvailable{.undoStack = {}, .redoStack = {current}}));
}

// Follows the link between a service and its file, together with the time of the last save,
// through loading, editing, saving and failing.
TEST(DocumentPersistenceMachine, TransitionTable)
{
    const QString f = QStringLiteral("/services/easter.vsp");
    const QString g = QStringLiteral("/services/other.vsp");
    // The two times differ so that each row shows whether the old time s was kept or the new time
    // t taken over.
    const DateTime s = DateTime::fromFields(2025, 3, 9, 9);
    const DateTime t = DateTime::fromFields(2025, 3, 9, 10);
    struct Case {
        const char* name;
        DocumentPersistenceState from;
        DocumentPersistenceEvent event;
        DocumentPersistenceState to;
    };
    // Edits, attaching, detaching and failures keep the old time; loads and successful saves set
    // the new one. A save that succeeds without naming a file is an autosave and keeps whatever
    // link exists: from a dirty state with f it ends clean with f, from a detached one it stays
    // detached. Cancelling works on a pending autosave and is refused while saving or after an
    // error. An edit during a save is refused too, so the saving state stays as it is.
    const Case cases[] = {
        {"load with file", DocumentDetached{}, DocumentLoaded{f, t}, DocumentClean{f, t}},
        {"load without file", DocumentClean{f, s}, DocumentLoaded{std::nullopt, t}, DocumentDetached{t}},
        {"attach", DocumentDetached{s}, DocumentFileAttached{f}, DocumentClean{f, s}},
        {"attach same file is refused", DocumentClean{f, s}, DocumentFileAttached{f}, DocumentClean{f, s}},
        {"detach", DocumentClean{f, s}, DocumentDetachedRequested{}, DocumentDetached{s}},
        {"modify", DocumentClean{f, s}, DocumentModified{}, DocumentDirtyPending{f, s}},
        {"modify while saving is refused", DocumentSaving{f, s}, DocumentModified{}, DocumentSaving{f, s}},
        {"modify after error", DocumentError{f, s, QStringLiteral("x")}, DocumentModified{},
         DocumentDirtyPending{f, s}},
        {"save started", DocumentDirtyPending{std::nullopt, s}, DocumentSaveStarted{},
         DocumentSaving{std::nullopt, s}},
        {"autosave keeps the file", DocumentDirtyPending{f, s}, DocumentSaveSucceeded{std::nullopt, t},
         DocumentClean{f, t}},
        {"autosave detached", DocumentDetached{s}, DocumentSaveSucceeded{std::nullopt, t},
         DocumentDetached{t}},
        {"save to a file", DocumentDetached{s}, DocumentSaveSucceeded{g, t}, DocumentClean{g, t}},
        {"save failed", DocumentSaving{f, s}, DocumentSaveFailed{QStringLiteral("disk full")},
         DocumentError{f, s, QStringLiteral("disk full")}},
        {"cancel pending", DocumentDirtyPending{f, s}, DocumentAutosaveCancelled{}, DocumentClean{f, s}},
        {"cancel pending detached", DocumentDirtyPending{std::nullopt, s}, DocumentAutosaveCancelled{},
         DocumentDetached{s}},
        {"cancel while saving is refused", DocumentSaving{f, s}, DocumentAutosaveCancelled{},
         DocumentSaving{f, s}},
        {"cancel after error is refused", DocumentError{f, s, QStringLiteral("x")},
         DocumentAutosaveCancelled{}, DocumentError{f, s, QStringLiteral("x")}},
    };
    for (const Case& c : cases) {
        // The row's name is printed on failure, since the loop itself would not tell which row
        // broke.
        EXPECT_EQ(transitionDocumentPersistence(c.from, c.event), c.to) << c.name;
    }
}

// Blackout and whiteout exclude each other, being values of one mode.
TEST(DisplayOverrideMachine, TogglesSwitchDirectlyBetweenOverrides)
{
    using M = DisplayOverrideMode;
    DisplayOverrideMachine machine(M::normal, &transitionDisplayOverride);
    EXPECT_TRUE(machine.dispatch(ToggleBlackoutRequested{}));
    // Whiteout replaces blackout in one step, without passing through normal. Toggling the mode
    // that is already on returns to normal.
    EXPECT_TRUE(machine.dispatch(ToggleWhiteoutRequested{}));
    EXPECT_EQ(machine.state(), M::whiteout);
    EXPECT_TRUE(machine.dispatch(ToggleWhiteoutRequested{}));
    EXPECT_EQ(machine.state(), M::normal);
    // The mode is normal already, so clearing it or setting it to normal changes nothing and is
    // refused.
    EXPECT_FALSE(machine.dispatch(ClearDisplayOverride{}));
    EXPECT_FALSE(machine.dispatch(SetDisplayOverrideMode{M::normal}));
}

// Walks one machine from idle through active and closing back to idle, with the list of registered
// windows carried along the way.
TEST(PresentationSessionMachine, StartRegisterCloseAndRefusals)
{
    const PresentationWindowHandle main{1, QStringLiteral("main")};
    const PresentationWindowHandle presenter{2, QStringLiteral("presenter")};
    const PresentationWindowHandle preview{3, QStringLiteral("preview")};
    const DateTime at = DateTime::fromFields(2025, 3, 9, 10);
    using Mode = PresentationLaunchMode;

    PresentationSessionMachine machine(PresentationIdle{}, &transitionPresentationSession);
    EXPECT_TRUE(machine.dispatch(WindowRegistered{main}));
    // A window that is already registered, an id that is not known, and closing without a
    // presentation are each refused in the idle state.
    EXPECT_FALSE(machine.dispatch(WindowRegistered{main}));
    EXPECT_FALSE(machine.dispatch(WindowUnregistered{9}));
    EXPECT_FALSE(machine.dispatch(PresentationClosed{}));
    EXPECT_FALSE(machine.dispatch(ClosePresentationRequested{}));

    // The main window was registered before and is listed again in the request, yet the active
    // state holds it once.
    EXPECT_TRUE(machine.dispatch(StartPresentationRequested{Mode::presenterOnly, at, {main, presenter}}));
    EXPECT_EQ(machine.state(),
              PresentationSessionState(PresentationActive{{main, presenter}, Mode::presenterOnly, at}));
    EXPECT_TRUE(machine.dispatch(WindowRegistered{preview}));
    EXPECT_TRUE(machine.dispatch(ClosePresentationRequested{}));
    // Once closing has begun no new window may register, although unregistering still works, as
    // windows go away one by one.
    EXPECT_FALSE(machine.dispatch(WindowRegistered{PresentationWindowHandle{4, QStringLiteral("preview")}}));
    EXPECT_TRUE(machine.dispatch(WindowUnregistered{2}));
    EXPECT_EQ(machine.state(),
              PresentationSessionState(PresentationClosing{{main, preview}, Mode::presenterOnly, at}));
    EXPECT_TRUE(machine.dispatch(PresentationClosed{}));
    // Returning to idle drops the preview window although it was never unregistered. The main
    // window stays, ready for the next start.
    EXPECT_EQ(machine.state(), PresentationSessionState(PresentationIdle{{main}}));

    // A presentation window left registered in the idle state blocks a new start.
    PresentationSessionMachine stale(PresentationIdle{{main, presenter}}, &transitionPresentationSession);
    EXPECT_FALSE(stale.dispatch(StartPresentationRequested{Mode::dualSideBySide, at, {}}));
}

} // namespace
} // namespace vsp
