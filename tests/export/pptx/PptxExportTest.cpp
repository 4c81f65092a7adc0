// The PowerPoint export with the real native library: what the written file holds (read back
// from its XML), the preparation steps and their progress texts, background downloads from a
// fake server on 127.0.0.1, cancellation and failures that leave no file.
#include "export/PptxExport.h"

#include "../slides/ExportFixture.h"
#include "../slides/ZipMembers.h"
#include "export/PptxPopulation.h"
#include "export/SlideRenderCache.h"
#include "support/FakeHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace vsp;
using namespace vsp::testing;

// Readable failure messages for texts and lists of texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using Entries = std::map<QString, QByteArray>;

// Reads the whole archive into a map by name, which loses the stored order. The bytes are moved
// out of the temporary list, so large pictures are not copied.
Entries readArchive(const QString& path)
{
    Entries entries;
    for (ZipMember& member : readZip(path)) {
        entries[member.name] = std::move(member.bytes);
    }
    return entries;
}

// Counts upwards from slide1.xml and stops at the first number that is not there, so a gap in the
// numbering shows up as too small a count.
int slideCountOf(const Entries& entries)
{
    int n = 0;
    while (entries.count(QStringLiteral("ppt/slides/slide%1.xml").arg(n + 1))) {
        ++n;
    }
    return n;
}

// Slides are numbered from 1. A slide that does not exist gives an empty text, in which boxesOf
// finds no boxes and a check for absent XML succeeds, so a test has to establish the slide count
// separately.
QString slideXml(const Entries& entries, int number)
{
    const auto found = entries.find(QStringLiteral("ppt/slides/slide%1.xml").arg(number));
    return found == entries.end() ? QString() : QString::fromUtf8(found->second);
}

/// The a:off and a:ext of every shape of a slide, "x,y,cx,cy", in order.
QStringList boxesOf(const QString& xml)
{
    // Matches only where offset and extent stand side by side and hold plain digits; a shape with
    // a negative offset would not be listed.
    static const QRegularExpression box(
        QStringLiteral("<a:off x=\"(\\d+)\" y=\"(\\d+)\"/><a:ext cx=\"(\\d+)\" cy=\"(\\d+)\"/>"));
    QStringList out;
    for (auto it = box.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(3) == u"0" && m.captured(4) == u"0") {
            continue; // the shape tree's own group box
        }
        out << QStringLiteral("%1,%2,%3,%4").arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
    }
    return out;
}

// Draws one line per page, 300 units lower each time, so that no two pages look the same.
QByteArray pdfOfPages(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer already stands on its first page when painting begins, so a new page is
        // started only before the second and later ones; otherwise the document would open with a
        // blank page.
        if (i > 0) {
            writer.newPage();
        }
        painter.setPen(QPen(Qt::black, 20));
        painter.drawLine(200, 400 + i * 300, 8000, 400 + i * 300);
    }
    // Ending the painter completes the PDF, so it has to happen before the bytes are returned.
    painter.end();
    return bytes;
}

// Records what the export reports through its callbacks and carries the cancel switch back to it.
// The callbacks keep references to it, so it has to outlive the export.
struct ExportLog {
    std::vector<bool> exporting;
    QStringList progress;
    bool cancelled = false;
    // Start of the progress text at which the run is to be cancelled; empty means never.
    QString cancelAt;
};

// Wires the log into the request. Cancelling works through the export's own reports: a progress
// text that begins with cancelAt sets the flag, and the export sees it the next time it asks
// isCancelled. That ties the cancellation to a step instead of to timing.
SlideExportRequest requestFor(std::vector<CompiledSlide> slides, const QString& folder, ExportLog& run)
{
    return SlideExportRequest{
        .slides = std::move(slides),
        .isCancelled = [&run] { return run.cancelled; },
        .onExportingChanged = [&run](bool on) { run.exporting.push_back(on); },
        .onProgressChanged =
            [&run](const QString& text) {
                run.progress << text;
                // The test for an empty cancelAt is needed because every text starts with the
                // empty string, and each run would be cancelled at its first report.
                if (!run.cancelAt.isEmpty() && text.startsWith(run.cancelAt)) {
                    run.cancelled = true;
                }
            },
        .folder = folder,
    };
}

