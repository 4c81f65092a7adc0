// A service file opened in the program's own composition (the main window main builds, the history
// pane's Open and the process-wide persistence): the service reaches the window compiled, and the
// UI thread puts it in place without compiling it.

#include "app/MainWindow.h"
#include "app/ProgramServices.h"
#include "database/AppDatabase.h"
#include "design/AppButton.h"
#include "design/AppToast.h"
#include "design/AppToastCard.h"
#include "documents/FileDialogs.h"
#include "documents/ServiceOrderPersistence.h"
#include "hymns/HymnObjectBuilder.h"
#include "hymns/SlideCompiler.h"
#include "model/RecordLimits.h"
#include "presentation/StudioPresentation.h"
#include "shell/ProgramStudio.h"
#include "shell/StudioPanes.h"
#include "shell/VesperlineHome.h"
#include "studio/StudioState.h"

#include "WiringSupport.h"

#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

namespace vsp {
namespace {

using namespace wiring;

struct OpenAnswer : FileDialogs {
    QString file;
    std::optional<QString> chooseSaveLocation(const QString&, const QString&, const FileTypeGroup&) override
    {
        return std::nullopt;
    }
    std::optional<QString> chooseFileToOpen(const FileTypeGroup&) override { return file; }
};

/// The history pane's Open Service button answered with `file`, clicked; waits until the studio
/// holds the opened service.
void openThroughTheHistoryPane(StudioState& state, const QString& file)
{
    auto dialogs = std::make_shared<OpenAnswer>();
    dialogs->file = file;
    serviceOrderPersistence().setFileDialogs(dialogs);
    std::unique_ptr<QWidget> pane(shell::buildStudioRightPane(QStringLiteral("history")));
    ASSERT_NE(pane, nullptr);
    design::AppButton* open = nullptr;
    for (design::AppButton* button : pane->findChildren<design::AppButton*>()) {
        if (button->label() == QStringLiteral("Open Service")) {
            open = button;
        }
    }
    ASSERT_NE(open, nullptr);
    open->click();
    ASSERT_TRUE(waitFor([&] { return state.currentOpenedFile.peek() == std::optional<QString>(file); }));
    settle();
    serviceOrderPersistence().setFileDialogs(nullptr);
}

/// The texts of the toasts open on `window`: each title and the labels on its card.
QStringList toastTexts(QWidget* window)
{
    QStringList texts;
    if (design::ToastHost* host = design::ToastHost::find(window)) {
        for (design::AppToastCard* card : host->toasts()) {
            texts << card->title();
            for (QLabel* label : card->findChildren<QLabel*>()) {
                texts << label->text();
            }
        }
    }
    return texts;
}

TEST(OpenServiceWiring, AnOpenedServiceReachesTheWindowCompiledAndTheUiThreadCompilesNothing)
{
    app::installProgramServices();
    StudioState& state = studioState();
    ProgramMainWindow window;
    shell::VesperlineHome* home = window.home();
    // The main window starts the studio's loading (once per process): it must not land on the
    // opened service.
    waitForStudioLoading(state);
    ASSERT_NE(home, nullptr);

    // 2,000 readings of ten slides each, as a file from another computer.
    ServiceOrderDocument readings;
    QStringList lines;
    for (int i = 0; i < 40; ++i) {
        lines << QStringLiteral("Line %1 of the psalm").arg(i);
    }
    for (int i = 0; i < 2'000; ++i) {
        readings.items.push_back(ServiceTextItem{
            {.uniqueId = QStringLiteral("open_reading_%1").arg(i), .label = QStringLiteral("Reading %1").arg(i)},
            lines.join(u'\n')});
    }
    const QString file = QDir::homePath() + QStringLiteral("/Documents/readings.vsp");
    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + QStringLiteral("/Documents")));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(serviceFileText(readings));
    }
    auto dialogs = std::make_shared<OpenAnswer>();
    dialogs->file = file;
    serviceOrderPersistence().setFileDialogs(dialogs);

    std::unique_ptr<QWidget> pane(shell::buildStudioRightPane(QStringLiteral("history")));
    ASSERT_NE(pane, nullptr);
    design::AppButton* open = nullptr;
    for (design::AppButton* button : pane->findChildren<design::AppButton*>()) {
        if (button->label() == QStringLiteral("Open Service")) {
            open = button;
        }
    }
    ASSERT_NE(open, nullptr);
    const std::uint64_t compiles = slideCompileCountForTesting();
    open->click();
    ASSERT_TRUE(waitFor([&] { return state.currentOpenedFile.peek() == std::optional<QString>(file); }));
    settle();

    EXPECT_EQ(state.serviceItems.peek().size(), 2'000U);
    ASSERT_EQ(home->viewModel().slides, state.presentationSlides.peek()) << "the window shows the studio's list";
    EXPECT_EQ(home->viewModel().slides->size(), 20'001U);
    EXPECT_EQ(home->viewModel().activeIndex, 0);
    EXPECT_EQ(slideCompileCountForTesting(), compiles) << "the UI thread compiled the opened service";
    EXPECT_TRUE(toastTexts(pane.get()).contains(QStringLiteral("2000 items from ") + file))
        << toastTexts(pane.get()).join(QStringLiteral(" | ")).toStdString();

    serviceOrderPersistence().setFileDialogs(nullptr);
    pane.reset();
}

// Three sheet-music hymns, each arranging a part at the page bound 999 times, in a service file
// within every bound as it is read. The pages come from the hymn cache after the read; they count
// in the slides, and the service the window shows stays within its slide bound: the first hymn
// gets its pages, the two whose pages would pass the bound show their lyrics.
TEST(SheetMusicWiring, AServiceOfSheetMusicHymnsOpensWithinItsSlideBound)
{
    const QString hymnId = QStringLiteral("custom_anthem");
    HymnObjectBuilder record{.id = hymnId, .title = QStringLiteral("Anthem")};
    record.parts.emplace();
    for (int p = 0; p < int(kMaxHymnPages / kMaxHymnPartPages); ++p) {
        HymnPartObjectBuilder part{.type = HymnPartype::Verse1,
                                   .label = QStringLiteral("Verse %1").arg(p + 1),
                                   .content = QStringLiteral("Alleluia")};
        QList<AssetFileObjectBuilder>& pages = part.assets.emplace();
        for (int n = 0; n < int(kMaxHymnPartPages); ++n) {
            pages.append({.data = QByteArray("\x89PNG page ") + QByteArray::number(n)});
        }
        record.parts->append(std::move(part));
    }
    // Written before anything of the studio reads the cache.
    appDatabase()
        .hymnsCache()
        .insertOrUpdate({.id = hymnId, .flatbufferBytes = record.toBytes()})
        .waitForFinished();

    app::installProgramServices();
    StudioState& state = studioState();
    ProgramMainWindow window;
    shell::VesperlineHome* home = window.home();
    waitForStudioLoading(state);
    ASSERT_NE(home, nullptr);

    ServiceOrderDocument anthems{.title = QStringLiteral("Three anthems")};
    const PortionItem verse{.uniqueId = QStringLiteral("v"),
                            .label = QStringLiteral("Verse 1"),
                            .content = QStringLiteral("Alleluia")};
    for (int i = 0; i < 3; ++i) {
        ServiceHymnItem hymn{{.uniqueId = QStringLiteral("anthem_%1").arg(i)}};
        hymn.metadata = {
            .id = hymnId, .hymnalId = QStringLiteral("custom"), .title = QStringLiteral("Anthem")};
        hymn.viewMode = QStringLiteral("images");
        hymn.supportedPortions = {verse};
        for (int n = 0; n < 999; ++n) {
            hymn.portions.push_back(verse.copyWith({.uniqueId = QStringLiteral("v_%1").arg(n)}));
        }
        anthems.items.push_back(hymn);
    }
    const QString file = QDir::homePath() + QStringLiteral("/Documents/anthems.vsp");
    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + QStringLiteral("/Documents")));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(serviceFileText(anthems));
    }
    openThroughTheHistoryPane(state, file);

    // 999 × 50 pages, 999 lyric slides twice, the closing slide.
    const std::size_t expected = 999 * kMaxHymnPartPages + 2 * 999 + 1;
    ASSERT_TRUE(waitFor([&] { return home->viewModel().slides->size() == expected; }))
        << home->viewModel().slides->size();
    EXPECT_EQ(home->viewModel().slides, state.presentationSlides.peek());
    const auto pagesOf = [&](std::size_t item) {
        return std::get<ServiceHymnItem>(state.serviceItems.peek().at(item)).portions.back().assets.size();
    };
    EXPECT_EQ(pagesOf(0), qsizetype(kMaxHymnPartPages));
    EXPECT_EQ(pagesOf(1), 0);
    EXPECT_EQ(pagesOf(2), 0);
}

} // namespace
} // namespace vsp
