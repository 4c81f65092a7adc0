// Hymn usage in the program's own composition (the main window main builds, the presentation
// windows over studioState(), the usage service and the reporting pane): presenting an opened
// service with the presenter's arrows records every hymn the congregation saw, under the file's
// name, and "Scan Saved Services" then counts none of them a second time.

#include "app/MainWindow.h"
#include "design/AppButton.h"
#include "documents/HymnAnalyticsService.h"
#include "documents/ui/HymnReportingPane.h"
#include "presentation/PresenterConsoleWindowView.h"
#include "presentation/SharedPresenterConsole.h"
#include "presentation/StudioPresentation.h"
#include "shell/ProgramStudio.h"
#include "shell/StudioPanes.h"
#include "shell/VesperlineHome.h"
#include "studio/StudioState.h"

#include "WiringSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace vsp {
namespace {

using namespace wiring;

ServiceHymnItem hymn(const QString& id, const QString& number, const QString& title)
{
    ServiceHymnItem item{
        {.uniqueId = QStringLiteral("item_") + id, .label = number + QStringLiteral(" - ") + title}};
    item.metadata = HymnMetadata{
        .id = id, .number = number, .hymnalId = QStringLiteral("other"), .title = title, .isCustom = true};
    const PortionItem verse{.uniqueId = id + QStringLiteral("_v1"),
                            .label = QStringLiteral("Verse 1"),
                            .content = title + QStringLiteral("\nsecond line")};
    item.supportedPortions = {verse};
    item.portions = {verse};
    item.viewMode = QStringLiteral("lyrics");
    return item;
}

/// How many usage records each hymn of the service has under each service title.
std::map<std::pair<QString, QString>, int> countsOf(const QStringList& hymnIds)
{
    std::map<std::pair<QString, QString>, int> counts;
    for (const HymnUsageEvent& event : hymnAnalyticsService().events().peek()) {
        if (hymnIds.contains(event.hymnId)) {
            ++counts[{event.hymnId, event.serviceTitle}];
        }
    }
    return counts;
}

TEST(UsageWiring, EveryHymnPresentedIsRecordedOnceUnderTheFilesNameAndTheScanAddsNoSecond)
{
    StudioState& state = studioState();
    ProgramMainWindow window;
    // The main window starts the studio's loading (unless an earlier test of this process built
    // it already); a service autosaved by an earlier test comes back first, and must not replace
    // the one opened here.
    if (window.home() != nullptr) {
        waitForAutosaveRestore(state);
    }
    // On a slow machine the loading may still be under way: the catalogue it brings in must not
    // land in the middle of the service opened here.
    waitForStudioLoading(state);

    // "Good Friday.vsp", four hymns, opened as the Open command loads it; a checkpoint of it.
    const QStringList ids{QStringLiteral("usage_h1"), QStringLiteral("usage_h2"), QStringLiteral("usage_h3"),
                          QStringLiteral("usage_h4")};
    const QStringList titles{QStringLiteral("Christ or Barabbas?"), QStringLiteral("O Sacred Head"),
                             QStringLiteral("When I Survey"), QStringLiteral("Were You There")};
    std::vector<ServiceItem> items;
    for (int i = 0; i < ids.size(); ++i) {
        items.push_back(hymn(ids[i], QString::number(100 + i), titles[i]));
    }
    const QString file = QDir::homePath() + QStringLiteral("/Documents/Good Friday.vsp");
    state.loadFromDocument(ServiceOrderDocument{.items = items}, {.file = file, .recordUndo = true});
    state.createCheckpoint(QStringLiteral("Auto Checkpoint"));
    // The sidebar's selection stays on the first hymn throughout.
    state.selectedServiceItemId.set(QStringLiteral("item_usage_h1"));
    settle();
    EXPECT_TRUE(countsOf(ids).empty());

    presentFromBeginning(PresentationLaunchMode::dualSideBySide);
    settle();
    auto* presenter =
        qobject_cast<PresenterConsoleWindowView*>(windowTitled(QStringLiteral("Presenter View")));
    if (presenter == nullptr && windowTitled(QStringLiteral("Presenter View")) != nullptr) {
        presenter = windowTitled(QStringLiteral("Presenter View"))->findChild<PresenterConsoleWindowView*>();
    }
    ASSERT_NE(presenter, nullptr);
    SharedPresenterConsole* console = presenter->console();
    ASSERT_NE(console, nullptr);
    const int slides = static_cast<int>(state.presentationSlides.peek()->size());
    ASSERT_GE(slides, 4);
    for (int i = 1; i < slides; ++i) {
        QTest::keyClick(console, Qt::Key_Right);
        settle();
    }
    EXPECT_EQ(state.activeSlideIndex.peek(), slides - 1);
    endPresentation();
    settle();

    std::map<std::pair<QString, QString>, int> expected;
    for (const QString& id : ids) {
        expected[{id, QStringLiteral("Good Friday")}] = 1;
    }
    EXPECT_EQ(countsOf(ids), expected) << "each hymn that was live, once, under the file's name";

    // The reporting pane's scan of the open service and its checkpoint adds nothing.
    std::unique_ptr<QWidget> pane(shell::buildStudioRightPane(QStringLiteral("analytics")));
    ASSERT_NE(pane, nullptr);
    auto* reporting = pane->findChild<documents_ui::HymnReportingPane*>();
    if (reporting == nullptr) {
        reporting = qobject_cast<documents_ui::HymnReportingPane*>(pane.get());
    }
    ASSERT_NE(reporting, nullptr);
    pane->resize(600, 900);
    pane->show();
    settle();
    QTest::mouseClick(reporting->scanButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return std::holds_alternative<AnalyticsScanIdle>(hymnAnalyticsService().scanMachine().state()) &&
               !reporting->statusMessage().trimmed().isEmpty();
    }));
    EXPECT_EQ(countsOf(ids), expected) << "nothing counts twice";
}

} // namespace
} // namespace vsp
