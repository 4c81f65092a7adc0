/*
 * Builds the desktop menu bar on the fixture's window and checks its titles, its keys and what
 * choosing an item does. Items are found by a path made of their current titles, so a path changes
 * whenever a check mark or a toggled label does. Tests set up flags, studio state or dialog
 * answers, trigger items through the helper, and then read the effect from the studio or from what
 * the fixture recorded. Tab and sidebar callbacks end up in `tabs`, while requests for keys go to
 * a fake key table that refuses those the window answers itself.
 */
#include "CommandsTestSupport.h"
#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "shell/DesktopMenuBar.h"
#include "shell/OmniboxDialog.h"
#include "support/PipeWatch.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <set>

namespace vsp::shell {
namespace {

using namespace test;

/// The window's key table as the menus see it: keys the window answers itself are only shown on
/// their items; every other key is bound once, to the first item that asks for it.
class FakeKeyTable {
public:
    // Five keys that the window handles on its own. The test that counts refusals relies on this
    // number, so a key added here changes the expected count if a menu item asks for it.
    QList<QKeySequence> windowKeys{QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::CTRL | Qt::Key_Z),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::Key_F5),
                                   QKeySequence(Qt::SHIFT | Qt::Key_F5)};
    // Borrowed pointers to the actions of the bar; detach takes out the entry for a key again.
    QMap<QKeySequence, QAction*> bound;
    // Counts both reasons for a refusal, a key of the window and a key already bound, so a
    // duplicate in the menus would raise it above the number of window keys.
    int refused = 0;

    // The returned functions capture this table, so it has to outlive the bar that uses them. In
    // the fixture it is a member, while the bars are locals of the tests.
    MenuKeyBinder binder()
    {
        return MenuKeyBinder{
            .attach =
                [this](QAction* action, const QKeySequence& keys) {
                    // The key is written into the text before the check below, so a refused key is
                    // still shown. QMenu puts whatever follows the tab character in its shortcut
                    // column.
                    action->setText(action->text() + QLatin1Char('\t') +
                                    keys.toString(QKeySequence::NativeText));
                    if (windowKeys.contains(keys) || bound.contains(keys)) {
                        ++refused;
                        // False tells the bar that this key will not trigger the action;
                        // triggersByKey reports the same for the item later.
                        return false;
                    }
                    bound.insert(keys, action);
                    return true;
                },
            .detach = [this](QAction*, const QKeySequence& keys) { bound.remove(keys); },
        };
    }
};

// The bar is not built in the constructor but by each test, so that flags and studio state can be
// set first.
class MenuBarTest : public CommandsFixture {
protected:
    // The callbacks write into `tabs` with a prefix for the kind of call, such as "left:settings"
    // or "toggle:notes", which lets one list show both what was called and in which order. The
    // import callback is left out here.
    std::unique_ptr<DesktopMenuBar> makeBar()
    {
        auto bar = std::make_unique<DesktopMenuBar>(
            *commands,
            MenuBarActions{
                .onSelectLeftTab = [this](const QString& id) { tabs.append(QStringLiteral("left:") + id); },
                .onSelectRightTab = [this](const QString& id) { tabs.append(QStringLiteral("right:") + id); },
                .onToggleLeftSidebar = [this] { tabs.append(QStringLiteral("toggle:left")); },
                .onToggleRightInspector = [this] { tabs.append(QStringLiteral("toggle:right")); },
                .onToggleSpeakerNotes = [this] { tabs.append(QStringLiteral("toggle:notes")); },
                .onExecuteScript = scriptRunner(),
            },
            keys.binder(), &window);
        return bar;
    }

    // The path must match the item's title as it is now, including a leading check mark or the two
    // spaces of an unmarked entry. A failed ASSERT leaves only this helper, not the calling test,
    // so later checks in the test still run.
    void trigger(DesktopMenuBar& bar, const char* path)
    {
        QAction* action = bar.item(QString::fromUtf8(path));
        ASSERT_TRUE(action) << path;
        action->trigger();
        settle();
    }

    FakeKeyTable keys;
    QStringList tabs;
};

