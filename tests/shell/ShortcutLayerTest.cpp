// The window's one key table: every key bound once, menu items labelled with keys the window
// owns, bare keys left to text fields and lists, the window's modifier keys everywhere else.

#include "shell/ShortcutLayer.h"

#include "FakeStudio.h"
#include "shell/SpeakerNotesPanel.h"
#include "shell/VesperlineHome.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace vsp::shell {
namespace {

using testing::FakeStudio;

// A top-level window with a text field, a list and a button, active so that window shortcuts
// are in their context.
struct KeyWindow {
    // Declared first because the members below take it as their parent. Its destructor deletes
    // them, so nothing here is deleted by hand.
    QWidget window;
    ShortcutLayer* layer = new ShortcutLayer(&window);
    QLineEdit* field = new QLineEdit(&window);
    QListWidget* list = new QListWidget(&window);
    QPushButton* button = new QPushButton(QStringLiteral("Plain"), &window);

    KeyWindow()
    {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(field);
        column->addWidget(list);
        column->addWidget(button);
        list->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        // Starts the list on row 0, so that one Down press is seen as row 1.
        list->setCurrentRow(0);
        window.show();
        window.activateWindow();
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor. A test therefore goes on even when the window never became active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST(ShortcutLayer, RefusesASecondBindingOfAKey)
{
    KeyWindow w;
    int first = 0;
    int second = 0;
    EXPECT_TRUE(
        w.layer->bind(QKeySequence(Qt::CTRL | Qt::Key_K), QStringLiteral("Focus Search"), [&] { ++first; }));
    // The refusal is told by the return value and leaves the first binding in place, both its name
    // and its callback.
    EXPECT_FALSE(
        w.layer->bind(QKeySequence(Qt::CTRL | Qt::Key_K), QStringLiteral("Omnibox"), [&] { ++second; }));
    EXPECT_EQ(w.layer->bindingName(QKeySequence(Qt::CTRL | Qt::Key_K)), QStringLiteral("Focus Search"));

    // The button has no use of its own for Ctrl+K, so what happens next comes from the layer
    // alone.
    w.button->setFocus();
    QTest::keyClick(w.button, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(first, 1) << "a key bound once fires (Qt fires neither binding of an ambiguous key)";
    EXPECT_EQ(second, 0);
}

TEST(ShortcutLayer, MenuItemOnAKeyTheWindowOwnsIsOnlyLabelled)
{
    KeyWindow w;
    int focusSearch = 0;
    int dialog = 0;
    w.layer->bind(QKeySequence(Qt::CTRL | Qt::Key_K), QStringLiteral("Focus Search"), [&] { ++focusSearch; });
    QAction omnibox(QStringLiteral("Quick Command / Search (Omnibox)..."));
    QObject::connect(&omnibox, &QAction::triggered, [&] { ++dialog; });

    // False means the key belongs to someone else and the item was only labelled. The key's text
    // goes behind a tab, which Qt menus draw in the shortcut column.
    EXPECT_FALSE(w.layer->attachMenuAction(&omnibox, QKeySequence(Qt::CTRL | Qt::Key_K)));
    EXPECT_TRUE(omnibox.text().startsWith(QStringLiteral("Quick Command / Search (Omnibox)...\t")));
    EXPECT_TRUE(
        omnibox.text().endsWith(QKeySequence(Qt::CTRL | Qt::Key_K).toString(QKeySequence::NativeText)));
    // The action must have no shortcut of its own: together with the window's binding the key
    // would be ambiguous, and Qt would fire neither.
    EXPECT_TRUE(omnibox.shortcut().isEmpty());

    w.button->setFocus();
    QTest::keyClick(w.button, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(focusSearch, 1);
    EXPECT_EQ(dialog, 0);
    omnibox.trigger();
    EXPECT_EQ(dialog, 1) << "clicking the item still opens its dialog";

    // Changes the caption and keeps the tab and key behind it. A plain setText with the new
    // caption would lose the key label.
    ShortcutLayer::setMenuActionText(&omnibox, QStringLiteral("Quick Command..."));
    EXPECT_TRUE(omnibox.text().startsWith(QStringLiteral("Quick Command...\t")));
}

TEST(ShortcutLayer, MenuItemOnAFreeKeyIsTriggeredByIt)
{
    KeyWindow w;
    // Declared after the window, so the action is destroyed before the layer it is attached to.
    QAction blackout(QStringLiteral("Toggle Blackout Screen (B)"));
    int triggered = 0;
    QObject::connect(&blackout, &QAction::triggered, [&] { ++triggered; });
    EXPECT_TRUE(w.layer->attachMenuAction(&blackout, QKeySequence(Qt::Key_B)));
    // No scope was passed in: the layer gives a bare key such as B the scope that leaves text
    // input alone.
    EXPECT_EQ(w.layer->bindingScope(QKeySequence(Qt::Key_B)), KeyScope::OutsideTextInput);

    w.button->setFocus();
    QTest::keyClick(w.button, Qt::Key_B);
    EXPECT_EQ(triggered, 1);

    QAction other(QStringLiteral("Something else"));
    // The first action's attachment counts as a binding, so the same call that returned true on
    // the free key now returns false.
    EXPECT_FALSE(w.layer->attachMenuAction(&other, QKeySequence(Qt::Key_B))) << "B is taken";
}

TEST(ShortcutLayer, BareKeysStayWithTextFieldsAndLists)
{
    KeyWindow w;
    int blackout = 0;
    int next = 0;
    // B and W share one counter, and Down and Right share another, so a single zero below clears
    // both keys of a pair.
    w.layer->bind(QKeySequence(Qt::Key_B), QStringLiteral("Blackout"), [&] { ++blackout; });
    w.layer->bind(QKeySequence(Qt::Key_W), QStringLiteral("Whiteout"), [&] { ++blackout; });
    w.layer->bind(QKeySequence(Qt::Key_Down), QStringLiteral("Next Slide"), [&] { ++next; });
    w.layer->bind(QKeySequence(Qt::Key_Right), QStringLiteral("Next Slide"), [&] { ++next; });

    w.field->setFocus();
    QTest::keyClicks(w.field, QStringLiteral("bw"));
    // The cursor is already at the end, so Right changes nothing in the text; the counter next
    // shows that the key did not move to the next slide either.
    QTest::keyClick(w.field, Qt::Key_Right);
    EXPECT_EQ(w.field->text(), QStringLiteral("bw")) << "typing reaches the field";
    EXPECT_EQ(blackout, 0);
    EXPECT_EQ(next, 0);

    w.list->setFocus();
    QTest::keyClick(w.list, Qt::Key_Down);
    EXPECT_EQ(w.list->currentRow(), 1) << "the list moves its own selection";
    EXPECT_EQ(next, 0);

    // On a button the same bare keys belong to the window: one press of B and one of Right bring
    // each counter to 1.
    w.button->setFocus();
    QTest::keyClick(w.button, Qt::Key_B);
    QTest::keyClick(w.button, Qt::Key_Right);
    EXPECT_EQ(blackout, 1);
    EXPECT_EQ(next, 1);
}

TEST(ShortcutLayer, ModifierKeysWinOverATextFieldExceptItsEditingCommands)
{
    KeyWindow w;
    int search = 0;
    int undo = 0;
    w.layer->bind(QKeySequence(Qt::CTRL | Qt::Key_K), QStringLiteral("Focus Search"), [&] { ++search; });
    w.layer->bind(QKeySequence(Qt::CTRL | Qt::Key_Z), QStringLiteral("Undo"), [&] { ++undo; });

    w.field->setFocus();
    QTest::keyClicks(w.field, QStringLiteral("abc"));
    // Puts the cursor in front of "abc". Where a platform's Ctrl+K deletes to the end of the line,
    // a key that leaked through to the field would now empty it, so the unchanged text shows that
    // it did not.
    QTest::keyClick(w.field, Qt::Key_Home);
    QTest::keyClick(w.field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(search, 1) << "Ctrl+K focuses the search even where a platform edits with it";
    EXPECT_EQ(w.field->text(), QStringLiteral("abc"));

    // Undo is an editing command of the field, so the field keeps this key although the layer has
    // a binding for it.
    QTest::keyClick(w.field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undo, 0) << "the field undoes its own typing";

    // The same key with the focus outside a text field reaches the window's Undo.
    w.button->setFocus();
    QTest::keyClick(w.button, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undo, 1);
}

// The main window's table: the eleven bindings, each key once, and what they do.
class HomeKeys : public ::testing::Test {
protected:
    FakeStudio studio;
    // Built from the studio, so it is declared after it and destroyed before it.
    VesperlineHome home{studio, testing::fakePanes()};
    QLineEdit* search = new QLineEdit();

    void SetUp() override
    {
        auto* header = new QWidget();
        auto* row = new QVBoxLayout(header);
        // The layout makes the header the parent of the search field, which has none until then.
        row->addWidget(search);
        home.setHeaderBar(header, search);
        home.resize(1440, 900);
        home.show();
        home.activateWindow();
        // Stops the test here when the window is not active, since focus and window shortcuts
        // would both fail later for no clear reason.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&home));
    }

    void press(QKeyCombination keys)
    {
        // Keys go to the widget that has the focus, so it competes with the window's shortcuts as
        // it does for a user. With nothing focused they go to the window itself.
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &home;
        QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
    }
};

TEST_F(HomeKeys, BindsElevenKeysEachOnce)
{
    const QList<QKeySequence> keys = home.shortcuts().boundKeys();
    EXPECT_EQ(keys.size(), 11);
    const QSet<QKeySequence> unique(keys.begin(), keys.end());
    // Eleven keys, all different, and eleven different rows found below: together they show that
    // the table is complete and that no other key is bound.
    EXPECT_EQ(unique.size(), keys.size());
    struct Row {
        QKeyCombination keys;
        const char* name;
    };
    const Row table[] = {
        {Qt::META | Qt::Key_Z, "Undo"},
        {Qt::CTRL | Qt::Key_Z, "Undo"},
        {Qt::META | Qt::SHIFT | Qt::Key_Z, "Redo"},
        {Qt::META | Qt::ALT | Qt::Key_Z, "Redo"},
        {Qt::META | Qt::Key_Y, "Redo"},
        {Qt::CTRL | Qt::Key_Y, "Redo"},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, "Redo"},
        {Qt::META | Qt::Key_K, "Focus Search"},
        {Qt::CTRL | Qt::Key_K, "Focus Search"},
        {QKeyCombination(Qt::Key_F5), "Present from Beginning"},
        {Qt::SHIFT | Qt::Key_F5, "Present from Current Slide"},
    };
    for (const Row& row : table) {
        EXPECT_EQ(home.shortcuts().bindingName(QKeySequence(row.keys)), QLatin1String(row.name))
            << QKeySequence(row.keys).toString().toStdString();
    }
}

TEST_F(HomeKeys, UndoRedoAndTheKeysThatDoNothing)
{
    // Ctrl+Z is the one undo; Ctrl+Y and Ctrl+Shift+Z both redo, which makes two.
    press(Qt::CTRL | Qt::Key_Z);
    press(Qt::CTRL | Qt::Key_Y);
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    EXPECT_EQ(studio.undoCount, 1);
    EXPECT_EQ(studio.redoCount, 2);
    // Near misses of bound keys: Alt redoes only together with Meta, and Shift with Y is not in
    // the table. The counts must stay at 1 and 2.
    press(Qt::CTRL | Qt::ALT | Qt::Key_Z);
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_Y);
    EXPECT_EQ(studio.undoCount, 1);
    EXPECT_EQ(studio.redoCount, 2);
}

TEST_F(HomeKeys, CtrlKFocusesTheHeaderSearchFromTheSpeakerNotes)
{
    // The notes editor can take the focus only while it is shown, so the service gets an item and
    // slides and the bottom strip is toggled first.
    studio.items.set({testing::textItem(QStringLiteral("song"))});
    studio.slides.set(testing::textSlides(3));
    studio.toggleBottomStrip();
    QPlainTextEdit* notes = home.speakerNotes()->editor();
    ASSERT_NE(notes, nullptr);
    notes->setFocus();
    ASSERT_TRUE(notes->hasFocus());
    press(Qt::CTRL | Qt::Key_K);
    EXPECT_TRUE(search->hasFocus());
}

TEST_F(HomeKeys, F5StartsFromTheFirstSlideOnlyWithSlides)
{
    // With no slides, F5 still moves the index from 4 to 0 but launches nothing.
    studio.activeIndex.set(4);
    press(QKeyCombination(Qt::Key_F5));
    EXPECT_EQ(studio.activeIndex.peek(), 0) << "even an empty service goes back to the first slide";
    EXPECT_TRUE(studio.spawned.empty());

    studio.items.set({testing::textItem(QStringLiteral("song"))});
    studio.slides.set(testing::textSlides(5));
    // Starts at index 3 of five slides: Shift+F5 leaves it at 3 and F5 sets it to 0. Each launches
    // once, which makes the two entries in spawned.
    studio.activeIndex.set(3);
    press(Qt::SHIFT | Qt::Key_F5);
    EXPECT_EQ(studio.activeIndex.peek(), 3);
    press(QKeyCombination(Qt::Key_F5));
    EXPECT_EQ(studio.activeIndex.peek(), 0);
    ASSERT_EQ(studio.spawned.size(), 2u);
    EXPECT_EQ(studio.spawned[0], PresentationLaunchMode::dualSideBySide);
}

} // namespace
} // namespace vsp::shell
