/*
 * Drives the service list pane the way a user does, through row menus, keys, mouse drags and the
 * hymn picker, and then reads the result from the studio state of the fixture. A test loads items
 * with setItems(), acts on a row found by its id, and compares the ids left in the list, often
 * with an undo to count the steps. Hymn fetches stay open until the test calls answerFetch(),
 * which leaves room to change the list in between. Several tests do just that, because an action
 * has to follow its item by id and not by its old position.
 */
#include "editing/ServiceSequencePane.h"

#include "EditingTestSupport.h"
#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/AppIconButton.h"
#include "design/ElidedLabel.h"
#include "design/PaneShell.h"
#include "editing/AddHymnModal.h"
#include "editing/HymnGroupCard.h"
#include "editing/ServiceItemRow.h"
#include "support/WidgetInput.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp::editing {
namespace {

using namespace testing;
using vsp::testing::menuAction;
using vsp::testing::sendMouse;

// Separators become "-", so comparing with an expected list checks the grouping and the order of
// the entries as well as their texts.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// Gives each test a shown pane over a fixture of its own. The pane and the test share the state in
// fixture.studio, so an edit made on either side can be checked on the other.
class ServiceSequencePaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pane = std::make_unique<ServiceSequencePane>(fixture.services());
        pane->resize(360, 600);
        pane->show();
    }
    // Loads a list as the starting point of a test. Pending events run before it returns, so work
    // that waits for the event loop is not left over when the test looks up rows.
    void setItems(std::vector<ServiceItem> items)
    {
        fixture.startWith(std::move(items));
        QCoreApplication::processEvents();
    }
    // Returns a copy, which keeps its contents when the service changes later. Pointers and
    // references into the items therefore need a named copy that outlives them.
    std::vector<ServiceItem> items() const { return fixture.studio.serviceItems.peek(); }
    // Sends the key straight to the pane, whichever widget has the focus. The picker tests send
    // their keys to the picker's own widgets instead.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(pane.get(), Qt::Key(key), modifiers);
    }
    void layout() { QCoreApplication::processEvents(); }
    // Finds the hymn picker in the last open dialog of the pane's window. A dialog that is
    // finished but still listed counts as closed, and the result is also null when the last dialog
    // holds no hymn picker.
    AddHymnModal* openPicker() const
    {
        const QList<design::AppDialog*> dialogs = design::AppDialog::openDialogs(pane->window());
        if (dialogs.isEmpty() || dialogs.last()->isFinished()) {
            return nullptr;
        }
        return dialogs.last()->shell()->findChild<AddHymnModal*>();
    }

    // Declared before the pane, so it is built first and destroyed last: the pane works on
    // services that come from it.
    EditingFixture fixture;
    std::unique_ptr<ServiceSequencePane> pane;
};

TEST_F(ServiceSequencePaneTest, ARowShowsOnlyWhatALineCanHoldOfALongLabel)
{
    // 1 << 20 is 1,048,576 characters, far more than a line can show. The three kinds of item
    // below each get this text in the field their row displays.
    const QString huge(1 << 20, QLatin1Char('L'));
    ServicePlaceholderHymnItem slot;
    slot.uniqueId = QStringLiteral("slot");
    slot.placeholderTitle = huge;
    ServiceHymnItem hymn{{.uniqueId = QStringLiteral("h"), .label = huge}};
    hymn.metadata = sampleCatalog()[2];
    fixture.studio.loadFromDocument(ServiceOrderDocument{
        .items = {textItem(QStringLiteral("a"), huge, QStringLiteral("Welcome")), slot, hymn}});
    layout();
    auto* card = qobject_cast<HymnGroupCard*>(pane->rowFor(QStringLiteral("h")));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->labelView()->text(), huge.first(design::kMaxShownLineChars));
    for (const char* id : {"a", "slot"}) {
        SCOPED_TRACE(id);
        auto* row = qobject_cast<ServiceItemRow*>(pane->rowFor(QString::fromLatin1(id)));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->labelView()->text(), huge.first(design::kMaxShownLineChars));
        // The tooltip is cut to the same length, so hovering over the row does not bring the whole
        // text back.
        EXPECT_EQ(row->labelView()->toolTip().size(), design::kMaxShownLineChars);
    }
}

