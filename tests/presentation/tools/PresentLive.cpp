// A developer's tool, not part of the studio: presents a small sample service the way the studio
// does and saves what the windows show, for looking at.
//
//   present_live --out DIR [--multi-display]
//
// It lists the screens Qt sees, opens a stand-in studio window, presses F5 there (which presents
// from the beginning side by side, or full screen on the first two displays with --multi-display), presses
// Right in the presenter window, saves the audience window and every screen, presses Escape and checks that
// both presentation windows are gone. Then it renders the audience slide area half way (linear progress 0.5)
// through a few transitions from the second verse to the reading.

#include "presentation/FullScreenPresentationView.h"
#include "presentation/SharedSlideViewer.h"
#include "presentation/StudioPresentation.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <QThread>
#include <QVariantAnimation>
#include <cstdio>

namespace {

using namespace vsp;

// Like a wait, but with windows, timers and animations kept alive. The short sleep in each round
// keeps the loop from using a whole processor while there is nothing to do.
void pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

// Finds the first visible top-level window with exactly this title, or null. Hidden windows are
// skipped, so after Escape a window that was merely hidden also counts as closed.
QWidget* windowTitled(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == title && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

// Builds a service that becomes five slides: title (0), verse 1 (1), verse 2 (2), reading (3) and
// blank (4). The transition pictures at the end of main() start from index 2, so adding or
// reordering portions here changes what they show.
std::vector<ServiceItem> sampleService()
{
    SlideStyle hymnStyle;
    hymnStyle.bgType = BackgroundType::gradient;
    hymnStyle.fontFamily = QStringLiteral("Merriweather");
    ServiceHymnItem hymn{{.uniqueId = QStringLiteral("hymn_205_1"),
                          .label = QStringLiteral("205 - Abide with Me"),
                          .notes = QStringLiteral("Organ intro: two bars. Congregation stands for verse 3."),
                          .customSlideStyle = hymnStyle}};
    hymn.metadata = {.id = QStringLiteral("205"),
                     .number = QStringLiteral("205"),
                     .hymnalId = QStringLiteral("custom"),
                     .title = QStringLiteral("Abide with Me")};
    hymn.viewMode = QStringLiteral("lyrics");
    hymn.portions = {
        {.uniqueId = QStringLiteral("title_205"),
         .label = QStringLiteral("Title Slide"),
         .content = QStringLiteral("205 \u2022 Abide with Me"),
         .isTitle = true},
        {.uniqueId = QStringLiteral("part_205_0"),
         .label = QStringLiteral("Verse 1"),
         .content =
             QStringLiteral("Abide with me; fast falls the eventide;\nThe darkness deepens; Lord, with me "
                            "abide.\nWhen other helpers fail and comforts flee,\nHelp of the helpless, O "
                            "abide with me.")},
        {.uniqueId = QStringLiteral("part_205_1"),
         .label = QStringLiteral("Verse 2"),
         .content =
             QStringLiteral("Swift to its close ebbs out life's little day;\nEarth's joys grow dim; its "
                            "glories pass away;\nChange and decay in all around I see;\nO Thou who "
                            "changest not, abide with me.")},
    };
    ServiceTextItem reading{{.uniqueId = QStringLiteral("text_reading"),
                             .label = QStringLiteral("Reading"),
                             .notes = QStringLiteral("Reader: Margaret")},
                            QStringLiteral("Psalm 23\nThe Lord is my shepherd; I shall not want.")};
    reading.customGradientStartHex = QStringLiteral("0F766E");
    reading.customGradientEndHex = QStringLiteral("134E4A");
    ServiceBlankItem blank{{.uniqueId = QStringLiteral("blank_1"), .label = QStringLiteral("Blank")}};
    return {hymn, reading, blank};
}

// Reports the result on the console and returns it. The callers here ignore the return value, so a
// failed picture shows as a FAILED line and leaves the exit code alone.
bool save(const QImage& image, const QString& path)
{
    const bool ok = image.save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), image.width(), image.height());
    return ok;
}