/// The export's result, or the text of the error it failed with.
struct Outcome {
    std::optional<SlideExportResult> result;
    QString error;
    bool cancelled = false;
};

// Runs an export to its end and turns the three ways it can finish into plain values, so that a
// test can check a failure like any other result.
Outcome exportNow(SlideExportRequest request, PptxExportSettings settings = {})
{
    QFuture<SlideExportResult> future = exportPresentationToPptx(std::move(request), settings);
    waitFor(future, 120000);
    Outcome outcome;
    // result() rethrows the exception that ended the export. Cancellation is caught first and sets
    // only its flag, so error stays empty for it.
    try {
        outcome.result = future.result();
    } catch (const ExportCancelledException&) {
        outcome.cancelled = true;
    } catch (const std::exception& e) {
        outcome.error = QString::fromUtf8(e.what());
    }
    return outcome;
}

// Hidden files are listed too, so a leftover temporary file whose name begins with a dot is
// noticed.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

// The text also serves as the slide's id, so slides within one export need different texts to have
// different ids.
CompiledSlide lyricSlide(const QString& text)
{
    CompiledSlide slide{.uniqueId = text, .text = text};
    slide.viewMode = QStringLiteral("lyrics");
    return slide;
}

CompiledSlide pageSlide(const QByteArray& picture)
{
    CompiledSlide slide{.uniqueId = "page", .imageBytes = picture};
    slide.viewMode = QStringLiteral("images");
    slide.hymnNumber = QStringLiteral("12");
    return slide;
}

/// A sheet style that needs recolouring, with an ink of its own at every call, so the
/// process-wide render cache never answers from an earlier test (or an earlier repetition).
SheetMusicStyle sepia()
{
    // The first call gives a red ink of 0.5, the second 1.0, and so on up to 49.5. The hundredth
    // call gives 0, after which the values repeat.
    static int calls = 0;
    ++calls;
    return SheetMusicStyle{.bgRed = 250,
                           .bgGreen = 240,
                           .bgBlue = 220,
                           .inkRed = (calls % 100) * 0.5,
                           .inkGreen = 30,
                           .inkBlue = 10};
}

