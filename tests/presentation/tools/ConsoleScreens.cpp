// Shows the presenter console on a hand-built Easter service, for looking at: "console_screens
// --out DIR". Writes the widescreen and compact layouts during a live presentation with notes,
// blackout, the transition dialog, the navigator sheet and the quick-jump menu as PNG files.
// Run it under Xvfb to see the real window system's rendering.

#include "ConsoleTestSupport.h"

#include "design/AppIconButton.h"
#include "design/Theme.h"
#include "presentation/PresenterCompactLayout.h"
#include "presentation/PresenterWidescreenLayout.h"
#include "presentation/SharedPresenterConsole.h"
#include "render/PresentationFonts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>

namespace {

using namespace vsp;

// Runs the event loop until at least this much time has passed, so that layouts, animations and
// timer-driven popups reach their final look before a picture is taken. A plain sleep would leave
// them frozen, because nothing is painted or timed without events being processed.
void settle(int ms = 400)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// One console in its own window. The controller is shared, while the two raw pointers belong to
// Qt: deleting `window` also deletes `console`, its child, so neither may be used after that.
struct Stage {
    std::shared_ptr<test::FakePresenterController> controller;
    QWidget* window = nullptr;
    SharedPresenterConsole* console = nullptr;
};

// Builds and shows a window of the given size with slide `active` live. The controller and console
// are wired both ways: the console gets the controller at construction, and each change the
// controller reports is handed back to the console as a fresh state.
Stage makeStage(QSize size, int active)
{
    Stage stage;
    stage.controller = std::make_shared<test::FakePresenterController>(test::easterService(), active);
    stage.window = new QWidget();
    stage.window->setWindowTitle(QStringLiteral("Presenter View"));
    auto* layout = new QVBoxLayout(stage.window);
    layout->setContentsMargins(0, 0, 0, 0);
    stage.console = new SharedPresenterConsole(stage.controller->snapshot(), stage.controller, [] {}, stage.window);
    layout->addWidget(stage.console);
    // The callback is stored inside the controller, so it holds the controller weakly; a shared
    // pointer there would keep the controller alive through itself. The QPointer turns null when
    // the window is deleted, which makes a late change a no-op instead of a call on a dead
    // console.
    QPointer<SharedPresenterConsole> console(stage.console);
    std::weak_ptr<test::FakePresenterController> weak = stage.controller;
    stage.controller->onChange = [console, weak](const RemotePresentationState& state) {
        if (console) {
            console->setPresentation(state, weak.lock(), [] {});
        }
    };
    stage.window->resize(size);
    // saveScreen() grabs a fixed area from the screen's top left corner, so the window has to sit
    // there.
    stage.window->move(0, 0);
    stage.window->show();
    stage.window->activateWindow();
    settle();
    return stage;
}

// Renders the widget and its children, whatever covers them on the screen. Separate top-level
// windows such as popup menus are not included; saveScreen() is for those. The printed size is in
// device pixels, so a 1440x900 window at ratio 2 reports 2880x1800.
bool save(QWidget* window, const QString& path)
{
    const QPixmap shot = window->grab();
    const bool ok = shot.save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), shot.width(), shot.height());
    return ok;
}

// Grabs from the screen itself (window id 0), so that open menus, which are windows of their own,
// appear over the console.
bool saveScreen(const QRect& area, const QString& path)
{
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const bool ok = shot.save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), shot.width(), shot.height());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString out = QStringLiteral(".");
    // Stops one short of the end so that a value always follows the option: a trailing "--out" is
    // ignored. If it is given twice, the last one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--out")) {
            out = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    QDir().mkpath(out);
    design::themeManager().setMode(design::ThemeMode::Dark);
    preloadPresentationFonts();
    // Collected with &=, which still evaluates each save, so one failed picture does not stop the
    // others and only turns the exit code to 1.
    bool ok = true;

    {
        Stage stage = makeStage({1440, 900}, 3);
        // A little notes editing as the presenter would do it.
        stage.console->setFocus();
        ok &= save(stage.window, out + QStringLiteral("/console_widescreen_1440x900.png"));
        stage.controller->toggleBlackout();
        settle(200);
        ok &= save(stage.window, out + QStringLiteral("/console_widescreen_blackout.png"));
        stage.controller->toggleBlackout();
        stage.console->showTransitionSettings();
        settle(400);
        ok &= save(stage.window, out + QStringLiteral("/console_transition_dialog.png"));
        // Takes the console and its layout with it. The controller lives on until the end of the
        // block, and its callback then finds the QPointer null.
        delete stage.window;
        settle(100);
    }
    {
        // A 4:3 service on its last slide, with the closing slide's empty notes.
        Stage stage = makeStage({1280, 800}, 10);
        stage.controller->setAspectRatio(false);
        settle(300);
        ok &= save(stage.window, out + QStringLiteral("/console_widescreen_4x3_last.png"));
        delete stage.window;
        settle(100);
    }
    {
        Stage stage = makeStage({1440, 900}, 3);
        // Null when the console chose another layout for this size; the menu picture is then
        // skipped without counting as a failure.
        auto* wide = qobject_cast<PresenterWidescreenLayout*>(stage.console->layoutView());
        if (wide != nullptr) {
            stage.console->showQuickJumpMenu(true, wide->quickForwardButton());
            settle(300);
            // Open the hymn's submenu and its first verse, as a hover would.
            if (auto* menu = wide->quickForwardButton()->findChild<QMenu*>()) {
                for (QAction* action : menu->actions()) {
                    if (action->menu() != nullptr) {
                        // The submenu pops up only once events run, hence the wait before its own
                        // entries are activated. Both loops stop at the first entry that has a
                        // submenu, so one path through the menus is open.
                        menu->setActiveAction(action);
                        settle(300);
                        QMenu* hymn = action->menu();
                        for (QAction* run : hymn->actions()) {
                            if (run->menu() != nullptr) {
                                hymn->setActiveAction(run);
                                break;
                            }
                        }
                        break;
                    }
                }
            }
            settle(400);
            ok &= saveScreen(QRect(0, 0, 1440, 900), out + QStringLiteral("/console_quick_jump_menu.png"));
        }
        delete stage.window;
        settle(100);
    }
    {
        Stage stage = makeStage({700, 900}, 3);
        ok &= save(stage.window, out + QStringLiteral("/console_compact_700x900.png"));
        stage.console->showSlideJumpSheet();
        settle(500);
        ok &= save(stage.window, out + QStringLiteral("/console_compact_navigator.png"));
        delete stage.window;
    }
    return ok ? 0 : 1;
}
