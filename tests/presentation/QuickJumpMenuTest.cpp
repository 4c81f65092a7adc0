/*
 * Checks how a snapshot of slides becomes a quick jump menu model, and how a QMenu made from such
 * a model drives a presenter controller. The slide helpers feed snapshotOf together with a
 * zero-based active index, and buildQuickJumpMenu turns the result into hymns, their part runs and
 * a separate list of non-hymn slides. The model tests compare those values directly. The last test
 * pops up a real menu and reads the jumps recorded by a fake controller, so it depends on event
 * processing and on the order of its clicks.
 */
#include "presentation/QuickJumpMenu.h"

#include "ConsoleTestSupport.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::SlideSpec;
using test::snapshotOf;

// The defaults describe a numbered, titled hymn, so a case spells out only what it varies. The
// label doubles as the portion name, which is why the labels turn up as run names in the
// expectations.
SlideSpec hymnSlide(QString item, QString label, std::optional<QString> portionId = std::nullopt, bool isTitle = false,
                    int idx = 1, std::optional<QString> title = QStringLiteral("Amazing Grace"),
                    std::optional<QString> number = QStringLiteral("378"))
{
    // The label is copied, not moved, because it fills three fields; moving it into the first
    // would leave the later ones without its text.
    return SlideSpec{.itemId = std::move(item),
                     .label = label,
                     .text = label + QStringLiteral(" text"),
                     .itemTitle = std::move(title),
                     .hymnNumber = std::move(number),
                     .portionId = std::move(portionId),
                     .portionName = label,
                     .isTitle = isTitle,
                     .slideIdx = idx};
}

SlideSpec textSlide(QString item, QString label, QString text = {})
{
    return SlideSpec{.itemId = std::move(item), .label = std::move(label), .text = std::move(text)};
}

// The runs of a model's hymns, written "name:count" ("Title Slide:1", "Verse 1:2").
QStringList runsOf(const QuickJumpHymn& hymn)
{
    QStringList runs;
    for (const QuickJumpPortionRun& run : hymn.runs) {
        // A run of one slide keeps its slide list empty, so an empty list counts as 1 here, while
        // a two-slide verse gives "Verse 1:2".
        runs << QStringLiteral("%1:%2").arg(run.name).arg(run.slides.empty() ? 1 : int(run.slides.size()));
    }
    return runs;
}

// The lists hymnTitles and runs are parallel, with one list of runs per hymn in service order.
// Entries in nonHymn carry the slide's one-based place in the whole service: a prayer at index 1
// reads "2. Prayer".
struct GroupingCase {
    const char* name;
    std::vector<SlideSpec> slides;
    int active = 0;
    QStringList hymnTitles;
    std::vector<QStringList> runs;
    QStringList nonHymn;
};