// Exports one presentation with all kinds of slides, then checks the result record, the XML of
// each slide, the stored media and the reported progress. A second export with the same style then
// has to find its recoloured pages in the cache.
TEST(PptxExport, WritesEditableTextPicturesFootersAndNotes)
{
    QTemporaryDir folder;
    ExportLog run;
    std::vector<CompiledSlide> slides = everyKindOfSlide();
    SlideExportRequest request = requestFor(slides, folder.path(), run);
    // Kept in a variable because every call of sepia returns another ink; the second export below
    // needs exactly this one to find its pages in the cache.
    const SheetMusicStyle sheet = sepia();
    request.sheetMusicStyle = sheet;
    const Outcome outcome = exportNow(std::move(request));
    ASSERT_TRUE(outcome.result) << outcome.error.toStdString();

    const QFileInfo file(outcome.result->path);
    EXPECT_EQ(file.absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression("^vespra_presentation_\\d{13}\\.pptx$").match(file.fileName()).hasMatch())
        << file.fileName().toStdString();
    EXPECT_EQ(filesIn(folder.path()), QStringList{file.fileName()}) << "no temporary file is left";
    // The size reported by the export has to be that of the file on disk.
    EXPECT_EQ(outcome.result->sizeBytes, file.size());
    EXPECT_EQ(outcome.result->slideCount, 7);

    const Entries entries = readArchive(outcome.result->path);
    // Stops the test here if the count is wrong, since the slides below are addressed by number.
    ASSERT_EQ(slideCountOf(entries), 7);
    // The lyric slide: an editable text box with the style's font at 18.9 pt, then its footer.
    const QString lyrics = slideXml(entries, 4);
    EXPECT_TRUE(lyrics.contains("<a:t>Holy, holy, holy</a:t>")) << lyrics.toStdString();
    EXPECT_TRUE(lyrics.contains("sz=\"1890\" b=\"1\" i=\"0\""));
    EXPECT_TRUE(lyrics.contains("<a:latin typeface=\"Inter\"/>"));
    EXPECT_TRUE(lyrics.contains("<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"181825\"/>"));
    // On a slide of 9144000 by 5143500 the text box leaves 6% free on each side and takes 88% of
    // width and height: 548640 is 6% of the width and 8046720 is 88%. The footer box starts at 3%
    // and is 94% wide.
    EXPECT_EQ(boxesOf(lyrics),
              QStringList({"548640,308610,8046720,4526280", "274320,4701159,8595360,308610"}));
    EXPECT_FALSE(lyrics.contains("<p:pic>"));
    const QString notes = QString::fromUtf8(entries.at("ppt/notesSlides/notesSlide4.xml"));
    EXPECT_TRUE(notes.contains("Sing slowly"));

    // Sheet-music pages: the recoloured picture over the whole slide on the paper colour, with
    // the branding and footer lines in the dark footer colour.
    const QString page = slideXml(entries, 2);
    // FAF0DC is the background of sepia(), 250, 240 and 220, in hexadecimal.
    EXPECT_TRUE(page.contains("<a:srgbClr val=\"FAF0DC\"/>")) << page.toStdString();
    // Listed in drawing order: the picture first, then the two text lines on top of it. Both lines
    // start at the same point and differ in width, 68% of the slide for the branding and 94% for
    // the footer.
    EXPECT_EQ(boxesOf(page), QStringList({"0,0,9144000,5143500", "274320,4701159,6217920,308610",
                                          "274320,4701159,8595360,308610"}));
    EXPECT_TRUE(page.contains("<a:t>Printed by permission</a:t>"));
    EXPECT_TRUE(page.contains("<a:srgbClr val=\"0F172A\"/>"));
    // The title slide shows its own picture, no footer lines.
    EXPECT_EQ(boxesOf(slideXml(entries, 1)), QStringList{"0,0,9144000,5143500"});
    // The black blank slide; the custom slide with elements is drawn as one picture.
    EXPECT_TRUE(slideXml(entries, 5).contains("<a:srgbClr val=\"000000\"/>"));
    EXPECT_EQ(boxesOf(slideXml(entries, 6)), QStringList{"0,0,9144000,5143500"});
    // The picture slide whose bytes are broken has nothing to show but its background.
    EXPECT_TRUE(boxesOf(slideXml(entries, 7)).isEmpty());
    // Three distinct recoloured pages and the drawn custom slide, each stored once.
    int media = 0;
    for (const auto& [name, bytes] : entries) {
        // Counts stored files, not the places that use them, so a picture stored twice would raise
        // the sum.
        media += name.startsWith("ppt/media/") ? 1 : 0;
    }
    EXPECT_EQ(media, 4);
    // Slide 7 also ends up without its picture, but only the element inside the custom slide is
    // counted here.
    EXPECT_EQ(outcome.result->missingPictures, 1) << "the custom slide's picture element";

    // The state changes exactly twice, on at the start and off at the end.
    EXPECT_EQ(run.exporting, std::vector<bool>({true, false}));
    EXPECT_EQ(run.progress.first(), "Exporting PPTX...");
    EXPECT_TRUE(run.progress.contains("Processing 3 sheet music images..."))
        << run.progress.join(" | ").toStdString();
    EXPECT_TRUE(run.progress.contains("Processed 3 of 3 sheet music images..."));
    EXPECT_EQ(run.progress.at(run.progress.size() - 2), "Writing PowerPoint file to disk...");
    // An empty text comes last and clears the progress display, so writing to disk is the last
    // step that gets named.
    EXPECT_EQ(run.progress.last(), QString());

    // A second export takes the recoloured pages from the render cache.
    ExportLog again;
    SlideExportRequest second = requestFor(slides, folder.path(), again);
    second.sheetMusicStyle = sheet;
    ASSERT_TRUE(exportNow(std::move(second)).result);
    // With every page answered from the cache there is nothing to process, and the step is not
    // announced at all.
    EXPECT_TRUE(again.progress.filter("sheet music").isEmpty()) << again.progress.join(" | ").toStdString();
}

