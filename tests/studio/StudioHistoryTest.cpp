/*
 * Checks how StudioState records, merges, undoes and redoes changes to a service, and how
 * checkpoints, templates, file attachment and autosave behave alongside that history. The fixture
 * gives a real state a hand-driven scheduler and fake document services, so pauses and saves
 * happen when a test advances the timers. Tests set a starting point with a load that records
 * nothing, make changes, then look at the undo stack's size and compare whole saved documents. The
 * two table tests run their rows on one shared state, so they measure how far the stack grows and
 * not its absolute size.
 */
#include "StudioTestSupport.h"
#include "studio/StudioState.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace vsp::test;

// Public: the tables' lambdas reach the fixture through a reference to it.
class StudioHistoryTest : public ::testing::Test {
public:
    // Must stay above state, whose initializer takes a pointer to this scheduler. Members are
    // built in declaration order and destroyed in reverse, so the timers also outlive the state
    // that points to them.
    std::shared_ptr<ManualTimers> timers =
        std::make_shared<ManualTimers>(DateTime::fromFields(2025, 3, 9, 9, 5, 3));
    FakeDocuments documents;
    // The lambda runs at once, while the fixture is being built, and reads documents and timers.
    // Moving either below state would make it read a member that is not yet constructed.
    StudioState state{[this] {
        StudioServices s;
        s.documents = documents.services();
        s.scheduler = &timers->scheduler;
        return s;
    }()};

    /// The service becomes these text items as a loaded document does: no undo step.
    void setItems(std::initializer_list<const char*> ids)
    {
        // Starting from the current document keeps the styles, transition and timing as they are,
        // so only the items differ after the load.
        ServiceOrderDocument document = state.createCurrentDocument();
        document.items.clear();
        for (const char* id : ids) {
            document.items.push_back(textItem(QString::fromLatin1(id)));
        }
        state.loadFromDocument(document, {.file = std::nullopt, .recordUndo = false});
    }

    // Counts recorded steps only. canUndo() can be true while this is 0, because undo can also
    // fall back to checkpoints.
    std::size_t undoSteps() const { return undoStackOf(state.historyMachine.state()).size(); }

    /// The saved document as it is now, without the time it was made.
    ServiceOrderDocument saved() const
    {
        ServiceOrderDocument document = state.createCurrentDocument();
        // With the time cleared, two documents compare equal exactly when their content does,
        // whenever they were made.
        document.savedAt = DateTime();
        return document;
    }
};

