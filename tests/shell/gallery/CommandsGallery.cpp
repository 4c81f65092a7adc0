// A developer's tool, not part of the studio: the header bar, its search results and options, the
// quick-add dialog, the file and present menus and the keyboard-shortcut sheet in both themes, for
// looking at under Xvfb ("commands_gallery --out DIR" writes PNG screenshots and quits).

#include "../FakeCommandViews.h"
#include "../FakeStudio.h"
#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/Theme.h"
#include "documents/ServiceOrderPersistence.h"
#include "model/Scheduler.h"
#include "render/PresentationFonts.h"
#include "shell/CommandSurfaces.h"
#include "shell/DesktopMenuBar.h"
#include "shell/ExpertEntryField.h"
#include "shell/FloatingCard.h"
#include "shell/HeaderBar.h"
#include "shell/HeaderOmniboxSearchBar.h"
#include "shell/OmniboxDialog.h"
#include "shell/PaneLayout.h"
#include "shell/VesperlineHome.h"
#include "studio/ExpertEntryScriptRunner.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace vsp;
using namespace vsp::shell;

namespace {

// Runs a nested event loop for the given time, so paints, timers and queued events are handled
// while main() stands still. A plain sleep would block them and the screenshots would show stale
// widgets.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The id is the number with the hymnal's prefix, so "205" gives "cnmr_205". Distinct numbers
// therefore give distinct ids.
HymnMetadata hymn(const char* number, const char* title)
{
    return HymnMetadata{.id = QStringLiteral("cnmr_") + QString::fromUtf8(number),
                        .number = QString::fromUtf8(number),
                        .hymnalId = QStringLiteral("cnmr"),
                        .title = QString::fromUtf8(title)};
}

void save(const QImage& image, const QString& file)
{
    image.save(file);
    std::printf("wrote %s\n", qPrintable(file));
}

// Waits for the window to settle, then grabs it. The default crop is a null QRect and means the
// whole window. A given crop is applied to the grabbed image, so its numbers count image pixels.
void shoot(QWidget& window, const QString& file, QRect crop = {})
{
    wait(250);
    QImage image = window.grab().toImage();
    save(crop.isNull() ? image : image.copy(crop), file);
}

/// A menu as it pops up, drawn under the part of the window it opens from.
void shootMenu(QWidget& window, QMenu* menu, QPoint at, const QString& file)
{
    // popup() returns at once, where exec() would block here until somebody chose an entry.
    menu->popup(window.mapToGlobal(at));
    wait(250);
    // grab() renders only the window and its child widgets. The menu is a top-level window of its
    // own, so it has to be painted into the picture separately.
    QImage image = window.grab().toImage();
    {
        // The inner scope ends the painter before the image is copied and saved.
        QPainter painter(&image);
        painter.drawPixmap(at, menu->grab());
    }
    menu->hide();
    // Keeps the full width and 40 pixels below the menu, but not more than the window has. A menu
    // 300 high opened at y 56 gives min(900, 396), so 396 rows.
    save(image.copy(QRect(0, 0, window.width(), std::min(window.height(), at.y() + menu->height() + 40))),
         file);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString out = QStringLiteral(".");
    const QStringList args = app.arguments();
    // A trailing "--out" with no value after it is ignored, and the pictures then go to the
    // current directory.
    if (const qsizetype at = args.indexOf(QStringLiteral("--out")); at >= 0 && at + 1 < args.size()) {
        out = args.at(at + 1);
    }
    QDir().mkpath(out);
    design::themeManager();
    preloadPresentationFonts();

    // The services hold this object's address, so it is declared before the studio and destroyed
    // after it.
    ManualScheduler scheduler;
    StudioServices services;
    services.scheduler = &scheduler;
    StudioState studio(services);
    // Three of the six titles start with "Amazing", the text typed below into the search field and
    // the quick-add dialog, so there is a second result to highlight.
    studio.hymnCatalog.set({hymn("205", "Amazing Grace! How Sweet the Sound"), hymn("4", "Holy, Holy, Holy"),
                            hymn("88", "Amazing Love, How Can It Be"), hymn("312", "Abide with Me"),
                            hymn("418", "Be Thou My Vision"), hymn("502", "Amazing Peace")});
    // Autosaves go to a folder that is deleted on exit. It is declared before the persistence that
    // uses its path, so it outlasts it.
    QTemporaryDir folder;
    ServiceOrderPersistence persistence({.autosaveFolders = AutosaveFolders::fixed(folder.path())});
    // The callbacks are stubs, so using a command here opens no presentation window and no link.
    // The update check answers on the spot with an idle state, and two displays are reported.
    StudioCommandServices commandServices{.studio = &studio,
                                          .persistence = &persistence,
                                          .checkForUpdates = [](auto done) { done(UpdaterIdle{}); },
                                          .installUpdate = [](const auto&) {},
                                          .isFlagEnabled = [](const QString&) { return false; },
                                          .spawnPresentationWindows = [](PresentationLaunchMode) {},
                                          .closePresentationWindows = [] {},
                                          .openUrl = [](const QUrl&) { return false; },
                                          .fetchHymnParts = {},
                                          .displayCount = [] { return 2; }};
    testing::addFakeViews(commandServices, [](const QString&) {});
    StudioCommands commands(commandServices);
    ExpertEntryScriptRunner runner(studio);

    // The window shows this fake, while the commands and the script runner work on the real
    // StudioState above. Changing one does not change what the other holds.
    testing::FakeStudio fake;
    VesperlineHome home(fake, testing::fakePanes());
    // The lambda keeps a reference to the runner, which must therefore be declared before the
    // window and outlive it.
    installCommandSurfaces(home, commands, [&runner](const QString& line) { return runner.run(line); });
    home.resize(1440, 900);
    home.show();
    // Xvfb usually runs without a window manager to activate the window, and Qt gives keyboard
    // focus only inside an active one.
    QApplication::setActiveWindow(&home);
    wait(300);
    auto* header = qobject_cast<HeaderBar*>(home.headerBar());
    const QRect top(0, 0, 1440, 420);

    // Both passes use the same window, so a pass has to close its panels, menus and dialogs, or
    // they would show up in the next pictures.
    for (const bool light : {false, true}) {
        design::themeManager().setMode(light ? design::ThemeMode::Light : design::ThemeMode::Dark);
        const QString theme = light ? QStringLiteral("-light") : QStringLiteral("-dark");
        wait(200);

        // The light pass may start with text left over from the dark one, and the idle picture
        // needs an empty field.
        header->searchField()->clear();
        shoot(home, out + QStringLiteral("/header-idle") + theme + QStringLiteral(".png"),
              QRect(0, 0, 1440, 120));

        // The search results under the field, the second row highlighted.
        home.focusSearchField();
        header->searchField()->setText(QStringLiteral("Amazing"));
        header->searchField()->setFocus();
        // sendEvent() delivers at once and does not take ownership, so the event can live on the
        // stack. A single Down moves the highlight from the first row to the second.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(header->searchField(), &down);
        shoot(home, out + QStringLiteral("/header-search-results") + theme + QStringLiteral(".png"), top);

        // A rejected line in red.
        header->searchField()->setText(QStringLiteral("205:1C2; 206:1X"));
        // "205:1C2" is well formed but "206:1X" is not, as X is no part code. The failing section
        // starts at index 9.
        shoot(home, out + QStringLiteral("/header-rejected-shorthand") + theme + QStringLiteral(".png"),
              QRect(0, 0, 1440, 120));

        // The options panel.
        header->searchBar()->exitFocusCapture();
        header->searchBar()->toggleOptionsOverlay();
        shoot(home, out + QStringLiteral("/header-search-options") + theme + QStringLiteral(".png"), top);
        // The same call opens and closes the panel, so the two must stay paired, or the panel
        // would cover the menu pictures that follow.
        header->searchBar()->toggleOptionsOverlay();

        // The file and present menus.
        shootMenu(home, header->buildFileMenu(),
                  header->fileButton()->mapTo(&home, QPoint(0, header->fileButton()->height() + 4)),
                  out + QStringLiteral("/header-file-menu") + theme + QStringLiteral(".png"));
        QMenu* present = header->buildPresentationMenu();
        // Lines up the right edges of menu and button. With a button 120 wide and a menu 260 wide,
        // x is -140 from the button's left edge. The size hint is used because the menu has not
        // been shown yet.
        const QPoint presentAt = header->presentButton()->mapTo(
            &home, QPoint(header->presentButton()->width() - present->sizeHint().width(),
                          header->presentButton()->height() + 4));
        shootMenu(home, present, presentAt,
                  out + QStringLiteral("/header-present-menu") + theme + QStringLiteral(".png"));

        // The menu bar's File and Presentation menus with their keys.
        auto* bar = qobject_cast<DesktopMenuBar*>(home.menuBar());
        for (const char* title : {"File", "Presentation", "View"}) {
            QMenu* menu = bar->menu(QString::fromUtf8(title));
            // actionGeometry() answers in the menu bar's coordinates while shootMenu() takes
            // window coordinates, so this relies on the bar sitting at the window's top left
            // corner.
            const QPoint at = bar->actionGeometry(menu->menuAction()).bottomLeft();
            shootMenu(home, menu, at,
                      out + QStringLiteral("/menu-") + QString::fromUtf8(title).toLower() + theme +
                          QStringLiteral(".png"));
        }

        // The shortcut sheet.
        design::AppDialog* sheet = commands.showShortcutsCheatSheet(&home);
        shoot(home, out + QStringLiteral("/shortcut-sheet") + theme + QStringLiteral(".png"));
        sheet->finish();
        // Gives the sheet time to go away before the next dialog opens over the same window.
        wait(200);

        // The quick-add dialog with results, then with a rejected line.
        design::AppDialog* dialog =
            showOmniboxDialog(&home, commands, [&runner](const QString& line) { return runner.run(line); });
        wait(100);
        // The dialog frame is generic, so the quick-add body with its text field is looked up
        // among the frame's children.
        auto* body = dialog->findChild<OmniboxCommandDialog*>();
        body->field()->setText(QStringLiteral("Amazing"));
        shoot(home, out + QStringLiteral("/quick-add-results") + theme + QStringLiteral(".png"));
        // The first two sections are well formed and the third, starting at index 20, ends in the
        // unknown part code X.
        body->field()->setText(QStringLiteral("205:1C2; B:Welcome; 004:1X"));
        shoot(home, out + QStringLiteral("/quick-add-rejected") + theme + QStringLiteral(".png"));
        dialog->finish();
        wait(200);
    }
    return 0;
}