// The default colours need no recolouring. The step is skipped, and the stored media part has to
// equal the page's bytes exactly, not merely show the same picture.
TEST(PptxExport, ANeutralSheetStyleKeepsThePagesAsTheyAre)
{
    QTemporaryDir folder;
    ExportLog run;
    const QByteArray page = sheetPage(700, 990);
    SlideExportRequest request = requestFor({pageSlide(page)}, folder.path(), run);
    request.sheetMusicStyle.objectFit = QStringLiteral("contain");
    request.isWidescreen = false;
    const Outcome outcome = exportNow(std::move(request));
    ASSERT_TRUE(outcome.result) << outcome.error.toStdString();
    EXPECT_TRUE(run.progress.filter("sheet music").isEmpty());
    const Entries entries = readArchive(outcome.result->path);
    EXPECT_EQ(entries.at("ppt/media/image1.png"), page);
    // With "contain" the page gets a margin of 4% on every side of the 4:3 slide: 365760 of
    // 9144000 and 274320 of 6858000, leaving 92% each way. The box has the proportions of the
    // slide, not those of the page.
    EXPECT_EQ(boxesOf(slideXml(entries, 1)), QStringList{"365760,274320,8412480,6309360"});
    EXPECT_TRUE(
        QString::fromUtf8(entries.at("ppt/presentation.xml")).contains("cx=\"9144000\" cy=\"6858000\""));
}

TEST(PptxExport, PdfPagesAreRenderedOntoWholeSlides)
{
    QTemporaryDir folder;
    ExportLog run;
    // The slide carries a picture of 300 by 400 as well as the PDF. The size of the stored image
    // below therefore shows which of the two was used.
    CompiledSlide slide = pageSlide(sheetPage(300, 400));
    slide.pdfBytes = pdfOfPages(2);
    // Counted from 0, so this is the second and last page of the document.
    slide.pdfPageIndex = 1;
    slide.slideIdx = 2;
    slide.totalSlides = 2;
    SlideExportRequest request = requestFor({slide}, folder.path(), run);
    request.sheetMusicStyle = sepia();
    request.sheetMusicStyle.objectFit = QStringLiteral("contain");
    const Outcome outcome = exportNow(std::move(request), PptxExportSettings{.renderPdfPages = true});
    ASSERT_TRUE(outcome.result) << outcome.error.toStdString();
    const Entries entries = readArchive(outcome.result->path);
    // The style asks for "contain" as in the test before, yet the box covers the whole slide;
    // applying the margin to the box as well would shrink the page twice.
    EXPECT_EQ(boxesOf(slideXml(entries, 1)), QStringList{"0,0,9144000,5143500"})
        << "a rendered page already holds its margins";
    const QImage rendered = QImage::fromData(entries.at("ppt/media/image1.png"));
    EXPECT_EQ(rendered.size(), QSize(1920, 1080));
    // With a single page the text uses the singular, "image".
    EXPECT_TRUE(run.progress.contains("Processing 1 sheet music image..."))
        << run.progress.join(" | ").toStdString();
}