// Every value the saved document holds records the step of its own change, whoever sets it:
// one step, which undo takes back whole and redo brings again.
TEST_F(StudioHistoryTest, EveryChangeOfASavedValueIsOneStepThatUndoTakesBack)
{
    struct Case {
        const char* change;
        std::function<void(StudioState&)> run;
    };
    // Each row must move a value away from what the freshly loaded document holds. A row that sets
    // the value already there fails at ASSERT_NE.
    const std::vector<Case> cases{
        {"the items", [](StudioState& s) { s.serviceItems.set({textItem(QStringLiteral("new"))}); }},
        {"the slide style", [](StudioState& s) { s.slideStyle.set(SlideStyle{.fontSize = 40}); }},
        {"the sheet-music style",
         [](StudioState& s) { s.sheetMusicStyle.set(s.sheetMusicStyle.peek().copyWith({.contrast = 1.5})); }},
        {"the aspect ratio", [](StudioState& s) { s.isWidescreen.set(false); }},
        {"the view mode of new hymns",
         [](StudioState& s) { s.globalDefaultViewMode.set(QStringLiteral("lyrics")); }},
        {"the transition", [](StudioState& s) { s.transitionType.set(QStringLiteral("fade")); }},
        {"its direction", [](StudioState& s) { s.transitionDirection.set(QStringLiteral("right")); }},
        {"its orientation",
         [](StudioState& s) { s.transitionOrientation.set(QStringLiteral("horizontal")); }},
        {"in or out", [](StudioState& s) { s.transitionInOut.set(QStringLiteral("in")); }},
        {"through black", [](StudioState& s) { s.transitionThroughBlack.set(true); }},
        {"its speed", [](StudioState& s) { s.transitionSpeed.set(QStringLiteral("slow")); }},
        {"timed advance", [](StudioState& s) { s.advanceOnTime.set(true); }},
        {"its seconds", [](StudioState& s) { s.advanceTimeSec.set(9.5); }},
        {"one command setting three of them",
         [](StudioState& s) {
             // Three values change inside one edit, so the stack must grow by one, not three, and
             // a single undo must restore all three.
             s.edit([&] {
                 s.serviceItems.set({textItem(QStringLiteral("new"))});
                 s.slideStyle.set(SlideStyle{.fontSize = 40});
                 s.transitionSpeed.set(QStringLiteral("fast"));
             });
         }},
        {"a command inside a command",
         [](StudioState& s) {
             s.edit([&] {
                 s.isWidescreen.set(false);
                 // The inner edit joins the outer one instead of opening its own step: two values
                 // change, one step is recorded.
                 s.edit([&] { s.advanceOnTime.set(true); });
             });
         }},
        {"an addition", [](StudioState& s) { s.addServiceItem(textItem(QStringLiteral("added"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The document names only its items, so the other values go back to their defaults for
        // each row. The nested command relies on this: earlier rows already set the aspect ratio
        // and timed advance to the same values, and without the reset it would change nothing.
        state.loadFromDocument(
            ServiceOrderDocument{.items = {textItem(QStringLiteral("a")), textItem(QStringLiteral("b"))}},
            {.file = std::nullopt, .recordUndo = false});
        const ServiceOrderDocument before = saved();
        // A load does not empty the undo stack, and each row ends with its step redone, so the
        // stack grows by one per row. The 16 rows stay well under the limit of 50, at which the
        // count would stop growing.
        const std::size_t steps = undoSteps();
        c.run(state);
        const ServiceOrderDocument after = saved();
        // Stops the test if the change had no effect, since the undo and redo comparisons below
        // would then pass without proving anything.
        ASSERT_NE(after, before);
        EXPECT_EQ(undoSteps(), steps + 1);
        state.undo();
        EXPECT_EQ(saved(), before);
        state.redo();
        EXPECT_EQ(saved(), after);
    }
}

// When changes make one step, and what records none.
TEST_F(StudioHistoryTest, CommandsTypingAndDragsAreOneStepEachAndNoChangeIsNone)
{
    using namespace std::chrono_literals;
    // Replaces the item list with one item carrying the new label, under a merge key. Whether two
    // calls share a step depends on the key, the time between them and what happens in between,
    // not on which field really changed.
    const auto type = [](StudioState& s, const QString& key, const QString& text) {
        s.edit(key, [&] { s.serviceItems.set({textItem(QStringLiteral("a"), text)}); });
    };
    struct Case {
        const char* edits;
        // Takes the whole fixture, not just the state, because rows also advance the timers or
        // load items.
        std::function<void(StudioHistoryTest&)> run;
        std::size_t steps;
    };
    const std::vector<Case> cases{
        {"five keys into one field, 200 ms apart",
         [&](StudioHistoryTest& f) {
             // The label grows from one x to five, so every key is a real change. The fifth comes
             // 800 ms after the first and still belongs to the same step.
             for (int i = 1; i <= 5; ++i) {
                 type(f.state, QStringLiteral("a:label"), QString(i, QLatin1Char('x')));
                 f.timers->advance(200ms);
             }
         },
         1},
        {"a pause of more than a second between keys",
         [&](StudioHistoryTest& f) {
             type(f.state, QStringLiteral("a:label"), QStringLiteral("x"));
             // The key is the same on both sides, so the pause alone splits the typing.
             f.timers->advance(1500ms);
             type(f.state, QStringLiteral("a:label"), QStringLiteral("xy"));
         },
         2},
        {"two fields",
         [&](StudioHistoryTest& f) {
             type(f.state, QStringLiteral("a:label"), QStringLiteral("x"));
             // This call changes the label too. The different key alone makes it a second step, as
             // no time passes between the calls.
             type(f.state, QStringLiteral("a:notes"), QStringLiteral("xy"));
         },
         2},
        {"the field loses the focus between keys",
         [&](StudioHistoryTest& f) {
             type(f.state, QStringLiteral("a:label"), QStringLiteral("x"));
             // Closes the step by hand. The same key follows with no delay and would otherwise
             // merge into it.
             f.state.endUndoStep();
             type(f.state, QStringLiteral("a:label"), QStringLiteral("xy"));
         },
         2},
        {"another edit between keys of one field",
         [&](StudioHistoryTest& f) {
             type(f.state, QStringLiteral("a:label"), QStringLiteral("x"));
             // A change without a key gets its own step and also ends the typing before it, so the
             // second key cannot reach back over it: x, aspect ratio, xy make three.
             f.state.isWidescreen.set(false);
             type(f.state, QStringLiteral("a:label"), QStringLiteral("xy"));
         },
         3},
        {"changes without a key, however close",
         [&](StudioHistoryTest& f) {
             f.state.advanceTimeSec.set(6);
             f.state.advanceTimeSec.set(7);
         },
         2},
        {"one drag over four seconds",
         [&](StudioHistoryTest& f) {
             // While this object lives, all changes go into one step, even with a second between
             // them. It needs a name: an unnamed temporary would be destroyed at the end of the
             // statement and hold nothing.
             const StudioState::UndoHold drag = f.state.holdUndoStep();
             for (int i = 1; i <= 4; ++i) {
                 f.state.advanceTimeSec.set(5.0 + i);
                 f.timers->advance(1s);
             }
         },
         1},
        {"two drags of one slider",
         [&](StudioHistoryTest& f) {
             for (int drag = 0; drag < 2; ++drag) {
                 // Scoped to the loop body, so it is released between drags. The values run 6, 8,
                 // then 7, 9 under one key with no time passing, and only that release makes two
                 // steps out of them.
                 const StudioState::UndoHold held = f.state.holdUndoStep();
                 f.state.edit(QStringLiteral("service:advance"),
                              [&] { f.state.advanceTimeSec.set(6.0 + drag); });
                 f.state.edit(QStringLiteral("service:advance"),
                              [&] { f.state.advanceTimeSec.set(8.0 + drag); });
             }
         },
         2},
        {"setting what is there already",
         [](StudioHistoryTest& f) { f.state.transitionType.set(QStringLiteral("none")); }, 0},
        {"a command that changes nothing", [](StudioHistoryTest& f) { f.state.edit([] {}); }, 0},
        {"adding nothing", [](StudioHistoryTest& f) { f.state.addServiceItems({}); }, 0},
        {"loading a document",
         [](StudioHistoryTest& f) {
             // The items do change here, from a to b and c. The count stays at 0 because the load
             // is told not to record.
             f.setItems({"b", "c"});
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edits);
        // Resets the items only; other values carry over from earlier rows. The single drag leaves
        // the advance time at 9 seconds, so the first 6 of the next row is a real change. Check
        // this when adding or reordering rows.
        setItems({"a"});
        // Moves well past the pause that splits typing, so a row cannot merge into the one before
        // it.
        timers->advance(5s);
        const std::size_t before = undoSteps();
        c.run(*this);
        // Both counts are unsigned: if the stack shrank, the difference would wrap to a huge
        // number and fail the check.
        EXPECT_EQ(undoSteps() - before, c.steps);
        state.endUndoStep();
    }
}

// Typing goes on after an undo, a redo or a load: its next key starts a new step, so the step it
// was merging into is not changed after the fact.
TEST_F(StudioHistoryTest, TypingAfterAnUndoOrALoadStartsANewStep)
{
    const auto type = [this](const QString& label) {
        state.edit(QStringLiteral("a:label"),
                   [&] { state.serviceItems.set({textItem(QStringLiteral("a"), label)}); });
    };
    setItems({"a"});
    type(QStringLiteral("x"));
    // Same key and no time in between, so this merges into the step of the first key.
    type(QStringLiteral("xy"));
    ASSERT_EQ(undoSteps(), 1U);
    state.undo();
    // The undo has emptied the stack. If this key still merged into the undone step, nothing would
    // be pushed and the count below would be 0 instead of 1.
    type(QStringLiteral("z"));
    EXPECT_EQ(undoSteps(), 1U) << "the typing after the undo is a step of its own";
    state.undo();
    // "Text" is the label textItem gives when none is passed, so this is the item as loaded,
    // before any typing.
    EXPECT_EQ(itemLabel(state.serviceItems()[0]), QStringLiteral("Text"));

    setItems({"a"});
    const std::size_t steps = undoSteps();
    type(QStringLiteral("q"));
    EXPECT_EQ(undoSteps(), steps + 1);
    // No time passes around this load and the key stays the same, so the load alone must separate
    // q from qr.
    setItems({"a"});
    type(QStringLiteral("qr"));
    EXPECT_EQ(undoSteps(), steps + 2) << "a load ends the step being typed";
}

TEST_F(StudioHistoryTest, UndoAndRedoOfAnEdit)
{
    // There are neither steps nor checkpoints yet, so undo has nothing to use and must leave the
    // history empty.
    EXPECT_FALSE(state.canUndo());
    state.undo(); // nothing to undo
    EXPECT_TRUE(std::holds_alternative<HistoryEmpty>(state.historyMachine.state()));

    setItems({"a"});
    state.addServiceItem(textItem(QStringLiteral("b")));
    EXPECT_TRUE(state.canUndo());
    state.undo();
    EXPECT_EQ(idsOf(state.serviceItems()), std::vector<QString>{QStringLiteral("a")});
    EXPECT_TRUE(state.canRedo());
    EXPECT_FALSE(state.currentOpenedFile().has_value());
    state.redo();
    EXPECT_EQ(idsOf(state.serviceItems()), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(state.canRedo());

    // An edit after an undo empties the redo stack.
    state.undo();
    // Records the service as it stands without changing it, which is already enough to drop the
    // redo.
    state.recordUndoSnapshot();
    EXPECT_FALSE(state.canRedo());
    // Undo and redo change the service: the autosave follows them.
    EXPECT_TRUE(std::holds_alternative<DocumentDirtyPending>(state.documentPersistenceMachine.state()));
    // One second is enough to make the autosave due. Its result is read after settle().
    timers->advance(std::chrono::seconds(1));
    settle();
    ASSERT_FALSE(documents.saved.empty());
    EXPECT_EQ(documents.saved.back().items, state.serviceItems());
    // No file was ever attached, so a finished autosave leads to the detached state and not to
    // DocumentClean.
    EXPECT_TRUE(std::holds_alternative<DocumentDetached>(state.documentPersistenceMachine.state()));
}

TEST_F(StudioHistoryTest, NewServiceLeavesTheFileAndUndoBringsItBackWithTheItems)
{
    const QString easter = QStringLiteral("/home/ana/Services/Easter Sunday.vsp");
    state.loadFromDocument(
        ServiceOrderDocument{
            .items = {hymnItem(QStringLiteral("h1")), hymnItem(QStringLiteral("h2"), QStringLiteral("342"))}},
        {.file = easter, .recordUndo = false});
    const std::vector<QString> finished{QStringLiteral("h1"), QStringLiteral("h2")};

    // Clearing is itself an undo step and drops the file. With the hymn added next there are two
    // steps, which the undos below take back one at a time.
    state.clearService();
    EXPECT_TRUE(state.serviceItems().empty());
    EXPECT_EQ(state.currentOpenedFile(), std::nullopt) << "the next save asks for a name";
    state.addServiceItem(hymnItem(QStringLiteral("h3"), QStringLiteral("100")));
    EXPECT_EQ(state.currentOpenedFile(), std::nullopt);

    // Undo the added hymn: still the new service, with no file.
    state.undo();
    EXPECT_TRUE(state.serviceItems().empty());
    EXPECT_EQ(state.currentOpenedFile(), std::nullopt);
    // Undo the New Service: the finished service and its file come back together.
    state.undo();
    EXPECT_EQ(idsOf(state.serviceItems()), finished);
    EXPECT_EQ(state.currentOpenedFile(), std::optional<QString>(easter));

    // Redo starts the new service again, detached; undo once more goes back to the file.
    state.redo();
    EXPECT_TRUE(state.serviceItems().empty());
    EXPECT_EQ(state.currentOpenedFile(), std::nullopt);
    state.undo();
    EXPECT_EQ(idsOf(state.serviceItems()), finished);
    EXPECT_EQ(state.currentOpenedFile(), std::optional<QString>(easter));

    // An ordinary edit's undo keeps the file as before.
    state.addServiceItem(textItem(QStringLiteral("t1")));
    state.undo();
    EXPECT_EQ(idsOf(state.serviceItems()), finished);
    EXPECT_EQ(state.currentOpenedFile(), std::optional<QString>(easter));
}

TEST_F(StudioHistoryTest, UndoWithAnEmptyStackFallsBackToTheSecondCheckpoint)
{
    // Loads record no steps, so the undo stack stays empty and undo has only the checkpoints to go
    // by. They are listed newest first: C1, C2, C3.
    setItems({"c3"});
    state.createCheckpoint(QStringLiteral("C3"));
    setItems({"c2"});
    state.createCheckpoint(QStringLiteral("C2"));
    setItems({"c1"});
    state.createCheckpoint(QStringLiteral("C1"));
    setItems({"now"});
    ASSERT_TRUE(std::holds_alternative<HistoryEmpty>(state.historyMachine.state()));
    EXPECT_TRUE(state.canUndo());

    // Goes to the second checkpoint, C2, and drops C1 from the list. The current service goes to
    // the redo side, which is how the redo below can bring "now" back.
    state.undo();
    EXPECT_EQ(idsOf(state.serviceItems()), std::vector<QString>{QStringLiteral("c2")});
    EXPECT_EQ(titlesOf(state.checkpoints()),
              (std::vector<QString>{QStringLiteral("C2"), QStringLiteral("C3")}));
    EXPECT_TRUE(undoStackOf(state.historyMachine.state()).empty());

    state.redo();
    EXPECT_EQ(idsOf(state.serviceItems()), std::vector<QString>{QStringLiteral("now")});

    // One checkpoint left after another undo: nothing more to go back to.
    state.undo(); // back through the redo's snapshot
    state.undo(); // C2 -> C3
    EXPECT_EQ(idsOf(state.serviceItems()), std::vector<QString>{QStringLiteral("c3")});
    EXPECT_EQ(titlesOf(state.checkpoints()), std::vector<QString>{QStringLiteral("C3")});
    // The fallback needs a second checkpoint to go to, so the one that remains does not count as
    // something to undo.
    EXPECT_FALSE(state.canUndo());
}

TEST_F(StudioHistoryTest, OnlyTheLastFiftySnapshotsCanBeUndone)
{
    // 52 changes: only the last 50 can be undone, back to the service of the second.
    for (int i = 0; i <= 51; ++i) {
        // Each set pushes the service as it was before it: first the initial one, then "0" up to
        // "50", 52 in all. The oldest two, the initial one and "0", are dropped, so the last undo
        // lands on "1".
        state.serviceItems.set({textItem(QString::number(i))});
    }
    int undos = 0;
    // Looks at the stack and not at canUndo(), which would also count checkpoints.
    while (!undoStackOf(state.historyMachine.state()).empty()) {
        state.undo();
        ++undos;
    }
    EXPECT_EQ(undos, 50);
    EXPECT_EQ(idsOf(state.serviceItems()), std::vector<QString>{QStringLiteral("1")});
}

TEST_F(StudioHistoryTest, TheThirtyFirstCheckpointDropsTheOldest)
{
    for (int i = 1; i <= 31; ++i) {
        // The service does not change between these calls, yet each one adds a checkpoint. The
        // newest goes to the front, so 31 leads and 2 is the oldest of the 30 kept.
        state.createCheckpoint(QStringLiteral("Manual Snapshot %1").arg(i));
    }
    ASSERT_EQ(state.checkpoints().size(), 30U);
    EXPECT_EQ(state.checkpoints().front().title, QStringLiteral("Manual Snapshot 31"));
    EXPECT_EQ(state.checkpoints().back().title, QStringLiteral("Manual Snapshot 2"));
}

TEST_F(StudioHistoryTest, RestoringACheckpointIsOneUndoStep)
{
    setItems({"old"});
    state.createCheckpoint(QStringLiteral("Before"));
    setItems({"a", "b"});
    state.restoreCheckpoint(state.checkpoints().front());
    EXPECT_EQ(idsOf(state.serviceItems()), std::vector<QString>{QStringLiteral("old")});
    EXPECT_EQ(undoStackOf(state.historyMachine.state()).size(), 1U);
    // Restoring keeps the checkpoint in the list, unlike the fallback of undo, which drops the one
    // in front.
    EXPECT_EQ(state.checkpoints().size(), 1U);
    state.undo();
    EXPECT_EQ(idsOf(state.serviceItems()), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(StudioHistoryTest, DuplicateNamesTheCopyAfterTheFileAlone)
{
    setItems({"a"});
    ServiceOrderDocument copy = state.duplicateCurrentService();
    EXPECT_EQ(copy.title, QStringLiteral("Copy of Vespra Service"));
    // Duplicating also adds a checkpoint, titled after the copy, so the "of" appears twice.
    EXPECT_EQ(state.checkpoints().front().title, QStringLiteral("Duplicate of Copy of Vespra Service"));

    state.loadFromDocument(state.createCurrentDocument(),
                           {.file = QStringLiteral("/home/ana/services/Easter.json.vsp")});
    copy = state.duplicateCurrentService();
    // The folders and both endings, .json and .vsp, are cut from the file's path to get the name.
    EXPECT_EQ(copy.title, QStringLiteral("Copy of Easter"));
    // The duplicate becomes the working service without a file, so it is no longer attached to the
    // one it came from.
    EXPECT_FALSE(state.currentOpenedFile().has_value());
    EXPECT_EQ(idsOf(copy.items), std::vector<QString>{QStringLiteral("a")});
}

TEST_F(StudioHistoryTest, TemplatesTurnHymnsIntoNumberedSlots)
{
    ServiceHymnItem first = hymnItem(QStringLiteral("h1"));
    first.notes = QStringLiteral("Organ");
    first.viewMode = QStringLiteral("lyrics");
    first.transitionType = QStringLiteral("push");
    const ServiceTextItem text = textItem(QStringLiteral("t"));
    state.serviceItems.set({first, text, hymnItem(QStringLiteral("h2"))});
    // These two are set away from the values a template is expected to hold, off and 5 seconds, to
    // show that timing is reset while the transition speed is kept.
    state.advanceOnTime.set(true);
    state.advanceTimeSec.set(8.0);
    state.transitionSpeed.set(QStringLiteral("slow"));
    state.saveAsTemplate(QStringLiteral("Evening"));
    state.saveAsTemplate(QStringLiteral("Morning"));

    ASSERT_EQ(titlesOf(state.customTemplates()),
              (std::vector<QString>{QStringLiteral("Morning"), QStringLiteral("Evening")}));
    // New templates go to the front, so index 1 is "Evening". The checks through this reference
    // come before the next saveAsTemplate, which changes the list.
    const ServiceOrderDocument& t = state.customTemplates()[1];
    EXPECT_FALSE(t.globalDefaultAdvanceOnTime);
    EXPECT_EQ(t.globalDefaultAdvanceTimeSec, 5.0);
    EXPECT_EQ(t.globalDefaultTransitionSpeed, QStringLiteral("slow"));
    ASSERT_EQ(t.items.size(), 3U);
    const auto& slot1 = std::get<ServicePlaceholderHymnItem>(t.items[0]);
    EXPECT_EQ(slot1.label, QStringLiteral("Hymn 1"));
    EXPECT_EQ(slot1.placeholderTitle, QStringLiteral("Hymn 1"));
    // Checks the prefix and the hymn's id only; the rest of the slot's id is left open.
    EXPECT_TRUE(slot1.uniqueId.startsWith(QStringLiteral("slot_h1_")));
    EXPECT_EQ(slot1.defaultViewMode, QStringLiteral("lyrics"));
    EXPECT_EQ(slot1.notes, QStringLiteral("Organ"));
    EXPECT_EQ(slot1.transitionType, QStringLiteral("push"));
    EXPECT_EQ(t.items[1], ServiceItem(text));
    // The text item in between takes no number: the third item is the second hymn, so it becomes
    // "Hymn 2".
    EXPECT_EQ(std::get<ServicePlaceholderHymnItem>(t.items[2]).label, QStringLiteral("Hymn 2"));

    state.saveAsTemplate(QStringLiteral("Evening"));
    // "Evening" has been saved twice by now, and one delete must leave no template of that name.
    state.deleteCustomTemplate(QStringLiteral("Evening"));
    EXPECT_EQ(titlesOf(state.customTemplates()), std::vector<QString>{QStringLiteral("Morning")});
}

TEST_F(StudioHistoryTest, CopiesNeverChangeWhenTheServiceIsEdited)
{
    ServiceHymnItem hymn = hymnItem(QStringLiteral("h1"));
    state.serviceItems.set({hymn});
    // The set above recorded the service from before the hymn. This pushes one that contains it,
    // so back() below is a snapshot with the hymn in it.
    state.recordUndoSnapshot();
    state.createCheckpoint(QStringLiteral("Kept"));
    state.saveAsTemplate(QStringLiteral("Template"));
    const DocumentSnapshot snapshot = undoStackOf(state.historyMachine.state()).back();
    const ServiceOrderDocument checkpoint = state.checkpoints().front();
    const ServiceOrderDocument templ = state.customTemplates().front();

    // An editing pane changes a field: the item is replaced by a changed copy.
    state.serviceItems.set(replaceServiceItem(state.serviceItems(), u"h1", [](const ServiceItem& item) {
        return editedItem(withItemNotes(item, QStringLiteral("changed")), [](auto& kind) {
            // The lambda is compiled for each kind of item, and if constexpr keeps the assignment
            // to hymns. decltype of an auto& parameter is a reference type, so without decay_t the
            // comparison would never match.
            if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, ServiceHymnItem>) {
                kind.viewMode = QStringLiteral("lyrics");
            }
        });
    }));
    state.transitionType.set(QStringLiteral("fade"));

    // The snapshot is reached through a handle, so a change made in place to the recorded document
    // would show up here.
    EXPECT_EQ(snapshot->items, std::vector<ServiceItem>{hymn});
    EXPECT_EQ(state.checkpoints().front(), checkpoint);
    EXPECT_EQ(state.checkpoints().front().items, std::vector<ServiceItem>{hymn});
    EXPECT_EQ(state.customTemplates().front(), templ);
    EXPECT_EQ(std::get<ServiceHymnItem>(state.serviceItems()[0]).notes, QStringLiteral("changed"));
}

TEST_F(StudioHistoryTest, MarkDocumentSavedAttachesTheFileAndTheAutosaveStillFollows)
{
    setItems({"a"});
    // The load has already started the autosave timer, even though it recorded no undo step.
    ASSERT_EQ(timers->activeCount(), 1);
    state.markDocumentSaved(QStringLiteral("/s/today.vsp"));
    // The file holds the service, the autosave (what a restart restores) not yet.
    EXPECT_EQ(state.documentPersistenceMachine.state(),
              DocumentPersistenceState(DocumentDirtyPending{QStringLiteral("/s/today.vsp"), timers->now()}));
    timers->advance(std::chrono::seconds(1));
    settle();
    ASSERT_EQ(documents.saved.size(), 1U);
    EXPECT_EQ(idsOf(documents.saved[0].items), std::vector<QString>{QStringLiteral("a")});
    // The autosave ran at the end of the advanced second, so the clean state carries the attached
    // file and the current time.
    EXPECT_EQ(state.documentPersistenceMachine.state(),
              DocumentPersistenceState(DocumentClean{QStringLiteral("/s/today.vsp"), timers->now()}));

    // Saved again with nothing changed since the autosave: nothing more to write.
    state.markDocumentSaved(QStringLiteral("/s/today.vsp"));
    // No timer may be started again: the autosave already holds this service, so the state stays
    // clean.
    EXPECT_EQ(timers->activeCount(), 0);
    EXPECT_TRUE(std::holds_alternative<DocumentClean>(state.documentPersistenceMachine.state()));
}

} // namespace
} // namespace vsp
