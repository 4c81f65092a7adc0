/*
 * Tests the templates pane by clicking its real buttons and reading the results back from the
 * studio state, the pane's rows and the newest toast. The plain tests check the built-in presets
 * as data. The fixture tests put a service into the shared state, save or apply a template through
 * the pane, and compare the state afterwards, with undo as part of the check. The pane gets a
 * fixed clock, so ids built from the time can be compared in full. The last test builds the pane
 * the way the studio does, over the program-wide state, and so needs its own home folder first.
 */
#include "editing/TemplatesPane.h"

#include "InspectorTestSupport.h"
#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/AppToast.h"
#include "design/AppToastCard.h"
#include "design/StatusBadge.h"
#include "editing/EditingPanes.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace vsp::editing {
namespace {

// Stands in for the current time, so an expected id can be written out in full, as in
// title_1741511103000000.
constexpr qint64 kStamp = 1741511103000000;

QString idOf(const ServiceItem& item) { return itemUniqueId(item); }

// The window owns the pane, and `pane` is a plain pointer into it. Members of this class are
// destroyed before its base classes, so the pane is gone before the inherited state it works on.
class TemplatesPaneTest : public ::testing::Test, protected test::InspectorFixtureState {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 900);
        // The clock is passed as a function, so each preset applied in these tests gets the same
        // stamp.
        pane = new TemplatesPane(state, {.nowMicros = [] { return kStamp; }}, window.get());
        pane->resize(360, 900);
        window->show();
    }

    // The texts of the newest toast of the window: title and every label on the card.
    QStringList lastToast() const
    {
        design::ToastHost* host = design::ToastHost::find(window.get());
        // A missing host and a host without toasts both give an empty list, so a test can ask for
        // "no toast" with isEmpty() and a contains() check is simply false.
        if (host == nullptr || host->toasts().isEmpty()) {
            return {};
        }
        design::AppToastCard* card = host->toasts().last();
        QStringList texts{card->title()};
        // The title may come up twice, once from the card and once from its label, so callers look
        // for a text with contains() and do not rely on positions or counts.
        for (QLabel* label : card->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts;
    }

    // Goes through the whole dialog as a user would: click, type, Return. A failed ASSERT here
    // leaves this helper but not the test that called it, so the later checks of that test still
    // run.
    void saveNamed(const QString& name)
    {
        pane->saveButton()->click();
        ASSERT_NE(pane->saveDialog(), nullptr);
        QLineEdit* field = pane->nameField();
        ASSERT_NE(field, nullptr);
        // Typed keys are added to what the field holds, so a name left from an earlier save would
        // end up in the new one.
        EXPECT_TRUE(field->text().isEmpty());
        QTest::keyClicks(field, name);
        QTest::keyClick(field, Qt::Key_Return);
        // Return closes the dialog for a blank name too; the test with three spaces depends on
        // this.
        EXPECT_EQ(pane->saveDialog(), nullptr);
    }

    std::unique_ptr<QWidget> window;
    TemplatesPane* pane = nullptr;
};

TEST(BuiltinTemplates, PresetsShareOneStampAndHaveTheirKinds)
{
    const std::vector<ServiceItem> morning = builtinTemplateItems(QStringLiteral("morning"), kStamp);
    QStringList ids;
    for (const ServiceItem& item : morning) {
        ids << idOf(item);
    }
    const QString t = QString::number(kStamp);
    // All six ids carry the same stamp, so the prefix alone keeps them apart. Slots are numbered
    // among themselves: the sermon stands between slot_2 and slot_3 without using up a number.
    EXPECT_EQ(ids, (QStringList{"title_" + t, "slot_1_" + t, "slot_2_" + t, "sermon_" + t, "slot_3_" + t,
                                "blank_" + t}));
    // get_if gives null when the item is of another kind, so the ASSERT has to come before the
    // fields are read. Index 4 is slot_3 in the list above.
    const auto* invitation = std::get_if<ServicePlaceholderHymnItem>(&morning[4]);
    ASSERT_NE(invitation, nullptr);
    EXPECT_EQ(invitation->placeholderTitle, QStringLiteral("Invitation Hymn"));
    EXPECT_EQ(invitation->defaultViewMode, QStringLiteral("lyrics"));
    const auto* end = std::get_if<ServiceBlankItem>(&morning[5]);
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(end->isBlack());
    const auto* title = std::get_if<ServiceTextItem>(&morning[0]);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->content, QStringLiteral("Sunday Morning Vespra\nWelcome to our assembly"));

    EXPECT_EQ(builtinTemplateItems(QStringLiteral("evening"), kStamp).size(), 4u);
    EXPECT_EQ(builtinTemplateItems(QStringLiteral("midweek"), kStamp).size(), 3u);
    EXPECT_EQ(builtinTemplateItems(QStringLiteral("praise"), kStamp).size(), 6u);
    // An unknown preset name gives an empty list, not a default service.
    EXPECT_TRUE(builtinTemplateItems(QStringLiteral("other"), kStamp).empty());
}

