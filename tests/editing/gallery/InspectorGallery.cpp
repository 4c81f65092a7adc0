// A developer's tool, not part of the studio: the slide properties inspector for each kind of
// slide (hymn as lyrics and as sheet music, text, blank, picture) and the colour dialog, in both
// themes, for looking at under Xvfb ("inspector_gallery --out DIR" writes PNG screenshots).

#include "accounts/AccountState.h"
#include "design/PaneShell.h"
#include "design/StudioStyle.h"
#include "design/Theme.h"
#include "editing/ColorPickerDialog.h"
#include "editing/CustomSlideCanvasEditor.h"
#include "editing/PresentationOptionsPane.h"
#include "editing/PropertiesPane.h"
#include "editing/TemplatesPane.h"
#include "hymns/SlideCompiler.h"
#include "render/PresentationFonts.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <cstdio>

using namespace vsp;
using namespace vsp::editing;

namespace {

// Keeps events flowing for the given time, which a sleep would not: the panes are laid out and
// painted, and dialogs appear, while this loop runs.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray pagePicture(const QColor& accent, bool title)
{
    QImage page(800, 450, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    if (title) {
        p.fillRect(QRect(0, 0, 800, 450), accent);
        p.fillRect(QRect(0, 300, 800, 150), QColor(0xFE, 0xF3, 0xC7));
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("Inter"), 40, QFont::Bold));
        p.drawText(QRect(0, 80, 800, 120), Qt::AlignCenter, QStringLiteral("Holy, Holy, Holy"));
    } else {
        p.setPen(QPen(Qt::black, 2));
        for (int staff = 0; staff < 3; ++staff) {
            for (int line = 0; line < 5; ++line) {
                const int y = 70 + staff * 130 + line * 10;
                p.drawLine(40, y, 760, y);
            }
            for (int note = 0; note < 14; ++note) {
                p.setBrush(Qt::black);
                // The remainder makes the notes climb and drop back: note 5 sits 35 pixels down,
                // note 6 just 2, since 42 % 40 is 2. They thus stay within the 40 pixels of their
                // staff, and the last one, at x 704, ends before the lines do.
                p.drawEllipse(QPointF(80 + note * 48, 72 + staff * 130 + (note * 7) % 40), 6, 5);
            }
        }
    }
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray bytes;
    // The buffer writes into `bytes` without owning it, so `bytes` is declared first and outlives
    // it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    return bytes;
}

PortionItem part(const QString& id, const QString& label, const QString& content, bool title,
                 const QByteArray& page)
{
    return PortionItem{
        .uniqueId = id, .label = label, .content = content, .isTitle = title, .assets = {page}};
}

// One item for each kind of inspector page. The gallery finds the slides again by these item ids,
// so an id changed here must be changed in the list of shots too.
std::vector<ServiceItem> sampleService()
{
    ServiceHymnItem hymn{{.uniqueId = QStringLiteral("hymn_holy"),
                          .label = QStringLiteral("Holy, Holy, Holy"),
                          .transitionType = QStringLiteral("fade")}};
    // The "custom_" at the start of the id matters: the inspector's isPurchased test in main()
    // looks for it.
    hymn.metadata = {.id = QStringLiteral("custom_holy"),
                     .number = QStringLiteral("205"),
                     .hymnalId = QStringLiteral("TLM"),
                     .title = QStringLiteral("Holy, Holy, Holy")};
    hymn.viewMode = QStringLiteral("lyrics");
    const QByteArray notes = pagePicture(Qt::black, false);
    hymn.supportedPortions = {
        part(QStringLiteral("t"), QStringLiteral("Title Slide"), QStringLiteral("Holy, Holy, Holy"), true,
             pagePicture(QColor(0x1E, 0x3A, 0x8A), true)),
        part(QStringLiteral("v1"), QStringLiteral("Verse 1"),
             QStringLiteral(
                 "Holy, holy, holy! Lord God Almighty!\nEarly in the morning our song shall rise to Thee;"),
             false, notes),
        part(QStringLiteral("c"), QStringLiteral("Chorus"),
             QStringLiteral("Holy, holy, holy! merciful and mighty!\nGod in three Persons, blessed Trinity!"),
             false, notes),
        part(QStringLiteral("v2"), QStringLiteral("Verse 2"),
             QStringLiteral("Holy, holy, holy! all the saints adore Thee,\nCasting down their golden crowns"),
             false, notes),
    };
    hymn.portions = hymn.supportedPortions;
    // Repeats the chorus under an id of its own. With the next line the played order becomes t,
    // v1, c, v2 (switched off), c_add_1, against the four supported portions, so the inspector has
    // a repeated and a disabled portion to show.
    hymn.portions.push_back(hymn.supportedPortions[2].copyWith({.uniqueId = QStringLiteral("c_add_1")}));
    hymn.portions[3].isEnabled = false;

    // Copied once the portions are complete, so the two hymns differ in nothing but item id and
    // view mode. Their portion ids are the same, and the item id is what tells their slides apart.
    ServiceHymnItem score = hymn;
    score.uniqueId = QStringLiteral("hymn_score");
    score.viewMode = QStringLiteral("images");

    ServiceTextItem welcome{
        {.uniqueId = QStringLiteral("text_welcome"),
         .label = QStringLiteral("Call to Worship"),
         .transitionType = QStringLiteral("push"),
         .advanceOnTime = true,
         .advanceTimeSec = 7.5},
        QStringLiteral("Make a joyful noise unto the Lord, all ye lands.\nServe the Lord with gladness.")};
    welcome.customSlideStyle = SlideStyle{.bgType = BackgroundType::gradient, .gradientAngle = 135};
    ServiceBlankItem blank{{.uniqueId = QStringLiteral("blank_1"), .label = QStringLiteral("Blank")}};
    ServiceImageItem picture{
        {.uniqueId = QStringLiteral("image_1"), .label = QStringLiteral("Announcements")},
        QStringLiteral("/nonexistent/announcements.png")};
    picture.customSlideStyle = SlideStyle{.bgType = BackgroundType::image};
    return {hymn, score, welcome, blank, picture};
}

