// The program's own main window over the saved service, where a change could leave part of
// itself behind: an entry typed while the start still restores the last session, and Apply to
// All refused by a total of the service. Each is whole or not made, and the user is told which.

#include "WiringSupport.h"
#include "app/MainWindow.h"
#include "app/ProgramServices.h"
#include "app/ProgramViews.h"
#include "database/AppDatabase.h"
#include "design/AppButton.h"
#include "design/AppToast.h"
#include "design/AppToastCard.h"
#include "documents/ServiceLimits.h"
#include "documents/ServiceOrderPersistence.h"
#include "editing/BackgroundSection.h"
#include "editing/PropertiesPane.h"
#include "editing/ServiceSequencePane.h"
#include "shell/ExpertEntryField.h"
#include "shell/HeaderOmniboxSearchBar.h"
#include "shell/ProgramStudio.h"
#include "shell/VesperlineHome.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace vsp {
namespace {
// A namespace of this file's own: in a batch of the unity build, the helpers of other files
// share the anonymous namespace.
namespace whole_change_wiring {

using namespace wiring;

/// The main window main builds over the process-wide studio, shown; it starts the studio's loading.
class ShownWindow {
public:
    ShownWindow()
    {
        app::installProgramViews();
        home_.reset(app::buildMainWindow(studio_));
        home_->resize(1440, 900);
        home_->show();
    }

    shell::VesperlineHome& home() { return *home_; }