TEST_F(TemplatesPaneTest, APresetReplacesTheServiceAndUndoBringsItBack)
{
    state.serviceItems.set({test::blankItem(QStringLiteral("old"))});
    // Set to the value a saved template would change, as the tests below show, to prove that a
    // preset leaves the aspect ratio alone.
    state.isWidescreen.set(false);
    pane->presetButton(QStringLiteral("evening"))->click();
    ASSERT_EQ(state.serviceItems.peek().size(), 4u);
    EXPECT_EQ(idOf(state.serviceItems.peek().front()), "title_" + QString::number(kStamp));
    EXPECT_FALSE(state.isWidescreen.peek());
    EXPECT_TRUE(lastToast().contains(QStringLiteral("Preset Applied")));
    EXPECT_TRUE(lastToast().contains(QStringLiteral("Loaded 4 items.")));

    // One undo must bring back the old single item, so replacing the service counts as one step.
    state.undo();
    ASSERT_EQ(state.serviceItems.peek().size(), 1u);
    EXPECT_EQ(idOf(state.serviceItems.peek().front()), QStringLiteral("old"));
}

TEST_F(TemplatesPaneTest, SavingListsTheTemplateWithHymnSlotsAndApplyingLoadsIt)
{
    EXPECT_NE(pane->emptyLine(), nullptr);
    EXPECT_EQ(pane->emptyLine()->text(), QStringLiteral("No custom templates created yet."));
    EXPECT_EQ(pane->countBadge()->label(), QStringLiteral("0"));

    // The text between the two hymns shows that hymns are counted on their own and that other
    // items are saved as they are.
    state.serviceItems.set({
        ServiceHymnItem{{.uniqueId = QStringLiteral("h1")}},
        ServiceTextItem{{.uniqueId = QStringLiteral("t"), .label = QStringLiteral("Word")},
                        QStringLiteral("x")},
        ServiceHymnItem{{.uniqueId = QStringLiteral("h2")}},
    });
    // The outer spaces must be gone from the stored title and from the toast.
    saveNamed(QStringLiteral("  Sunday AM Special  "));
    ASSERT_EQ(state.customTemplates.peek().size(), 1u);
    const ServiceOrderDocument& saved = state.customTemplates.peek().front();
    EXPECT_EQ(saved.title, QStringLiteral("Sunday AM Special"));
    ASSERT_EQ(saved.items.size(), 3u);
    const auto* first = std::get_if<ServicePlaceholderHymnItem>(&saved.items[0]);
    const auto* third = std::get_if<ServicePlaceholderHymnItem>(&saved.items[2]);
    ASSERT_TRUE(first != nullptr && third != nullptr);
    EXPECT_EQ(first->placeholderTitle, QStringLiteral("Hymn 1"));
    // The third item is called "Hymn 2", not "Hymn 3", because the text item is not counted.
    EXPECT_EQ(third->placeholderTitle, QStringLiteral("Hymn 2"));
    EXPECT_EQ(saved.items[1], state.serviceItems.peek()[1]);
    EXPECT_TRUE(lastToast().contains(QStringLiteral("Saved \"Sunday AM Special\" as template.")));

    ASSERT_EQ(pane->customRows().size(), 1u);
    EXPECT_EQ(pane->emptyLine(), nullptr);
    EXPECT_EQ(pane->countBadge()->label(), QStringLiteral("1"));
    QStringList rowTexts;
    for (QLabel* label : pane->customRows().front()->findChildren<QLabel*>()) {
        rowTexts << label->text();
    }
    EXPECT_TRUE(rowTexts.contains(QStringLiteral("3 items")));

    // Both values are moved away from what was saved, so the three items and the widescreen
    // setting seen below can come from nothing but applying the template.
    state.serviceItems.set({});
    state.isWidescreen.set(false);
    pane->applyButton(0)->click();
    EXPECT_EQ(state.serviceItems.peek().size(), 3u);
    EXPECT_TRUE(state.isWidescreen.peek());
    EXPECT_TRUE(lastToast().contains(QStringLiteral("Loaded template \"Sunday AM Special\".")));
}

