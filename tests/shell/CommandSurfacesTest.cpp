// The command surfaces in the main window: one key table for the window's keys and the menus'.

#include "shell/CommandSurfaces.h"

#include "CommandsTestSupport.h"
#include "FakeStudio.h"
#include "accounts/ui/AccountsUi.h"
#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/AppIconButton.h"
#include "design/AppToast.h"
#include "design/AppToastCard.h"
#include "editing/AddColorBlankDialog.h"
#include "editing/AddCustomTextDialog.h"
#include "shell/DesktopMenuBar.h"
#include "shell/ExpertEntryField.h"
#include "shell/HeaderBar.h"
#include "shell/OmniboxDialog.h"
#include "shell/ShortcutLayer.h"
#include "shell/VesperlineHome.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace vsp::shell {
namespace {

using namespace test;

// Opens a real window on top of the commands that CommandsFixture provides. Two studios are in
// play: the window is built on `fakeStudio`, while the tests read the effects of commands from the
// inherited `studio`.
class CommandSurfacesTest : public CommandsFixture {
protected:
    CommandSurfacesTest()
    {
        // The surfaces are installed before the window is shown, and `bar` and `header` are looked
        // up only afterwards. A widget of another type would leave them null, which the first test
        // checks.
        installCommandSurfaces(home, *commands, scriptRunner());
        home.resize(1440, 900);
        home.show();
        // A widget reports `hasFocus()` only in the active window, so the focus checks depend on
        // this wait. It uses EXPECT because a fatal gtest assertion cannot be used in a
        // constructor.
        QApplication::setActiveWindow(&home);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&home));
        bar = qobject_cast<DesktopMenuBar*>(home.menuBar());
        header = qobject_cast<HeaderBar*>(home.headerBar());
    }

    // Sends the keys to the widget that has the focus, as real typing would, and to the window
    // when there is none. The call to `settle()` lets a test check the outcome right after
    // `press()`.
    void press(QKeySequence keys)
    {
        QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &home;
        QTest::keySequence(focus, keys);
        settle();
    }

    // Declared before `home` because the window takes it in its constructor; on destruction the
    // window goes first, while its studio still exists.
    testing::FakeStudio fakeStudio;
    VesperlineHome home{fakeStudio, testing::fakePanes()};
    DesktopMenuBar* bar = nullptr;
    HeaderBar* header = nullptr;
};

TEST_F(CommandSurfacesTest, TheWindowCarriesTheMenuBarAndTheHeader)
{
    ASSERT_TRUE(bar);
    ASSERT_TRUE(header);
    // It is one and the same widget, so other tests can focus it through the window and type into
    // it through the header.
    EXPECT_EQ(home.searchField(), header->searchField());
    EXPECT_EQ(header->height(), VesperlineHome::kHeaderHeight);
}

TEST_F(CommandSurfacesTest, CtrlKFocusesTheHeaderSearchAndIsBoundOnce)
{
    const QKeySequence ctrlK(Qt::CTRL | Qt::Key_K);
    EXPECT_EQ(home.shortcuts().bindingName(ctrlK), QStringLiteral("Focus Search"));
    // Items are found by a path of menu name and item text, so renaming either one breaks the
    // lookup.
    QAction* omnibox = bar->item(QStringLiteral("Edit/Quick Command / Search (Omnibox)..."));
    ASSERT_TRUE(omnibox);
    // The menu item only shows the key, as text after a tab. If the action also held it as a
    // shortcut, Qt would see two owners of one key, call it ambiguous and run neither.
    EXPECT_TRUE(omnibox->shortcut().isEmpty());
    EXPECT_TRUE(omnibox->text().endsWith(QStringLiteral("\t") + ctrlK.toString(QKeySequence::NativeText)));

    // The focus starts on another widget, so finding it in the search field afterwards proves that
    // the key moved it.
    header->fileButton()->setFocus();
    press(ctrlK);
    EXPECT_TRUE(header->searchField()->hasFocus());
    EXPECT_TRUE(design::AppDialog::openDialogs(&home).isEmpty()) << "the key does not open the dialog";

    // Choosing the menu item does something other than the key printed beside it: it opens the
    // dialog instead of focusing the header field.
    omnibox->trigger();
    settle();
    ASSERT_EQ(design::AppDialog::openDialogs(&home).size(), 1);
    EXPECT_TRUE(design::AppDialog::openDialogs(&home).front()->findChild<OmniboxCommandDialog*>());
}