/// What each screen of the window system shows; only a real display server has screens to grab.
void saveScreens(const QString& dir, const QString& stem)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        const QPixmap shot = screens.at(i)->grabWindow(0);
        // A screen that could not be grabbed is left out, while the others keep their own index in
        // the file name, counted from 0.
        if (!shot.isNull()) {
            save(shot.toImage(), QStringLiteral("%1/%2_screen%3.png").arg(dir, stem).arg(i));
        }
    }
}

/// The audience slide area half way through `type` from slide `from` to the next.
void renderMidTransition(StudioState& state, const QString& dir, const QString& type, int from,
                         const QString& direction = QStringLiteral("left"))
{
    // The starting slide and the transition settings are in place before the view exists, so the
    // view opens at rest on `from`. The later change to `from + 1` is then the one that sets off
    // the transition.
    state.activeSlideIndex.set(from);
    state.transitionType.set(type);
    state.transitionDirection.set(direction);
    FullScreenPresentationView view(state);
    view.resize(1280, 720);
    view.show();
    // Gives the new view time to be laid out and painted at its size before the slide changes.
    pump(50);
    SharedSlideViewer* viewer = view.viewer();
    state.activeSlideIndex.set(from + 1);
    // No events are processed between the slide change and the pause, so this relies on the change
    // starting the animation at once. Pausing first keeps the clock from moving on; setting the
    // time to half the duration then gives the same frame on a fast or a slow machine.
    QVariantAnimation& animation = viewer->transitionEngine()->animationController();
    animation.pause();
    animation.setCurrentTime(animation.duration() / 2);
    // Grabs the engine's widget, not the whole view, so the picture holds the slide area alone.
    // Only "push" carries its direction in the name: "mid_push_up.png", but "mid_fade.png".
    save(viewer->transitionEngine()->grab().toImage(),
         QStringLiteral("%1/mid_%2%3.png")
             .arg(dir, type, type == QLatin1String("push") ? "_" + direction : ""));
}

} // namespace

