// An edit of the service while it is presented, in the program's own composition (the main
// window main builds, the window orchestrator and the presentation windows over studioState()),
// done the way a volunteer does it: the shorthand typed into the search field, F5, Right in the
// presenter console, the trash icon of a card in the sidebar. The audience keeps its slide.

#include "app/MainWindow.h"
#include "app/ProgramServices.h"
#include "app/ProgramViews.h"
#include "design/AppIconButton.h"
#include "editing/ServiceItemRow.h"
#include "editing/ServiceSequencePane.h"
#include "presentation/FullScreenPresentationView.h"
#include "presentation/PresenterConsoleWindowView.h"
#include "presentation/SharedPresenterConsole.h"
#include "presentation/SharedSlideViewer.h"
#include "presentation/StudioPresentation.h"
#include "shell/ExpertEntryField.h"
#include "shell/HeaderOmniboxSearchBar.h"
#include "shell/ProgramStudio.h"
#include "shell/VesperlineHome.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp {
namespace {

QWidget* windowTitled(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == title && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

template <class T> T* findIn(QWidget* window)
{
    if (window == nullptr) {
        return nullptr;
    }
    if (auto* self = qobject_cast<T*>(window)) {
        return self;
    }
    return window->findChild<T*>();
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

/// The sidebar card whose label reads `label`.
editing::ServiceItemRow* cardLabelled(editing::ServiceSequencePane* pane, const QString& label)
{
    for (editing::ServiceRowCard* card : pane->rows()) {
        auto* row = qobject_cast<editing::ServiceItemRow*>(card);
        if (row != nullptr && row->labelView()->text() == label) {
            return row;
        }
    }
    return nullptr;
}

std::string audienceText()
{
    auto* audience = findIn<FullScreenPresentationView>(windowTitled(QStringLiteral("Audience Display")));
    if (audience == nullptr || audience->viewer() == nullptr || !audience->viewer()->state().activeSlide) {
        return "(nothing shown)";
    }
    return audience->viewer()->state().activeSlide->content.toStdString();
}

TEST(LiveEditWiring, RemovingAnEarlierCardWhilePresentingKeepsTheAudienceOnItsSlide)
{
    StudioState& state = studioState();
    app::installProgramServices();
    app::installProgramViews();
    shell::ProgramStudio studio;
    shell::VesperlineHome* home = nullptr;
    installStudioPresentation(state, StudioPresentationOptions{.mainWindow = [&]() -> QWidget* {
                                  home = app::buildMainWindow(studio);
                                  return home;
                              }});
    initStudioWindows();
    settle();
    // The main window starts the studio's loading (once per process); a service autosaved by an
    // earlier test comes back before the catalogue sync starts, and must not land in the middle of
    // this one.
    QDeadlineTimer guard(30'000);
    while (!guard.hasExpired() &&
           (std::holds_alternative<CatalogUninitialized>(state.catalogSyncMachine.state()) ||
            std::holds_alternative<CatalogLocalReady>(state.catalogSyncMachine.state()))) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    settle();
    ASSERT_NE(home, nullptr);
    state.clearService();
    state.workspacePanelsMachine.dispatch(
        SelectLeftTabRequested{.tab = LeftSidebarTab::service, .forceShow = true});
    settle();

    auto* search = home->findChild<shell::HeaderOmniboxSearchBar*>();
    ASSERT_NE(search, nullptr);
    QTest::mouseClick(search->field(), Qt::LeftButton);
    QTest::keyClicks(search->field(), QStringLiteral("B:One; B:Two; B:Three;"));
    QTest::keyClick(search->field(), Qt::Key_Return);
    settle();
    auto* pane = home->findChild<editing::ServiceSequencePane*>();
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->rows().size(), 3);

    QTest::keyClick(home->window(), Qt::Key_F5);
    settle();
    auto* presenter = findIn<PresenterConsoleWindowView>(windowTitled(QStringLiteral("Presenter View")));
    ASSERT_NE(presenter, nullptr);
    ASSERT_NE(presenter->console(), nullptr);
    EXPECT_EQ(audienceText(), "One");
    QTest::keyClick(presenter->console(), Qt::Key_Right);
    settle();
    ASSERT_EQ(audienceText(), "Two");

    editing::ServiceItemRow* one = cardLabelled(pane, QStringLiteral("Black: One"));
    ASSERT_NE(one, nullptr);
    ASSERT_TRUE(one->deleteButton()->isVisible());
    QTest::mouseClick(one->deleteButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(pane->rows().size(), 2);
    EXPECT_EQ(audienceText(), "Two");
    const RemotePresentationState& console = presenter->console()->state();
    ASSERT_TRUE(console.activeSlide);
    EXPECT_EQ(console.activeSlide->content.toStdString(), "Two")
        << "the console shows what the audience sees";
    EXPECT_EQ(console.activeSlideIndex, 0);

    endPresentation();
    // The session is the process-wide studio's: the next test starts from an idle one.
    QDeadlineTimer closing(10'000);
    while (!closing.hasExpired() &&
           !std::holds_alternative<PresentationIdle>(state.presentationSessionMachine.state())) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    settle();
    uninstallStudioPresentation();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The main window is gone with the orchestrator; a later test of this process registers its own.
    for (const PresentationWindowHandle& window :
         presentationWindows(state.presentationSessionMachine.state())) {
        state.presentationSessionMachine.dispatch(WindowUnregistered{.windowId = window.id});
    }
}

} // namespace
} // namespace vsp