    /// The texts of the toasts titled `title`, title included; empty when none is shown.
    QStringList toastTexts(const QString& title) const
    {
        QStringList texts;
        if (auto* host = design::ToastHost::find(home_.get())) {
            for (design::AppToastCard* card : host->toasts()) {
                if (card->title() != title) {
                    continue;
                }
                for (const QLabel* label : card->findChildren<QLabel*>()) {
                    texts << label->text();
                }
            }
        }
        return texts;
    }

private:
    shell::ProgramStudio studio_;
    std::unique_ptr<shell::VesperlineHome> home_;
};

QStringList labelsOf(const std::vector<ServiceItem>& items)
{
    QStringList labels;
    for (const ServiceItem& item : items) {
        labels << itemLabel(item);
    }
    return labels;
}

/// waitFor with a guard for work that grows with the service: reading and compiling a large
/// autosave on a busy machine with the sanitizers takes its time.
bool waitLong(const std::function<bool()>& condition)
{
    QDeadlineTimer guard(180'000);
    while (!condition()) {
        if (guard.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/// The items of the autosave file, counted without reading the whole document.
qsizetype itemsInAutosaveFile()
{
    QFile file(serviceOrderPersistence().getAutosaveFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll().count("\"uniqueId\"") : 0;
}

/// The autosave's item rows, counted on the database's worker; -1 until it answers.
class AutosaveRowCount {
public:
    void ask()
    {
        if (asking_.isValid() && !asking_.isFinished()) {
            return;
        }
        if (asking_.isValid()) {
            const QList<SqlRow> rows = asking_.result();
            last_ = rows.isEmpty() ? 0 : rows[0].integer(QStringLiteral("n"));
            fewest_ = fewest_ < 0 ? last_ : std::min(fewest_, last_);
        }
        asking_ = appDatabase().customSelect(
            QStringLiteral("SELECT COUNT(*) AS n FROM service_items WHERE sequence_id = 'autosave'"));
    }
    std::int64_t fewest() const { return fewest_; }

private:
    QFuture<QList<SqlRow>> asking_;
    std::int64_t last_ = -1;
    std::int64_t fewest_ = -1;
};

TEST(RestoreWiring, AnEntryTypedWhileTheStartRestoresNeitherReplacesTheAutosaveNorIsDroppedUntold)
{
    // The last session: a large service, in the autosave file and rows as the program writes them.
    app::installProgramServices();
    constexpr std::size_t lastSession = 9'000;
    ServiceOrderDocument last{.title = QStringLiteral("Sunday"), .savedAt = DateTime::now()};
    for (std::size_t i = 0; i < lastSession; ++i) {
        last.items.push_back(ServiceTextItem{
            {.uniqueId = QStringLiteral("last_%1").arg(i), .label = QStringLiteral("Reading %1").arg(i)},
            QStringLiteral("Line one\nLine two")});
    }
    serviceOrderPersistence().saveToAutosaveNow(last);
    ASSERT_EQ(itemsInAutosaveFile(), qsizetype(lastSession));

    // The window is up and the studio starts restoring; the volunteer types at once, before the
    // event loop has run a step of the restore.
    StudioState& state = studioState();
    ShownWindow w;
    auto* search = w.home().findChild<shell::HeaderOmniboxSearchBar*>();
    ASSERT_NE(search, nullptr);
    QTest::mouseClick(search->field(), Qt::LeftButton);
    QTest::keyClicks(search->field(), QStringLiteral("B:Early;"));
    QTest::keyClick(search->field(), Qt::Key_Return);
    const bool typedWhileRestoring = state.isRestoringSession.peek();

    // From then on, the file and the rows never hold fewer items than the last session. The
    // toasts are read as they come: they go before the restore ends.
    qsizetype fewestInFile = itemsInAutosaveFile();
    AutosaveRowCount rows;
    QStringList refusals;
    QStringList added;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        fewestInFile = std::min(fewestInFile, itemsInAutosaveFile());
        rows.ask();
        refusals << w.toastTexts(QStringLiteral("Change not made"));
        added << w.toastTexts(QStringLiteral("Added to service"));
    });
    watch.start(20);
    ASSERT_TRUE(waitLong([&] {
        const std::vector<ServiceOrderDocument>& made = state.checkpoints.peek();
        return std::any_of(made.begin(), made.end(), [](const ServiceOrderDocument& checkpoint) {
            return checkpoint.title == QStringLiteral("Initial Session Restore");
        });
    })) << "the last session came back";
    ASSERT_TRUE(waitLong([&] { return state.isAutosaveCurrent() && !state.isAutosaveRunning(); }));
    // The rows the watch asked for last have been counted.
    ASSERT_TRUE(waitLong([&] { return rows.fewest() >= 0; }));
    settle();
    watch.stop();

    EXPECT_GE(fewestInFile, qsizetype(lastSession)) << "the autosave file lost the last session";
    EXPECT_GE(rows.fewest(), std::int64_t(lastSession)) << "the autosave rows lost the last session";
    const QStringList labels = labelsOf(state.serviceItems.peek());
    ASSERT_GE(labels.size(), qsizetype(lastSession));
    EXPECT_EQ(labels.mid(0, qsizetype(lastSession)), labelsOf(last.items));
    // Typed while restoring, the entry is refused; typed after, it is added like any other.
    EXPECT_EQ(labels.contains(QStringLiteral("Early")), !typedWhileRestoring);
    if (labels.contains(QStringLiteral("Early"))) {
        EXPECT_EQ(labels.size(), qsizetype(lastSession) + 1) << "the entry is on top of the last session";
    } else {
        // Not made, and told so: not as added.
        EXPECT_TRUE(refusals.contains(
            QStringLiteral("The last session is still being restored. Try again in a moment.")))
            << "the entry was dropped without a word";
        EXPECT_TRUE(added.isEmpty());
    }
    // What the autosave holds in the end is the service the window shows.
    EXPECT_EQ(itemsInAutosaveFile(), labels.size());
}

TEST(WholeChangeWiring, ApplyToAllRefusedByTheStopsTotalLeavesTheStyleTheItemsAndTheAutosave)
{
    app::installProgramServices();
    StudioState& state = studioState();
    state.workspacePanelsMachine.dispatch(
        SelectLeftTabRequested{.tab = LeftSidebarTab::service, .forceShow = true});
    ShownWindow w;
    QApplication::setActiveWindow(&w.home());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.home()));
    waitForAutosaveRestore(state);
    waitForStudioLoading(state);

    // 2,000 readings; the first has a style of its own with the most stops a style may hold, and
    // the same style on all of them would pass the stops of the service.
    std::vector<GradientStopData> stops(kMaxGradientStops);
    for (std::size_t i = 0; i < stops.size(); ++i) {
        stops[i].position = double(i) / double(stops.size() - 1);
    }
    const SlideStyle full{.bgType = BackgroundType::gradient, .gradientStops = stops};
    ServiceOrderDocument service;
    for (int i = 0; i < 2'000; ++i) {
        ServiceTextItem reading{
            {.uniqueId = QStringLiteral("reading_%1").arg(i), .label = QStringLiteral("Reading %1").arg(i)},
            QStringLiteral("Line one")};
        if (i == 0) {
            reading.customSlideStyle = full;
        }
        service.items.push_back(reading);
    }
    state.loadFromDocument(service, {.file = std::nullopt, .recordUndo = false});
    ASSERT_TRUE(waitFor([&] { return state.isAutosaveCurrent() && !state.isAutosaveRunning(); }));
    const ServiceOrderDocument before = state.createCurrentDocument();
    const std::size_t stepsBefore = undoStackOf(state.historyMachine.state()).size();

    auto* sidebar = w.home().findChild<editing::ServiceSequencePane*>();
    ASSERT_NE(sidebar, nullptr);
    ASSERT_TRUE(waitFor([&] { return sidebar->rowFor(QStringLiteral("reading_0")) != nullptr; }));
    QTest::mouseClick(sidebar->rowFor(QStringLiteral("reading_0")), Qt::LeftButton);
    settle();
    QTest::keySequence(&w.home(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_7)); // Slide Properties
    settle();
    auto* pane = w.home().findChild<editing::PropertiesPane*>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return pane->isVisible() && pane->model().itemId() == QStringLiteral("reading_0"); }));
    design::AppButton* apply = pane->background()->applyToAllButton();
    ASSERT_NE(apply, nullptr);
    ASSERT_TRUE(apply->isVisible());
    QTest::mouseClick(apply, Qt::LeftButton);
    settle();

    ASSERT_TRUE(waitFor([&] { return !w.toastTexts(QStringLiteral("Change not made")).isEmpty(); }));
    EXPECT_TRUE(
        w.toastTexts(QStringLiteral("Change not made"))
            .contains(QStringLiteral(
                "The service would have too many gradient stops altogether (64,032; at most 50,032)")))
        << w.toastTexts(QStringLiteral("Change not made")).join(QLatin1Char('|')).toStdString();
    ServiceOrderDocument after = state.createCurrentDocument();
    after.savedAt = before.savedAt;
    EXPECT_EQ(after.slideStyle.gradientStops.size(), before.slideStyle.gradientStops.size())
        << "the service's style took the refused change";
    EXPECT_TRUE(after == before) << "a refused change left part of itself";
    EXPECT_EQ(undoStackOf(state.historyMachine.state()).size(), stepsBefore);
    EXPECT_TRUE(state.isAutosaveCurrent()) << "an autosave of the refused change is pending";
    QFile autosave(serviceOrderPersistence().getAutosaveFile());
    ASSERT_TRUE(autosave.open(QIODevice::ReadOnly));
    EXPECT_TRUE(serviceDocumentFromFileText(autosave.readAll()).slideStyle == before.slideStyle);
}

} // namespace whole_change_wiring
} // namespace
} // namespace vsp