TEST_F(MenuBarTest, EightMenusWithTheirItemsWhileTheFlagsAreOff)
{
    auto bar = makeBar();
    QStringList menus;
    // The top-level actions are compared as a list, so the order of the menus is checked as well
    // as their names.
    for (QAction* action : bar->actions()) {
        menus << action->text();
    }
    EXPECT_EQ(menus, (QStringList{"Vesperline", "File", "Edit", "Service Order", "View", "Presentation",
                                  "Window", "Help"}));
    EXPECT_EQ(bar->itemTitles(QStringLiteral("Vesperline")),
              (QStringList{"About Vesperline", "Settings...", "Accounts...", "Check for Updates..."}));
    EXPECT_EQ(bar->itemTitles(QStringLiteral("File/Export")),
              (QStringList{"PowerPoint Presentation (.pptx)...", "Slide Images Archive (.zip)...",
                           "Open Export Pane..."}));
    EXPECT_EQ(bar->itemTitles(QStringLiteral("View/Sidebar Views")),
              (QStringList{"Service Order", "Slides", "Hymn Catalog", "Accounts", "Settings"}));
    // The keys of items behind a flag must stay unbound while those items are not there.
    EXPECT_FALSE(keys.bound.contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)));
    EXPECT_FALSE(keys.bound.contains(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_5)));
    EXPECT_TRUE(bar->itemTitles(QStringLiteral("Window")).isEmpty());
    // The empty list above does not show by itself that the menu exists, so the menu is looked up
    // too.
    EXPECT_TRUE(bar->menu(QStringLiteral("Window")));
    EXPECT_EQ(bar->itemTitles(QStringLiteral("Help")).size(), 10);
    EXPECT_EQ(bar->itemTitles(QStringLiteral("Presentation")),
              (QStringList{"Present from Beginning", "Present from Current Slide", "Open Presenter Console",
                           "End Live Presentation", "Next Slide", "Previous Slide", "First Slide",
                           "Last Slide", "Toggle Blackout Screen (B)", "Toggle Whiteout Screen (W)",
                           "Presentation & Transition Options..."}));
    // Unmarked entries begin with two spaces where the marked one has its check mark; both
    // prefixes are part of the title and so of the path.
    EXPECT_EQ(bar->itemTitles(QStringLiteral("View/Aspect Ratio")),
              (QStringList{"✓ 16:9 Widescreen", "  4:3 Standard"}));
    EXPECT_EQ(bar->itemTitles(QStringLiteral("View/Theme Mode")),
              (QStringList{"  System", "✓ Dark", "  Light"}));
}

TEST_F(MenuBarTest, FlagGatedItemsAppearWithTheirKeys)
{
    // Set before the bar is built, so the gated items are there from the start.
    flags.insert(QStringLiteral("export_pdf"), true);
    flags.insert(QStringLiteral("lan_remote_server"), true);
    auto bar = makeBar();
    EXPECT_EQ(bar->itemTitles(QStringLiteral("File/Export")),
              (QStringList{"PowerPoint Presentation (.pptx)...", "PDF Document (.pdf)...",
                           "Slide Images Archive (.zip)...", "Open Export Pane..."}));
    // Compares the bound action with the item itself, which shows that the key belongs to the PDF
    // export and not to some other item.
    EXPECT_EQ(keys.bound.value(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)),
              bar->item(QStringLiteral("File/Export/PDF Document (.pdf)...")));
    // One more than the five views listed while the flags are off.
    EXPECT_EQ(bar->itemTitles(QStringLiteral("View/Sidebar Views")).size(), 6);
    EXPECT_TRUE(keys.bound.contains(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_5)));
}

TEST_F(MenuBarTest, CancelExportIsThereOnlyWhileAnExportRuns)
{
    auto bar = makeBar();
    EXPECT_FALSE(bar->item(QStringLiteral("File/Export/Cancel Export")));
    // The bar already exists at this point, so the item has to follow the export state; being
    // right only when the bar is built would not be enough.
    studio.isExportingPptx.set(true);
    EXPECT_TRUE(bar->item(QStringLiteral("File/Export/Cancel Export")));
    studio.isExportingPptx.set(false);
    EXPECT_FALSE(bar->item(QStringLiteral("File/Export/Cancel Export")));
}