// Runs the whole presentation once from start to end, then the transition stills. Returns 1 if the
// studio window or either presentation window does not appear, otherwise 0.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString out = QStringLiteral(".");
    const QStringList args = QCoreApplication::arguments();
    // The first "--out" counts, and only if something follows it; otherwise the pictures go to the
    // current directory.
    if (const qsizetype at = args.indexOf(QStringLiteral("--out")); at >= 0 && at + 1 < args.size()) {
        out = args.at(at + 1);
    }
    QDir().mkpath(out);
    const PresentationLaunchMode mode = args.contains(QStringLiteral("--multi-display"))
                                            ? PresentationLaunchMode::multiDisplayFullscreen
                                            : PresentationLaunchMode::dualSideBySide;

    std::printf("platform %s, %lld screen(s):\n", qPrintable(QGuiApplication::platformName()),
                static_cast<long long>(QGuiApplication::screens().size()));
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        std::printf("  %s at %d,%d size %dx%d ratio %.1f\n", qPrintable(screen->name()), g.x(), g.y(),
                    g.width(), g.height(), screen->devicePixelRatio());
    }

    // Shared by the studio windows and, later, by each transition view, so it has to outlive them
    // all. That is why the studio is uninstalled before main() returns.
    StudioState state;
    state.serviceItems.set(sampleService());
    state.transitionType.set(QStringLiteral("push"));
    state.currentOpenedFile.set(QStringLiteral("C:\\Services\\Evensong.vsp"));

    // A stand-in for the studio window with the F5 key the main window binds.
    installStudioPresentation(state, StudioPresentationOptions{.mainWindow = [mode] {
                                  auto* home = new QWidget();
                                  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), home);
                                  QObject::connect(f5, &QShortcut::activated, home,
                                                   [mode] { presentFromBeginning(mode); });
                                  return home;
                              }});
    initStudioWindows();
    pump(300);
    // The factory above sets no title, so finding the window by this one also shows that the
    // studio setup has titled and shown it.
    QWidget* home = windowTitled(QStringLiteral("Vesperline"));
    if (home == nullptr) {
        std::printf("no studio window\n");
        return 1;
    }
    // A window shortcut fires only in the active window, so the activation has to be processed
    // before F5 is sent.
    home->activateWindow();
    pump(100);
    QTest::keyClick(home, Qt::Key_F5);
    pump(600);
    QWidget* presenter = windowTitled(QStringLiteral("Presenter View"));
    QWidget* audience = windowTitled(QStringLiteral("Audience Display"));
    std::printf("after F5: presenting %s, presenter window %s, audience window %s, slide %d\n",
                state.isPresenting.peek() ? "yes" : "no", presenter ? "open" : "missing",
                audience ? "open" : "missing", state.activeSlideIndex.peek());
    // Lists every top-level window, hidden ones included, to show whether a missing window was
    // never made, is not visible or has another title.
    if (presenter == nullptr || audience == nullptr) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            std::printf("  window \"%s\" visible %d screen %s\n", qPrintable(w->windowTitle()),
                        w->isVisible(), w->screen() ? qPrintable(w->screen()->name()) : "?");
        }
        return 1;
    }
    // Describes a window's size, position, screen and full-screen state in one line, to check that
    // each landed on the intended display.
    auto where = [](QWidget* w) {
        return QStringLiteral("%1x%2 at %3,%4 on %5%6")
            .arg(w->width())
            .arg(w->height())
            .arg(w->x())
            .arg(w->y())
            .arg(w->screen() ? w->screen()->name() : QStringLiteral("?"))
            .arg(w->isFullScreen() ? QStringLiteral(", full screen") : QString());
    };
    std::printf("  presenter %s; audience %s\n", qPrintable(where(presenter)), qPrintable(where(audience)));
    saveScreens(out, QStringLiteral("01_presenting"));
    save(audience->grab().toImage(), out + QStringLiteral("/02_audience_first_slide.png"));

    QTest::keyClick(presenter, Qt::Key_Right);
    // The key click is delivered before keyClick() returns, so the index can be read without
    // waiting; only the animation needs time.
    std::printf("after Right: slide %d\n", state.activeSlideIndex.peek());
    // Short enough to catch the push set above while it is still moving. The further second lets
    // it finish before the resting pictures are taken.
    pump(250);
    save(audience->grab().toImage(), out + QStringLiteral("/03_audience_during_push.png"));
    pump(1000);
    save(audience->grab().toImage(), out + QStringLiteral("/04_audience_after_right.png"));
    save(presenter->grab().toImage(), out + QStringLiteral("/05_presenter_after_right.png"));
    saveScreens(out, QStringLiteral("06_after_right"));

    // With the two waits before it, this makes 250 + 1000 + 3600 ms, almost five seconds since the
    // last key press, so that the picture shows the audience window after a spell without input.
    pump(3600);
    save(audience->grab().toImage(), out + QStringLiteral("/07_audience_controls_hidden.png"));

    // Closing may delete both windows, so `presenter` and `audience` are not used from here on;
    // the windows are looked up again by title instead.
    QTest::keyClick(presenter, Qt::Key_Escape);
    pump(300);
    std::printf("after Escape: presenting %s, presenter window %s, audience window %s\n",
                state.isPresenting.peek() ? "yes" : "no",
                windowTitled(QStringLiteral("Presenter View")) ? "open" : "closed",
                windowTitled(QStringLiteral("Audience Display")) ? "open" : "closed");
    home->hide();

    // Each transition is rendered once. The direction is set for all of them, so that none
    // inherits the one left in the state by the entry before.
    const struct {
        const char* type;
        const char* direction;
    } transitions[] = {{"fade", "left"},   {"push", "up"},      {"wipe", "left"},    {"split", "left"},
                       {"zoom", "left"},   {"circle", "left"},  {"diamond", "left"}, {"plus", "left"},
                       {"blinds", "left"}, {"checker", "left"}, {"wedge", "left"},   {"newsflash", "left"}};
    for (const auto& t : transitions) {
        // Each call sets the slide back to 2 and then moves to 3, so the entries do not depend on
        // one another.
        renderMidTransition(state, out, QString::fromLatin1(t.type), 2, QString::fromLatin1(t.direction));
    }
    // Done while `state` and the application still exist, as both are destroyed when main()
    // returns.
    uninstallStudioPresentation();
    return 0;
}
