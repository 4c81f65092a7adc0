/*
 * Exports small sets of slides to ZIP, PDF and PowerPoint files in temporary folders and reads the
 * files back to check names, sizes, colours and page counts. Each request carries callbacks that
 * write into an ExportLog, which can also cancel the run at a chosen progress text. The test then
 * runs the event loop until the future finishes and takes its result, which throws if the export
 * failed. Rendered pictures stay in a cache shared by the whole process, so tests that count
 * drawings compare before and after or put the current time in their texts. Smaller tests cover
 * the cache, its keys and cancellation.
 */
#include "ExportFixture.h"
#include "ZipMembers.h"
#include "diagnostics/TelemetryEventStore.h"
#include "diagnostics/TelemetryService.h"
#include "export/SlideRasterizer.h"
#include "export/SlideRenderCache.h"
#include "render/SlideResources.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vsp;
using namespace vsp::testing;

namespace {

// Not a real picture: the cache tests need only a byte count to weigh against the budget.
CachedSlidePicture bytesOf(qint64 size) { return CachedSlidePicture{.png = QByteArray(size, 'x')}; }

// The request's callbacks hold a reference to this, so it must outlive the export. Tests therefore
// declare it before the future and wait for the end.
struct ExportLog {
    std::vector<bool> exporting;
    QStringList progress;
    bool cancelled = false;
    // Compared with the whole progress text. A text that is never reported means the run is not
    // cancelled, so a reworded message makes the cancellation tests fail.
    QString cancelAt;
};

SlideExportRequest requestFor(std::vector<CompiledSlide> slides, const QString& folder, ExportLog& run,
                              bool isWidescreen = true)
{
    return SlideExportRequest{
        .slides = std::move(slides),
        .isWidescreen = isWidescreen,
        .isCancelled = [&run] { return run.cancelled; },
        .onExportingChanged = [&run](bool on) { run.exporting.push_back(on); },
        .onProgressChanged =
            [&run](const QString& text) {
                run.progress << text;
                // Cancels from inside the progress callback: the flag is set here and the export
                // finds it the next time it asks isCancelled. That ties the cancellation to a step
                // of the export instead of to timing.
                if (!run.cancelAt.isEmpty() && text == run.cancelAt) {
                    run.cancelled = true;
                }
            },
        .folder = folder,
    };
}

// Hidden files are included so that a temporary file with a leading dot would be noticed too.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

} // namespace

TEST(SlideRenderCache, KeepsTheMostRecentlyUsedPicturesWithinItsBudget)
{
    SlideRenderCache cache(100);
    cache.put("a", bytesOf(40));
    cache.put("b", bytesOf(40));
    ASSERT_TRUE(cache.get("a")); // a is now the most recent
    // Three pictures of 40 make 120, over the budget of 100, so one has to go. The get above moved
    // a behind b, which leaves b as the oldest and 80 bytes in use.
    cache.put("c", bytesOf(40)); // b goes first
    EXPECT_EQ(cache.keys(), QStringList({"a", "c"}));
    EXPECT_EQ(cache.currentBytes(), 80);

    // The old 40 bytes are taken off before the new 10 are added: 80 - 40 + 10 = 50. Keys are
    // listed from the oldest to the most recent.
    cache.put("a", bytesOf(10)); // replaced, moved to the recent end
    EXPECT_EQ(cache.keys(), QStringList({"c", "a"}));
    EXPECT_EQ(cache.currentBytes(), 50);

    cache.put("big", bytesOf(101)); // larger than the budget: nothing changes
    EXPECT_EQ(cache.keys(), QStringList({"c", "a"}));
    cache.put("all", bytesOf(100)); // exactly the budget: everything else goes
    EXPECT_EQ(cache.keys(), QStringList({"all"}));
    EXPECT_EQ(cache.currentBytes(), 100);
    EXPECT_FALSE(cache.get("c"));
}

