// What the program's menus and rails offer is wired: every rail tab builds its area's own pane
// and every command that opens a view of another area has that view.

#include "app/ProgramServices.h"
#include "app/ProgramViews.h"
#include "editing/ServiceEditingServices.h"
#include "shell/CommandSurfaces.h"
#include "shell/StudioCommands.h"
#include "shell/StudioPanes.h"
#include "studio/WorkspacePanelsMachine.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace vsp {
namespace {

TEST(ViewsWiring, EveryRailTabBuildsItsAreasPaneAndEveryCommandHasItsView)
{
    app::installProgramServices();
    app::installProgramViews();

    const auto check = [](const QString& id, QWidget* (*build)(const QString&)) {
        std::unique_ptr<QWidget> pane;
        ASSERT_NO_THROW(pane.reset(build(id))) << id.toStdString();
        EXPECT_NE(pane, nullptr) << id.toStdString();
    };
    for (const LeftSidebarTab tab : {LeftSidebarTab::service, LeftSidebarTab::slides, LeftSidebarTab::downloads,
                                     LeftSidebarTab::accounts, LeftSidebarTab::remotes, LeftSidebarTab::settings}) {
        check(tabId(tab), shell::buildStudioLeftPane);
    }
    for (const RightInspectorTab tab :
         {RightInspectorTab::properties, RightInspectorTab::presentation, RightInspectorTab::exportTab,
          RightInspectorTab::history, RightInspectorTab::templates, RightInspectorTab::analytics}) {
        check(tabId(tab), shell::buildStudioRightPane);
    }
    EXPECT_THROW(shell::buildStudioLeftPane(QStringLiteral("no such tab")), std::invalid_argument);

    // The commands are made only with every view of another area (they refuse otherwise).
    ASSERT_NO_THROW(shell::studioCommands());
    EXPECT_TRUE(editing::programEditingServices().importSlideImages);
}

} // namespace
} // namespace vsp
