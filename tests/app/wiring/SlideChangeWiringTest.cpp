// A change of slide in the program's own composition (the main window main builds, the window
// orchestrator and the presentation windows over studioState()): every window reads the studio's
// one compiled list and slide summaries, so moving through a long service compiles nothing.

#include "app/MainWindow.h"
#include "hymns/SlideCompiler.h"
#include "presentation/PresenterConsoleWindowView.h"
#include "presentation/SharedPresenterConsole.h"
#include "presentation/StudioPresentation.h"
#include "shell/ProgramStudio.h"
#include "shell/VesperlineHome.h"
#include "studio/StudioState.h"

#include "WiringSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace wiring;

TEST(SlideChangeWiring, MovingThroughALongServiceCompilesAndSummarisesNothing)
{
    StudioState& state = studioState();
    // The slides tab on the left: the service tab's list is measured on its own.
    state.workspacePanelsMachine.dispatch(SelectLeftTabRequested{.tab = LeftSidebarTab::slides, .forceShow = true});
    ProgramMainWindow window;
    shell::VesperlineHome* home = window.home();
    // The main window starts the studio's loading; a service autosaved by an earlier test comes
    // back first, and must not replace the one set here.
    waitForAutosaveRestore(state);
    std::vector<ServiceItem> items;
    for (int i = 0; i < 1'000; ++i) {
        items.push_back(ServiceTextItem{{.uniqueId = QStringLiteral("text_%1").arg(i), .label = QStringLiteral("Reading %1").arg(i)}, QStringLiteral("Line %1\nLine two\nLine three").arg(i)});
    }
    state.serviceItems.set(std::move(items));
    settle();
    ASSERT_NE(home, nullptr);
    presentFromBeginning(PresentationLaunchMode::dualSideBySide);
    settle();
    auto* presenter = findIn<PresenterConsoleWindowView>(windowTitled(QStringLiteral("Presenter View")));
    ASSERT_NE(presenter, nullptr);
    SharedPresenterConsole* console = presenter->console();
    ASSERT_NE(console, nullptr);
    ASSERT_EQ(console->state().slides.size(), 1'001u);
    const RemoteSlideSummary* summaries = console->state().slides.items().data();
    const std::uint64_t compiles = slideCompileCountForTesting();

    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(console, Qt::Key_Right);
        settle();
    }
    EXPECT_EQ(state.activeSlideIndex.peek(), 5);
    EXPECT_EQ(home->viewModel().activeIndex, 5);
    EXPECT_EQ(home->viewModel().slides, state.presentationSlides.peek()) << "the studio's own list, not a copy";
    EXPECT_EQ(slideCompileCountForTesting(), compiles);
    EXPECT_EQ(console->state().slides.items().data(), summaries);

    endPresentation();
    settle();
}

} // namespace
} // namespace vsp