TEST(SlideRenderCache, KeyFollowsWhatIsDrawnOnly)
{
    // Number 3 in the fixture is the lyrics slide; it has text and notes, and both are varied
    // below.
    const CompiledSlide slide = everyKindOfSlide()[3];
    const SlideStyle style;
    const SheetMusicStyle sheet;
    const QString key = computeSlideRenderKey(sheet, slide, style, false, true);
    EXPECT_TRUE(key.startsWith("slide:"));

    SlideStyle moreLines = style;
    // How many lines go on a slide is settled before a slide is drawn, so for a finished slide it
    // must not change the key. The same goes for its id and notes, which are not part of the
    // picture.
    moreLines.linesPerSlide = 9;
    CompiledSlide renamed = slide;
    renamed.uniqueId = "other";
    renamed.notes = "other notes";
    EXPECT_EQ(computeSlideRenderKey(sheet, slide, moreLines, false, true), key);
    EXPECT_EQ(computeSlideRenderKey(sheet, renamed, style, false, true), key);

    CompiledSlide otherText = slide;
    otherText.text += "!";
    CompiledSlide emptyElements = slide;
    // An empty element list is not the same as no list at all, so the two must not share a cached
    // picture.
    emptyElements.elements = std::vector<SlideElementData>{};
    SheetMusicStyle otherInk = sheet;
    otherInk.inkRed = 10;
    SlideStyle otherFont = style;
    otherFont.fontSize += 1;
    for (const QString& other : {computeSlideRenderKey(sheet, otherText, style, false, true),
                                 computeSlideRenderKey(sheet, emptyElements, style, false, true),
                                 computeSlideRenderKey(otherInk, slide, style, false, true),
                                 computeSlideRenderKey(sheet, slide, otherFont, false, true),
                                 computeSlideRenderKey(sheet, slide, style, false, false)}) {
        EXPECT_NE(other, key);
    }
}

TEST(ExportCancellation, CheckpointThrowsExportCancelled)
{
    bool cancelled = false;
    const ExportCancelledQuery query = [&] { return cancelled; };
    EXPECT_NO_THROW(exportCheckpoint(query));
    // A request without a cancel query counts as never cancelled.
    EXPECT_NO_THROW(exportCheckpoint({}));
    cancelled = true;
    try {
        exportCheckpoint(query);
        // Reached only if the checkpoint returns. The try block is written out because the message
        // is checked as well as the type.
        FAIL() << "no exception";
    } catch (const ExportCancelledException& e) {
        EXPECT_STREQ(e.what(), "Export cancelled");
    }
}

TEST(SlideExport, ZipThenPdfOfEveryKindOfSlideDrawsEachSlideOnce)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::vector<CompiledSlide> slides = everyKindOfSlide();
    ExportLog zipRun;
    // The counter runs on for the whole process, so only the difference belongs to this export.
    const int drawnBefore = slideRasterizeCount();
    auto zip = exportSlides(SlideExportFormat::zip, requestFor(slides, folder.path(), zipRun));
    waitFor(zip);
    const SlideExportResult zipped = zip.result();
    const int drawn = slideRasterizeCount() - drawnBefore;

    EXPECT_TRUE(QFileInfo(zipped.path).fileName().startsWith("vespra_slides_"));
    EXPECT_EQ(filesIn(folder.path()),
              QStringList({QFileInfo(zipped.path).fileName()})); // no temporary file left
    // The two are the custom slide's picture element, whose path does not exist, and the last
    // slide, whose bytes are not a picture. Neither stops the export.
    EXPECT_EQ(zipped.missingPictures, 2);
    // The flag goes on once and off once, and the last progress text is empty, so whatever shows
    // the progress is cleared at the end.
    EXPECT_EQ(zipRun.exporting, std::vector<bool>({true, false}));
    EXPECT_EQ(zipRun.progress.first(), "Preparing slide images ZIP archive...");
    EXPECT_TRUE(zipRun.progress.contains("Rendering slide image 7 of 7..."));
    EXPECT_TRUE(zipRun.progress.contains("Packaging ZIP archive..."));
    EXPECT_EQ(zipRun.progress.last(), "");
    // Seven slides, drawn at most once each (an earlier test of this process may have drawn some).
    EXPECT_LE(drawn, 7);

    const std::vector<ZipMember> members = readZip(zipped.path);
    ASSERT_EQ(members.size(), slides.size());
    const QString looks = qEnvironmentVariable("VSP_EXPORT_LOOK_DIR");
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Entries are numbered from 1 in slide order, while the loop counts from 0.
        EXPECT_EQ(members[i].name, zipEntryName(static_cast<int>(i) + 1));
        EXPECT_TRUE(members[i].stored);
        const QImage image = QImage::fromData(members[i].bytes, "PNG");
        EXPECT_EQ(image.size(), QSize(1920, 1080)) << i;
        // With the environment variable set, the pictures are also written to that folder for a
        // person to look at; the checks are the same either way.
        if (!looks.isEmpty()) {
            QDir().mkpath(looks);
            QFile out(QDir(looks).filePath(members[i].name));
            out.open(QIODevice::WriteOnly);
            out.write(members[i].bytes);
        }
    }
    // The black blank is black; the tall page is drawn, not dropped: it has dark ink in the middle.
    const QImage blank = QImage::fromData(members[4].bytes, "PNG");
    // Slide 4 is the black blank, and (960, 540) is the centre of a 1920 by 1080 picture.
    EXPECT_EQ(blank.pixelColor(960, 540), QColor(Qt::black));

    // The PDF of the same slides takes every picture from the cache.
    ExportLog pdfRun;
    const int beforePdf = slideRasterizeCount();
    auto pdf = exportSlides(SlideExportFormat::pdf, requestFor(slides, folder.path(), pdfRun));
    waitFor(pdf);
    const SlideExportResult printed = pdf.result();
    // Must be equal, not just small: the slides and styles are the same, so a single new drawing
    // means the keys differ between the two formats.
    EXPECT_EQ(slideRasterizeCount(), beforePdf);
    // Nothing was drawn this time, so the count of missing pictures has to come along with the
    // cached ones.
    EXPECT_EQ(printed.missingPictures, 2);
    EXPECT_EQ(pdfRun.progress.first(), "Generating PDF presentation...");
    EXPECT_TRUE(pdfRun.progress.contains("Writing PDF to disk..."));
    QPdfDocument document;
    ASSERT_EQ(document.load(printed.path), QPdfDocument::Error::None);
    EXPECT_EQ(document.pageCount(), 7);
    // One point of the PDF page stands for one pixel of the slide, with a tolerance of 1 for
    // rounding.
    EXPECT_NEAR(document.pagePointSize(0).width(), 1920, 1);
    EXPECT_NEAR(document.pagePointSize(0).height(), 1080, 1);
}