TEST_F(TemplatesPaneTest, ASavedTemplateIsOneStepAndARefusedOneChangesNothing)
{
    state.serviceItems.set({test::blankItem(QStringLiteral("kept"))});
    state.saveAsTemplate(QStringLiteral("Evening"));
    state.serviceItems.set({test::blankItem(QStringLiteral("old"))});
    state.isWidescreen.set(false);
    state.currentOpenedFile.set(QStringLiteral("/services/sunday.vsp"));
    // A snapshot of the whole document, so a refused template is caught whichever part of the
    // service it touched.
    const ServiceOrderDocument before = state.createCurrentDocument();
    const std::size_t steps = undoSteps();

    // A template whose items would pass the stops of the service, as no saved service can.
    ServiceOrderDocument tooMany{.title = QStringLiteral("Too many stops")};
    // 1,600 items with 32 gradient stops each make 51,200 stops in all. The template goes straight
    // into the list, since saving a real service could not produce it.
    for (int i = 0; i < 1'600; ++i) {
        ServiceBlankItem blank = test::blankItem(QStringLiteral("b%1").arg(i));
        blank.customSlideStyle = SlideStyle{.gradientStops = std::vector<GradientStopData>(32)};
        tooMany.items.push_back(blank);
    }
    std::vector<ServiceOrderDocument> templates = state.customTemplates.peek();
    templates.push_back(tooMany);
    state.customTemplates.set(templates);
    // Lets queued events run, so the new row is settled before the click is sent to its button.
    QCoreApplication::processEvents();
    ASSERT_NE(pane->applyButton(1), nullptr);
    QTest::mouseClick(pane->applyButton(1), Qt::LeftButton);
    ServiceOrderDocument after = state.createCurrentDocument();
    // The save time can differ between two snapshots of the same service, so it is made equal
    // before comparing.
    after.savedAt = before.savedAt;
    EXPECT_TRUE(after == before) << "a refused template left part of itself";
    EXPECT_EQ(state.currentOpenedFile.peek(), std::optional<QString>(QStringLiteral("/services/sunday.vsp")));
    // A refused template must not leave an empty undo step behind either.
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_FALSE(lastToast().contains(QStringLiteral("Template Applied")));

    // Admitted: the template's aspect ratio and items together, detached, one step back.
    QTest::mouseClick(pane->applyButton(0), Qt::LeftButton);
    ASSERT_EQ(state.serviceItems.peek().size(), 1U);
    EXPECT_EQ(idOf(state.serviceItems.peek().front()), QStringLiteral("kept"));
    EXPECT_TRUE(state.isWidescreen.peek());
    // The service no longer belongs to sunday.vsp once a template has replaced it.
    EXPECT_FALSE(state.currentOpenedFile.peek().has_value());
    EXPECT_TRUE(lastToast().contains(QStringLiteral("Template Applied")));
    EXPECT_EQ(undoSteps(), steps + 1);
    state.undo();
    after = state.createCurrentDocument();
    after.savedAt = before.savedAt;
    EXPECT_TRUE(after == before) << "one undo takes the whole template back";
}

TEST_F(TemplatesPaneTest, BlankNamesAndCancelSaveNothing)
{
    state.serviceItems.set({test::blankItem(QStringLiteral("b"))});
    // Three spaces count as no name at all: nothing is stored and no toast appears.
    saveNamed(QStringLiteral("   "));
    EXPECT_TRUE(state.customTemplates.peek().empty());
    EXPECT_TRUE(lastToast().isEmpty());

    pane->saveButton()->click();
    ASSERT_NE(pane->saveDialog(), nullptr);
    QTest::keyClicks(pane->nameField(), QStringLiteral("Kept?"));
    // Closing the dialog this way drops the typed name.
    pane->saveDialog()->finish();
    EXPECT_TRUE(state.customTemplates.peek().empty());
}

TEST_F(TemplatesPaneTest, DeletingRemovesEveryTemplateOfThatTitle)
{
    state.serviceItems.set({test::blankItem(QStringLiteral("b"))});
    state.saveAsTemplate(QStringLiteral("Same"));
    state.saveAsTemplate(QStringLiteral("Other"));
    // A title may be used twice; the second save adds a template and does not replace the first.
    // Deletion goes by title, so removing row 0 takes rows 0 and 2 and leaves "Other".
    state.saveAsTemplate(QStringLiteral("Same"));
    ASSERT_EQ(pane->customRows().size(), 3u);
    qobject_cast<QAbstractButton*>(pane->deleteButton(0))->click();
    ASSERT_EQ(state.customTemplates.peek().size(), 1u);
    EXPECT_EQ(state.customTemplates.peek().front().title, QStringLiteral("Other"));
    EXPECT_EQ(pane->customRows().size(), 1u);
    EXPECT_EQ(pane->countBadge()->label(), QStringLiteral("1"));
    EXPECT_TRUE(lastToast().isEmpty());
}

TEST(TemplatesPaneWiring, TheTemplatesTabIsThePaneOverTheStudioState)
{
    // Static, so the folder lasts beyond this test, as the program-wide state does. The variables
    // must be set before that state is first used, to keep it away from the user's own files.
    static QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    std::unique_ptr<QWidget> widget(buildEditingPane(QStringLiteral("templates")));
    auto* pane = qobject_cast<TemplatesPane*>(widget.get());
    ASSERT_NE(pane, nullptr);
    pane->show();
    pane->presetButton(QStringLiteral("midweek"))->click();
    EXPECT_EQ(studioState().serviceItems.peek().size(), 3u);
    // This state is shared by the whole process, so the three midweek items are taken out again
    // for whatever runs next.
    studioState().serviceItems.set({});
}

} // namespace
} // namespace vsp::editing
