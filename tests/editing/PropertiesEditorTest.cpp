/*
 * Applies edits through PropertiesEditor to a small service and checks both the resulting items
 * and how many undo steps they leave. An edit carries an EditStep: step() stands alone, while
 * change(key) can join the previous edit with the same key. Joining ends with a pause, a call to
 * endUndoStep() or an undo, and a hold from holdUndoStep() keeps a step open across pauses. The
 * fixture's timers are advanced by hand, so the order of edits and advances decides the counts.
 * Further tests cover what the history keeps, the refusal of too large a style and the hymn view
 * mode.
 */
#include "editing/PropertiesEditor.h"

#include "InspectorTestSupport.h"
#include "documents/ServiceLimits.h"
#include "editing/HymnFooterEdits.h"
#include "editing/HymnPortionEdits.h"

#include <gtest/gtest.h>

// GoogleTest finds PrintTo through the namespace of the argument's type, so this overload has to
// be global like QString, outside vsp::editing. With it a failed comparison prints the text.
void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace vsp::editing {
namespace {
// A namespace of this file's own: in a batch of the unity build, the helpers of other files
// share the anonymous namespace.
namespace properties_editor {

using namespace vsp::test;
using test::textItem;
using namespace std::chrono_literals;

// Public: the table's lambdas reach the fixture through a reference to it.
class PropertiesEditorTest : public ::testing::Test, public InspectorFixtureState {
public:
    // Initialised after the base classes, so the state it is given already exists.
    PropertiesEditor editor{state};

    void SetUp() override
    {
        startWith(
            {textItem(QStringLiteral("t")), hymnItem(QStringLiteral("h")), blankItem(QStringLiteral("b"))});
    }

    // Returns a reference into the state's list, not a copy, so it must be used before the next
    // edit; the callers build their changed item from it first. An unknown id throws, which
    // GoogleTest reports as a failure.
    const ServiceItem& item(const QString& id) const
    {
        for (const ServiceItem& i : state.serviceItems.peek()) {
            if (itemUniqueId(i) == id) {
                return i;
            }
        }
        throw std::logic_error("no item");
    }

    SlideStyle styleOf(const QString& id) const
    {
        // An item without a style of its own yields a default SlideStyle, not the service's style.
        return itemCustomSlideStyle(item(id)).value_or(SlideStyle{});
    }

    void setFontSize(const QString& id, double size, const EditStep& step)
    {
        // Writes the item's whole style with one field replaced, so the first call also gives the
        // item a style of its own. The caller's step decides whether the edit can join the one
        // before.
        editor.applyEffectiveStyle(id, styleOf(id).copyWith({.fontSize = size}), step);
    }

    void typeContent(const QString& id, const QString& text)
    {
        // Sends one edit per character, each with the text so far: "abc" arrives as "a", "ab",
        // "abc". The timers also move 100 ms after the last character, and an empty text makes no
        // edit.
        for (int i = 1; i <= text.size(); ++i) {
            const QString prefix = text.left(i);
            editor.editServiceItem(
                id,
                [&](const ServiceItem& current) {
                    // The lambda is instantiated for the item kinds in turn; `if constexpr` drops
                    // the assignment for the others, which come back unchanged.
                    return editedItem(current, [&]<class K>(K& kind) {
                        if constexpr (std::is_same_v<K, ServiceTextItem>) {
                            kind.content = prefix;
                        }
                    });
                },
                EditStep::change(id + QStringLiteral(":content")));
            timers->advance(100ms);
        }
    }
};

// What adds an undo step and what does not, per kind of edit.
TEST_F(PropertiesEditorTest, UndoStepsPerKindOfEdit)
{
    // `steps` is the number of steps the edit adds, not the total, since the cases run one after
    // another on the same state.
    struct Case {
        const char* edit;
        std::function<void(PropertiesEditorTest&)> run;
        std::size_t steps;
    };
    const QString t = QStringLiteral("t");
    const QString h = QStringLiteral("h");
    const std::vector<Case> cases{
        {"a style click on an item", [&](auto& f) { f.setFontSize(t, 30, EditStep::step()); }, 1},
        {"a style edit without an item (service style)",
         [&](auto& f) {
             SlideStyle big;
             big.fontSize = 40;
             f.editor.applyEffectiveStyle(std::nullopt, big, EditStep::step());
         },
         1},
        {"two clicks",
         [&](auto& f) {
             f.setFontSize(t, 32, EditStep::step());
             f.setFontSize(t, 33, EditStep::step());
         },
         2},
        {"50 keystrokes in one field", [&](auto& f) { f.typeContent(t, QString(50, QLatin1Char('a'))); }, 1},
        {"typing, focus leaves, typing again",
         [&](auto& f) {
             f.typeContent(t, QStringLiteral("abc"));
             // Closes the step, so the second run starts a new one although its key is the same
             // and only 100 ms have passed.
             f.state.endUndoStep();
             f.typeContent(t, QStringLiteral("abcd"));
         },
         2},
        {"typing with a pause of more than a second",
         [&](auto& f) {
             f.typeContent(t, QStringLiteral("abc"));
             // With the 100 ms after the last character, the gap comes to 1.6 s, too long for the
             // same key to join.
             f.timers->advance(1500ms);
             f.typeContent(t, QStringLiteral("abcd"));
         },
         2},
        {"slider keys on one field within a second",
         [&](auto& f) {
             // Five edits 200 ms apart. Together with the 50 keystrokes above, which span 4.9 s
             // and still make one step, this shows that the pause counts from the latest edit and
             // not from the first.
             for (int i = 0; i < 5; ++i) {
                 f.setFontSize(t, 30 + i, EditStep::change(t + QStringLiteral(":fontSize")));
                 f.timers->advance(200ms);
             }
         },
         1},
        {"one slider drag, however long",
         [&](auto& f) {
             const QString key = t + QStringLiteral(":fontSize");
             // The edits below lie 1.5 s apart, which would split them without the hold; while it
             // lives, all 20 share one step.
             StudioState::UndoHold drag = f.state.holdUndoStep();
             for (int i = 0; i < 20; ++i) {
                 f.setFontSize(t, 20 + i, EditStep::change(key));
                 f.timers->advance(1500ms);
             }
             drag.reset();
         },
         1},
        {"two drags",
         [&](auto& f) {
             const QString key = t + QStringLiteral(":fontSize");
             for (int drag = 0; drag < 2; ++drag) {
                 // The hold ends with each turn of the loop. The key is the same and no time
                 // passes between the drags, so its release alone separates them.
                 StudioState::UndoHold held = f.state.holdUndoStep();
                 f.setFontSize(t, 20 + drag, EditStep::change(key));
                 f.setFontSize(t, 30 + drag, EditStep::change(key));
             }
         },
         2},
        {"the same field of two items",
         [&](auto& f) {
             // The keys differ by item, "t:fontSize" and "h:fontSize", so the edits stay apart
             // even with no pause between them.
             f.setFontSize(t, 30, EditStep::change(t + QStringLiteral(":fontSize")));
             f.setFontSize(h, 30, EditStep::change(h + QStringLiteral(":fontSize")));
         },
         2},
        {"Apply to All",
         [&](auto& f) {
             SlideStyle all;
             all.fontSize = 44;
             f.editor.applyStyleToAll(all);
         },
         1},
        {"a footer chip",
         [&](auto& f) {
             const auto& hymn = std::get<ServiceHymnItem>(f.item(h));
             f.editor.updateServiceItem(
                 withCustomFooter(hymn, QStringLiteral("slide_1"), QStringLiteral("End of Song")));
         },
         1},
        {"a song-part edit",
         [&](auto& f) {
             const auto& hymn = std::get<ServiceHymnItem>(f.item(h));
             f.editor.updateServiceItem(hymn.copyWith({.portions = togglePortion(hymn.portions, 0)}));
         },
         1},
        {"an edit of an item that is gone",
         [&](auto& f) { f.editor.updateServiceItem(textItem(QStringLiteral("gone"))); }, 0},
        {"sheet-music colours",
         [&](auto& f) {
             SheetMusicStyle sheet;
             sheet.contrast = 1.4;
             f.editor.setSheetMusicStyle(sheet);
         },
         1},
        {"a click that sets what is there already",
         [&](auto& f) { f.editor.setSheetMusicStyle(f.state.sheetMusicStyle.peek()); }, 0},
        {"the view-mode toggle (the hymn and the default for new hymns)",
         [&](auto& f) { f.editor.toggleHymnViewMode(CompiledSlide{.serviceItemId = h}, h); }, 1},
        {"a transition edit",
         [&](auto& f) {
             ServiceItemTransition tr = itemTransition(f.item(t));
             tr.transitionType = QStringLiteral("fade");
             f.editor.setItemTransition(t, tr);
         },
         1},
        {"Apply Transitions to All Slides (the items and eight defaults)",
         [&](auto& f) {
             // One step comes from the item's own transition and one from spreading it to the
             // other items and the defaults.
             ServiceItemTransition tr = itemTransition(f.item(t));
             tr.transitionType = QStringLiteral("push");
             tr.advanceOnTime = true;
             f.editor.setItemTransition(t, tr);
             f.editor.applyTransitionsToAll(t);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        // Taken anew for each case because the history is never cleared in between. A case must
        // also change what the earlier ones left behind, as an edit that sets the present value
        // adds no step.
        const std::size_t before = undoSteps();
        c.run(*this);
        EXPECT_EQ(undoSteps() - before, c.steps);
        // Closes the step and lets the pause run out, so the next case cannot join this one's last
        // edit.
        state.endUndoStep();
        timers->advance(2s);
    }
}

TEST_F(PropertiesEditorTest, TypingAfterAnUndoStartsANewStep)
{
    typeContent(QStringLiteral("t"), QStringLiteral("ab"));
    ASSERT_EQ(undoSteps(), 1u);
    state.undo();
    EXPECT_EQ(std::get<ServiceTextItem>(item(QStringLiteral("t"))).content, QStringLiteral("Text"));
    // Same key and hardly any time since "ab", but the undo lies between. Joining the undone step
    // would leave no step to count, and the undo below could not bring "Text" back.
    typeContent(QStringLiteral("t"), QStringLiteral("x"));
    EXPECT_EQ(undoSteps(), 1u);
    state.undo();
    EXPECT_EQ(std::get<ServiceTextItem>(item(QStringLiteral("t"))).content, QStringLiteral("Text"));
}

// Undo snapshots, checkpoints and templates keep what they held when the item changes later.
TEST_F(PropertiesEditorTest, HistoryKeepsItsItemsAfterTransitionAndNotesChanges)
{
    state.recordUndoSnapshot();
    state.createCheckpoint(QStringLiteral("Before"));
    state.saveAsTemplate(QStringLiteral("Sunday"));
    // Four holders are taken before the edits: the newest undo snapshot, a checkpoint, a template
    // and a plain copy of the list.
    const DocumentSnapshot snapshot = undoStackOf(state.historyMachine.state()).back();
    const ServiceOrderDocument checkpoint = state.checkpoints.peek().front();
    const ServiceOrderDocument templ = state.customTemplates.peek().front();
    const std::vector<ServiceItem> listBefore = state.serviceItems.peek();

    ServiceItemTransition tr = itemTransition(item(QStringLiteral("t")));
    tr.transitionType = QStringLiteral("push");
    tr.advanceOnTime = true;
    ASSERT_TRUE(editor.setItemTransition(QStringLiteral("t"), tr));
    ASSERT_TRUE(editor.applyTransitionsToAll(QStringLiteral("t")));
    ASSERT_TRUE(editor.editServiceItem(
        QStringLiteral("h"), [](const ServiceItem& i) { return withItemNotes(i, QStringLiteral("Stand")); }));

    EXPECT_EQ(itemTransition(item(QStringLiteral("b"))).transitionType, QStringLiteral("push"));
    EXPECT_EQ(itemNotes(item(QStringLiteral("h"))), QStringLiteral("Stand"));
    for (const std::vector<ServiceItem>* kept :
         {&snapshot->items, &checkpoint.items, &templ.items, &listBefore}) {
        for (const ServiceItem& old : *kept) {
            // Compared against "push" and not with "none", because the blank item starts with
            // "fade".
            EXPECT_NE(itemTransition(old).transitionType, QStringLiteral("push"));
            EXPECT_FALSE(itemTransition(old).advanceOnTime);
            EXPECT_TRUE(itemNotes(old).isEmpty());
        }
    }
    EXPECT_EQ(state.transitionType.peek(), QStringLiteral("push"));
    EXPECT_TRUE(state.advanceOnTime.peek());
    // Each edit is a step of its own: the notes go first, then the defaults and the other items,
    // then the item's own transition.
    state.undo();
    EXPECT_TRUE(itemNotes(item(QStringLiteral("h"))).isEmpty());
    EXPECT_EQ(itemTransition(item(QStringLiteral("b"))).transitionType, QStringLiteral("push"));
    state.undo();
    EXPECT_EQ(itemTransition(item(QStringLiteral("b"))).transitionType, QStringLiteral("fade"))
        << "a blank's own";
    EXPECT_EQ(state.transitionType.peek(), QStringLiteral("none"));
    // The item's own transition was set one step earlier, so it outlasts this undo and goes with
    // the next.
    EXPECT_EQ(itemTransition(item(QStringLiteral("t"))).transitionType, QStringLiteral("push"));
    state.undo();
    EXPECT_EQ(itemTransition(item(QStringLiteral("t"))).transitionType, QStringLiteral("none"));
}

TEST_F(PropertiesEditorTest, StyleSinkAndApplyToAll)
{
    // Without an item the service style changes; with one, only that item's own style.
    editor.applyEffectiveStyle(std::nullopt, SlideStyle{.fontSize = 40}, EditStep::step());
    EXPECT_EQ(state.slideStyle.peek().fontSize, 40);
    // The fractional size must be kept unrounded, and the service's 40 must not follow it.
    editor.applyEffectiveStyle(QStringLiteral("h"), SlideStyle{.fontSize = 36.7}, EditStep::step());
    EXPECT_EQ(styleOf(QStringLiteral("h")).fontSize, 36.7);
    EXPECT_EQ(state.slideStyle.peek().fontSize, 40);

    const SlideStyle all{.bgHex = QStringLiteral("0F172A")};
    editor.applyStyleToAll(all);
    EXPECT_EQ(state.slideStyle.peek(), all);
    for (const ServiceItem& i : state.serviceItems.peek()) {
        // The style replaces the item's own instead of merging with it: the 36.7 set on the hymn
        // above is gone. An item left without a style would fail here too.
        EXPECT_EQ(itemCustomSlideStyle(i), all);
    }
}

// Apply to All sets the service's style and every item's: the stops of the service count them
// together, and a refusal leaves both as they were.
TEST_F(PropertiesEditorTest, ApplyToAllRefusedByTheStopsTotalLeavesTheStyleAndTheItems)
{
    std::vector<ServiceItem> readings;
    // The refusal counts 1,600 items and the service style, 1,601 styles with 32 stops each:
    // 51,232, above the 50,032 allowed.
    for (int i = 0; i < 1'600; ++i) {
        readings.push_back(textItem(QStringLiteral("r%1").arg(i)));
    }
    startWith(readings);
    const ServiceOrderDocument before = state.createCurrentDocument();
    const SlideStyle full{.bgType = BackgroundType::gradient,
                          .gradientStops = std::vector<GradientStopData>(kMaxGradientStops)};

    EXPECT_FALSE(editor.applyStyleToAll(full));
    EXPECT_EQ(state.refusedEdit.peek(),
              QStringLiteral("too many gradient stops altogether (51,232; at most 50,032)"));
    EXPECT_EQ(state.slideStyle.peek(), before.slideStyle);
    EXPECT_EQ(state.serviceItems.peek(), before.items);
    EXPECT_EQ(undoSteps(), 0U);

    // Within the total, both change, as one step.
    startWith({textItem(QStringLiteral("t")), blankItem(QStringLiteral("b"))});
    // Two items and the service style make 96 stops, far below the limit.
    EXPECT_TRUE(editor.applyStyleToAll(full));
    EXPECT_EQ(state.slideStyle.peek(), full);
    EXPECT_EQ(styleOf(QStringLiteral("b")), full);
    EXPECT_EQ(undoSteps(), 1U);
    state.undo();
    EXPECT_EQ(state.slideStyle.peek(), before.slideStyle);
    // Compared with a freshly built blank, so the undo has to restore the whole item and not just
    // its style.
    EXPECT_EQ(item(QStringLiteral("b")), ServiceItem(blankItem(QStringLiteral("b"))));
}

TEST_F(PropertiesEditorTest, ViewModeToggleFollowsTheHymnAndTheDefault)
{
    // The slide names the hymn, so the toggle works without the second argument.
    editor.toggleHymnViewMode(CompiledSlide{.serviceItemId = QStringLiteral("h")}, std::nullopt);
    EXPECT_EQ(std::get<ServiceHymnItem>(item(QStringLiteral("h"))).viewMode, QStringLiteral("lyrics"));
    EXPECT_EQ(state.globalDefaultViewMode.peek(), QStringLiteral("lyrics"));
    // Nothing for no slide, or a slide of an item that is not a hymn.
    editor.toggleHymnViewMode(std::nullopt, QStringLiteral("h"));
    editor.toggleHymnViewMode(CompiledSlide{.serviceItemId = QStringLiteral("t")}, QStringLiteral("t"));
    EXPECT_EQ(std::get<ServiceHymnItem>(item(QStringLiteral("h"))).viewMode, QStringLiteral("lyrics"));
}

} // namespace properties_editor
} // namespace
} // namespace vsp::editing