TEST(SlideExport, FourByThreePicturesAndIdenticalSlidesDrawnOnce)
{
    QTemporaryDir folder;
    // The current time in the text keeps pictures from earlier exports out of play, so the count
    // below is exactly 1: the first slide is drawn and its two copies reuse the picture.
    CompiledSlide slide{.uniqueId = "x",
                        .text = QStringLiteral("Four by three %1").arg(QDateTime::currentMSecsSinceEpoch())};
    slide.viewMode = "lyrics";
    std::vector<CompiledSlide> slides(3, slide);
    ExportLog run;
    const int before = slideRasterizeCount();
    auto zip = exportSlides(SlideExportFormat::zip, requestFor(slides, folder.path(), run, false));
    waitFor(zip);
    EXPECT_EQ(slideRasterizeCount() - before, 1);
    const auto members = readZip(zip.result().path);
    ASSERT_EQ(members.size(), 3u);
    // The height stays 1080 and the width follows from the shape: 1080 * 4 / 3 = 1440. The last
    // picture is checked, which is one of the reused ones.
    EXPECT_EQ(QImage::fromData(members[2].bytes, "PNG").size(), QSize(1440, 1080));
}

TEST(SlideExport, CancellingLeavesNoFile)
{
    struct Case {
        SlideExportFormat format;
        QString cancelAt;
    };
    // Covers both halves of an export for each format: while slides are rendered, and after that,
    // when the file is about to be written.
    for (const Case& c : {Case{SlideExportFormat::zip, "Rendering slide image 3 of 7..."},
                          Case{SlideExportFormat::zip, "Packaging ZIP archive..."},
                          Case{SlideExportFormat::pdf, "Rendering slide 1 of 7 for PDF..."},
                          Case{SlideExportFormat::pdf, "Writing PDF to disk..."}}) {
        QTemporaryDir folder;
        ExportLog run;
        run.cancelAt = c.cancelAt;
        auto future = exportSlides(c.format, requestFor(everyKindOfSlide(), folder.path(), run));
        waitFor(future);
        // The exception is kept in the future and thrown by result(), not by the wait, so waitFor
        // can stay outside the check.
        EXPECT_THROW(future.result(), ExportCancelledException) << c.cancelAt.toStdString();
        EXPECT_TRUE(filesIn(folder.path()).isEmpty()) << c.cancelAt.toStdString();
        // A cancelled run must tidy up as a finished one does, with the flag off and the progress
        // text empty.
        EXPECT_EQ(run.exporting, std::vector<bool>({true, false}));
        EXPECT_EQ(run.progress.last(), "");
    }
}