// The first export has two slides that share one address, the second has two addresses of which
// one does not exist. A missing picture costs its slide the background but not the export.
TEST(PptxExport, BackgroundPicturesAreDownloadedOnceAndMissingOnesLeftOut)
{
    FakeHttpServer server;
    QImage blue(32, 18, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // Encoded once and kept, so that the bytes the server sends can be compared with those in the
    // package.
    const QByteArray jpeg = [&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        blue.save(&buffer, "JPG");
        return bytes;
    }();
    // Knows a single address and answers everything else with 404.
    server.setHandler([&](const FakeRequest& request) {
        if (request.target == "/bg.jpg") {
            return FakeResponse{.body = jpeg};
        }
        return FakeResponse{.status = 404};
    });
    SlideStyle picture;
    picture.bgType = BackgroundType::image;
    picture.bgImageUrl = server.baseUrl() + "/bg.jpg";

    QTemporaryDir folder;
    {
        ExportLog run;
        CompiledSlide first = lyricSlide("one");
        first.slideStyle = picture;
        CompiledSlide second = lyricSlide("two");
        second.slideStyle = picture;
        const Outcome outcome = exportNow(requestFor({first, second}, folder.path(), run));
        ASSERT_TRUE(outcome.result) << outcome.error.toStdString();
        EXPECT_TRUE(run.progress.contains("Downloading 1 background image..."))
            << run.progress.join(" | ").toStdString();
        EXPECT_TRUE(run.progress.contains("Downloaded 1 of 1 background images..."));
        // The progress text counts distinct addresses, and the server's own record confirms that
        // the second slide caused no further request.
        EXPECT_EQ(server.requests().size(), 1u);
        const Entries entries = readArchive(outcome.result->path);
        // The download goes into the package byte for byte, without being encoded again.
        EXPECT_EQ(entries.at("ppt/media/image1.jpeg"), jpeg);
        EXPECT_TRUE(slideXml(entries, 2).contains("<a:blipFill"));
    }
    {
        ExportLog run;
        CompiledSlide missing = lyricSlide("missing");
        // Set on the slide itself, while the other slide gets its picture through its style; both
        // kinds of address have to reach the download step.
        missing.customBgImageUrl = server.baseUrl() + "/gone.png";
        CompiledSlide found = lyricSlide("found");
        found.slideStyle = picture;
        const Outcome outcome = exportNow(requestFor({missing, found}, folder.path(), run));
        ASSERT_TRUE(outcome.result) << outcome.error.toStdString();
        // The address already fetched by the export before is counted again, so the two here are
        // the missing picture and the found one.
        EXPECT_TRUE(run.progress.contains("Downloading 2 background images..."));
        const Entries entries = readArchive(outcome.result->path);
        EXPECT_FALSE(slideXml(entries, 1).contains("<p:bg>")) << "a 404 leaves the slide without background";
        EXPECT_TRUE(slideXml(entries, 1).contains("<a:t>missing</a:t>"));
    }
}

TEST(PptxExport, AnUnreachableBackgroundFailsTheExportAndLeavesNoFile)
{
    QTcpServer closed;
    // Port 0 lets the system choose a free port, which is read before the socket is closed.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close(); // nothing listens there any more: the connection is refused

    QTemporaryDir folder;
    ExportLog run;
    CompiledSlide slide = lyricSlide("words");
    // The query is there to be left out: the expected message continues with a space right after
    // bg.png, so what follows the question mark must not appear in it.
    slide.customBgImageUrl = QStringLiteral("http://127.0.0.1:%1/bg.png?token=secret").arg(port);
    const Outcome outcome = exportNow(requestFor({slide}, folder.path(), run));
    // Unlike a 404, where the server did answer, a refused connection ends the whole export with
    // an error.
    EXPECT_FALSE(outcome.result);
    EXPECT_TRUE(outcome.error.startsWith(
        QStringLiteral("The background image http://127.0.0.1:%1/bg.png could not be downloaded").arg(port)))
        << outcome.error.toStdString();
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
    // A failed run has to switch the state off and clear the text just as a successful one does,
    // or the display would stay busy.
    EXPECT_EQ(run.exporting, std::vector<bool>({true, false}));
    EXPECT_EQ(run.progress.last(), QString());
}

TEST(PptxExport, CancellingDuringDownloadsOrTheBuildLeavesNoFile)
{
    FakeHttpServer server;
    server.setHandler([](const FakeRequest&) { return FakeResponse{.silent = true}; });
    QTemporaryDir folder;
    {
        ExportLog run;
        // The flag is set from inside the report that announces the download, so the export has to
        // notice it during that step.
        run.cancelAt = "Downloading";
        CompiledSlide slide = lyricSlide("words");
        slide.customBgImageUrl = server.baseUrl() + "/slow.png";
        SlideExportRequest request = requestFor({slide}, folder.path(), run);
        PptxExportSettings settings;
        // Keeps the request short, so the test does not depend on the default time limit. The
        // result still has to be a cancellation and not a download error.
        settings.downloadLimits.timeout = std::chrono::milliseconds(300);
        const Outcome outcome = exportNow(std::move(request), settings);
        EXPECT_TRUE(outcome.cancelled) << outcome.error.toStdString();
        EXPECT_TRUE(filesIn(folder.path()).isEmpty());
        EXPECT_EQ(run.exporting, std::vector<bool>({true, false}));
    }
    {
        ExportLog run;
        // Cancels at the last named step, when all slides have been prepared and only the file
        // remains to be written.
        run.cancelAt = "Writing PowerPoint file";
        const Outcome outcome = exportNow(requestFor(everyKindOfSlide(), folder.path(), run));
        EXPECT_TRUE(outcome.cancelled) << outcome.error.toStdString();
        EXPECT_TRUE(filesIn(folder.path()).isEmpty()) << "the finished build's file is deleted";
    }
}

TEST(PptxExport, FailuresAndAnEmptyServiceReportAndLeaveNothing)
{
    QTemporaryDir folder;
    // An ordinary file stands where the path needs a folder, so creating "sub" below it fails
    // whatever rights the test runs with.
    const QString blocker = folder.filePath("file");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ExportLog run;
    const Outcome outcome = exportNow(requestFor({lyricSlide("x")}, blocker + "/sub", run));
    EXPECT_TRUE(outcome.error.contains("could not be created")) << outcome.error.toStdString();
    // The folder problem is found after the export has begun, so the state goes on and off again.
    EXPECT_EQ(run.exporting, std::vector<bool>({true, false}));

    ExportLog empty;
    const Outcome none = exportNow(requestFor({}, folder.path(), empty));
    EXPECT_EQ(none.error, "Service order is empty.");
    // An empty service is turned down before anything starts: the error arrives, but neither
    // callback is called.
    EXPECT_TRUE(empty.exporting.empty());
    EXPECT_TRUE(empty.progress.isEmpty());
}

// Goes from the slide's own settings to the XML in the file, so it covers the translation into the
// library's types and options as well as the library accepting them.
TEST(PptxExport, TheLibraryTakesEveryTransitionTheSlidesAsk)
{
    // The variant is a switch of this test: "through" goes through black, "other" sets direction,
    // orientation and in/out, "timed" adds an automatic advance, and an empty one keeps the
    // defaults.
    struct Case {
        QString type;
        QString variant;
        QString element;
    };
    // The table also fixes the fallbacks. Without settings, push goes to "l" and split is vertical
    // and outwards; the unknown direction "sideways" gives wipe a "d"; and "morph" is written as a
    // plain cut.
    const Case cases[] = {
        {"fade", "", "<p:fade/>"},
        {"fade", "through", "<p:fade thruBlk=\"1\"/>"},
        {"cut", "through", "<p:cut thruBlk=\"1\"/>"},
        {"push", "", "<p:push dir=\"l\"/>"},
        {"wipe", "other", "<p:wipe dir=\"d\"/>"},
        {"split", "", "<p:split orient=\"vert\" dir=\"out\"/>"},
        {"split", "other", "<p:split orient=\"horz\" dir=\"in\"/>"},
        {"zoom", "other", "<p:zoom dir=\"in\"/>"},
        {"blinds", "other", "<p:blinds dir=\"horz\"/>"},
        {"checker", "", "<p:checker dir=\"vert\"/>"},
        {"circle", "", "<p:circle/>"},
        {"dissolve", "", "<p:dissolve/>"},
        {"newsflash", "", "<p:newsflash/>"},
        {"plus", "", "<p:plus/>"},
        {"random", "", "<p:random/>"},
        {"wedge", "", "<p:wedge/>"},
        {"diamond", "", "<p:diamond/>"},
        {"morph", "timed", "<p:cut/>"},
    };
    std::vector<CompiledSlide> slides;
    for (const Case& c : cases) {
        CompiledSlide slide = lyricSlide(c.type);
        slide.transitionType = c.type;
        slide.transitionThroughBlack = c.variant == u"through";
        // All three settings are given to each of these slides, and a transition uses those that
        // apply to it: split takes the orientation and in/out, zoom only in/out, blinds only the
        // orientation.
        if (c.variant == u"other") {
            slide.transitionDirection = "sideways";
            slide.transitionOrientation = "horizontal";
            slide.transitionInOut = "in";
        }
        if (c.variant == u"timed") {
            slide.advanceOnTime = true;
            // Seconds on the slide, milliseconds in the file: 2.5 becomes advTm="2500".
            slide.advanceTimeSec = 2.5;
        }
        slides.push_back(slide);
    }
    QTemporaryDir folder;
    ExportLog run;
    const Outcome outcome = exportNow(requestFor(slides, folder.path(), run));
    ASSERT_TRUE(outcome.result) << outcome.error.toStdString();
    const Entries entries = readArchive(outcome.result->path);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QString xml = slideXml(entries, static_cast<int>(i) + 1);
        // On a failure only the part of the slide from its transition onwards is printed.
        EXPECT_TRUE(xml.contains(cases[i].element))
            << cases[i].type.toStdString() << ": " << xml.section("<p:transition", 1).toStdString();
    }
    // Looks at the last slide, so the timed case has to stay at the end of the table.
    EXPECT_TRUE(slideXml(entries, static_cast<int>(std::size(cases))).contains("advTm=\"2500\""));
}

