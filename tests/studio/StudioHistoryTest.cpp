#include "StudioTestSupport.h"
#include "studio/StudioState.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace vsp::test;

class StudioHistoryTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualTimers> timers =
        std::make_shared<ManualTimers>(DateTime::fromFields(2025, 3, 9, 9, 5, 3));
    FakeDocuments documents;
    StudioState state{[this] {
        StudioServices s;
        s.documents = documents.services();
        s.scheduler = &timers->scheduler;
        return s;
    }()};

    void setItems(std::initializer_list<const char*> ids)
    {
        std::vector<ServiceItem> items;
        for (const char* id : ids) {
            items.push_back(textItem(QString::fromLatin1(id)));
        }
        state.serviceItems.set(std::move(items));
    }
};

TEST_F(StudioHistoryTest, UndoAndRedoOfAnEdit)
{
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
    state.recordUndoSnapshot();
    EXPECT_FALSE(state.canRedo());
    // Undo and redo change the service: the autosave follows them.
    EXPECT_TRUE(std::holds_alternative<DocumentDirtyPending>(state.documentPersistenceMachine.state()));
    timers->advance(std::chrono::seconds(1));
    settle();
    ASSERT_FALSE(documents.saved.empty());
    EXPECT_EQ(documents.saved.back().items, state.serviceItems());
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
    setItems({"c3"});
    state.createCheckpoint(QStringLiteral("C3"));
    setItems({"c2"});
    state.createCheckpoint(QStringLiteral("C2"));
    setItems({"c1"});
    state.createCheckpoint(QStringLiteral("C1"));
    setItems({"now"});
    ASSERT_TRUE(std::holds_alternative<HistoryEmpty>(state.historyMachine.state()));
    EXPECT_TRUE(state.canUndo());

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
    EXPECT_FALSE(state.canUndo());
}