TEST(SlideExport, UnwritableFolderFailsWithoutAFile)
{
    QTemporaryDir folder;
    const QString blocker = folder.filePath("file");
    // Creates an empty file, closed again when the temporary object ends. No folder can be made
    // below a regular file, so the export fails even for a user whom folder permissions would not
    // stop.
    QFile(blocker).open(QIODevice::WriteOnly);
    ExportLog run;
    auto future =
        exportSlides(SlideExportFormat::zip, requestFor({everyKindOfSlide()[3]}, blocker + "/sub", run));
    waitFor(future);
    EXPECT_THROW(future.result(), std::runtime_error);
    EXPECT_EQ(run.exporting, std::vector<bool>({true, false}));
}

TEST(SlideExport, PowerPointOpensInLibreOfficeWithOnePagePerSlide)
{
    QTemporaryDir folder;
    ExportLog run;
    auto future = exportSlides(SlideExportFormat::pptx, requestFor(everyKindOfSlide(), folder.path(), run));
    waitFor(future, 120000);
    const SlideExportResult result = future.result();
    EXPECT_TRUE(result.path.endsWith(".pptx"));
    EXPECT_TRUE(run.progress.contains("Writing PowerPoint file to disk..."));

    const QString soffice = QStandardPaths::findExecutable("soffice");
    // The skip comes after the checks on the export itself, so those count on machines without
    // LibreOffice as well.
    if (soffice.isEmpty()) {
        GTEST_SKIP()
            << "LibreOffice is not installed (scripts/setup installs it); the file was not read back";
    }
    QTemporaryDir profile;
    QProcess convert;
    // A profile folder of its own lets the conversion run beside a LibreOffice that is already
    // open, and leaves the user's settings untouched.
    convert.start(soffice, {"-env:UserInstallation=file://" + profile.path(), "--headless", "--norestore",
                            "--convert-to", "pdf", "--outdir", folder.path(), result.path});
    ASSERT_TRUE(convert.waitForFinished(180000));
    // LibreOffice keeps the base name and changes only the ending, so the PDF lies next to the
    // exported file.
    const QString pdfPath = QString(result.path).replace(".pptx", ".pdf");
    QPdfDocument document;
    ASSERT_EQ(document.load(pdfPath), QPdfDocument::Error::None);
    EXPECT_EQ(document.pageCount(), 7);
}

TEST(SlideExport, TallSheetPageIsScaledIntoTheSlideNotDropped)
{
    QTemporaryDir folder;
    ExportLog log;
    // Slide 2 is the page of 800 by 12000 pixels. To be seen whole on a slide 1080 high it must
    // shrink to 0.09 of its size or less.
    SlideExportRequest request = requestFor({everyKindOfSlide()[2]}, folder.path(), log);
    request.sheetMusicStyle.objectFit = "contain";
    auto future = exportSlides(SlideExportFormat::zip, request);
    waitFor(future);
    const auto members = readZip(future.result().path);
    ASSERT_EQ(members.size(), 1u);
    const QImage slide = QImage::fromData(members[0].bytes, "PNG");
    // Notes of the page are drawn down the middle of the slide, from top to bottom.
    int darkRows = 0;
    // Counts the rows that hold at least one dark pixel, looking at every second column and
    // leaving a row at the first hit. The page has 54 staves, each with a filled note, so a page
    // drawn over the height gives far more than a few dark rows.
    for (int y = 0; y < slide.height(); ++y) {
        bool dark = false;
        for (int x = 0; x < slide.width() && !dark; x += 2) {
            dark = qGray(slide.pixel(x, y)) < 100;
        }
        darkRows += dark ? 1 : 0;
    }
    EXPECT_GT(darkRows, 20);
}

namespace {

/// A PDF of `pages` A4 pages, each filled black; `tag` makes the bytes differ.
QByteArray blackPdf(int pages, const QString& tag)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before bytes is returned, because
        // the PDF is complete only once its end has been written to the buffer.
        QPdfWriter writer(&buffer);
        writer.setCreator(tag);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (int i = 0; i < pages; ++i) {
            // A new writer already stands on its first page, so asking for a page each time would
            // put an empty one in front and upset the page count.
            if (i > 0) {
                writer.newPage();
            }
            painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::black);
        }
    }
    return bytes;
}

// Returns the image itself, not PNG bytes; callers pass it through pngOf.
QImage solidPng(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Runs a whole ZIP export and returns its entries. The change function adjusts the request before
// it is moved into the export, and the log can be local because the wait comes before the return.
std::vector<ZipMember> exportZip(const std::vector<CompiledSlide>& slides, const QString& folder,
                                 const std::function<void(SlideExportRequest&)>& change = {})
{
    ExportLog log;
    SlideExportRequest request = requestFor(slides, folder, log);
    if (change) {
        change(request);
    }
    auto future = exportSlides(SlideExportFormat::zip, std::move(request));
    waitFor(future);
    return readZip(future.result().path);
}

} // namespace

