// A service with every kind of item, exported to PowerPoint through the commands the studio
// builds (home folder redirected), then opened by LibreOffice: one page per slide, and the
// lyrics readable as text, not pictures. Page 2 is drawn to a PNG in the build folder for people
// to look at.
#include "../slides/ExportFixture.h"
#include "design/AppToastCard.h"
#include "hymns/SlideCompiler.h"
#include "shell/CommandSurfaces.h"
#include "studio/StudioState.h"
#include "support/LibreOfficeReadback.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vsp;

namespace {

// The order fixes the page numbers used later: the title takes page 1, the verse's two pictures
// take pages 2 and 3, and the lyrics take page 4. An item put in front of these would move them
// all.
std::vector<ServiceItem> everyKindOfItem(const QString& pictureFile)
{
    const QByteArray page = vsp::testing::sheetPage(1000, 1400);
    ServiceHymnItem sheetMusic{{.uniqueId = "hymn_custom_1",
                                .label = "Holy, Holy, Holy",
                                .notes = "Everyone stands",
                                .transitionType = "fade"}};
    sheetMusic.metadata = {.id = "custom_1", .number = "4", .title = "Holy, Holy, Holy"};
    sheetMusic.portions = {
        PortionItem{.uniqueId = "t", .label = "Title Slide", .isTitle = true, .assets = {page}},
        PortionItem{
            .uniqueId = "v1", .label = "Verse 1", .content = "Holy, holy, holy", .assets = {page, page}},
    };
    ServiceHymnItem lyrics{{.uniqueId = "hymn_cnmr_205", .label = "Amazing Grace", .transitionType = "push"}};
    lyrics.metadata = {.id = "cnmr_205", .number = "205", .hymnalId = "cnmr", .title = "Amazing Grace"};
    lyrics.viewMode = QStringLiteral("lyrics");
    lyrics.portions = {
        PortionItem{.uniqueId = "v1",
                    .label = "Verse 1",
                    .content = "Amazing grace how sweet the sound\nThat saved a wretch like me"}};

    // Only the welcome item carries this style of its own; its text is still expected to come out
    // as text over the gradient.
    SlideStyle gradient;
    gradient.bgType = BackgroundType::gradient;
    ServiceTextItem welcome{{.uniqueId = "text_1", .label = "Welcome", .customSlideStyle = gradient},
                            "Welcome to evening worship"};
    ServiceTextItem custom{{.uniqueId = "text_2", .label = "Announcements"}};
    custom.customElements = std::vector<SlideElementData>{TextElementData{
        .id = "e1", .x = 0.1, .y = 0.1, .width = 0.8, .height = 0.3, .text = "Church picnic"}};
    return {
        sheetMusic,
        lyrics,
        ServicePlaceholderHymnItem{{.uniqueId = "placeholder_1"}, "Closing Hymn"},
        welcome,
        custom,
        ServiceBlankItem{{.uniqueId = "blank_1"}},
        ServiceBlankItem{
            {.uniqueId = "blank_2", .customSlideStyle = ServiceBlankItem::styleForTone(SlideTone::white)}},
        ServiceImageItem{{.uniqueId = "image_1", .label = "Picture"}, pictureFile, "Our church"},
    };
}

// Polls done() and tests it before the deadline, so a condition that already holds gives true even
// with ms at 0. False means the time ran out first.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // The export runs while this thread waits, so events must keep flowing here or work queued
        // to this thread would stall. The short sleep below keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

TEST(PptxReadback, TheStudiosExportOpensInLibreOfficeWithEditableLyrics)
{
    // Declared first and so destroyed last: the folder outlives the window and everything else in
    // the test. HOME has to change before the export command runs, because the file is later
    // looked for in Downloads under this folder.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    const QString pictureFile = home.filePath("church.png");
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(QColor(0x2E, 0x7D, 0x32));
    ASSERT_TRUE(picture.save(pictureFile));

    QWidget window;
    window.resize(1280, 800);
    window.show();
    StudioState& studio = studioState();
    const std::vector<ServiceItem> items = everyKindOfItem(pictureFile);
    studio.serviceItems.set(items);
    // Compiled from the same items and the same style that the studio state holds, so the count is
    // worked out rather than written down and follows any change to the item list.
    const std::size_t slideCount = compilePresentationSlides(items, studio.slideStyle.peek()).size();

    QFuture<void> running = shell::studioCommands().directExport(&window, shell::ExportType::pptx);
    ASSERT_TRUE(waitUntil([&] { return running.isFinished(); }, 120000));
    const QDir downloads(home.filePath("Downloads"));
    const QStringList files = downloads.entryList({"vespra_presentation_*.pptx"}, QDir::Files);
    // The home folder is new, so exactly one match means one export wrote one file. On failure the
    // message lists whatever else is in the folder.
    ASSERT_EQ(files.size(), 1) << downloads.entryList(QDir::AllEntries).join(", ").toStdString();
    const QString pptx = downloads.filePath(files[0]);

    // Stands after the checks on the exported file, so those have been made before LibreOffice is
    // needed at all.
    VSP_REQUIRE_LIBREOFFICE();
    const std::optional<vsp::testing::LibreOfficeReading> read =
        vsp::testing::readWithLibreOffice(pptx, home.path());
    ASSERT_TRUE(read) << "LibreOffice could not open " << pptx.toStdString();
    EXPECT_EQ(read->pages, static_cast<int>(slideCount));

    // Text the presentation holds as text: the lyrics, the welcome text, the placeholder.
    for (const char* line : {"Amazing grace how sweet the sound", "That saved a wretch like me",
                             "Welcome to evening worship", "Closing Hymn"}) {
        // The two lyric lines are looked for separately, so the check does not depend on how the
        // line break between them is read back.
        EXPECT_TRUE(read->text.contains(QString::fromUtf8(line))) << line << " in:\n"
                                                                  << read->text.toStdString();
    }
    EXPECT_FALSE(read->text.contains("Church picnic")) << "a custom slide's elements are drawn as a picture";

    // For people to look at: the lyric slide as LibreOffice draws it.
    const QString out = QStringLiteral(VSP_READBACK_OUT_DIR);
    QDir().mkpath(out);
    // QFile::copy refuses to replace an existing file, so the copy from an earlier run has to go
    // first.
    QFile::remove(out + "/service.pdf");
    QFile::copy(read->pdf, out + "/service.pdf");
    const int lyricPage = 4; // title, two pages of sheet music, then the lyrics
    // The same number for -f and -l picks one page, and -singlefile keeps pdftoppm from adding a
    // page number, so the result is lyrics_page.png on every run.
    EXPECT_TRUE(vsp::testing::runToEnd("pdftoppm", {"-r", "48", "-png", "-f", QString::number(lyricPage),
                                                    "-l", QString::number(lyricPage), "-singlefile",
                                                    read->pdf, out + "/lyrics_page"}));
    EXPECT_TRUE(vsp::testing::runToEnd("pdftoppm", {"-r", "48", "-png", "-f", "2", "-l", "2", "-singlefile",
                                                    read->pdf, out + "/sheet_page"}));

    // The studio state is reached through a shared accessor and does not end with this test, so
    // the items are taken out again.
    studio.serviceItems.set({});
}

} // namespace

int main(int argc, char** argv)
{
    // Widgets need a QApplication, so it is made before the tests run and lives until they have
    // all returned.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
