// The studio as the program builds it, started over a hymn cache that an earlier version or
// another program filled: a custom hymn whose record carries a megabyte title and number. The
// Hymn Catalog, the hymn picker (Ctrl+H) and the header search (Ctrl+K) stay usable: they list
// the readable hymns, draw their rows, and no text they are handed is longer than a line shows.
// The cache is written before anything of the studio reads it, which the suite's process of its
// own allows.

#include "WiringSupport.h"
#include "accounts/ui/DownloadsPane.h"
#include "app/MainWindow.h"
#include "app/ProgramServices.h"
#include "app/ProgramViews.h"
#include "database/AppDatabase.h"
#include "editing/AddHymnModal.h"
#include "hymns/HymnObjectBuilder.h"
#include "model/RecordLimits.h"
#include "presentation/StudioPresentation.h"
#include "shell/ActivityRail.h"
#include "shell/HeaderOmniboxSearchBar.h"
#include "shell/HymnResultsView.h"
#include "shell/ProgramStudio.h"
#include "shell/VesperlineHome.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace wiring;

const QString kMegabyte(1024 * 1024, QLatin1Char('T'));

QByteArray customRecord(const QString& id, const QString& title, const QString& number)
{
    return HymnObjectBuilder{.id = id,
                             .title = title,
                             .number = number,
                             .parts =
                                 QList<HymnPartObjectBuilder>{{.type = HymnPartype::Verse1,
                                                               .label = QStringLiteral("Verse 1"),
                                                               .content = QStringLiteral("Day is done")}}}
        .toBytes();
}

/// The first widget of type T in any visible window.
template <class T> T* visible()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        if (T* found = findIn<T>(window); found != nullptr && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

bool allShort(const QList<HymnMetadata>& hymns)
{
    return std::all_of(hymns.begin(), hymns.end(), [](const HymnMetadata& h) {
        return h.title.size() <= kMaxServiceLineChars && h.number.size() <= kMaxServiceLineChars;
    });
}

bool holds(const QList<HymnMetadata>& hymns, const QString& id)
{
    return std::any_of(hymns.begin(), hymns.end(), [&](const HymnMetadata& h) { return h.id == id; });
}

/// Draws `widget` as the screen would; false when nothing could be drawn.
bool draws(QWidget* widget) { return !widget->grab().toImage().isNull(); }

TEST(HymnCacheWiring, AMegabyteTitleInTheCacheLeavesTheCatalogThePickerAndTheHeaderSearchUsable)
{
    // The cache as the earlier program left it, before the studio first reads it.
    appDatabase()
        .hymnsCache()
        .insertOrUpdate(
            {.id = QStringLiteral("custom_huge"),
             .flatbufferBytes = customRecord(QStringLiteral("custom_huge"), kMegabyte, kMegabyte)})
        .waitForFinished();
    appDatabase()
        .hymnsCache()
        .insertOrUpdate(
            {.id = QStringLiteral("custom_evening"),
             .flatbufferBytes = customRecord(QStringLiteral("custom_evening"), QStringLiteral("Evening Hymn"),
                                             QStringLiteral("77"))})
        .waitForFinished();

    app::installProgramServices();
    app::installProgramViews();
    StudioState& state = studioState();
    ProgramMainWindow window;
    shell::VesperlineHome* home = window.home();
    ASSERT_NE(home, nullptr);
    waitForStudioLoading(state);
    home->resize(1440, 900);
    home->show();
    QApplication::setActiveWindow(home);
    ASSERT_TRUE(QTest::qWaitForWindowActive(home));

    // The studio's catalogue holds the readable custom hymn, not the record beyond the bounds.
    const QList<HymnMetadata> catalog(state.hymnCatalog.peek().begin(), state.hymnCatalog.peek().end());
    EXPECT_TRUE(holds(catalog, QStringLiteral("custom_evening")));
    EXPECT_FALSE(holds(catalog, QStringLiteral("custom_huge")));
    EXPECT_TRUE(allShort(catalog));

    // The Hymn Catalog tab, from the rail: its rows are drawn, the pointer passes over them, and
    // each row's text is a line's worth.
    shell::RailButton* catalogTab = home->leftRail()->button(QStringLiteral("downloads"));
    ASSERT_NE(catalogTab, nullptr);
    QTest::mouseClick(catalogTab, Qt::LeftButton);
    accounts_ui::DownloadsPane* pane = nullptr;
    ASSERT_TRUE(waitFor([&] { return (pane = visible<accounts_ui::DownloadsPane>()) != nullptr; }));
    settle();
    QList<HymnMetadata> rows;
    for (int row = 0; row < pane->model()->rowCount(); ++row) {
        rows.append(pane->model()->hymnAt(row));
        EXPECT_LE(pane->model()->index(row).data().toString().size(), 3 * kMaxServiceLineChars);
    }
    EXPECT_TRUE(holds(rows, QStringLiteral("custom_evening")));
    EXPECT_FALSE(holds(rows, QStringLiteral("custom_huge")));
    EXPECT_TRUE(allShort(rows));
    for (int row = 0; row < std::min(pane->model()->rowCount(), 5); ++row) {
        QTest::mouseMove(pane->list()->viewport(),
                         pane->list()->visualRect(pane->model()->index(row)).center());
    }
    EXPECT_TRUE(draws(pane->list()));

    // The hymn picker, from Ctrl+H: typing finds the custom hymn, and the results are drawn.
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : home, Qt::Key_H,
                    Qt::ControlModifier);
    editing::AddHymnModal* picker = nullptr;
    ASSERT_TRUE(waitFor([&] { return (picker = visible<editing::AddHymnModal>()) != nullptr; }));
    QTest::keyClicks(picker->queryField(), QStringLiteral("Evening"));
    ASSERT_TRUE(waitFor([&] { return holds(picker->results(), QStringLiteral("custom_evening")); }));
    EXPECT_TRUE(allShort(picker->results()));
    EXPECT_TRUE(draws(picker->resultsView()));
    QTest::keyClick(picker->queryField(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return visible<editing::AddHymnModal>() == nullptr; }));

    // The header search, from Ctrl+K: the number finds the hymn, and its results are drawn.
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : home, Qt::Key_K,
                    Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return home->searchField()->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Evening"));
    auto* header = home->findChild<shell::HeaderOmniboxSearchBar*>();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return header->resultsView()->isVisible() &&
               holds(header->resultsView()->results(), QStringLiteral("custom_evening"));
    }));
    EXPECT_TRUE(allShort(header->resultsView()->results()));
    EXPECT_TRUE(draws(header->resultsView()));

    uninstallStudioPresentation();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace vsp