TEST(SlideExport, WorkersDrawTheSamePicturesAsTheUiThread)
{
    // Texts of this run only: every slide misses the cache and is drawn on a worker.
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    std::vector<CompiledSlide> slides = everyKindOfSlide();
    for (CompiledSlide& slide : slides) {
        // The fixture's slides are otherwise the same in every test, so pictures from an earlier
        // export would be taken from the cache and no worker would draw them.
        slide.footerText = slide.footerText.value_or(QString()) + QStringLiteral(" ") + run;
    }
    CompiledSlide gradient{.uniqueId = "g", .text = "Gradient " + run};
    gradient.viewMode = "lyrics";
    gradient.brandingNoticeText = QStringLiteral("Used by permission");
    // Adds a gradient, italics and left alignment, which the fixture slides do not set, so these
    // too are compared between the threads.
    gradient.slideStyle =
        SlideStyle{.bgType = BackgroundType::gradient, .isItalic = true, .textAlignment = "left"};
    slides.push_back(gradient);
    CompiledSlide inverted{.uniqueId = "s", .imageBytes = sheetPage(1000, 1400)};
    inverted.viewMode = "images";
    inverted.footerText = "Inverted " + run;
    slides.push_back(inverted);

    QTemporaryDir folder;
    const SheetMusicStyle sheet{.invertColors = true};
    const auto members = exportZip(slides, folder.path(), [&sheet](SlideExportRequest& r) {
        r.encodeThreads = 4;
        r.sheetMusicStyle = sheet;
    });
    ASSERT_EQ(members.size(), slides.size());
    // Pictures are loaded within the call, so the drawing on this thread does not miss one that is
    // still on its way.
    SlideResources resources(SlideResources::Settings{.loading = SlideResources::Loading::Synchronous});
    for (std::size_t i = 0; i < slides.size(); ++i) {
        // QImage compares the format as well as the pixels, so both sides are brought to RGB32.
        // PNG loses nothing, which is why the pictures can be required to be equal and not merely
        // alike.
        const QImage onUi = rasterizeSlide(slides[i], SlideStyle{}, sheet, true, resources)
                                .image.convertToFormat(QImage::Format_RGB32);
        const QImage onWorker =
            QImage::fromData(members[i].bytes, "PNG").convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(onWorker, onUi) << "slide " << i;
    }
}

TEST(SlideExport, SheetMusicIsDrawnFromItsPdfPageWhenAsked)
{
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    // Red for the slide's own picture and black for the PDF page, so one pixel in the middle tells
    // which of the two was drawn.
    CompiledSlide page{.uniqueId = "p", .imageBytes = pngOf(solidPng({800, 600}, Qt::red))};
    page.viewMode = "images";
    page.pdfBytes = blackPdf(2, run);
    // Counted from 0, so this is the second and last page of the two-page PDF.
    page.pdfPageIndex = 1;
    page.totalSlides = 2;
    CompiledSlide otherCount = page;
    otherCount.totalSlides = 3; // the PDF has another number of pages: the slide's own picture

    QTemporaryDir folder;
    const auto drawn =
        exportZip({page, otherCount}, folder.path(), [](SlideExportRequest& r) { r.pdfEnabled = true; });
    ASSERT_EQ(drawn.size(), 2u);
    const QImage fromPdf = QImage::fromData(drawn[0].bytes, "PNG");
    // The page fills the safe box, centred, on white; the slide's red picture is not drawn.
    EXPECT_EQ(fromPdf.pixelColor(960, 540), QColor(Qt::black));
    // An A4 page at most 1080 high is at most about 764 wide (1080 * 210 / 297). Centred, it
    // reaches from about 578 to 1342, so x = 100 lies outside it.
    EXPECT_EQ(fromPdf.pixelColor(100, 540), QColor(Qt::white));
    const QImage fallback = QImage::fromData(drawn[1].bytes, "PNG");
    EXPECT_EQ(fallback.pixelColor(960, 540), QColor(Qt::red));

    // Without the experiment the prepared picture is drawn.
    const auto plain = exportZip({page}, folder.path());
    // The slide still carries its PDF and was drawn black a moment ago, so red here also shows
    // that the two settings do not share a cached picture.
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(QImage::fromData(plain[0].bytes, "PNG").pixelColor(960, 540), QColor(Qt::red));
}