// Gives the index of the item's first slide whose title flag matches. Without `title` a hymn's
// title slide is passed over and its first sung slide is found. When nothing matches the answer is
// 0, the first slide of the service.
int slideOf(const std::vector<CompiledSlide>& slides, const QString& itemId, bool title = false)
{
    for (std::size_t i = 0; i < slides.size(); ++i) {
        if (slides[i].serviceItemId == itemId && slides[i].isTitle == title) {
            return int(i);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString out = QStringLiteral("inspector-gallery");
    const QStringList args = app.arguments();
    const int at = int(args.indexOf(QStringLiteral("--out")));
    // "--out" without a value after it leaves the default folder in place.
    if (at >= 0 && at + 1 < args.size()) {
        out = args[at + 1];
    }
    QDir().mkpath(out);
    // The application takes ownership of the style, so it is not deleted here.
    QApplication::setStyle(new design::StudioStyle);
    preloadPresentationFonts();

    // Declared ahead of the lambdas that hold it by reference, so it is still there whenever they
    // compile slides.
    AccountState accounts;
    StudioState state{StudioServices{}};
    state.serviceItems.set(sampleService());
    auto compile = [&accounts](const std::vector<ServiceItem>& items, const SlideStyle& style) {
        return compilePresentationSlides(items, style, {.accounts = &accounts});
    };
    // Compiled once for both themes: the service is not changed afterwards, so the indices worked
    // out for the shots stay good through the whole loop.
    const std::vector<CompiledSlide> slides = compile(state.serviceItems.peek(), state.slideStyle.peek());

    struct Shot {
        const char* name;
        int slide;
    };
    const std::vector<Shot> shots{
        {"hymn-lyrics", slideOf(slides, QStringLiteral("hymn_holy"))},
        {"hymn-lyrics-title", slideOf(slides, QStringLiteral("hymn_holy"), true)},
        {"hymn-sheet-music", slideOf(slides, QStringLiteral("hymn_score"))},
        {"text-slide", slideOf(slides, QStringLiteral("text_welcome"))},
        {"blank-slide", slideOf(slides, QStringLiteral("blank_1"))},
        {"picture-slide", slideOf(slides, QStringLiteral("image_1"))},
    };
    for (const char* theme : {"dark", "light"}) {
        design::themeManager().setMode(QLatin1String(theme) == QLatin1String("dark")
                                           ? design::ThemeMode::Dark
                                           : design::ThemeMode::Light);
        for (const Shot& shot : shots) {
            // Set before the pane is built, so the pane starts out on this slide.
            state.activeSlideIndex.set(shot.slide);
            PropertiesPane pane(
                state, PropertiesPaneOptions{.isPurchased = [](const QString& id) {
                                                 return id.startsWith(QLatin1String("custom_"));
                                             }});
            pane.resize(370, 900);
            pane.show();
            wait(80);
            // Tall enough to show every section at once.
            QWidget* body = pane.shell()->body();
            // The first show and wait give the body a real layout, since its size hint is needed
            // here. A hint of 1,100 gives a pane 1,160 high; a hint of 700 gives 760, which is
            // raised to 900.
            const int height = std::max(900, body->sizeHint().height() + 60);
            pane.resize(370, height);
            wait(120);
            const QString file =
                QStringLiteral("%1/%2-%3.png").arg(out, QLatin1String(shot.name), QLatin1String(theme));
            pane.grab().save(file);
            std::printf("wrote %s\n", qPrintable(file));
        }
        {
            // Makes the pane show a push with timed advance instead of the defaults. Both values
            // stay in the shared state for the next round of the loop.
            state.transitionType.set(QStringLiteral("push"));
            state.advanceOnTime.set(true);
            PresentationOptionsPane pane(state);
            pane.resize(370, 760);
            pane.show();
            wait(150);
            const QString file =
                QStringLiteral("%1/presentation-settings-%2.png").arg(out, QLatin1String(theme));
            pane.grab().save(file);
            std::printf("wrote %s\n", qPrintable(file));
        }
        {
            // A state of its own, so the two templates are saved afresh for each theme and do not
            // pile up: each picture has the same two rows.
            StudioState templates{StudioServices{}};
            templates.serviceItems.set(sampleService());
            templates.saveAsTemplate(QStringLiteral("Sunday AM Special"));
            templates.saveAsTemplate(QStringLiteral("Christmas Eve Lessons & Carols"));
            TemplatesPane pane(templates);
            pane.resize(370, 820);
            pane.show();
            wait(150);
            QString file = QStringLiteral("%1/templates-%2.png").arg(out, QLatin1String(theme));
            pane.grab().save(file);
            std::printf("wrote %s\n", qPrintable(file));
            QWidget host;
            host.resize(560, 420);
            // Puts the pane into a wider window, 560 instead of 370 pixels, for the picture with
            // the save dialog. Changing the parent hides a widget, which is why the pane is shown
            // again below.
            pane.setParent(&host);
            host.show();
            pane.show();
            pane.openSaveDialog();
            wait(400);
            file = QStringLiteral("%1/templates-save-dialog-%2.png").arg(out, QLatin1String(theme));
            host.grab().save(file);
            std::printf("wrote %s\n", qPrintable(file));
            // Must happen before the scope ends. `host` was declared last and so is destroyed
            // first, and it would delete its children, among them this pane, which lives on the
            // stack and is destroyed on its own.
            pane.setParent(nullptr);
        }
        {
            StudioState canvasState{StudioServices{}};
            ServiceTextItem item{
                {.uniqueId = QStringLiteral("custom"), .label = QStringLiteral("Announcements")}};
            // The three boxes are placed so that none covers another: the heading ends at 0.30
            // down the slide, the lower text ends at 0.60 across and the picture begins at 0.66.
            // The second text departs from the first in size, colour, weight and alignment, which
            // gives the inspector more to show.
            item.customElements = std::vector<SlideElementData>{
                TextElementData{.id = QStringLiteral("t1"),
                                .x = 0.1,
                                .y = 0.12,
                                .width = 0.8,
                                .height = 0.18,
                                .text = QStringLiteral("Welcome to Evening Vespra"),
                                .fontSize = 72},
                TextElementData{.id = QStringLiteral("t2"),
                                .x = 0.1,
                                .y = 0.62,
                                .width = 0.5,
                                .height = 0.2,
                                .text = QStringLiteral("Fellowship meal after the service\nAll are invited"),
                                .fontSize = 36,
                                .textColorHex = QStringLiteral("FDE68A"),
                                .isBold = false,
                                .textAlignment = QStringLiteral("left")},
                ImageElementData{
                    .id = QStringLiteral("p1"), .x = 0.66, .y = 0.55, .width = 0.26, .height = 0.32}};
            canvasState.serviceItems.set({item});
            // Chosen before the editor and the inspector are built over this state, so both begin
            // with the second text selected.
            canvasState.selectedElementId.set(QStringLiteral("t2"));
            // Declared after canvasState, so the editor and the inspector, which become its
            // children through the layout, are destroyed before the state they use.
            QWidget host;
            auto* row = new QHBoxLayout(&host);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            auto* editor = new CustomSlideCanvasEditor(
                canvasState, item, {}, true,
                {.compose = [&accounts](const ServiceTextItem& shown, const SlideStyle& style, bool) {
                    // Compiles a service made of the shown item alone and takes its first slide,
                    // so the picture on the canvas comes from the same compiler as the real
                    // slides. front() needs that compile to give at least one slide. The bool
                    // parameter is not used.
                    return compositionFromCompiledSlide(
                        compilePresentationSlides({shown}, style, {.accounts = &accounts}).front(), style,
                        SheetMusicStyle{});
                }});
            auto* inspector = new PropertiesPane(canvasState, PropertiesPaneOptions{});
            inspector->setFixedWidth(370);
            // The stretch factor gives the editor all the width the fixed inspector leaves: 1,400
            // less 370 is 1,030 pixels.
            row->addWidget(editor, 1);
            row->addWidget(inspector);
            host.resize(1400, 820);
            host.show();
            wait(250);
            const QString file =
                QStringLiteral("%1/custom-slide-canvas-%2.png").arg(out, QLatin1String(theme));
            host.grab().save(file);
            std::printf("wrote %s\n", qPrintable(file));
        }
        {
            QWidget host;
            host.resize(520, 760);
            host.show();
            // The starting colour is also the second of the offered ones, and the last offered
            // colour has eight digits where the others have six. The empty callback means that no
            // choice is passed on; the dialog is there to be pictured.
            showColorPickerDialog(&host, QStringLiteral("1E3A8A"), QStringLiteral("Background Color"),
                                  {QStringLiteral("181825"), QStringLiteral("1E3A8A"),
                                   QStringLiteral("FFFFFF"), QStringLiteral("80DB2777")},
                                  {});
            wait(400);
            const QString file = QStringLiteral("%1/color-dialog-%2.png").arg(out, QLatin1String(theme));
            host.grab().save(file);
            std::printf("wrote %s\n", qPrintable(file));
        }
    }
    return 0;
}