TEST_F(ServiceSequencePaneTest, EndOfServiceRowOffersNothingAndMoveDownStopsAboveIt)
{
    setItems(abEnd());
    ASSERT_EQ(pane->rows().size(), 3);
    // Built without a parent, the menus belong to the unique_ptrs. "a" is the first row and gets
    // no "Move Up"; "b" is the last row above the end item and gets no "Move Down".
    std::unique_ptr<QMenu> a(pane->rowFor(QStringLiteral("a"))->buildContextMenu(nullptr));
    std::unique_ptr<QMenu> b(pane->rowFor(QStringLiteral("b"))->buildContextMenu(nullptr));
    std::unique_ptr<QMenu> end(pane->rowFor(QStringLiteral("end_service_1"))->buildContextMenu(nullptr));
    EXPECT_EQ(menuTexts(a.get()), (QStringList{"Move Down", "-", "Duplicate Slide", "-", "Delete"}));
    EXPECT_EQ(menuTexts(b.get()), (QStringList{"Move Up", "-", "Duplicate Slide", "-", "Delete"}));
    EXPECT_TRUE(end->isEmpty());
    auto* endRow = qobject_cast<ServiceItemRow*>(pane->rowFor(QStringLiteral("end_service_1")));
    ASSERT_NE(endRow, nullptr);
    EXPECT_FALSE(endRow->deleteButton()->isVisibleTo(endRow));
    EXPECT_FALSE(endRow->handle()->isDraggable());
    // The badge counts the end item too.
    EXPECT_EQ(pane->shell()->badge(), QStringLiteral("3"));

    // Without an end item, every row but the last moves down.
    setItems({textItem(QStringLiteral("a"), QStringLiteral("A")),
              textItem(QStringLiteral("b"), QStringLiteral("B"))});
    std::unique_ptr<QMenu> first(pane->rowFor(QStringLiteral("a"))->buildContextMenu(nullptr));
    std::unique_ptr<QMenu> last(pane->rowFor(QStringLiteral("b"))->buildContextMenu(nullptr));
    EXPECT_NE(menuAction(first.get(), QStringLiteral("Move Down")), nullptr);
    EXPECT_EQ(menuAction(last.get(), QStringLiteral("Move Down")), nullptr);
}