// The key decides whether a cached page may be used again. It has to change with whatever alters
// the pixels, or an export would show a page in the wrong colours, and stay the same when only the
// placement differs.
TEST(PptxExport, RecolourKeysFollowColoursAndPdfPagesButNotTheFit)
{
    const QByteArray bytes = "page";
    // One style is the base of all the copies below; a fresh call of sepia would change the ink,
    // and with it the key.
    const SheetMusicStyle sheet = sepia();
    const QString key = computeRecolorKey(bytes, sheet);
    EXPECT_TRUE(key.startsWith("recolor:"));
    SheetMusicStyle otherFit = sheet;
    otherFit.objectFit = "contain";
    EXPECT_EQ(computeRecolorKey(bytes, otherFit), key);
    SheetMusicStyle inverted = sheet;
    inverted.invertColors = true;
    SheetMusicStyle contrast = sheet;
    contrast.contrast = 1.5;
    // Two changes of colour and three renderings of a PDF: page 0, page 1, and page 1 again at a
    // smaller width. The last two differ only in size and still need separate keys.
    const QStringList others = {computeRecolorKey(bytes, inverted), computeRecolorKey(bytes, contrast),
                                computeRecolorKey(bytes, sheet, "pdf", 0, 1920, 1080),
                                computeRecolorKey(bytes, sheet, "pdf", 1, 1920, 1080),
                                computeRecolorKey(bytes, sheet, "pdf", 1, 1440, 1080)};
    for (const QString& other : others) {
        EXPECT_NE(other, key);
    }
    // A set drops duplicates, so equal sizes mean that the five keys also differ from each other
    // and not just from the base key.
    EXPECT_EQ(QSet<QString>(others.begin(), others.end()).size(), others.size());
}

} // namespace
