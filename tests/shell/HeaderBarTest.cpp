/*
 * Drives a real header bar, placed in the fixture's window, by clicking its buttons, triggering
 * its menu actions and dispatching events to the studio's state machines. The bar's callbacks only
 * write to the test's fields, so a click proves the wiring and has no further effect. Most checks
 * follow a dispatch directly, without running the event loop, so they also require the bar to
 * update at once. Menus come from the build methods and are owned by the test that asked for them.
 */
#include "shell/HeaderBar.h"

#include "CommandsTestSupport.h"
#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "design/AppIconButton.h"
#include "design/Tooltip.h"
#include "shell/ExpertEntryField.h"
#include "shell/HeaderOmniboxSearchBar.h"

#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

namespace vsp::shell {
namespace {

using namespace test;

// Separators become "---", which lets one list comparison check both the items and their grouping.
// Submenus appear by title only, and a shortcut after a tab stays in the text. `text()` returns a
// copy, so the replacement leaves the action itself unchanged.
QStringList titlesOf(const QMenu* menu)
{
    QStringList titles;
    for (QAction* action : menu->actions()) {
        // "&&" in an action's text stands for one "&".
        titles << (action->isSeparator() ? QStringLiteral("---")
                                         : action->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
    }
    return titles;
}

class HeaderBarTest : public CommandsFixture {
protected:
    // The base constructor has already built the commands and shown the window. The stretch below
    // the bar takes the spare height, so the bar stays at the top, and `settle()` lets the layout
    // finish before a test reads positions.
    HeaderBarTest()
    {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        header = new HeaderBar(*commands,
                               HeaderBarActions{
                                   .onPresent =
                                       [this](PresentationLaunchMode mode, bool fromBeginning) {
                                           presented.push_back({mode, fromBeginning});
                                       },
                                   .onEndPresentation = [this] { ++ended; },
                                   .onOpenExport = [this] { ++exportOpened; },
                                   .onOpenHistory = [this] { ++historyOpened; },
                                   .onExecuteScript = scriptRunner(),
                               },
                               &window);
        column->addWidget(header);
        column->addStretch(1);
        settle();
    }

    // Compares the whole text after turning "&&" into "&", including a tab and shortcut if the
    // item has them. Only this menu is searched, not its submenus, and null means no match.
    QAction* action(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions()) {
            if (QString(a->text()).replace(QStringLiteral("&&"), QStringLiteral("&")) == text) {
                return a;
            }
        }
        return nullptr;
    }

    // Owned by the window, its parent, and therefore not deleted here.
    HeaderBar* header = nullptr;
    std::vector<std::pair<PresentationLaunchMode, bool>> presented;
    int ended = 0;
    int exportOpened = 0;
    int historyOpened = 0;
};

TEST_F(HeaderBarTest, LaysOutItsMembersInA48PixelStrip)
{
    EXPECT_EQ(header->height(), HeaderBar::kHeight);
    const int file = header->fileButton()->geometry().right();
    const int badge = header->saveBadge()->geometry().left();
    // `QRect::right()` is the last pixel inside the button, one less than left plus width, hence
    // the extra 1. If the button ends at pixel 49 and the badge starts at 58, the gap is 58 - 49 -
    // 1 = 8.
    EXPECT_EQ(badge - file - 1, 8);
    EXPECT_LE(header->searchBar()->width(), HeaderOmniboxSearchBar::kMaxWidth);
    EXPECT_LT(header->searchBar()->geometry().right(), header->exportButton()->geometry().left());
    ASSERT_TRUE(header->presentButton());
    // The button may sit inside a nested widget, so its right edge is mapped into the bar's
    // coordinates first. The mapped point is x = width, already one past the last pixel, so no
    // correction is needed here.
    EXPECT_EQ(header->width() -
                  header->presentButton()->mapTo(header, QPoint(header->presentButton()->width(), 0)).x(),
              16);
    EXPECT_EQ(header->searchField(), header->searchBar()->field());
}

TEST_F(HeaderBarTest, PresentTurnsIntoEndWhileAPresentationIsLive)
{
    ASSERT_TRUE(header->presentButton());
    EXPECT_FALSE(header->endButton());
    studio.presentationSessionMachine.dispatch(StartPresentationRequested{
        .mode = PresentationLaunchMode::dualSideBySide, .at = DateTime::now(), .windows = {}});
    // One of the two buttons is null at any checked moment, so the pointer is fetched again after
    // each change. ASSERT stops the test before a null button would be clicked.
    ASSERT_TRUE(header->endButton());
    EXPECT_FALSE(header->presentButton());
    EXPECT_EQ(header->endButton()->tooltip(), QStringLiteral("End"));
    header->endButton()->click();
    EXPECT_EQ(ended, 1);
    // The click above only raised `ended`, so the session is still live. It takes the close
    // request and then the closed event before the Present button is expected back.
    studio.presentationSessionMachine.dispatch(ClosePresentationRequested{});
    studio.presentationSessionMachine.dispatch(PresentationClosed{});
    EXPECT_TRUE(header->presentButton());
    EXPECT_FALSE(header->endButton());
}

TEST_F(HeaderBarTest, PresentationMenuOffersTheDualDisplayModeOnlyWithTwoDisplays)
{
    std::unique_ptr<QMenu> one(header->buildPresentationMenu());
    EXPECT_EQ(titlesOf(one.get()),
              (QStringList{"Presenter View & Slide Preview", "Presenter View Only", "Slide Preview Only"}));
    // The number of displays is asked for when a menu is built, so a second menu from the same bar
    // shows the change, while the first one keeps its entries.
    displays = 2;
    std::unique_ptr<QMenu> two(header->buildPresentationMenu());
    EXPECT_EQ(titlesOf(two.get()),
              (QStringList{"Presenter View & Slide Preview", "Presenter View Only", "Slide Preview Only",
                           "---", "Dual Display Fullscreen (Projector + Presenter)"}));

    QMenu* dual = action(two.get(), QStringLiteral("Presenter View & Slide Preview"))->menu();
    // Qt shows the text after the tab in the shortcut column. Only the side by side mode carries
    // the keys, and the projector submenu has the same two choices without them.
    EXPECT_EQ(titlesOf(dual), (QStringList{"From Beginning\tF5", "From Current Slide\t⇧F5"}));
    QMenu* projector =
        action(two.get(), QStringLiteral("Dual Display Fullscreen (Projector + Presenter)"))->menu();
    EXPECT_EQ(titlesOf(projector), (QStringList{"From Beginning", "From Current Slide"}));

    Interactions interactions;
    // Index 0 starts from the beginning and index 1 from the current slide, which arrive as true
    // and false. Both actions report the same interaction id, so only `presented` can tell which
    // mode and start were chosen.
    projector->actions()[0]->trigger();
    dual->actions()[1]->trigger();
    EXPECT_EQ(presented, (std::vector<std::pair<PresentationLaunchMode, bool>>{
                             {PresentationLaunchMode::multiDisplayFullscreen, true},
                             {PresentationLaunchMode::dualSideBySide, false}}));
    EXPECT_EQ(interactions.ids,
              (QStringList{"header_bar.open_presentati.click", "header_bar.open_presentati.click"}));
}

TEST_F(HeaderBarTest, FileMenuHoldsSevenItemsInThreeGroups)
{
    std::unique_ptr<QMenu> menu(header->buildFileMenu());
    EXPECT_EQ(titlesOf(menu.get()),
              (QStringList{"New Service", "Open Service", "Save Service", "Save Service As...", "---",
                           "Duplicate Service", "History", "---", "Clear & Start New"}));
    // Separators are skipped, as only real items need an icon.
    for (QAction* a : menu->actions()) {
        EXPECT_TRUE(a->isSeparator() || !a->icon().isNull()) << a->text().toStdString();
    }

    Interactions interactions;
    action(menu.get(), QStringLiteral("History"))->trigger();
    EXPECT_EQ(historyOpened, 1);
    action(menu.get(), QStringLiteral("Clear & Start New"))->trigger();
    // Lets the confirmation dialog open before it is looked up. The test leaves it unanswered: it
    // checks that clearing asks first, not that the service is emptied.
    settle();
    const auto dialogs = design::AppDialog::openDialogs(&window);
    ASSERT_EQ(dialogs.size(), 1);
    auto* confirm = qobject_cast<design::AppConfirmDialog*>(dialogs.front()->shell());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->confirmButton()->label(), QStringLiteral("Clear & Start New"));
    // The ids arrive in the order of the clicks. History reports the general "call" id, the same
    // one that the save badge uses.
    EXPECT_EQ(interactions.ids, (QStringList{"header_bar.call.click", "header_bar.new_service.click"}));
}

TEST_F(HeaderBarTest, SaveBadgeFollowsTheDocumentState)
{
    SaveBadge* badge = header->saveBadge();
    EXPECT_EQ(badge->text(), QStringLiteral("Auto-saved"));
    EXPECT_EQ(badge->tooltip(), QStringLiteral("Auto-saved (Click to open checkpoints)"));
    EXPECT_EQ(badge->iconColor(), QColor(0x10, 0xB9, 0x81));

    // No save has started yet, but the badge must already stop claiming that the work is saved.
    // The state passes through modified, started and failed, and the first two share one text.
    studio.documentPersistenceMachine.dispatch(DocumentModified{});
    EXPECT_EQ(badge->text(), QStringLiteral("Saving...")) << "a change waiting for its autosave is not saved";
    studio.documentPersistenceMachine.dispatch(DocumentSaveStarted{});
    EXPECT_EQ(badge->text(), QStringLiteral("Saving..."));
    // Compared with the current theme rather than a fixed colour, unlike the green of the saved
    // state, so this check follows a change of theme.
    EXPECT_EQ(badge->iconColor(), design::currentTheme().primary);
    studio.documentPersistenceMachine.dispatch(DocumentSaveFailed{.message = QStringLiteral("disk full")});
    EXPECT_EQ(badge->text(), QStringLiteral("Save failed"));
    EXPECT_EQ(badge->tooltip(), QStringLiteral("Save failed: disk full"));

    Interactions interactions;
    // The badge is clicked while it shows the failure, which proves that it still opens the
    // history in that state. It shares its callback with the History menu item.
    QTest::mouseClick(badge, Qt::LeftButton);
    EXPECT_EQ(historyOpened, 1);
    EXPECT_EQ(interactions.ids, QStringList{"header_bar.call.click"});
}

TEST_F(HeaderBarTest, ExportButtonOpensThePaneAndShowsARunningExport)
{
    header->exportButton()->click();
    EXPECT_EQ(exportOpened, 1);
    EXPECT_EQ(header->exportButton()->tooltip(), QStringLiteral("Export"));
    studio.isExportingPptx.set(true);
    // With no progress text yet the tooltip falls back to a general message. The next step sets a
    // text, which then takes its place.
    EXPECT_EQ(header->exportButton()->tooltip(), QStringLiteral("Exporting PPTX..."));
    studio.exportProgressText.set(QStringLiteral("Rendering slide 3 of 9"));
    EXPECT_EQ(header->exportButton()->tooltip(), QStringLiteral("Rendering slide 3 of 9"));
    studio.isExportingPptx.set(false);
    EXPECT_EQ(header->exportButton()->tooltip(), QStringLiteral("Export"));
    // Ending the export also empties the progress text, though the test only switched the flag.
    // Otherwise the next export would begin with the tooltip of the last one.
    EXPECT_EQ(studio.exportProgressText.peek(), QString());
}

} // namespace
} // namespace vsp::shell
