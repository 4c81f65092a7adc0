// A developer's tool, not part of the studio: the main window with sample services in both
// themes, for looking at under Xvfb ("shell_gallery --out DIR" writes PNG screenshots and quits).

#include "../FakeStudio.h"
#include "design/Theme.h"
#include "hymns/SlideCompiler.h"
#include "render/PresentationFonts.h"
#include "shell/PaneLayout.h"
#include "shell/VesperlineHome.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

using namespace vsp;
using namespace vsp::shell;

namespace {

// Spins an event loop for the given time so that layout, painting and animations go on while
// main() waits.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Portions count as sung text unless the last argument marks them as the title.
PortionItem part(const QString& id, const QString& label, const QString& content, bool title = false)
{
    return PortionItem{.uniqueId = id, .label = label, .content = content, .isTitle = title};
}

// Builds a fresh two-item service, a text and a hymn. Only the hymn's view mode varies between
// calls, so pictures made with different modes can be compared directly.
std::vector<ServiceItem> sampleService(const QString& viewMode)
{
    ServiceHymnItem hymn{{.uniqueId = QStringLiteral("hymn_holy_1"),
                          .label = QStringLiteral("Holy, Holy, Holy"),
                          .notes = QStringLiteral("Invite the congregation to stand for the final verse.")}};
    hymn.metadata = {.id = QStringLiteral("tlm_205"),
                     .number = QStringLiteral("205"),
                     .hymnalId = QStringLiteral("TLM"),
                     .title = QStringLiteral("Holy, Holy, Holy")};
    hymn.viewMode = viewMode;
    hymn.portions = {
        part(QStringLiteral("t"), QStringLiteral("Title Slide"), QStringLiteral("Holy, Holy, Holy"),
             true),
        part(QStringLiteral("v1"), QStringLiteral("Verse 1"),
             QStringLiteral("Holy, holy, holy! Lord God Almighty!\nEarly in the morning our song shall rise "
                            "to Thee;\nHoly, holy, holy! merciful and mighty!\nGod in three Persons, blessed "
                            "Trinity!")),
        part(QStringLiteral("v2"), QStringLiteral("Verse 2"),
             QStringLiteral("Holy, holy, holy! all the saints adore Thee,\nCasting down their golden crowns "
                            "around the glassy sea;\nCherubim and seraphim falling down before Thee,\nWhich "
                            "wert, and art, and evermore shalt be.")),
    };
    // Copied after the portions are filled in. Done earlier, it would leave the list of supported
    // portions empty.
    hymn.supportedPortions = hymn.portions;
    ServiceTextItem welcome{
        {.uniqueId = QStringLiteral("text_welcome"),
         .label = QStringLiteral("Call to Worship"),
         .notes = QStringLiteral("Psalm 100 — read responsively.")},
        QStringLiteral("Make a joyful noise unto the Lord, all ye lands.\nServe the Lord with gladness:\n"
                       "come before his presence with singing.")};
    // The welcome comes first, which is why slide index 0 in main() is the call to worship and the
    // hymn's slides follow.
    return {welcome, hymn};
}

// The first wait lets pending changes reach the panes and start their animations,
// finishAnimations() then jumps both pane groups to their end, and the second wait lets the final
// layout paint. Without the jump a picture could catch a pane half open.
void shoot(VesperlineHome& home, const QString& file)
{
    wait(150);
    home.rootPanes()->finishAnimations();
    home.centerPanes()->finishAnimations();
    wait(150);
    home.grab().save(file);
    std::printf("wrote %s\n", qPrintable(file));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString out = QStringLiteral(".");
    const QStringList args = app.arguments();
    // The option counts only when a value follows it; otherwise the current directory is used.
    if (const qsizetype at = args.indexOf(QStringLiteral("--out")); at >= 0 && at + 1 < args.size()) {
        out = args.at(at + 1);
    }
    QDir().mkpath(out);
    design::themeManager();
    preloadPresentationFonts();

    // The window is built on this object, so it is declared first and destroyed last.
    testing::FakeStudio studio;
    VesperlineHome home(studio, testing::fakePanes());
    home.resize(1440, 900);
    home.show();

    // Lyrics with the notes open, on the chorus.
    studio.items.set(sampleService(QStringLiteral("lyrics")));
    // The slides are compiled and set by hand after the items. Setting new items without this step
    // would leave the fake with slides of the earlier service.
    studio.slides.set(compilePresentationSlides(studio.items.peek(), SlideStyle{}));
    studio.activeIndex.set(3);
    // Opens the notes strip. It is a toggle and the state carries over, so the strip is also open
    // in the next picture, until the second call before the blackout one.
    studio.toggleBottomStrip();
    shoot(home, out + QStringLiteral("/lyrics-with-notes.png"));

    // A hymn shown as sheet music that is not purchased: the banner.
    studio.items.set(sampleService(QStringLiteral("images")));
    // Compiled again because the hymn's view mode changed, although its text did not.
    studio.slides.set(compilePresentationSlides(studio.items.peek(), SlideStyle{}));
    studio.activeIndex.set(2);
    shoot(home, out + QStringLiteral("/unpurchased-banner.png"));

    // Blackout over the welcome slide, notes hidden.
    studio.items.set(sampleService(QStringLiteral("lyrics")));
    studio.slides.set(compilePresentationSlides(studio.items.peek(), SlideStyle{}));
    studio.activeIndex.set(0);
    // The second toggle closes the strip again. Adding or dropping a toggle earlier would turn
    // this one around.
    studio.toggleBottomStrip();
    studio.displayOverride.set(DisplayOverrideMode::blackout);
    shoot(home, out + QStringLiteral("/blackout.png"));
    // The override would otherwise still cover the slide in the light picture.
    studio.displayOverride.set(DisplayOverrideMode::normal);

    // The light theme on the same service, the catalogue tab on the left.
    design::themeManager().setMode(design::ThemeMode::Light);
    // Items, slide index and the hidden notes stay as the blackout picture left them; only the
    // theme, the override and the left tab differ.
    studio.panels.dispatch(SelectLeftTabRequested{.tab = LeftSidebarTab::downloads, .forceShow = true});
    shoot(home, out + QStringLiteral("/light.png"));
    return 0;
}
