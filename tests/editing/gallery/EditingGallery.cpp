// A developer's tool, not part of the studio: the program's own main window (its panes built by
// the editing area) over a ten-item service, with the service order and the film strip, in the
// dark and the light theme, plus the hymn picker and the add dialogs ("editing_gallery --out DIR"
// writes PNG screenshots and quits). Run it with HOME pointing at a scratch folder.

#include "design/AppDialog.h"
#include "design/Theme.h"
#include "editing/AddColorBlankDialog.h"
#include "editing/AddCustomTextDialog.h"
#include "editing/AddHymnModal.h"
#include "editing/AddImageSlideDialog.h"
#include "editing/ServiceEditingServices.h"
#include "render/PresentationFonts.h"
#include "shell/CommandSurfaces.h"
#include "shell/PaneLayout.h"
#include "shell/ProgramStudio.h"
#include "shell/StudioPanes.h"
#include "shell/VesperlineHome.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QTimer>
#include <cstdio>

using namespace vsp;
using namespace vsp::shell;

namespace {

// Runs a nested event loop for the given time, so timers, layout, painting and animations go on
// while main() waits. A plain sleep would hold them all up, and main() never starts an application
// loop of its own.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

PortionItem part(const QString& id, const QString& label, const QString& content, bool title = false)
{
    return PortionItem{.uniqueId = id, .label = label, .content = content, .isTitle = title};
}

// Builds a hymn with four portions. Their ids start with the item's id, as in hymn_1_v1 and
// hymn_2_v1, so they stay distinct although each hymn in the gallery carries the same words
// whatever its title.
ServiceHymnItem hymn(const QString& id, const QString& number, const QString& title, const QString& mode)
{
    ServiceHymnItem item{{.uniqueId = id, .label = number + QStringLiteral(" • ") + title}};
    // The id is made from the number, so "104" becomes tlm_104, the same id that main() gives this
    // hymn in the catalogue.
    item.metadata = {.id = QStringLiteral("tlm_") + number,
                     .number = number,
                     .hymnalId = QStringLiteral("TLM"),
                     .title = title};
    item.viewMode = mode;
    item.portions = {
        part(id + QStringLiteral("_t"), QStringLiteral("Title Slide"), title, true),
        part(id + QStringLiteral("_v1"), QStringLiteral("Verse 1"),
             QStringLiteral(
                 "Praise to the Lord, the Almighty, the King of creation!\nO my soul, praise Him, for He "
                 "is thy health and salvation!")),
        part(id + QStringLiteral("_c"), QStringLiteral("Chorus"),
             QStringLiteral("All ye who hear, now to His temple draw near;\nJoin me in glad adoration!")),
        part(id + QStringLiteral("_v2"), QStringLiteral("Verse 2"),
             QStringLiteral(
                 "Praise to the Lord, who o'er all things so wondrously reigneth,\nShelters thee under His "
                 "wings, yea, so gently sustaineth!")),
    };
    // What the hymn offers and what it plays are the same list here, so no portion is repeated or
    // left out.
    item.supportedPortions = item.portions;
    return item;
}

// Mixes the kinds of item the service order has to draw: text, hymns in both view modes, an open
// hymn slot, a picture and a blank. The picture's path points nowhere, so the gallery needs no
// image file beside it. The ids must stay unique, and main() selects hymn_1 by name.
std::vector<ServiceItem> tenItems()
{
    return {
        ServiceTextItem{{.uniqueId = QStringLiteral("text_welcome"),
                         .label = QStringLiteral("Welcome & Call to Worship")},
                        QStringLiteral("Make a joyful noise unto the Lord, all ye lands.\nServe the Lord "
                                       "with gladness.")},
        hymn(QStringLiteral("hymn_1"), QStringLiteral("104"),
             QStringLiteral("Praise to the Lord, the Almighty"), QStringLiteral("lyrics")),
        ServiceTextItem{
            {.uniqueId = QStringLiteral("text_prayer"), .label = QStringLiteral("Opening Prayer")},
            QStringLiteral("Almighty God, unto whom all hearts be open.")},
        ServicePlaceholderHymnItem{
            {.uniqueId = QStringLiteral("placeholder_1"), .label = QStringLiteral("Hymn Slot")},
            QStringLiteral("Hymn of Response")},
        ServiceTextItem{{.uniqueId = QStringLiteral("text_reading"),
                         .label = QStringLiteral("Scripture Reading — Psalm 23")},
                        QStringLiteral("The Lord is my shepherd; I shall not want.\nHe maketh me to lie "
                                       "down in green pastures.")},
        hymn(QStringLiteral("hymn_2"), QStringLiteral("205"), QStringLiteral("Holy, Holy, Holy"),
             QStringLiteral("images")),
        ServiceImageItem{{.uniqueId = QStringLiteral("image_1"), .label = QStringLiteral("Image Wallpaper")},
                         QStringLiteral("file:///nonexistent/offering.jpg"),
                         QStringLiteral("Offering")},
        hymn(QStringLiteral("hymn_3"), QStringLiteral("310"), QStringLiteral("Great Is Thy Faithfulness"),
             QStringLiteral("lyrics")),
        ServiceBlankItem{{.uniqueId = QStringLiteral("blank_1"), .label = QStringLiteral("Blackout Slide")}},
        ServiceTextItem{
            {.uniqueId = QStringLiteral("end_service_1"), .label = QStringLiteral("End of Service")},
            QStringLiteral("Go in peace")},
    };
}

// The first wait lets a change of tab or theme reach the panes and start their animations; these
// are then jumped to their end, and the second wait leaves time for the final layout and painting.
// Finishing the animations first would miss those that had not begun.
void settle(VesperlineHome& home)
{
    wait(200);
    home.rootPanes()->finishAnimations();
    home.centerPanes()->finishAnimations();
    wait(250);
}

// grab() paints the widget together with its children and does not copy the screen, so other
// windows on the desktop cannot get into the picture.
void shoot(QWidget& window, const QString& file)
{
    window.grab().save(file);
    std::printf("wrote %s\n", qPrintable(file));
}

// Sends the request through the panels' state machine, so the tab changes by the same transitions
// the machine applies to any other request.
void selectLeft(LeftSidebarTab tab)
{
    studioState().workspacePanelsMachine.dispatch(SelectLeftTabRequested{.tab = tab, .forceShow = true});
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The preset pictures live on an outside service: requests go to a closed loopback port.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
    QString out = QStringLiteral(".");
    const QStringList args = app.arguments();
    // A last argument "--out" with nothing after it is ignored, and the pictures then go to the
    // current folder.
    if (const qsizetype at = args.indexOf(QStringLiteral("--out")); at >= 0 && at + 1 < args.size()) {
        out = args.at(at + 1);
    }
    // Also creates missing parent folders, and does nothing when the folder is already there.
    QDir().mkpath(out);
    // Called for its effect alone: the theme manager exists once the application does and before
    // the first widget is built.
    design::themeManager();
    preloadPresentationFonts();

    // Declared before the window that is built on it, so it is destroyed after that window.
    ProgramStudio program;
    VesperlineHome home(program, {.left = buildStudioLeftPane, .right = buildStudioRightPane});
    installCommandSurfaces(home);
    home.resize(1440, 900);
    home.show();
    wait(500);

    StudioState& studio = studioState();
    // The items go in before the selection and the slide index, which refer to them.
    studio.serviceItems.set(tenItems());
    studio.selectedServiceItemId.set(QStringLiteral("hymn_1"));
    studio.activeSlideIndex.set(3);
    // Gives the hymn picker something to list: three hymnals, and one custom hymn whose number is
    // empty.
    studio.hymnCatalog.set({
        HymnMetadata{.id = QStringLiteral("tlm_104"),
                     .number = QStringLiteral("104"),
                     .hymnalId = QStringLiteral("TLM"),
                     .title = QStringLiteral("Praise to the Lord, the Almighty")},
        HymnMetadata{.id = QStringLiteral("tlm_205"),
                     .number = QStringLiteral("205"),
                     .hymnalId = QStringLiteral("TLM"),
                     .title = QStringLiteral("Holy, Holy, Holy")},
        HymnMetadata{.id = QStringLiteral("cnmr_12"),
                     .number = QStringLiteral("12"),
                     .hymnalId = QStringLiteral("CNMR"),
                     .title = QStringLiteral("Amazing Grace")},
        HymnMetadata{.id = QStringLiteral("custom_1"),
                     .number = QString(),
                     .hymnalId = QStringLiteral("Custom"),
                     .title = QStringLiteral("Our Parish Song"),
                     .isCustom = true},
    });

    // Each round sets the theme before choosing a tab, so one settle() covers both changes. The
    // name becomes the end of the file name, as in studio-service-dark.png.
    for (const auto& [mode, name] :
         {std::pair{design::ThemeMode::Dark, "dark"}, std::pair{design::ThemeMode::Light, "light"}}) {
        design::themeManager().setMode(mode);
        selectLeft(LeftSidebarTab::service);
        settle(home);
        shoot(home, out + QStringLiteral("/studio-service-%1.png").arg(QLatin1String(name)));
        selectLeft(LeftSidebarTab::slides);
        // Moves to a slide further on for the film strip picture. The index goes back to 3 after
        // the shot, so the light round starts from the same slide as the dark one.
        studio.activeSlideIndex.set(12);
        settle(home);
        shoot(home, out + QStringLiteral("/studio-slides-%1.png").arg(QLatin1String(name)));
        studio.activeSlideIndex.set(3);
    }

    // The loop ends in the light theme on the slides tab, so both are set back before the dialogs
    // are shown; these are pictured in the dark theme alone.
    design::themeManager().setMode(design::ThemeMode::Dark);
    selectLeft(LeftSidebarTab::service);
    settle(home);
    editing::ServiceEditingServices services = editing::programEditingServices();
    // The callbacks given to the four dialogs ignore the item they receive, so nothing done in a
    // dialog would add to the service behind it. This one also has to return a bool.
    design::AppDialog* picker =
        editing::showAddHymnDialog(&home, services, [](const ServiceItem&) { return true; });
    settle(home);
    shoot(home, out + QStringLiteral("/hymn-picker.png"));
    // Each dialog is closed before the next one opens, or it would still be there in the following
    // picture.
    picker->finish();
    design::AppDialog* image = editing::showAddImageSlideDialog(&home, services, [](const ServiceItem&) {});
    settle(home);
    shoot(home, out + QStringLiteral("/image-dialog.png"));
    image->finish();
    design::AppDialog* blank = editing::showAddColorBlankDialog(&home, studio, [](const ServiceItem&) {});
    settle(home);
    shoot(home, out + QStringLiteral("/blank-dialog.png"));
    blank->finish();
    design::AppDialog* text = editing::showAddCustomTextDialog(&home, studio, [](const ServiceItem&) {});
    settle(home);
    shoot(home, out + QStringLiteral("/text-dialog.png"));
    text->finish();
    // There is no app.exec(): the events the pictures need have all been handled inside wait().
    return 0;
}