TEST_F(MenuBarTest, KeysTheWindowAnswersAreOnlyShownAndNoKeyIsBoundTwice)
{
    auto bar = makeBar();
    // This title has a slash of its own, so not every slash in a path separates two levels.
    QAction* omnibox = bar->item(QStringLiteral("Edit/Quick Command / Search (Omnibox)..."));
    ASSERT_TRUE(omnibox);
    // itemKeys gives the key shown on the item even when the window kept that key for itself.
    EXPECT_EQ(bar->itemKeys(omnibox), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_FALSE(bar->triggersByKey(omnibox));
    EXPECT_TRUE(omnibox->text().endsWith(QStringLiteral("\tCtrl+K")));
    for (const char* path : {"Edit/Undo", "Edit/Redo", "Presentation/Present from Beginning",
                             "Presentation/Present from Current Slide"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(bar->triggersByKey(bar->item(QString::fromUtf8(path))));
    }
    // Ctrl+K, Ctrl+Z, Ctrl+Shift+Z, F5 and Shift+F5 make five. A sixth refusal would mean that two
    // menu items ask for the same key.
    EXPECT_EQ(keys.refused, 5) << "only the window's own keys were refused";
    EXPECT_TRUE(bar->triggersByKey(bar->item(QStringLiteral("File/New Service"))));
    // Nothing in the menus carries a QAction shortcut that would bind a key a second time.
    for (QAction* action : bar->findChildren<QAction*>()) {
        // The keys are only written into the item text, so this property stays empty. Qt treats
        // two active shortcuts on one key as ambiguous and triggers neither action.
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
    }
    // Choosing the item still opens the quick-add dialog.
    omnibox->trigger();
    settle();
    ASSERT_EQ(design::AppDialog::openDialogs(&window).size(), 1);
    // The quick-add content sits inside a general dialog frame, so it is searched for among the
    // frame's children.
    EXPECT_TRUE(design::AppDialog::openDialogs(&window).front()->findChild<OmniboxCommandDialog*>());
}

TEST_F(MenuBarTest, ItemsReportTheirIdsAndAct)
{
    auto bar = makeBar();
    // Many items share one id, such as the one for selecting a left tab, so the effect is what
    // tells the items apart.
    struct Case {
        const char* path;
        const char* id;
        const char* effect;
    };
    // Several items lead to the same tab, for example both Settings... under Help and About under
    // the first menu. Importing .hymn files shows only its tab switch here, because makeBar
    // supplies no import callback.
    const Case cases[] = {
        {"Vesperline/About Vesperline", "desktop_menu_bar.select_left_tab.select", "left:settings"},
        {"Vesperline/Accounts...", "desktop_menu_bar.select_left_tab.select", "left:accounts"},
        {"File/Save as Template...", "desktop_menu_bar.select_right_tab.select", "right:templates"},
        {"File/Import Custom .hymn File(s)...", "desktop_menu_bar.select_left_tab.select", "left:downloads"},
        {"File/Export/Open Export Pane...", "desktop_menu_bar.select_right_tab.select", "right:export"},
        {"View/Toggle Left Sidebar", "desktop_menu_bar.platform_menu_item.select", "toggle:left"},
        {"View/Toggle Right Inspector", "desktop_menu_bar.platform_menu_item.select", "toggle:right"},
        {"View/Toggle Speaker Notes", "desktop_menu_bar.platform_menu_item.select", "toggle:notes"},
        {"View/Sidebar Views/Slides", "desktop_menu_bar.select_left_tab.select", "left:slides"},
        {"View/Sidebar Views/Hymn Catalog", "desktop_menu_bar.select_left_tab.select", "left:downloads"},
        {"View/Inspector Views/Presentation Settings", "desktop_menu_bar.select_right_tab.select",
         "right:presentation"},
        {"View/Inspector Views/History", "desktop_menu_bar.select_right_tab.select", "right:history"},
        {"Presentation/Presentation & Transition Options...", "desktop_menu_bar.select_right_tab.select",
         "right:presentation"},
        {"Help/Settings...", "desktop_menu_bar.select_left_tab.select", "left:settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new recorder for each case, so the check can ask for exactly one id; `tabs` is cleared
        // for the same reason.
        Interactions interactions;
        tabs.clear();
        trigger(*bar, c.path);
        EXPECT_EQ(interactions.ids, QStringList{QString::fromUtf8(c.id)});
        EXPECT_EQ(tabs, QStringList{QString::fromUtf8(c.effect)});
    }
}

TEST_F(MenuBarTest, ImportingCustomHymnFilesShowsTheDownloadsTabThenRunsTheImport)
{
    // Built by hand because makeBar has no import callback. Callbacks this test does not need are
    // simply left out.
    DesktopMenuBar bar(
        *commands,
        MenuBarActions{
            .onSelectLeftTab = [this](const QString& id) { tabs.append(QStringLiteral("left:") + id); },
            .onImportCustomHymns = [this] { tabs.append(QStringLiteral("import")); },
        },
        keys.binder(), &window);
    trigger(bar, "File/Import Custom .hymn File(s)...");
    // Comparing the whole list also checks the order: the tab is switched first, then the import
    // starts.
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("left:downloads"), QStringLiteral("import")}));
}

