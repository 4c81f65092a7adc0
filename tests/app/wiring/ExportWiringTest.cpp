// The PowerPoint export of the program's own composition (the main window main builds over
// studioState(), its menu bar's keys), with the document library found where the build puts it:
// no TAMARIND_LIB_PATH, nothing beside the program, so the build tree's lib/ as in a studio that
// scripts/run built. Ctrl+E must write a presentation that LibreOffice opens.

#include "WiringSupport.h"
#include "app/ProgramServices.h"
#include "app/ProgramViews.h"
#include "design/AppToast.h"
#include "design/AppToastCard.h"
#include "shell/VesperlineHome.h"
#include "studio/StudioState.h"
#include "support/LibreOfficeReadback.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace wiring;

/// Adds to `found` the files named like the document library that this process has mapped now.
void noteMappedDocumentLibraries(QStringList& found)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return;
    }
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.endsWith("/libtamarind.so")) {
            const QString file = QFileInfo(QString::fromLocal8Bit(line.mid(slash))).canonicalFilePath();
            if (!found.contains(file)) {
                found << file;
            }
        }
    }
}

TEST(ExportWiring, CtrlEWritesAPresentationThatLibreOfficeOpensWithTheLibraryTheBuildMade)
{
    unsetenv("TAMARIND_LIB_PATH");
    unsetenv("TAMARIND_LIB");
    StudioState& state = studioState();
    app::installProgramServices();
    app::installProgramViews();
    ProgramMainWindow window;
    shell::VesperlineHome* home = window.home();
    waitForAutosaveRestore(state);
    waitForStudioLoading(state);
    ASSERT_NE(home, nullptr);
    home->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(home->window(), 60'000));

    // Every toast the window shows, also one that closes between two looks.
    QStringList toasts;
    design::ToastHost* host = design::ToastHost::of(home);
    ASSERT_NE(host, nullptr);
    QObject::connect(host, &design::ToastHost::toastClosed, host,
                     [&toasts](design::AppToastCard* card) { toasts << card->title(); });
    const auto exportToastShown = [&] {
        for (design::AppToastCard* card : host->toasts()) {
            if (!toasts.contains(card->title())) {
                toasts << card->title();
            }
        }
        return std::any_of(toasts.begin(), toasts.end(), [](const QString& title) {
            return title == QStringLiteral("PPTX presentation exported!") ||
                   title.startsWith(QStringLiteral("Failed to export presentation"));
        });
    };
    // Toasts of the studio's loading are not the export's.
    exportToastShown();
    toasts.clear();

    state.serviceItems.set({
        ServiceTextItem{{.uniqueId = QStringLiteral("text_welcome"), .label = QStringLiteral("Welcome")},
                        QStringLiteral("Welcome to evening worship")},
        ServiceBlankItem{{.uniqueId = QStringLiteral("blank_1")}},
    });
    settle();
    const int slides = static_cast<int>(state.presentationSlides.peek()->size());
    ASSERT_GE(slides, 2);

    // The library is looked at while the export runs: the thread that opened it may end later.
    QStringList mapped;
    QTest::keyClick(home->window(), Qt::Key_E, Qt::ControlModifier);
    // A guard against a hung test: a sanitized build on a busy machine is slow.
    QDeadlineTimer deadline(180'000);
    while (!exportToastShown() && !deadline.hasExpired()) {
        noteMappedDocumentLibraries(mapped);
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    noteMappedDocumentLibraries(mapped);
    EXPECT_TRUE(toasts.contains(QStringLiteral("PPTX presentation exported!")))
        << toasts.join(u'\n').toStdString();
    const QDir downloads(QDir::home().filePath(QStringLiteral("Downloads")));
    const QStringList written = downloads.entryList({QStringLiteral("*.pptx")}, QDir::Files);
    ASSERT_EQ(written.size(), 1) << downloads.entryList(QDir::AllEntries).join(u' ').toStdString();
    EXPECT_EQ(mapped, QStringList{QFileInfo(QStringLiteral(VSP_TAMARIND_LIBRARY)).canonicalFilePath()})
        << "the library the build made, from the build tree";

    VSP_REQUIRE_LIBREOFFICE();
    const QString presentation = downloads.filePath(written.first());
    const std::optional<testing::LibreOfficeReading> read =
        testing::readWithLibreOffice(presentation, QDir::home().filePath(QStringLiteral("tmp")));
    ASSERT_TRUE(read) << "LibreOffice could not open " << presentation.toStdString();
    EXPECT_EQ(read->pages, slides);
    EXPECT_TRUE(read->text.contains(QStringLiteral("Welcome to evening worship")))
        << read->text.toStdString();

    state.serviceItems.set({});
}

} // namespace
} // namespace vsp