TEST_F(CommandSurfacesTest, MenuKeysActThroughTheWindowsTable)
{
    const QKeySequence ctrlN(Qt::CTRL | Qt::Key_N);
    EXPECT_EQ(home.shortcuts().bindingName(ctrlN), QStringLiteral("New Service"));
    EXPECT_FALSE(home.shortcuts().isBound(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)))
        << "PDF export flag off";
    // Escape stays out of the key table, although the tests below rely on it both in dialogs and
    // during a presentation.
    EXPECT_FALSE(home.shortcuts().isBound(QKeySequence(Qt::Key_Escape)));
    header->fileButton()->setFocus();
    press(ctrlN);
    const auto dialogs = design::AppDialog::openDialogs(&home);
    ASSERT_EQ(dialogs.size(), 1);
    // Starting a new service asks for confirmation first, so the key must lead to a confirm
    // dialog.
    EXPECT_TRUE(qobject_cast<design::AppConfirmDialog*>(dialogs.front()->shell()));
}

TEST_F(CommandSurfacesTest, EscapeClosesADialogWhoseFocusIsOnAButton)
{
    design::AppDialog* sheet = commands->showShortcutsCheatSheet(&home);
    ASSERT_TRUE(sheet);
    settle();
    // Any button in the sheet will do, and `findChild` returns the first one. It is never clicked;
    // it only holds the focus, so that Escape has to work from a child of the dialog.
    auto* close = sheet->findChild<design::AppButton*>();
    close->setFocus();
    press(QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(design::AppDialog::openDialogs(&home).isEmpty());
}

TEST_F(CommandSurfacesTest, EscapeEndsTheLivePresentationWhenNothingNearerTakesIt)
{
    // The steps below share one running count. The first Escape raises it to 1, and each later
    // case must leave it there.
    fakeStudio.presenting = true;
    header->fileButton()->setFocus();
    press(QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(fakeStudio.closeCount, 1) << "from a button of the studio window";

    // A dialog takes Escape for itself and the presentation goes on.
    design::AppDialog* sheet = commands->showShortcutsCheatSheet(&home);
    ASSERT_TRUE(sheet);
    settle();
    sheet->findChild<design::AppButton*>()->setFocus();
    press(QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(design::AppDialog::openDialogs(&home).isEmpty());
    EXPECT_EQ(fakeStudio.closeCount, 1);

    // So does a text field that has the focus.
    home.focusSearchField();
    press(QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(fakeStudio.closeCount, 1);

    // Not live: nothing to end.
    fakeStudio.presenting = false;
    header->fileButton()->setFocus();
    press(QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(fakeStudio.closeCount, 1);
}

TEST_F(CommandSurfacesTest, ImportCustomHymnFilesFromTheFileMenuRunsTheImportAndShowsItsError)
{
    QTemporaryDir dir;
    // Takes the current services and replaces only the file chooser, so no native file dialog
    // opens and the rest keeps working as set up.
    accounts_ui::AccountsUiServices services = accounts_ui::accountsUiServices();
    int asked = 0;
    services.chooseHymnFiles = [&](QWidget*) {
        ++asked;
        // The temporary folder is new and nothing creates this file, so reading it has to fail.
        return QStringList{dir.filePath(QStringLiteral("gone.hymn"))};
    };
    accounts_ui::setAccountsUiServices(services);
    QAction* item = bar->item(QStringLiteral("File/Import Custom .hymn File(s)..."));
    ASSERT_TRUE(item);
    item->trigger();
    // The chooser runs inside `trigger()`, so its count can be checked at once; only the result of
    // the import arrives later.
    EXPECT_EQ(asked, 1);
    // The file is read on a worker: wait for its answer rather than for a fixed number of turns.
    QStringList titles;
    // Each round rebuilds the list, so titles seen twice do not pile up. There may be no toast
    // host yet, which counts as no titles. If the wait runs out, the list is empty and the
    // comparison below fails.
    waitFor([&] {
        titles.clear();
        if (design::ToastHost* host = design::ToastHost::find(&home)) {
            for (design::AppToastCard* card : host->toasts()) {
                titles << card->title();
            }
        }
        return !titles.isEmpty();
    });
    EXPECT_EQ(titles, QStringList{QStringLiteral("Import Error")});
    // The services are shared by the whole process, and the chooser set above refers to locals of
    // this test, so it must not stay installed after they are gone.
    accounts_ui::setAccountsUiServices(std::nullopt);
}

TEST_F(CommandSurfacesTest, ARefusedAutosaveIsToldWithWhereItsCopiesWent)
{
    // The two names carry the refused mark in different places, after the extension and before it,
    // and both must be shown in full.
    const QStringList copies{
        QStringLiteral("/home/u/.local/share/Vesperline/autosave_service.json.refused-0123456789ab"),
        QStringLiteral("/home/u/.local/share/Vesperline/autosave_rows.refused-ba9876543210.json")};
    // Treats a missing toast host as an empty list, so the same check works before the first toast
    // appears.
    const auto shownCards = [this] {
        auto* host = design::ToastHost::find(&home);
        return host != nullptr ? host->toasts() : QList<design::AppToastCard*>{};
    };
    settle();
    EXPECT_TRUE(shownCards().isEmpty()) << "nothing to tell before the restore reports copies";

    // This is the inherited studio, not the one the window was built on. The toast has to follow
    // from this value alone, since the check above found none before it.
    studio.refusedAutosaveCopies.set(copies);
    settle();
    const QList<design::AppToastCard*> cards = shownCards();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->title(), QStringLiteral("The last session could not be restored"));
    EXPECT_EQ(cards[0]->variant(), design::AppToastVariant::Destructive);
    QStringList texts;
    // Collects the text of every label, so the test does not care which one holds the paths. The
    // newline between them keeps a path from matching across two labels, and a shortened path
    // would fail.
    for (const QLabel* label : cards[0]->findChildren<QLabel*>()) {
        texts << label->text();
    }
    const QString shown = texts.join(u'\n');
    for (const QString& copy : copies) {
        EXPECT_TRUE(shown.contains(copy)) << shown.toStdString();
    }
}

TEST_F(CommandSurfacesTest, ShorthandFromTheHeaderReachesTheRunner)
{
    home.focusSearchField();
    QTest::keyClicks(header->searchField(), QStringLiteral("205:1C2; W"));
    QTest::keyClick(header->searchField(), Qt::Key_Return);
    // One typed line leads to two service items. The wait is needed because they may not be there
    // yet when the key press returns.
    ASSERT_TRUE(waitFor([&] { return studio.serviceItems.peek().size() == 2; }));
    // The runner gets the line exactly as typed, with its semicolon and space, and in one piece.
    // All of it counts as a single undo step, so one undo takes back both items.
    EXPECT_EQ(lines, QStringList{"205:1C2; W"});
    EXPECT_EQ(undoSteps(), 1u);
}

// The add-item dialogs the program opens by key, with the real dialogs in place of the stand-ins.
class AddDialogKeysTest : public CommandsFixture {
protected:
    // Starts from the fixture's command services and swaps in the real dialogs for two of them.
    // The swap must come before StudioCommands is built, as that is when the services are handed
    // over. The inherited `commands` are left alone, so `realCommands` has to be the set that is
    // installed.
    AddDialogKeysTest()
    {
        StudioCommandServices services = commandServices();
        // The sink is moved on to the dialog, which delivers the finished item through it.
        services.showAddCustomTextDialog = [this](QWidget* context, ItemSink sink) {
            editing::showAddCustomTextDialog(context, studio, std::move(sink));
        };
        services.showAddColorBlankDialog = [this](QWidget* context, ItemSink sink) {
            editing::showAddColorBlankDialog(context, studio, std::move(sink));
        };
        realCommands = std::make_unique<StudioCommands>(services);
        installCommandSurfaces(home, *realCommands, scriptRunner());
        home.resize(1440, 900);
        home.show();
        QApplication::setActiveWindow(&home);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&home));
    }

    QWidget* focus() const { return QApplication::focusWidget(); }
    void press(QKeySequence keys)
    {
        QTest::keySequence(focus() != nullptr ? focus() : &home, keys);
        settle();
    }
    // Has no fallback to the window, unlike `press()`: some widget must hold the focus when this
    // is called.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus(), key, modifiers);
        settle();
    }
    design::AppDialog* openDialog() const
    {
        const QList<design::AppDialog*> open = design::AppDialog::openDialogs(&home);
        return open.isEmpty() ? nullptr : open.last();
    }
    // The placeholder makes a lost focus show up as a readable mismatch instead of a null pointer.
    QString focusName() const
    {
        return focus() != nullptr ? focus()->objectName() : QStringLiteral("<none>");
    }

    // Declared before `home`, so the window is destroyed while the commands installed on it still
    // exist.
    std::unique_ptr<StudioCommands> realCommands;
    testing::FakeStudio fakeStudio;
    VesperlineHome home{fakeStudio, testing::fakePanes()};
};

TEST_F(AddDialogKeysTest, CustomTextOpensReadyForTypingTabLeavesTheContentAndCtrlReturnAdds)
{
    press(QKeySequence(Qt::CTRL | Qt::Key_T));
    design::AppDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(focusName(), QStringLiteral("slideTitle"));
    QTest::keyClicks(focus(), QStringLiteral("Reading"));
    // Pressed in the title field, where Return must neither add the slide nor move the focus; the
    // single Tab below then reaches the content.
    key(Qt::Key_Return);
    EXPECT_FALSE(dialog->isFinished()) << "Return in a dialog with a multi-line box adds nothing";
    key(Qt::Key_Tab);
    ASSERT_EQ(focusName(), QStringLiteral("slideContent"));
    QTest::keyClicks(focus(), QStringLiteral("Psalm 23"));
    key(Qt::Key_Return);
    QTest::keyClicks(focus(), QStringLiteral("The Lord is my shepherd"));
    EXPECT_FALSE(dialog->isFinished()) << "Return makes a new line";
    key(Qt::Key_Tab);
    EXPECT_NE(focusName(), QStringLiteral("slideContent")) << "Tab leaves the box";
    // "Add to Service" is reached going forward, before the header's close button.
    for (int i = 0; i < 3 && focusName() != QStringLiteral("addToServiceButton"); ++i) {
        // Checks each stop before leaving it. The loop gives up after three Tabs, so a broken
        // focus order fails the check below instead of going round for ever.
        EXPECT_NE(focus(), dialog->shell()->closeButton());
        key(Qt::Key_Tab);
    }
    EXPECT_EQ(focusName(), QStringLiteral("addToServiceButton"));
    // Two steps back lead from the button to the text box, so exactly one other stop lies between
    // them.
    key(Qt::Key_Tab, Qt::ShiftModifier);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(focusName(), QStringLiteral("slideContent"));
    // Typing, Return and Tab must not have added anything up to here, so the item found below can
    // only come from Ctrl+Return.
    EXPECT_TRUE(studio.serviceItems.peek().empty());

    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(dialog->isFinished());
    ASSERT_EQ(studio.serviceItems.peek().size(), 1u);
    // `std::get` throws when the item is of another kind, so this line also checks that a text
    // item was added.
    const auto& text = std::get<ServiceTextItem>(studio.serviceItems.peek().front());
    EXPECT_EQ(text.label, QStringLiteral("Reading"));
    EXPECT_EQ(text.content, QStringLiteral("Psalm 23\nThe Lord is my shepherd")) << "no tab in the slide";
}

TEST_F(AddDialogKeysTest, BlankSlideOpensOnItsCaptionAndReturnAdds)
{
    press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    design::AppDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(focusName(), QStringLiteral("blankCaption"));
    QTest::keyClicks(focus(), QStringLiteral("Offering"));
    // Plain Return is enough in this dialog, whereas the custom text dialog needs Ctrl+Return
    // because Return makes new lines there.
    key(Qt::Key_Return);
    EXPECT_TRUE(dialog->isFinished());
    ASSERT_EQ(studio.serviceItems.peek().size(), 1u);
    const auto& blank = std::get<ServiceBlankItem>(studio.serviceItems.peek().front());
    EXPECT_EQ(blank.content, QStringLiteral("Offering"));
    // The test picks no colour, so black is what the dialog gives by default.
    EXPECT_TRUE(blank.isBlack());
}

} // namespace
} // namespace vsp::shell