TEST_F(MenuBarTest, CheckMarksFollowTheAspectRatioAndTheme)
{
    auto bar = makeBar();
    // The two spaces after the last slash belong to the title of the unmarked entry.
    trigger(*bar, "View/Aspect Ratio/  4:3 Standard");
    EXPECT_FALSE(studio.isWidescreen.peek());
    EXPECT_EQ(bar->itemTitles(QStringLiteral("View/Aspect Ratio")),
              (QStringList{"  16:9 Widescreen", "✓ 4:3 Standard"}));
    // The same entry now has to be addressed with its check mark, since the path follows the
    // title.
    trigger(*bar, "View/Aspect Ratio/✓ 4:3 Standard");
    // These entries set a value and do not toggle it; a toggle would have gone back to widescreen
    // here.
    EXPECT_FALSE(studio.isWidescreen.peek()) << "choosing the marked one sets it again";
    trigger(*bar, "View/Theme Mode/  Light");
    EXPECT_EQ(studio.themeMode.peek(), ThemeMode::light);
    EXPECT_EQ(bar->itemTitles(QStringLiteral("View/Theme Mode")),
              (QStringList{"  System", "  Dark", "✓ Light"}));
}

TEST_F(MenuBarTest, PresentingNeedsSlidesExceptForThePresenterConsole)
{
    auto bar = makeBar();
    trigger(*bar, "Presentation/Present from Beginning");
    trigger(*bar, "Presentation/Present from Current Slide");
    EXPECT_TRUE(spawned.empty()) << "an empty service compiles to no slide";
    trigger(*bar, "Presentation/Open Presenter Console");
    // The list holds this one launch, so the two attempts before it started nothing.
    EXPECT_EQ(spawned, std::vector<PresentationLaunchMode>{PresentationLaunchMode::presenterOnly});

    studio.serviceItems.set({ServiceTextItem{{.uniqueId = QStringLiteral("t1"), .label = QStringLiteral("A")},
                                             QStringLiteral("Hello")}});
    // One text item compiles to its own slide and the closing one, so index 1 is the last slide.
    // Starting there lets the check below show that presenting from the beginning goes back to 0.
    studio.activeSlideIndex.set(1);
    trigger(*bar, "Presentation/Present from Beginning");
    EXPECT_EQ(studio.activeSlideIndex.peek(), 0);
    EXPECT_EQ(spawned.back(), PresentationLaunchMode::dualSideBySide);
    trigger(*bar, "Presentation/End Live Presentation");
    EXPECT_EQ(closed, 1);
}