TEST_F(StudioHistoryTest, OnlyTheLastFiftySnapshotsCanBeUndone)
{
    for (int i = 0; i < 51; ++i) {
        setItems({"x"});
        state.serviceItems.set({textItem(QString::number(i))});
        state.recordUndoSnapshot();
    }
    setItems({"end"});
    int undos = 0;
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
    EXPECT_EQ(state.checkpoints().size(), 1U);
    state.undo();
    EXPECT_EQ(idsOf(state.serviceItems()), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(StudioHistoryTest, DuplicateNamesTheCopyAfterTheFileAlone)
{
    setItems({"a"});
    ServiceOrderDocument copy = state.duplicateCurrentService();
    EXPECT_EQ(copy.title, QStringLiteral("Copy of Vespra Service"));
    EXPECT_EQ(state.checkpoints().front().title, QStringLiteral("Duplicate of Copy of Vespra Service"));

    state.loadFromDocument(state.createCurrentDocument(),
                           {.file = QStringLiteral("/home/ana/services/Easter.json.vsp")});
    copy = state.duplicateCurrentService();
    EXPECT_EQ(copy.title, QStringLiteral("Copy of Easter"));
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
    state.advanceOnTime.set(true);
    state.advanceTimeSec.set(8.0);
    state.transitionSpeed.set(QStringLiteral("slow"));
    state.saveAsTemplate(QStringLiteral("Evening"));
    state.saveAsTemplate(QStringLiteral("Morning"));

    ASSERT_EQ(titlesOf(state.customTemplates()),
              (std::vector<QString>{QStringLiteral("Morning"), QStringLiteral("Evening")}));
    const ServiceOrderDocument& t = state.customTemplates()[1];
    EXPECT_FALSE(t.globalDefaultAdvanceOnTime);
    EXPECT_EQ(t.globalDefaultAdvanceTimeSec, 5.0);
    EXPECT_EQ(t.globalDefaultTransitionSpeed, QStringLiteral("slow"));
    ASSERT_EQ(t.items.size(), 3U);
    const auto& slot1 = std::get<ServicePlaceholderHymnItem>(t.items[0]);
    EXPECT_EQ(slot1.label, QStringLiteral("Hymn 1"));
    EXPECT_EQ(slot1.placeholderTitle, QStringLiteral("Hymn 1"));
    EXPECT_TRUE(slot1.uniqueId.startsWith(QStringLiteral("slot_h1_")));
    EXPECT_EQ(slot1.defaultViewMode, QStringLiteral("lyrics"));
    EXPECT_EQ(slot1.notes, QStringLiteral("Organ"));
    EXPECT_EQ(slot1.transitionType, QStringLiteral("push"));
    EXPECT_EQ(t.items[1], ServiceItem(text));
    EXPECT_EQ(std::get<ServicePlaceholderHymnItem>(t.items[2]).label, QStringLiteral("Hymn 2"));

    state.saveAsTemplate(QStringLiteral("Evening"));
    state.deleteCustomTemplate(QStringLiteral("Evening"));
    EXPECT_EQ(titlesOf(state.customTemplates()), std::vector<QString>{QStringLiteral("Morning")});
}

TEST_F(StudioHistoryTest, CopiesNeverChangeWhenTheServiceIsEdited)
{
    ServiceHymnItem hymn = hymnItem(QStringLiteral("h1"));
    state.serviceItems.set({hymn});
    state.recordUndoSnapshot();
    state.createCheckpoint(QStringLiteral("Kept"));
    state.saveAsTemplate(QStringLiteral("Template"));
    const DocumentSnapshot snapshot = undoStackOf(state.historyMachine.state()).back();
    const ServiceOrderDocument checkpoint = state.checkpoints().front();
    const ServiceOrderDocument templ = state.customTemplates().front();

    // An editing pane changes a field: the item is replaced by a changed copy.
    state.serviceItems.set(replaceServiceItem(state.serviceItems(), u"h1", [](const ServiceItem& item) {
        return editedItem(withItemNotes(item, QStringLiteral("changed")), [](auto& kind) {
            if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, ServiceHymnItem>) {
                kind.viewMode = QStringLiteral("lyrics");
            }
        });
    }));
    state.transitionType.set(QStringLiteral("fade"));

    EXPECT_EQ(snapshot->items, std::vector<ServiceItem>{hymn});
    EXPECT_EQ(state.checkpoints().front(), checkpoint);
    EXPECT_EQ(state.checkpoints().front().items, std::vector<ServiceItem>{hymn});
    EXPECT_EQ(state.customTemplates().front(), templ);
    EXPECT_EQ(std::get<ServiceHymnItem>(state.serviceItems()[0]).notes, QStringLiteral("changed"));
}

TEST_F(StudioHistoryTest, MarkDocumentSavedAttachesTheFileAndTheAutosaveStillFollows)
{
    setItems({"a"});
    ASSERT_EQ(timers->activeCount(), 1);
    state.markDocumentSaved(QStringLiteral("/s/today.vsp"));
    // The file holds the service, the autosave (what a restart restores) not yet.
    EXPECT_EQ(state.documentPersistenceMachine.state(),
              DocumentPersistenceState(DocumentDirtyPending{QStringLiteral("/s/today.vsp"), timers->now()}));
    timers->advance(std::chrono::seconds(1));
    settle();
    ASSERT_EQ(documents.saved.size(), 1U);
    EXPECT_EQ(idsOf(documents.saved[0].items), std::vector<QString>{QStringLiteral("a")});
    EXPECT_EQ(state.documentPersistenceMachine.state(),
              DocumentPersistenceState(DocumentClean{QStringLiteral("/s/today.vsp"), timers->now()}));

    // Saved again with nothing changed since the autosave: nothing more to write.
    state.markDocumentSaved(QStringLiteral("/s/today.vsp"));
    EXPECT_EQ(timers->activeCount(), 0);
    EXPECT_TRUE(std::holds_alternative<DocumentClean>(state.documentPersistenceMachine.state()));
}

} // namespace
} // namespace vsp