TEST_F(ServiceSequencePaneTest, DraggingARowBelowTheEndLandsAboveItWithOneUndoStep)
{
    setItems(abEnd());
    layout();
    ServiceRowCard* a = pane->rowFor(QStringLiteral("a"));
    ServiceRowCard* end = pane->rowFor(QStringLiteral("end_service_1"));
    QWidget* handle = a->handle();
    const QPoint start = handle->rect().center();
    sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // Far below the end row.
    const QPoint below = handle->mapFrom(pane.get(), end->mapTo(pane.get(), QPoint(10, end->height() + 40)));
    // A move event names no button of its own; the held left button is passed in the last
    // argument. The position is given in the handle's coordinates, since the handle took the press
    // and receives the rest of the drag.
    sendMouse(handle, QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(pane->dropIndicator()->isVisible());
    // Gaps are counted before rows: gap 2 lies between "b" at 1 and the end item at 2. Taking "a"
    // out from above turns gap 2 into index 1, which gives "b", "a", end.
    EXPECT_EQ(pane->dropGap(), 2) << "the drop line stops above the end item";
    EXPECT_LE(pane->dropIndicator()->geometry().center().y(), end->geometry().top());
    sendMouse(handle, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(pane->dropIndicator()->isVisible());
    EXPECT_EQ(idsOf(items()), (QStringList{"b", "a", "end_service_1"}));
    EXPECT_EQ(pane->rows().at(1)->uniqueId(), QStringLiteral("a"));

    // A single undo must restore the order, so the moves during the drag may not leave steps of
    // their own.
    fixture.studio.undo();
    EXPECT_EQ(idsOf(items()), (QStringList{"a", "b", "end_service_1"}));

    // The end row's handle does not drag.
    QWidget* endHandle = pane->rowFor(QStringLiteral("end_service_1"))->handle();
    // The same press, move and release on the end row, 200 pixels upwards this time, must leave
    // the order as it was.
    sendMouse(endHandle, QEvent::MouseButtonPress, endHandle->rect().center(), Qt::LeftButton,
              Qt::LeftButton);
    sendMouse(endHandle, QEvent::MouseMove, endHandle->rect().center() - QPoint(0, 200), Qt::NoButton,
              Qt::LeftButton);
    sendMouse(endHandle, QEvent::MouseButtonRelease, endHandle->rect().center() - QPoint(0, 200),
              Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(idsOf(items()), (QStringList{"a", "b", "end_service_1"}));
}

TEST_F(ServiceSequencePaneTest, KeysSelectMoveAndDeleteButNeverTheEndItem)
{
    setItems(abEnd());
    // Clicking a row selects its item and its first slide.
    QTest::mouseClick(pane->rowFor(QStringLiteral("b")), Qt::LeftButton, Qt::NoModifier, QPoint(120, 10));
    EXPECT_EQ(fixture.studio.selectedServiceItemId.peek(), QStringLiteral("b"));
    EXPECT_EQ(pane->currentItemId(), QStringLiteral("b"));
    EXPECT_TRUE(pane->rowFor(QStringLiteral("b"))->isSelected());

    // The end item can be selected like any other row. That makes it the target of the Delete and
    // Alt+Up that follow, which must then be refused for the item and not for want of a selection.
    press(Qt::Key_Down);
    EXPECT_EQ(pane->currentItemId(), QStringLiteral("end_service_1"));
    press(Qt::Key_Delete);
    EXPECT_EQ(idsOf(items()), (QStringList{"a", "b", "end_service_1"})) << "Delete ignores the end item";
    press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(idsOf(items()), (QStringList{"a", "b", "end_service_1"})) << "the end item never moves";

    press(Qt::Key_Up);
    EXPECT_EQ(pane->currentItemId(), QStringLiteral("b"));
    // Alt with an arrow moves the item and leaves it current, so the next Alt+Down acts on "b"
    // again and takes it back to index 1. That is the last place above the end item, and one more
    // press changes nothing.
    press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(idsOf(items()), (QStringList{"b", "a", "end_service_1"}));
    press(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(idsOf(items()), (QStringList{"a", "b", "end_service_1"}));
    press(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(idsOf(items()), (QStringList{"a", "b", "end_service_1"})) << "nothing moves below the end item";

    // Delete on the last item selects the new last item.
    setItems({textItem(QStringLiteral("a"), QStringLiteral("A")),
              textItem(QStringLiteral("b"), QStringLiteral("B")),
              textItem(QStringLiteral("c"), QStringLiteral("C"))});
    QTest::mouseClick(pane->rowFor(QStringLiteral("c")), Qt::LeftButton, Qt::NoModifier, QPoint(120, 10));
    // Backspace removes the current item just as Delete does. "c" stood at index 2, which no
    // longer exists in a list of two, so the selection falls back to "b" at index 1.
    press(Qt::Key_Backspace);
    EXPECT_EQ(idsOf(items()), (QStringList{"a", "b"}));
    EXPECT_EQ(fixture.studio.selectedServiceItemId.peek(), QStringLiteral("b"));
    EXPECT_EQ(pane->currentItemId(), QStringLiteral("b"));
    fixture.studio.undo();
    EXPECT_EQ(idsOf(items()), (QStringList{"a", "b", "c"})) << "one undo step per removal";
}

TEST_F(ServiceSequencePaneTest, NewItemsGoBeforeTheEndItem)
{
    setItems(abEnd());
    std::unique_ptr<QMenu> menu(pane->buildAddItemMenu(nullptr));
    EXPECT_EQ(menuTexts(menu.get()), (QStringList{"Hymn", "Placeholder Hymn", "Text Slide", "Blank Slide",
                                                  "Image Slide", "-", "Import Slides..."}));
    // The import is only handed on: the fixture counts the request and the list stays as it is, so
    // the slot added next makes four items and not five.
    menuAction(menu.get(), QStringLiteral("Import Slides..."))->trigger();
    EXPECT_EQ(fixture.slideImports, 1);
    menuAction(menu.get(), QStringLiteral("Placeholder Hymn"))->trigger();
    const std::vector<ServiceItem> now = items();
    // Has to hold before now[2] and now[3] are read. The new slot takes index 2, where the end
    // item stood, and pushes that to 3.
    ASSERT_EQ(now.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<ServicePlaceholderHymnItem>(now[2]));
    EXPECT_EQ(itemUniqueId(now[3]), QStringLiteral("end_service_1"));
    auto* slotRow = qobject_cast<ServiceItemRow*>(pane->rows().at(2));
    ASSERT_NE(slotRow, nullptr);
    EXPECT_EQ(slotRow->labelView()->text(), QStringLiteral("Hymn Slot"));
    EXPECT_TRUE(slotRow->selectHymnButton()->isVisibleTo(slotRow));
    // A new item becomes the selected one, so the user can go on with it at once.
    EXPECT_EQ(fixture.studio.selectedServiceItemId.peek(), itemUniqueId(now[2]));
}

TEST_F(ServiceSequencePaneTest, DuplicateGoesRightAfterItsSourceAndUndoesInOneStep)
{
    setItems(abEnd());
    std::unique_ptr<QMenu> menu(pane->rowFor(QStringLiteral("a"))->buildContextMenu(nullptr));
    menuAction(menu.get(), QStringLiteral("Duplicate Slide"))->trigger();
    const QStringList ids = idsOf(items());
    ASSERT_EQ(ids.size(), 4);
    // The end of the id differs from run to run, so only its fixed start is compared.
    EXPECT_TRUE(ids[1].startsWith(QStringLiteral("a_copy_"))) << ids[1].toStdString();
    EXPECT_EQ(ids[2], QStringLiteral("b"));
    EXPECT_EQ(fixture.studio.selectedServiceItemId.peek(), ids[1]);
    EXPECT_TRUE(pane->rowFor(ids[1])->isSelected());

    fixture.studio.undo();
    EXPECT_EQ(idsOf(items()), (QStringList{"a", "b", "end_service_1"}));
    // With nothing left to undo, the duplicate was one step, and neither loading the list nor
    // selecting the copy had added another.
    EXPECT_FALSE(fixture.studio.canUndo.peek());
}

TEST_F(ServiceSequencePaneTest, PickedHymnCompilesToItsParts)
{
    // The picker lists what the studio's catalog holds, and the default view mode set next is the
    // one the new hymn must take over further down.
    fixture.studio.hymnCatalog.set(sampleCatalog());
    fixture.studio.globalDefaultViewMode.set(QStringLiteral("lyrics"));
    setItems(abEnd());
    std::unique_ptr<QMenu> menu(pane->buildAddItemMenu(nullptr));
    menuAction(menu.get(), QStringLiteral("Hymn"))->trigger();
    AddHymnModal* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->results().size(), 3);

    // The query narrows the three hymns of the catalog to two, and the subtitle has to give the
    // new count.
    QTest::keyClicks(picker->queryField(), QStringLiteral("amazing"));
    EXPECT_EQ(picker->results().size(), 2);
    EXPECT_EQ(picker->subtitle(), QStringLiteral("2 hymns available"));
    QTest::keyClick(picker->queryField(), Qt::Key_Down);
    QTest::keyClick(picker->queryField(), Qt::Key_Down);
    EXPECT_EQ(picker->highlightedIndex(), 1) << "Down on the last row stays there";
    // A copy, taken before Return, because choosing a hymn changes the list that results() reads
    // from.
    const HymnMetadata chosen = picker->results().at(1);
    QTest::keyClick(picker->queryField(), Qt::Key_Return);
    ASSERT_EQ(fixture.fetchedHymns.size(), 1u);
    EXPECT_EQ(fixture.fetchedHymns[0], chosen);
    // The token of the hymn's own provider.
    EXPECT_EQ(fixture.fetchTokens[0], QStringLiteral("token-for-") + chosen.hymnalId);
    // Nothing has answered the fetch yet, so the picker must still be loading. This is the state
    // in which the second Return has to be ignored.
    EXPECT_TRUE(std::holds_alternative<AddHymnLoading>(picker->state()));
    QTest::keyClick(picker->queryField(), Qt::Key_Return);
    EXPECT_EQ(fixture.fetchedHymns.size(), 1u) << "a second choice while loading is refused";

    fixture.answerFetch(sampleParts());
    // The hymn may enter the list only after answerFetch() has returned, so the test waits for the
    // fourth item before it reads the positions.
    ASSERT_TRUE(waitFor([&] { return items().size() == 4; }));
    const std::vector<ServiceItem> now = items();
    // Points into the copy "now", which must stay alive as long as "hymn" is used.
    const auto* hymn = std::get_if<ServiceHymnItem>(&now[2]);
    ASSERT_NE(hymn, nullptr);
    EXPECT_EQ(itemUniqueId(now[3]), QStringLiteral("end_service_1"));
    EXPECT_EQ(hymn->label, chosen.number + QStringLiteral(" • ") + chosen.title);
    EXPECT_EQ(hymn->viewMode, QStringLiteral("lyrics"));
    EXPECT_TRUE(waitFor([&] { return openPicker() == nullptr; })) << "the picker closes";

    // The whole service is compiled and only the slides that carry the hymn's id are kept. One
    // title slide comes first, then one slide for each part, labelled with the hymn's number.
    QStringList labels;
    for (const CompiledSlide& slide :
         fixture.services().compileSlides(now, fixture.studio.slideStyle.peek())) {
        if (slide.serviceItemId == hymn->uniqueId) {
            labels << slide.label;
        }
    }
    EXPECT_EQ(labels, (QStringList{chosen.number + QStringLiteral(" • ") + chosen.title,
                                   chosen.number + QStringLiteral(": Verse 1"),
                                   chosen.number + QStringLiteral(": Chorus")}));
    auto* card = qobject_cast<HymnGroupCard*>(pane->rowFor(hymn->uniqueId));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isSelected());
}

TEST_F(ServiceSequencePaneTest, TheOnlyResultLeftIsChosenByReturnByAClickAndByDownThenReturn)
{
    // Choosing rebuilds the results; the choice must not be read from the list it replaces.
    enum class Choose { Return, Click, DownReturn };
    struct Case {
        const char* query;
        Choose choose;
    };
    // Both queries leave the same hymn: "205" matches its number and "holy" its title. The checks
    // after the switch can therefore be the same for the three ways of choosing.
    const Case cases[] = {{"205", Choose::Return}, {"holy", Choose::Click}, {"205", Choose::DownReturn}};
    fixture.studio.hymnCatalog.set(sampleCatalog());
    // QApplication::focusWidget() reports a widget only while the application has an active
    // window, and the cases below send their keys to whatever it returns.
    QApplication::setActiveWindow(pane->window());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        setItems(abEnd());
        std::unique_ptr<QMenu> menu(pane->buildAddItemMenu(nullptr));
        menuAction(menu.get(), QStringLiteral("Hymn"))->trigger();
        AddHymnModal* picker = openPicker();
        ASSERT_NE(picker, nullptr);
        layout();
        QWidget* field = QApplication::focusWidget();
        ASSERT_EQ(field, picker->queryField()) << "the picker opens ready for typing";
        QTest::keyClicks(field, QString::fromUtf8(c.query));
        // With exactly one result left, the choice does not depend on which row was highlighted
        // before.
        ASSERT_EQ(picker->results().size(), 1);
        switch (c.choose) {
        case Choose::Return:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            break;
        case Choose::Click: {
            QListView* list = picker->resultsView();
            // visualRect() is in the coordinates of the viewport, which is also the widget that
            // takes mouse events in an item view. The row has to lie inside it, or the click would
            // miss.
            const QRect row = list->visualRect(list->model()->index(0, 0));
            ASSERT_TRUE(list->viewport()->rect().contains(row.center()));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
            break;
        }
        // With a single row Down has nowhere further to go; Return must still choose that row.
        case Choose::DownReturn:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            break;
        }
        ASSERT_FALSE(fixture.fetchedHymns.empty());
        // The fixture serves all three cases, so the latest fetch is taken from the back of the
        // list.
        EXPECT_EQ(fixture.fetchedHymns.back().id, QStringLiteral("tlm_205"));
        fixture.answerFetch(sampleParts());
        ASSERT_TRUE(waitFor([&] { return items().size() == 4; }));
        const std::vector<ServiceItem> now = items();
        const auto* hymn = std::get_if<ServiceHymnItem>(&now[2]);
        ASSERT_NE(hymn, nullptr);
        EXPECT_EQ(hymn->metadata.id, QStringLiteral("tlm_205"));
        EXPECT_EQ(hymn->label, QStringLiteral("205 • Holy, Holy, Holy"));
        // The picker has to be gone before the next round, since openPicker() looks at the last
        // open dialog and could otherwise find this one.
        EXPECT_TRUE(waitFor([&] { return openPicker() == nullptr; }));
    }
}

TEST_F(ServiceSequencePaneTest, SlotIsFilledByItsIdAfterTheListChangedUnderneath)
{
    fixture.studio.hymnCatalog.set(sampleCatalog());
    // The view mode and the transition are set on the slot so that the test can see both pass to
    // the hymn that fills it.
    const ServicePlaceholderHymnItem slot{{.uniqueId = QStringLiteral("placeholder_1"),
                                           .label = QStringLiteral("Hymn Slot"),
                                           .transitionType = QStringLiteral("fade")},
                                          QStringLiteral("Opening Hymn"),
                                          QStringLiteral("lyrics")};
    setItems({textItem(QStringLiteral("a"), QStringLiteral("A")), slot, endItem()});
    auto* slotRow = qobject_cast<ServiceItemRow*>(pane->rowFor(QStringLiteral("placeholder_1")));
    ASSERT_NE(slotRow, nullptr);
    QTest::mouseClick(slotRow->selectHymnButton(), Qt::LeftButton);
    AddHymnModal* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->title(), QStringLiteral("Select Hymn for \"Opening Hymn\""));
    // Chosen directly, without typing. The fetch is now open, with the slot at index 1.
    picker->selectHymn(sampleCatalog()[2]);

    // While the hymn is fetched, the item above the slot goes and another comes after it.
    setItems({slot, textItem(QStringLiteral("c"), QStringLiteral("C")), endItem()});
    fixture.answerFetch(sampleParts());
    // The slot has moved up to index 0. Had the answer used the old index 1, it would have
    // replaced "c".
    ASSERT_TRUE(waitFor([&] { return std::holds_alternative<ServiceHymnItem>(items()[0]); }));
    const std::vector<ServiceItem> now = items();
    // The hymn takes over the id of the slot, so whatever refers to the item by id still finds it.
    EXPECT_EQ(idsOf(now), (QStringList{"placeholder_1", "c", "end_service_1"}));
    const auto& hymn = std::get<ServiceHymnItem>(now[0]);
    EXPECT_EQ(hymn.viewMode, QStringLiteral("lyrics")) << "the slot's default view mode";
    EXPECT_EQ(hymn.transitionType, QStringLiteral("fade")) << "the slot's transition";
    EXPECT_EQ(hymn.metadata.id, QStringLiteral("tlm_205"));

    // A slot removed while its hymn loads is not refilled, and nothing else is replaced.
    const ServicePlaceholderHymnItem second{
        {.uniqueId = QStringLiteral("placeholder_2"), .label = QStringLiteral("Hymn Slot")},
        QStringLiteral("Closing Hymn")};
    setItems({textItem(QStringLiteral("a"), QStringLiteral("A")), second, endItem()});
    QTest::mouseClick(
        qobject_cast<ServiceItemRow*>(pane->rowFor(QStringLiteral("placeholder_2")))->selectHymnButton(),
        Qt::LeftButton);
    ASSERT_NE(openPicker(), nullptr);
    openPicker()->selectHymn(sampleCatalog()[0]);
    const std::vector<ServiceItem> without{textItem(QStringLiteral("a"), QStringLiteral("A")), endItem()};
    setItems(without);
    fixture.answerFetch(sampleParts());
    // The list is compared only after this wait, so an answer handled late would still show up in
    // the check.
    waitFor([&] { return openPicker() == nullptr; });
    EXPECT_EQ(items(), without);
}

TEST_F(ServiceSequencePaneTest, HymnCardSwitchesModeInPlaceAsOneUndoStep)
{
    // The lambda is called on the spot because the metadata and the mode are filled in after the
    // item is made, while the list needs a finished item.
    setItems({[&] {
                  ServiceHymnItem item{
                      {.uniqueId = QStringLiteral("h"), .label = QStringLiteral("205 • Holy, Holy, Holy")}};
                  item.metadata = sampleCatalog()[2];
                  item.viewMode = QStringLiteral("images");
                  return item;
              }(),
              endItem()});
    auto* card = qobject_cast<HymnGroupCard*>(pane->rowFor(QStringLiteral("h")));
    ASSERT_NE(card, nullptr);
    // The stored mode is "images", but without access to the sheet music the card shows lyrics.
    // The menu below follows the stored mode and so still offers the switch to lyrics.
    EXPECT_EQ(card->modeButton()->toolTip(), QStringLiteral("Sheet music access required • Showing lyrics"));
    std::unique_ptr<QMenu> menu(card->buildContextMenu(nullptr));
    EXPECT_EQ(menuTexts(menu.get()),
              (QStringList{"Switch to Lyrics Mode", "Change Hymn...", "-", "Remove from Service"}));
    // The click writes two values, the mode of this hymn and the default for new ones. Both are
    // checked here and again after the undo.
    QTest::mouseClick(card->modeButton(), Qt::LeftButton);
    EXPECT_EQ(std::get<ServiceHymnItem>(items()[0]).viewMode, QStringLiteral("lyrics"));
    EXPECT_EQ(fixture.studio.globalDefaultViewMode.peek(), QStringLiteral("lyrics"));
    // The test goes on using "card" for the tooltip and the remove button, which works only if the
    // mode switch leaves the row widget in place.
    EXPECT_EQ(pane->rowFor(QStringLiteral("h")), card) << "the row is kept";
    EXPECT_EQ(card->modeButton()->toolTip(), QStringLiteral("Mode: Lyrics (Click to switch to Sheet Music)"));

    QTest::mouseClick(card->removeButton(), Qt::LeftButton);
    EXPECT_EQ(idsOf(items()), (QStringList{"end_service_1"}));
    // The first undo brings back only the removed hymn, still in lyrics mode, which shows that
    // removal and switch were not merged into one step.
    fixture.studio.undo();
    EXPECT_EQ(idsOf(items()), (QStringList{"h", "end_service_1"}));
    EXPECT_EQ(std::get<ServiceHymnItem>(items()[0]).viewMode, QStringLiteral("lyrics"));
    // The switch is a step of its own: the hymn and the default for new hymns go back together.
    fixture.studio.undo();
    EXPECT_EQ(std::get<ServiceHymnItem>(items()[0]).viewMode, QStringLiteral("images"));
    EXPECT_EQ(fixture.studio.globalDefaultViewMode.peek(), QStringLiteral("images"));
    EXPECT_FALSE(fixture.studio.canUndo.peek());
}

TEST_F(ServiceSequencePaneTest, SlideChangesReadTheStudiosSlidesInsteadOfCompilingTheService)
{
    int compiles = 0;
    ServiceEditingServices counted = fixture.services();
    // The original function is copied into the lambda before the member is overwritten. Calling
    // counted.compileSlides from inside would call the lambda itself without end.
    counted.compileSlides = [&compiles, compile = counted.compileSlides](const std::vector<ServiceItem>& list,
                                                                         const SlideStyle& style) {
        ++compiles;
        return compile(list, style);
    };
    // Replaces the pane from SetUp(), which was built on the services that do not count.
    pane = std::make_unique<ServiceSequencePane>(counted);
    pane->resize(360, 600);
    pane->show();
    setItems({textItem(QStringLiteral("a"), QStringLiteral("A")),
              textItem(QStringLiteral("b"), QStringLiteral("B")),
              textItem(QStringLiteral("c"), QStringLiteral("C")), endItem()});
    // Holding the pointer keeps this list alive, so a newly compiled list cannot get the same
    // address and the pointer comparison at the end is conclusive.
    const std::shared_ptr<const CompiledSlideList> slides = fixture.studio.presentationSlides.peek();
    // Searches in slide order, so the first match is the item's first slide; -1 means that the
    // item has no slide.
    const auto firstSlideOf = [&](const QString& id) {
        for (std::size_t i = 0; i < slides->size(); ++i) {
            if ((*slides)[i].serviceItemId == id) {
                return int(i);
            }
        }
        return -1;
    };
    // Loading the items may compile, so the count starts afresh here.
    compiles = 0;

    fixture.studio.activeSlideIndex.set(firstSlideOf(QStringLiteral("c")));
    EXPECT_EQ(pane->currentItemId(), QStringLiteral("c"));
    EXPECT_TRUE(pane->rowFor(QStringLiteral("c"))->isSelected());
    // Picking with the keys goes to the item's first slide, found in the same slides.
    press(Qt::Key_Up);
    // The key works in the other direction from the change above: there the slide decided the
    // current row, here the row picked decides the slide.
    EXPECT_EQ(fixture.studio.activeSlideIndex.peek(), firstSlideOf(QStringLiteral("b")));
    EXPECT_EQ(pane->currentItemId(), QStringLiteral("b"));
    EXPECT_EQ(compiles, 0) << "a slide change compiled the whole service";
    EXPECT_EQ(fixture.studio.presentationSlides.peek(), slides) << "the studio's slides were compiled again";
}

// A menu stays open while the list can change underneath it (an undo, a remote, an autosave
// restore): its entries act on the item they were opened for, wherever it is by then.
TEST_F(ServiceSequencePaneTest, MenuEntriesActOnTheirItemAfterTheListChangedUnderneath)
{
    ServiceHymnItem hymn{
        {.uniqueId = QStringLiteral("h"), .label = QStringLiteral("205 • Holy, Holy, Holy")}};
    hymn.metadata = sampleCatalog()[2];
    hymn.viewMode = QStringLiteral("lyrics");
    const std::vector<ServiceItem> before{textItem(QStringLiteral("a"), QStringLiteral("A")),
                                          textItem(QStringLiteral("b"), QStringLiteral("B")), hymn,
                                          textItem(QStringLiteral("c"), QStringLiteral("C")), endItem()};
    // One item comes in at the top while the menu is open.
    std::vector<ServiceItem> after = before;
    // The insertion shifts the others by one: "b" goes from 1 to 2 and "h" from 2 to 3. An entry
    // that had kept the index 1 of "b" would now act on "a".
    after.insert(after.begin(), textItem(QStringLiteral("x"), QStringLiteral("X")));
    struct Case {
        const char* rowId;
        const char* entry;
        QStringList expected;
    };
    // "Move Down" on "h" shows the rule: in the new list it stands at 3 with "c" below it, so it
    // goes to 4 and stays above the end item.
    const Case cases[] = {
        {"b", "Delete", {"x", "a", "h", "c", "end_service_1"}},
        {"b", "Move Up", {"x", "b", "a", "h", "c", "end_service_1"}},
        {"b", "Move Down", {"x", "a", "h", "b", "c", "end_service_1"}},
        {"b", "Duplicate Slide", {"x", "a", "b", "b_copy", "h", "c", "end_service_1"}},
        {"h", "Remove from Service", {"x", "a", "b", "c", "end_service_1"}},
        {"h", "Move Up", {"x", "a", "h", "b", "c", "end_service_1"}},
        {"h", "Move Down", {"x", "a", "b", "c", "h", "end_service_1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rowId) + " / " + c.entry);
        setItems(before);
        // The order matters: the menu is built on the old list, and only then is the new list
        // loaded.
        std::unique_ptr<QMenu> menu(pane->rowFor(QString::fromLatin1(c.rowId))->buildContextMenu(nullptr));
        setItems(after);
        QAction* action = menuAction(menu.get(), QString::fromLatin1(c.entry));
        ASSERT_NE(action, nullptr);
        action->trigger();
        QStringList ids = idsOf(items());
        // The number at the end of a copy's id varies, so everything from "_copy_" on is cut and
        // "_copy" put back: "b_copy_42" becomes "b_copy".
        for (QString& id : ids) {
            if (id.contains(QStringLiteral("_copy_"))) {
                id = id.section(QStringLiteral("_copy_"), 0, 0) + QStringLiteral("_copy");
            }
        }
        EXPECT_EQ(ids, c.expected);
    }

    // The mode switch of a hymn card's menu changes that hymn, even when a neighbour now stands there.
    setItems(before);
    std::unique_ptr<QMenu> modeMenu(pane->rowFor(QStringLiteral("h"))->buildContextMenu(nullptr));
    std::vector<ServiceItem> moved = before;
    // The swap gives "a", "h", "b", "c", end. The hymn goes from 2 to 1, and the old index 2 now
    // holds a text item that has no view mode.
    std::swap(moved[1], moved[2]);
    setItems(moved);
    menuAction(modeMenu.get(), QStringLiteral("Switch to Score Mode"))->trigger();
    EXPECT_EQ(std::get<ServiceHymnItem>(items()[1]).viewMode, QStringLiteral("images"));
    EXPECT_EQ(idsOf(items()), (QStringList{"a", "h", "b", "c", "end_service_1"}));

    // An item removed while its menu was open is not acted on, and nothing else is.
    setItems(before);
    std::unique_ptr<QMenu> gone(pane->rowFor(QStringLiteral("b"))->buildContextMenu(nullptr));
    std::vector<ServiceItem> without = before;
    // Takes out "b" at index 1, where "h" now moves up. An entry working by position would change
    // "h".
    without.erase(without.begin() + 1);
    setItems(without);
    for (const char* entry : {"Delete", "Move Up", "Move Down", "Duplicate Slide"}) {
        // The entries are still there to be triggered, but their item is gone, so the list must
        // come out unchanged after each of the four.
        menuAction(gone.get(), QString::fromLatin1(entry))->trigger();
        EXPECT_EQ(items(), without) << entry;
    }
}

TEST_F(ServiceSequencePaneTest, ADraggedRowLandsWhereDroppedAfterTheListChangedUnderneath)
{
    setItems({textItem(QStringLiteral("a"), QStringLiteral("A")),
              textItem(QStringLiteral("b"), QStringLiteral("B")),
              textItem(QStringLiteral("c"), QStringLiteral("C")), endItem()});
    layout();
    // The handle is used again after the list is reloaded, so the row of "b" has to live on as the
    // same widget for the drag to continue.
    QWidget* handle = pane->rowFor(QStringLiteral("b"))->handle();
    sendMouse(handle, QEvent::MouseButtonPress, handle->rect().center(), Qt::LeftButton, Qt::LeftButton);
    // While "b" is held, the first item goes.
    setItems({textItem(QStringLiteral("b"), QStringLiteral("B")),
              textItem(QStringLiteral("c"), QStringLiteral("C")), endItem()});
    layout();
    // Dropped below "c" (now the second row).
    ServiceRowCard* c = pane->rowFor(QStringLiteral("c"));
    const QPoint below = handle->mapFrom(pane.get(), c->mapTo(pane.get(), QPoint(10, c->height() - 2)));
    // The pointer is two pixels above the lower edge of "c", so the drop falls after it, at gap 2.
    // "b" now stands at 0; taking it out turns that gap into index 1, giving "c", "b", end.
    sendMouse(handle, QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(idsOf(items()), (QStringList{"c", "b", "end_service_1"}));
}

TEST_F(ServiceSequencePaneTest, EmptyServiceShowsTheEmptyState)
{
    setItems({});
    EXPECT_TRUE(pane->emptyView()->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->shell()->badge(), QStringLiteral("0"));
    // With no rows there is no current item, so neither key has a target and the list must stay
    // empty.
    press(Qt::Key_Down);
    press(Qt::Key_Delete);
    EXPECT_TRUE(items().empty());
}

} // namespace
} // namespace vsp::editing