TEST(QuickJumpMenuTest, GroupsSlidesByItemHymnAndPartRun)
{
    // Only neighbouring slides join a run: ids v1, c, v1 give three runs, not two. Title slides
    // are named "Title Slide" whatever their label, so "Title A" and "Title B" become "Title
    // Slide:2". In the untitled case, h2 carries 12 only on its second slide; both slides still
    // form one hymn, titled "Refrain" without the number.
    const std::vector<GroupingCase> cases{
        {"title, two verse-1 slides, chorus and two verse-2 slides give four runs",
         {hymnSlide("h", "Amazing Grace", std::nullopt, true), hymnSlide("h", "Verse 1", "v1", false, 1),
          hymnSlide("h", "Verse 1", "v1", false, 2), hymnSlide("h", "Chorus", "c"),
          hymnSlide("h", "Verse 2", "v2", false, 1), hymnSlide("h", "Verse 2", "v2", false, 2)},
         0,
         {"Amazing Grace"},
         {{"Title Slide:1", "Verse 1:2", "Chorus:1", "Verse 2:2"}},
         {}},
        {"a part name that comes back after another part makes a new run",
         {hymnSlide("h", "Verse 1", "v1"), hymnSlide("h", "Chorus", "c"), hymnSlide("h", "Verse 1", "v1")},
         0,
         {"Amazing Grace"},
         {{"Verse 1:1", "Chorus:1", "Verse 1:1"}},
         {}},
        {"a text item between two hymns goes to the non-hymn list; the hymns keep service order",
         {hymnSlide("h1", "Verse 1", "a1"), textSlide("t", "Prayer"),
          hymnSlide("h2", "Verse 1", "b1", false, 1, QStringLiteral("Be Thou My Vision"), QStringLiteral("451"))},
         1,
         {"Amazing Grace", "Be Thou My Vision"},
         {{"Verse 1:1"}, {"Verse 1:1"}},
         {"2. Prayer"}},
        {"one slide with a hymn number is a hymn with a one-entry run",
         {hymnSlide("h", "Doxology", "d")},
         0,
         {"Amazing Grace"},
         {{"Doxology:1"}},
         {}},
        {"consecutive title slides form one run; the same part id joins whatever the name",
         {hymnSlide("h", "Title A", std::nullopt, true), hymnSlide("h", "Title B", std::nullopt, true),
          hymnSlide("h", "Verse 1", "v1"), hymnSlide("h", "Verse 1 (cont.)", "v1", false, 2)},
         0,
         {"Amazing Grace"},
         {{"Title Slide:2", "Verse 1:2"}},
         {}},
        {"a hymn without an item title is named by number and label, without a number by label",
         {hymnSlide("h1", "Verse 1", "a", false, 1, std::nullopt), hymnSlide("h2", "Refrain", "b", false, 1, std::nullopt, std::nullopt),
          hymnSlide("h2", "Refrain", "b", false, 2, std::nullopt, QStringLiteral("12"))},
         0,
         {QStringLiteral("378 \u2022 Verse 1"), "Refrain"},
         {{"Verse 1:1"}, {"Refrain:2"}},
         {}},
        {"a blank number does not make a hymn; an unlabelled slide uses its text, then its number",
         {hymnSlide("x", "Announcements", std::nullopt, false, 1, std::nullopt, QString()),
          textSlide("t", QString(), QStringLiteral("Coffee after the service")), textSlide("b", QString())},
         2,
         {},
         {},
         {"1. Announcements", "2. Coffee after the service", "3. Slide 3"}},
    };
    for (const GroupingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Forward is enough here, since a later test checks that both directions group slides
        // alike.
        const QuickJumpMenuModel model = buildQuickJumpMenu(snapshotOf(c.slides, c.active), true);
        QStringList titles;
        std::vector<QStringList> runs;
        for (const QuickJumpHymn& hymn : model.hymns) {
            titles << hymn.title;
            runs.push_back(runsOf(hymn));
        }
        EXPECT_EQ(titles, c.hymnTitles);
        EXPECT_EQ(runs, c.runs);
        QStringList nonHymn;
        for (const QuickJumpSlideEntry& entry : model.nonHymnSlides) {
            nonHymn << entry.text;
        }
        EXPECT_EQ(nonHymn, c.nonHymn);
    }
}

TEST(QuickJumpMenuTest, JumpTargetsAndTheActiveSlide)
{
    // Active index 3 is the second Verse 1 slide, counting Welcome as 0 and the title slide as 1.
    const auto model = buildQuickJumpMenu(
        snapshotOf({textSlide("t", "Welcome"), hymnSlide("h", "Amazing Grace", std::nullopt, true),
                    hymnSlide("h", "Verse 1", "v1", false, 1), hymnSlide("h", "Verse 1", "v1", false, 2),
                    hymnSlide("h", "Chorus", "c")},
                   3),
        false);
    // The size checks are ASSERTs because the indexing after them would read out of range if they
    // failed.
    ASSERT_EQ(model.hymns.size(), 1u);
    const QuickJumpHymn& hymn = model.hymns[0];
    EXPECT_EQ(hymn.firstIndex, 1);
    ASSERT_EQ(hymn.runs.size(), 3u);
    const QuickJumpPortionRun& verse = hymn.runs[1];
    EXPECT_EQ(verse.firstIndex, 2);
    EXPECT_TRUE(verse.containsActive);
    EXPECT_FALSE(hymn.runs[0].containsActive);
    ASSERT_EQ(verse.slides.size(), 2u);
    // The index counts through the whole service, the text only within the run: slide 2 of the
    // service is "Slide 1 of 2". The outer parentheses keep the macro from splitting the
    // initialiser at its commas.
    EXPECT_EQ(verse.slides[0], (QuickJumpRunSlide{.index = 2, .text = "Slide 1 of 2", .isActive = false}));
    EXPECT_EQ(verse.slides[1], (QuickJumpRunSlide{.index = 3, .text = "Slide 2 of 2", .isActive = true}));
    EXPECT_TRUE(hymn.runs[2].slides.empty()) << "a one-slide run is a plain entry";
    ASSERT_EQ(model.nonHymnSlides.size(), 1u);
    EXPECT_EQ(model.nonHymnSlides[0], (QuickJumpSlideEntry{.index = 0, .text = "1. Welcome", .isActive = false}));
}