TEST_F(MenuBarTest, SlideNavigationStaysWithinTheSlides)
{
    auto bar = makeBar();
    trigger(*bar, "Presentation/Next Slide");
    // With no slides, count - 1 would be -1; the index has to stay at 0 instead.
    trigger(*bar, "Presentation/Last Slide");
    EXPECT_EQ(studio.activeSlideIndex.peek(), 0) << "no slides, nothing moves";

    studio.serviceItems.set({ServiceTextItem{{.uniqueId = QStringLiteral("t1"), .label = QStringLiteral("A")},
                                             QStringLiteral("One")},
                             ServiceTextItem{{.uniqueId = QStringLiteral("t2"), .label = QStringLiteral("B")},
                                             QStringLiteral("Two")}});
    // Two text slides and the closing "End of Presentation" slide.
    trigger(*bar, "Presentation/Last Slide");
    // Three slides have the indexes 0 to 2, so the last one is 2.
    EXPECT_EQ(studio.activeSlideIndex.peek(), 2);
    // Next on the last slide neither wraps to the first nor runs past the end.
    trigger(*bar, "Presentation/Next Slide");
    EXPECT_EQ(studio.activeSlideIndex.peek(), 2);
    trigger(*bar, "Presentation/Previous Slide");
    EXPECT_EQ(studio.activeSlideIndex.peek(), 1);
    trigger(*bar, "Presentation/First Slide");
    // At index 0, Previous has nowhere to go and must not make the index negative.
    trigger(*bar, "Presentation/Previous Slide");
    EXPECT_EQ(studio.activeSlideIndex.peek(), 0);
}

TEST_F(MenuBarTest, BlackoutAndWhiteoutLabelsFollowTheDisplay)
{
    auto bar = makeBar();
    trigger(*bar, "Presentation/Toggle Blackout Screen (B)");
    EXPECT_TRUE(studio.isLiveBlackout.peek());
    // The title changes while the blackout is on, so the item is found under its new name; the old
    // path would no longer match.
    EXPECT_TRUE(bar->item(QStringLiteral("Presentation/Exit Blackout")));
    trigger(*bar, "Presentation/Toggle Whiteout Screen (W)");
    EXPECT_TRUE(studio.isLiveWhiteout.peek());
    // The two screens exclude each other: turning the whiteout on turns the blackout off, and the
    // blackout item gets its first title back.
    EXPECT_FALSE(studio.isLiveBlackout.peek());
    EXPECT_TRUE(bar->item(QStringLiteral("Presentation/Toggle Blackout Screen (B)")));
    EXPECT_TRUE(bar->item(QStringLiteral("Presentation/Exit Whiteout")));
}

TEST_F(MenuBarTest, PlaceholderSlotGoesLastAsOneUndoStep)
{
    auto bar = makeBar();
    // An item that marks the end of the service, to show that the slot goes after even this one.
    const ServiceTextItem end{
        {.uniqueId = QStringLiteral("end_service"), .label = QStringLiteral("End of Service")}};
    studio.serviceItems.set({end});
    // Read after the service is set up, so the check below counts only what the menu item adds,
    // whatever the setup recorded.
    const std::size_t steps = undoSteps();
    trigger(*bar, "Service Order/Add Placeholder Hymn Slot");
    const std::vector<ServiceItem>& items = studio.serviceItems.peek();
    ASSERT_EQ(items.size(), 2u);
    const auto& slot = std::get<ServicePlaceholderHymnItem>(items[1]);
    // Only the prefix is checked, since the rest of the id is generated.
    EXPECT_TRUE(slot.uniqueId.startsWith(QStringLiteral("placeholder_")));
    EXPECT_EQ(slot.label, QStringLiteral("Hymn Slot"));
    EXPECT_EQ(slot.placeholderTitle, QStringLiteral("Hymn Slot"));
    // The new slot becomes the selected item.
    EXPECT_EQ(studio.selectedServiceItemId.peek(), slot.uniqueId);
    EXPECT_EQ(undoSteps(), steps + 1);
    studio.undo();
    EXPECT_EQ(studio.serviceItems.peek(), std::vector<ServiceItem>{end}) << "the undo takes the slot alone";
}