TEST(SlideExport, CancellingAManySlideExportLeavesNothingBehindItsWorkers)
{
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    std::vector<CompiledSlide> slides;
    for (int i = 0; i < 40; ++i) {
        // Each text differs from the others and from those of other runs, so no two slides can
        // share a drawing.
        CompiledSlide slide{.uniqueId = QString::number(i),
                            .text = QStringLiteral("Line %1 of %2").arg(i).arg(run)};
        slide.viewMode = "lyrics";
        slides.push_back(slide);
    }
    for (const SlideExportFormat format : {SlideExportFormat::zip, SlideExportFormat::pdf}) {
        QTemporaryDir folder;
        ExportLog log;
        log.cancelAt = format == SlideExportFormat::zip ? "Rendering slide image 12 of 40..."
                                                        : "Rendering slide 12 of 40 for PDF...";
        SlideExportRequest request = requestFor(slides, folder.path(), log);
        request.encodeThreads = 3;
        const int before = slideRasterizeCount();
        auto future = exportSlides(format, std::move(request));
        waitFor(future);
        EXPECT_THROW(future.result(), ExportCancelledException);
        // The drawings that were running finish unseen; nothing else is drawn or written.
        QDeadlineTimer settle(500);
        // Events keep running for half a second, so a worker that reports late gets its chance to
        // draw or write something before the checks.
        while (!settle.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // An upper limit, not an exact number: some drawings may already be under way when slide
        // 12 is reported, and the PDF run can reuse pictures from the ZIP run before it. Going on
        // to the end would take up to 40.
        EXPECT_LT(slideRasterizeCount() - before, 20);
        EXPECT_TRUE(filesIn(folder.path()).isEmpty());
        EXPECT_EQ(log.exporting, std::vector<bool>({true, false}));
    }
}

namespace {

/// Statuses of the spans named `name` among telemetry lines, in order.
QStringList spanStatuses(const QByteArray& lines, const std::string& name)
{
    QStringList statuses;
    // Calls itself for nested values, which a lambda can do here only through a named
    // std::function captured by reference. A span is thus found at any depth, and a parent's
    // status is listed before those of its children.
    const std::function<void(const Json&)> visit = [&](const Json& node) {
        if (node.is_object()) {
            if (node.contains("name") && node["name"] == name && node.contains("status")) {
                statuses << QString::fromStdString(node["status"].get<std::string>());
            }
            for (const auto& [key, value] : node.items()) {
                visit(value);
            }
        } else if (node.is_array()) {
            for (const Json& value : node) {
                visit(value);
            }
        }
    };
    for (const QByteArray& line : lines.split('\n')) {
        if (!line.trimmed().isEmpty()) {
            // Parsing without exceptions turns a broken line into a value that is neither object
            // nor array, so visit passes over it.
            visit(Json::parse(line.toStdString(), nullptr, false));
        }
    }
    return statuses;
}

} // namespace

TEST(SlideExport, EachRunRecordsItsTelemetrySpan)
{
    // Before start-up the process's telemetry keeps its lines in memory.
    auto* store = dynamic_cast<MemoryTelemetryEventStore*>(&telemetryService().store());
    // The cast gives null for any other kind of store, and the test stops here instead of reading
    // through it.
    ASSERT_TRUE(store);
    // Other tests in the process write to the same stream. Remembering its length and reading from
    // there on leaves just the lines of these two exports.
    const qsizetype before = store->text(TelemetryStream::Diagnostics).size();
    QTemporaryDir folder;
    ExportLog written;
    auto zip =
        exportSlides(SlideExportFormat::zip, requestFor({everyKindOfSlide()[3]}, folder.path(), written));
    waitFor(zip);
    ExportLog cancelled;
    cancelled.cancelAt = "Writing PDF to disk...";
    auto pdf =
        exportSlides(SlideExportFormat::pdf, requestFor({everyKindOfSlide()[3]}, folder.path(), cancelled));
    waitFor(pdf);
    const QByteArray lines = store->text(TelemetryStream::Diagnostics).mid(before);
    // Comparing the whole list checks the number too: one span for each export, with no second one
    // for the cancelled run.
    EXPECT_EQ(spanStatuses(lines, "export.zip"), QStringList{"OK"});
    EXPECT_EQ(spanStatuses(lines, "export.pdf"), QStringList{"CANCELLED"});
}