TEST(QuickJumpMenuTest, ForwardAndBackwardDifferOnlyInTheirHeadAndJump)
{
    const RemotePresentationState state = snapshotOf(test::easterService(), 4);
    QuickJumpMenuModel forward = buildQuickJumpMenu(state, true);
    QuickJumpMenuModel backward = buildQuickJumpMenu(state, false);
    EXPECT_EQ(forward.header, "Quick Skip Forward");
    EXPECT_EQ(forward.jumpLabel, "End of Presentation (Slide 11)");
    EXPECT_EQ(forward.jumpIndex, 10);
    EXPECT_EQ(backward.header, "Quick Skip Backward");
    EXPECT_EQ(backward.jumpLabel, "Start of Presentation (Slide 1)");
    EXPECT_EQ(backward.jumpIndex, 0);
    // Overwriting the three direction-dependent fields lets one comparison cover the rest of the
    // model. It must come after the checks above, which need backward's own values.
    backward.header = forward.header;
    backward.jumpLabel = forward.jumpLabel;
    backward.jumpIndex = forward.jumpIndex;
    EXPECT_EQ(backward, forward);

    // With no slides the label shows the count, 0, while the index stays at 0 instead of becoming
    // count minus one, -1.
    const QuickJumpMenuModel empty = buildQuickJumpMenu(snapshotOf({}, 0), true);
    EXPECT_EQ(empty.jumpLabel, "End of Presentation (Slide 0)");
    EXPECT_EQ(empty.jumpIndex, 0) << "the controller ignores it when there are no slides";
    EXPECT_TRUE(empty.hymns.empty());
    EXPECT_TRUE(empty.nonHymnSlides.empty());
}

// Every entry jumps, also one that opens a submenu: a click on the hymn's own entry goes to its
// first slide; a plain entry goes to its slide.
TEST(QuickJumpMenuTest, EntriesWithSubmenusJumpToo)
{
    auto controller = std::make_shared<test::FakePresenterController>(test::easterService(), 0);
    const QuickJumpMenuModel model = buildQuickJumpMenu(controller->snapshot(), true);
    QMenu* menu = createQuickJumpMenu(model, controller, true, nullptr);
    // popup() returns at once, where exec() would block the test in its own event loop. Processing
    // events then lets the menu show before its geometry is used.
    menu->popup(QPoint(10, 10));
    QApplication::processEvents();
    QAction* hymn = nullptr;
    QAction* reading = nullptr;
    for (QAction* action : menu->actions()) {
        // The last action with a submenu wins, so the expected "goTo 1" relies on that hymn
        // starting at index 1 in the sample service.
        if (action->menu() != nullptr) {
            hymn = action;
        }
        if (action->text() == "8. Luke 24:1-3") {
            reading = action;
        }
    }
    ASSERT_NE(hymn, nullptr);
    ASSERT_NE(reading, nullptr);
    // A real click is needed, as trigger() would bypass the menu's mouse handling, where an entry
    // with a submenu normally just opens it.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(hymn).center());
    EXPECT_EQ(controller->calls, QStringList{"goTo 1"});
    EXPECT_FALSE(menu->isVisible()) << "the menu closes on a choice";
    // The menu is already closed, so this entry is triggered directly. The call list accumulates,
    // hence both jumps below; "8." in the text corresponds to index 7.
    reading->trigger();
    EXPECT_EQ(controller->calls, (QStringList{"goTo 1", "goTo 7"}));
    delete menu;
}

} // namespace
} // namespace vsp