TEST_F(MenuBarTest, SaveAfterNewServiceAndUndoWritesTheOpenedFile)
{
    // A service opened from its file, as File > Open Service does.
    const QString file = dir.filePath(QStringLiteral("evensong.vsp"));
    studio.serviceItems.set(
        {ServiceTextItem{{.uniqueId = QStringLiteral("welcome"), .label = QStringLiteral("Welcome")},
                         QStringLiteral("Hello")}});
    // The fake file dialog returns this path as the user's choice. Saving first gives the test a
    // real file to open again.
    dialogs->saveAnswer = file;
    QFuture<void> saved = commands->saveServiceAs(&window, CommandSurface::menuBar);
    ASSERT_TRUE(waitFor([&] { return saved.isFinished(); }));
    dialogs->openAnswer = file;
    // This local hides the fixture's list of opened links, which has the same name, for the rest
    // of the test.
    QFuture<void> opened = commands->openService(&window, CommandSurface::menuBar);
    ASSERT_TRUE(waitFor([&] { return opened.isFinished(); }));
    settle();
    ASSERT_EQ(studio.currentOpenedFile.peek(), file);
    // Save As has already asked for a location, so the check at the end compares with this count
    // and not with zero.
    const int asked = dialogs->saveAsked;

    std::unique_ptr<DesktopMenuBar> bar = makeBar();
    trigger(*bar, "File/New Service");
    // New Service asks for confirmation, because the service is not empty; the dialog opened last
    // is at the back of the list.
    const auto open = design::AppDialog::openDialogs(&window);
    ASSERT_FALSE(open.isEmpty());
    auto* confirm = qobject_cast<design::AppConfirmDialog*>(open.back()->shell());
    ASSERT_TRUE(confirm);
    // Clicking the button stands for the user's consent. The service must be empty afterwards, or
    // the undo below would have nothing to bring back.
    confirm->confirmButton()->click();
    settle();
    ASSERT_TRUE(studio.serviceItems.peek().empty());
    trigger(*bar, "Edit/Undo");
    ASSERT_EQ(studio.serviceItems.peek().size(), 1u);
    // The undone service is not what the file holds until it is saved.
    EXPECT_TRUE(std::holds_alternative<DocumentDirtyPending>(studio.documentPersistenceMachine.state()));

    // Save writes the opened file without asking where, with the service as it is now.
    QFile(file).remove();
    // The file was deleted just before, so its return proves that this save wrote it. Without the
    // deletion, the file from the earlier Save As would meet the check at once.
    trigger(*bar, "File/Save Service");
    ASSERT_TRUE(waitFor([&] { return QFile::exists(file); }));
    EXPECT_EQ(dialogs->saveAsked, asked) << "no location was asked for";
    EXPECT_EQ(studio.currentOpenedFile.peek(), file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Looks for the quoted id of the restored item, which shows that the undone service was
    // written and not the empty one.
    EXPECT_TRUE(written.readAll().contains("\"welcome\""));
}

// A pipe chosen in the Open dialog is refused at once with a reason: a read blocked on it would
// hold a pool thread the studio waits for when it quits, and the service would stay as it was.
TEST_F(MenuBarTest, OpeningAPipeFailsAtOnceAndKeepsTheService)
{
    // Kept as a separate copy, so the service can be compared with it after the failed open.
    std::vector<ServiceItem> items{ServiceTextItem{
        {.uniqueId = QStringLiteral("a"), .label = QStringLiteral("a")}, QStringLiteral("Hello")}};
    studio.serviceItems.set(items);
    // Makes a named pipe at this path and notices whether anybody opens it for reading. The name
    // has the ending of a service file, so it does not give the pipe away.
    const vsp::test::PipeWatch pipe(dir.filePath(QStringLiteral("evening.vsp")));
    ASSERT_TRUE(pipe.made());
    dialogs->openAnswer = pipe.path();
    auto bar = makeBar();
    trigger(*bar, "File/Open Service...");
    ASSERT_TRUE(waitFor([&] { return !toastTitles().isEmpty(); }));
    // The refusal has to come from looking at the kind of file before opening it. An error raised
    // only after opening would still give a toast but fail here.
    EXPECT_FALSE(pipe.openedByAReader()) << "the pipe was opened for reading";
    ASSERT_EQ(toastTitles().size(), 1);
    EXPECT_EQ(toastTitles()[0],
              QStringLiteral("Failed to load service file: Could not read %1: not a regular file")
                  .arg(pipe.path()));
    EXPECT_EQ(studio.serviceItems.peek(), items);
    // A failed open must not leave the pipe behind as the file that a later Save would write to.
    EXPECT_FALSE(studio.currentOpenedFile.peek());
}

TEST_F(MenuBarTest, ItemsOpenTheViewsOfOtherAreas)
{
    auto bar = makeBar();
    trigger(*bar, "Service Order/Add Hymn / Song...");
    trigger(*bar, "Service Order/Add Custom Slide...");
    trigger(*bar, "Service Order/Add Blank Slide");
    trigger(*bar, "Service Order/Add Image Slide...");
    trigger(*bar, "File/Import Slides (Images / ZIP)...");
    // The views are recorded in the order they were asked for, one per item, so the list pairs
    // with the five calls above.
    EXPECT_EQ(viewsShown, (QStringList{"hymn picker", "custom slide dialog", "blank slide dialog",
                                       "image slide dialog", "slide import"}));
    EXPECT_TRUE(toastTitles().isEmpty());
}

TEST_F(MenuBarTest, HelpLinksOpenOnlyWhereTheBuildHasAnAddress)
{
    auto bar = makeBar();
    Interactions interactions;
    trigger(*bar, "Help/Report a Bug");
    // The choice is reported even though no page can be opened.
    EXPECT_EQ(interactions.ids, QStringList{"desktop_menu_bar.report_bug.select"});
    EXPECT_TRUE(opened.isEmpty()) << "this build has no forum address";
}

TEST_F(MenuBarTest, HelpLinksWithoutAnAddressSaySoInsteadOfDoingNothing)
{
    auto bar = makeBar();
    // Four of the five links lead to the forum and share one message; only the website has its
    // own.
    const struct {
        const char* item;
        const char* toast;
    } links[] = {
        {"Help/Vesperline Website", "This build has no website address"},
        {"Help/Community Forum", "This build has no community forum address"},
        {"Help/Report a Bug", "This build has no community forum address"},
        {"Help/Feature Requests", "This build has no community forum address"},
        {"Help/Help & Questions", "This build has no community forum address"},
    };
    for (const auto& link : links) {
        const QStringList before = toastTitles();
        trigger(*bar, link.item);
        const QStringList after = toastTitles();
        ASSERT_FALSE(after.isEmpty()) << link.item << " said nothing";
        // Each message adds one card until kMaxVisible are showing. From then on the count stays
        // at that limit, so expecting one more every time would fail.
        EXPECT_EQ(after.size(), std::min<qsizetype>(before.size() + 1, design::ToastHost::kMaxVisible))
            << link.item;
        // The newest toast is the last in the list, also when the limit has been reached.
        EXPECT_EQ(after.back(), QString::fromUtf8(link.toast)) << link.item;
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(MenuBarTest, ALinkTheBrowserCannotOpenIsNamedInAToast)
{
    browserOpens = false;
    // The address is passed in directly because the build under test has none of its own, so its
    // menu items would stop before reaching the browser.
    const QUrl page(QStringLiteral("https://forum.example.org/c/vesperline/8"));
    commands->openLink(&window, page, QStringLiteral("community forum"));
    settle();
    // The attempt is recorded even though the browser refuses it, which separates this failure
    // from a missing address.
    EXPECT_EQ(opened, QList<QUrl>{page});
    design::AppToastCard* card = toast(QStringLiteral("The community forum could not be opened"));
    ASSERT_NE(card, nullptr) << toastTitles().join(QStringLiteral(" | ")).toStdString();
    QStringList texts;
    for (const QLabel* label : card->findChildren<QLabel*>()) {
        texts << label->text();
    }
    // The card also shows the full address, not just the name of the page.
    EXPECT_TRUE(texts.contains(page.toString())) << texts.join(QStringLiteral(" | ")).toStdString();

    browserOpens = true;
    // The card from the failed attempt may still be showing, so the titles are compared with this
    // list and not with an empty one.
    const QStringList before = toastTitles();
    commands->openLink(&window, page, QStringLiteral("community forum"));
    settle();
    EXPECT_EQ(toastTitles(), before) << "an opened page needs no message";
}

} // namespace
} // namespace vsp::shell
