// Writing compiled slides into a presentation, checked against the recording twin of the native
// library (CTest points TAMARIND_LIB_PATH at it): which calls a slide makes, with which boxes,
// sizes, colours, stops and transitions.
#include "export/PptxPopulation.h"

#include "export/SharedLibrary.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace vsp;

namespace {

class Recorder {
public:
    Recorder()
        : library_(SharedLibrary::open(qEnvironmentVariable("TAMARIND_LIB_PATH")))
    {
    }
    void reset() { call<void (*)()>("tamarind_recorder_reset")(); }
    /// The calls, without memory traffic, error reads and position look-ups, and without the
    /// sizes of the scratch blocks.
    QStringList calls()
    {
        static const QRegularExpression blocks(QStringLiteral("\\[(\\d+|foreign)\\]"));
        QStringList out;
        const QStringList lines = QString::fromUtf8(call<const char* (*)()>("tamarind_recorder_log")())
                                      .split(u'\n', Qt::SkipEmptyParts);
        for (QString line : lines) {
            if (line.startsWith(u"alloc(") || line.startsWith(u"free(") || line == u"last_error" ||
                line.startsWith(u"slide_index_by_id(")) {
                continue;
            }
            out << line.remove(blocks);
        }
        return out;
    }

private:
    template <typename F> F call(const char* name) { return reinterpret_cast<F>(library_.symbol(name)); }
    SharedLibrary library_;
};

QByteArray picture(const char* format = "PNG")
{
    QImage image(16, 9, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

CompiledSlide lyric(const QString& text = QStringLiteral("Amazing grace"))
{
    CompiledSlide slide{.uniqueId = "l", .text = text};
    slide.viewMode = QStringLiteral("lyrics");
    return slide;
}

CompiledSlide sheetPage()
{
    CompiledSlide slide{.uniqueId = "p", .imageBytes = picture()};
    slide.viewMode = QStringLiteral("images");
    slide.hymnNumber = QStringLiteral("12");
    return slide;
}

struct Population {
    std::vector<CompiledSlide> slides{};
    PptxPreparedContent prepared{};
    SheetMusicStyle sheet{};
    SlideStyle style{};
    bool widescreen = true;
    /// Slides the presentation holds before it is filled.
    int slidesBefore = 0;
};

class PptxPopulationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tamarind::runtime();
        recorder.reset();
    }

    /// The calls the slides make, after the set-up of the file.
    QStringList populate(const Population& p)
    {
        PptxFile file = PptxFile::blank();
        for (int i = 0; i < p.slidesBefore; ++i) {
            file.addSlide();
        }
        recorder.reset();
        populatePptxPresentation(file, p.prepared, p.sheet, p.style, p.slides, p.widescreen);
        slideCount = file.slideCount();
        file.close();
        return recorder.calls();
    }
    static QStringList starting(const QStringList& calls, const QString& prefix)
    {
        QStringList out;
        for (const QString& call : calls) {
            if (call.startsWith(prefix)) {
                out << call;
            }
        }
        return out;
    }

    Recorder recorder;
    std::size_t slideCount = 0;
};

TEST_F(PptxPopulationTest, TextSizeFollowsTheSlideHeightAndIsClamped)
{
    struct Case {
        double fontSize;
        bool isTitle;
        bool widescreen;
        QString size;
        QString box;
    };
    const Case cases[] = {
        {28, false, true, "18.90", "add_textbox(0, 548640, 308610, 8046720, 4526280, \"\", )"},
        {28, true, true, "23.10", "add_textbox(0, 548640, 308610, 8046720, 4526280, \"\", )"},
        {28, false, false, "25.20", "add_textbox(0, 548640, 411480, 8046720, 6035040, \"\", )"},
        {28, true, false, "30.80", "add_textbox(0, 548640, 411480, 8046720, 6035040, \"\", )"},
        {1, false, true, "10.00", "add_textbox(0, 548640, 308610, 8046720, 4526280, \"\", )"},
        {1e7, false, true, "4000.00", "add_textbox(0, 548640, 308610, 8046720, 4526280, \"\", )"},
        {std::nan(""), false, true, "10.00", "add_textbox(0, 548640, 308610, 8046720, 4526280, \"\", )"},
    };
    for (const Case& c : cases) {
        CompiledSlide slide = lyric();
        slide.isTitle = c.isTitle;
        Population p{.slides = {slide}, .widescreen = c.widescreen};
        p.style.fontSize = c.fontSize;
        const QStringList calls = populate(p);
        const QString where =
            QStringLiteral("font %1 title %2 wide %3").arg(c.fontSize).arg(c.isTitle).arg(c.widescreen);
        EXPECT_EQ(calls.first(),
                  QStringLiteral("set_slide_size(9144000, %1)").arg(c.widescreen ? 5143500 : 6858000));
        EXPECT_EQ(starting(calls, "add_textbox("), QStringList{c.box}) << where.toStdString();
        const QStringList runs = starting(calls, "shape_add_run(");
        ASSERT_EQ(runs.size(), 1) << where.toStdString();
        EXPECT_TRUE(runs[0].endsWith("\"Amazing grace\", \"Inter\", " + c.size + ", FFFFFF, 1, 0, null)"))
            << where.toStdString() << ": " << runs[0].toStdString();
    }
}

TEST_F(PptxPopulationTest, ThePictureWinsOverTextAndFitsAsTheSheetStyleSays)
{
    const QByteArray png = picture();
    const QByteArray jpeg = picture("JPG");
    const QString full = "add_image_mem(0, , %1, 0, 0, 9144000, 5143500, )";
    const QString inset = "add_image_mem(0, , %1, 365760, 205740, 8412480, 4732020, )";
    struct Case {
        QString objectFit;
        bool pdfRendered;
        QString box;
    };
    const Case cases[] = {
        {"fill", false, full},     {"Cover", false, full},  {"", false, full},
        {"contain", false, inset}, {"CONTAIN", true, full}, {"fitWidth", false, inset},
    };
    for (const Case& c : cases) {
        CompiledSlide slide = sheetPage();
        slide.text = QStringLiteral("also has text");
        Population p{.slides = {slide}};
        p.sheet.objectFit = c.objectFit;
        p.prepared.pictureKeys[0] = "recolor:x";
        p.prepared.preparedPictures.insert("recolor:x", jpeg);
        if (c.pdfRendered) {
            p.prepared.pdfRenderedSlides.insert(0);
        }
        const QStringList calls = populate(p);
        EXPECT_EQ(starting(calls, "add_image_mem("), QStringList{c.box.arg(jpeg.size())})
            << c.objectFit.toStdString();
        EXPECT_TRUE(starting(calls, "add_textbox(").isEmpty()) << c.objectFit.toStdString();
    }

    // A title slide keeps its own picture; a slide whose key has no prepared picture too.
    CompiledSlide title = sheetPage();
    title.isTitle = true;
    Population p{.slides = {title, sheetPage()}};
    p.prepared.pictureKeys = {{0, "recolor:x"}, {1, "recolor:missing"}};
    p.prepared.preparedPictures.insert("recolor:x", jpeg);
    const QStringList calls = populate(p);
    EXPECT_EQ(starting(calls, "add_image_mem("),
              QStringList({full.arg(png.size()), full.arg(png.size()).replace("(0,", "(1,")}));

    // 4:3 inset box.
    Population narrow{.slides = {sheetPage()}, .widescreen = false};
    narrow.sheet.objectFit = "contain";
    EXPECT_EQ(
        starting(populate(narrow), "add_image_mem("),
        QStringList{
            QStringLiteral("add_image_mem(0, , %1, 365760, 274320, 8412480, 6309360, )").arg(png.size())});
}

TEST_F(PptxPopulationTest, PicturesOfOtherFormatsAreConvertedAndBrokenOnesGiveWayToText)
{
    const QByteArray png = picture();
    const QByteArray jpeg = picture("JPG");
    QByteArray badCrc = png;
    const qsizetype data = badCrc.indexOf("IDAT") + 6;
    badCrc[data] = char(badCrc[data] ^ 0x01);
    // Each of these starts like a PNG or JPEG and would reach the file as it is: they are left
    // out, and the slide shows its text.
    const std::pair<const char*, QByteArray> broken[] = {
        {"not a picture at all", "not a picture at all"},
        {"PNG header alone", png.left(33)},
        {"PNG cut before IEND", png.left(png.size() - 12)},
        {"PNG with a bad CRC", badCrc},
        {"JPEG cut before EOI", jpeg.left(jpeg.size() - 2)},
        {"JPEG cut in its scan", jpeg.left(jpeg.size() - 40)},
    };
    CompiledSlide bmp = lyric("bmp caption");
    bmp.imageBytes = picture("BMP");
    Population p{.slides = {bmp}};
    for (const auto& [what, bytes] : broken) {
        CompiledSlide slide = lyric(QString::fromUtf8(what));
        slide.imageBytes = bytes;
        p.slides.push_back(slide);
    }
    const QStringList calls = populate(p);
    const QStringList images = starting(calls, "add_image_mem(");
    ASSERT_EQ(images.size(), 1);
    EXPECT_TRUE(images[0].startsWith("add_image_mem(0, ")) << images[0].toStdString();
    const QStringList runs = starting(calls, "shape_add_run(");
    ASSERT_EQ(runs.size(), qsizetype(std::size(broken)));
    for (std::size_t i = 0; i < std::size(broken); ++i) {
        EXPECT_TRUE(runs[qsizetype(i)].contains(QStringLiteral("\"%1\"").arg(broken[i].first)))
            << runs[qsizetype(i)].toStdString();
    }

    // A damaged background picture is left out the same way.
    QTemporaryDir dir;
    const QString cut = dir.filePath(QStringLiteral("cut.png"));
    {
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png.left(png.size() - 12));
    }
    CompiledSlide onCutBackground = lyric();
    onCutBackground.customBgImageUrl = cut;
    EXPECT_TRUE(starting(populate(Population{.slides = {onCutBackground}}), "set_slide_bg_image(").isEmpty());
}

TEST_F(PptxPopulationTest, TextColourIsReadableOnBlackoutAndWhiteoutSlides)
{
    struct Case {
        std::optional<QString> background;
        QString textColour;
        QString expected;
    };
    const Case cases[] = {
        {"000000", "#000000", "FFFFFF"},      {"000000", "", "FFFFFF"},       {"#000000", "ff0000", "FF0000"},
        {"FFFFFF", "ffffff", "000000"},       {"white", "", "000000"},        {"FFFFFF", "123456", "123456"},
        {std::nullopt, "", "FFFFFF"},         {"1E3A8A", "000000", "000000"}, {"1E3A8A", "#ABC", "AABBCC"},
        {"1E3A8A", "not a colour", "FFFFFF"},
    };
    for (const Case& c : cases) {
        CompiledSlide slide = lyric();
        slide.customBgColorHex = c.background;
        Population p{.slides = {slide}};
        p.style.textColorHex = c.textColour;
        const QStringList runs = starting(populate(p), "shape_add_run(");
        ASSERT_EQ(runs.size(), 1);
        EXPECT_TRUE(runs[0].contains(", 18.90, " + c.expected + ", "))
            << c.background.value_or("none").toStdString() << " / " << c.textColour.toStdString() << ": "
            << runs[0].toStdString();
    }
}

TEST_F(PptxPopulationTest, HexColoursReadThreeSixAndEightDigits)
{
    struct Case {
        QString text;
        uint32_t fallback;
        uint32_t expected;
    };
    const Case cases[] = {
        {"ABC", 0, 0xAABBCC},
        {"80FF0000", 0, 0xFF0000},
        {" #12ab3C ", 0, 0x12AB3C},
        {"##123456", 0, 0x123456},
        {"GGGGGG", 7, 7},
        {"0x1234", 7, 7},
        {"", 0xE2E8F0, 0xE2E8F0},
        {"12345", 7, 7},
        {"+12345", 7, 7},
        {"FFFFFFFFF", 7, 7},
        {"ab", 7, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pptx::hexToRgb24(c.text, c.fallback), c.expected) << c.text.toStdString();
    }
}

TEST_F(PptxPopulationTest, GradientsKeepEightStopsInRangeAndNeedTwo)
{
    CompiledSlide slide = lyric();
    SlideStyle style;
    style.bgType = BackgroundType::gradient;
    style.gradientType = GradientType::radial;
    style.gradientAngle = 44.5;
    style.gradientStops.clear();
    for (int i = 0; i < 10; ++i) {
        style.gradientStops.push_back(
            {.colorHex = QStringLiteral("0000%1").arg(i, 2, 10, QChar('0')), .position = -0.25 + i * 0.17});
    }
    slide.slideStyle = style;

    SlideStyle single = style;
    single.gradientType = GradientType::sweep;
    single.gradientAngle = -90.4;
    single.gradientStops = {{.colorHex = "#ABC", .position = 0.5}};
    CompiledSlide singleStop = lyric();
    singleStop.slideStyle = single;

    SlideStyle none = single;
    none.gradientType = GradientType::linear;
    none.gradientStops.clear();
    none.gradientStartHex = "112233";
    none.gradientEndHex = "zzz";
    CompiledSlide startEnd = lyric();
    startEnd.slideStyle = none;

    const QStringList calls = populate(Population{.slides = {slide, singleStop, startEnd}});
    EXPECT_EQ(starting(calls, "set_slide_bg_gradient_ex("),
              QStringList(
                  {"set_slide_bg_gradient_ex(0, 1, 0, 45, , , 8: 0=000000 0=000001 9000=000002 26000=000003 "
                   "43000=000004 60000=000005 77000=000006 94000=000007)",
                   "set_slide_bg_gradient_ex(1, 0, 0, -90, , , 2: 50000=AABBCC 100000=AABBCC)",
                   "set_slide_bg_gradient_ex(2, 0, 0, -90, , , 2: 0=112233 100000=000000)"}));
}

TEST_F(PptxPopulationTest, TransitionsMapToTheirCodesOptionsSpeedsAndTiming)
{
    struct Case {
        QString type;
        QString direction = "left";
        QString orientation = "vertical";
        QString inOut = "out";
        bool throughBlack = false;
        QString speed = "med";
        std::optional<pptx::TransitionCall> expected{};
    };
    using T = pptx::TransitionCall;
    const Case cases[] = {
        {.type = "none"},
        {.type = "fade", .expected = T{.type = 1}},
        {.type = "fade",
         .throughBlack = true,
         .speed = "slow",
         .expected = T{.type = 1, .speed = 2, .options = "thruBlk"}},
        {.type = "cut",
         .throughBlack = true,
         .speed = "fast",
         .expected = T{.type = 5, .speed = 0, .options = "thruBlk"}},
        {.type = "push", .expected = T{.type = 2, .options = "l"}},
        {.type = "push", .direction = "right", .expected = T{.type = 2, .options = "r"}},
        {.type = "wipe", .direction = "up", .expected = T{.type = 3, .options = "u"}},
        {.type = "wipe", .direction = "sideways", .speed = "Slow", .expected = T{.type = 3, .options = "d"}},
        {.type = "split",
         .orientation = "horizontal",
         .inOut = "in",
         .expected = T{.type = 4, .options = "horz:in"}},
        {.type = "split", .expected = T{.type = 4, .options = "vert:out"}},
        {.type = "zoom", .inOut = "in", .expected = T{.type = 8, .options = "in"}},
        {.type = "zoom", .inOut = "sideways", .expected = T{.type = 8, .options = "out"}},
        {.type = "blinds", .orientation = "horizontal", .expected = T{.type = 10, .options = "horz"}},
        {.type = "checker", .expected = T{.type = 11, .options = "vert"}},
        {.type = "circle", .expected = T{.type = 12}},
        {.type = "dissolve", .expected = T{.type = 13}},
        {.type = "newsflash", .expected = T{.type = 14}},
        {.type = "plus", .expected = T{.type = 15}},
        {.type = "random", .expected = T{.type = 16}},
        {.type = "wedge", .expected = T{.type = 17}},
        {.type = "diamond", .expected = T{.type = 18}},
        {.type = "morph"},
    };
    for (const Case& c : cases) {
        CompiledSlide slide = lyric();
        slide.transitionType = c.type;
        slide.transitionDirection = c.direction;
        slide.transitionOrientation = c.orientation;
        slide.transitionInOut = c.inOut;
        slide.transitionThroughBlack = c.throughBlack;
        slide.transitionSpeed = c.speed;
        EXPECT_EQ(pptx::transitionFor(slide), c.expected) << c.type.toStdString();
    }

    // No transition, or a type the format has no name for: nothing, unless the slide advances by
    // itself or not on click; then a cut carries the timing.
    CompiledSlide unknown = lyric();
    unknown.transitionType = "morph";
    CompiledSlide timedNone = lyric();
    timedNone.advanceOnTime = true;
    timedNone.advanceTimeSec = 0.25;
    CompiledSlide timed = unknown;
    timed.advanceOnTime = true;
    timed.advanceTimeSec = 5;
    CompiledSlide noClick = unknown;
    noClick.advanceOnClick = false;
    CompiledSlide huge = lyric();
    huge.transitionType = "fade";
    huge.advanceOnTime = true;
    huge.advanceTimeSec = 1e12;
    CompiledSlide untimed = huge;
    untimed.advanceOnTime = false;
    const QStringList calls =
        populate(Population{.slides = {unknown, timed, noClick, huge, untimed, timedNone}});
    EXPECT_EQ(
        starting(calls, "set_transition_ex("),
        QStringList({"set_transition_ex(1, 5, 1, null, 1, 5000)", "set_transition_ex(2, 5, 1, null, 0, 0)",
                     "set_transition_ex(3, 1, 1, null, 1, 2147483647)",
                     "set_transition_ex(4, 1, 1, null, 1, 0)", "set_transition_ex(5, 5, 1, null, 1, 250)"}));
}

TEST_F(PptxPopulationTest, ABlankPresentationsEmptySlideBecomesTheFirstSlide)
{
    const std::vector<CompiledSlide> slides = {lyric("one"), lyric("two"), lyric("three")};
    QStringList calls = populate(Population{.slides = slides, .slidesBefore = 1});
    EXPECT_EQ(slideCount, 3u);
    EXPECT_EQ(starting(calls, "add_slide(").size(), 2);

    populate(Population{.slides = slides});
    EXPECT_EQ(slideCount, 3u);
    populate(Population{.slides = slides, .slidesBefore = 2});
    EXPECT_EQ(slideCount, 5u) << "a presentation that holds more than one slide is added to";
    populate(Population{.slides = {}, .slidesBefore = 1});
    EXPECT_EQ(slideCount, 1u);
}

TEST_F(PptxPopulationTest, BrandingAndFooterLinesSitAtTheBottomExceptOnTitleSlides)
{
    CompiledSlide lyrics = lyric();
    lyrics.footerText = "End of Verse 1";
    lyrics.brandingNoticeText = "Printed by permission";
    CompiledSlide title = lyrics;
    title.isTitle = true;
    CompiledSlide page = sheetPage();
    page.footerText = "End of Song";
    CompiledSlide emptyFooter = lyric();
    emptyFooter.footerText = "";

    Population wide{.slides = {lyrics, title, page, emptyFooter}};
    const QStringList calls = populate(wide);
    EXPECT_EQ(starting(calls, "add_textbox("),
              QStringList({"add_textbox(0, 548640, 308610, 8046720, 4526280, \"\", )",
                           "add_textbox(0, 274320, 4701159, 6217920, 308610, \"\", )",
                           "add_textbox(0, 274320, 4701159, 8595360, 308610, \"\", )",
                           "add_textbox(1, 548640, 308610, 8046720, 4526280, \"\", )",
                           "add_textbox(2, 274320, 4701159, 8595360, 308610, \"\", )",
                           "add_textbox(3, 548640, 308610, 8046720, 4526280, \"\", )"}));
    const QStringList runs = starting(calls, "shape_add_run(");
    ASSERT_EQ(runs.size(), 6);
    EXPECT_TRUE(runs[1].endsWith("\"Printed by permission\", \"Georgia\", 10.00, E2E8F0, 0, 0, null)"));
    EXPECT_TRUE(runs[2].endsWith("\"End of Verse 1\", \"Georgia\", 14.00, E2E8F0, 0, 0, null)"));
    EXPECT_TRUE(runs[4].endsWith("\"End of Song\", \"Georgia\", 14.00, 0F172A, 0, 0, null)"));
    const QStringList aligns = starting(calls, "shape_set_text_align_by_id(");
    ASSERT_EQ(aligns.size(), 6);
    EXPECT_TRUE(aligns[1].endsWith("\"l\", \"b\")"));
    EXPECT_TRUE(aligns[2].endsWith("\"r\", \"b\")"));

    // 4:3 lines; inverted sheet music and a footer colour of the style.
    Population narrow{.slides = {page}, .widescreen = false};
    narrow.sheet.invertColors = true;
    EXPECT_EQ(starting(populate(narrow), "add_textbox("),
              QStringList{"add_textbox(0, 274320, 6268212, 8595360, 411480, \"\", )"});
    Population inverted{.slides = {page}};
    inverted.sheet.invertColors = true;
    EXPECT_TRUE(starting(populate(inverted), "shape_add_run(")[0].contains(", 14.00, E2E8F0, "));
    Population styled{.slides = {page}};
    styled.style.footerTextColorHex = "#123456";
    EXPECT_TRUE(starting(populate(styled), "shape_add_run(")[0].contains(", 14.00, 123456, "));
}

TEST_F(PptxPopulationTest, BackgroundsFollowToneThenPictureThenStyleAndSheetMusicLiesOnItsPaper)
{
    QTemporaryDir dir;
    const QByteArray png = picture();
    const QString localFile = dir.filePath("bg.png");
    {
        QFile file(localFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
    }
    SlideStyle gradient;
    gradient.bgType = BackgroundType::gradient;
    SlideStyle webPicture;
    webPicture.bgType = BackgroundType::image;
    webPicture.bgImageUrl = "https://pictures.test/bg.jpg";
    SlideStyle solid;
    solid.bgHex = "334455";

    CompiledSlide black = lyric();
    black.customBgColorHex = "000000";
    black.customBgImageUrl = localFile;
    CompiledSlide white = lyric();
    white.customBgColorHex = "FFFFFF";
    CompiledSlide local = lyric();
    local.customBgImageUrl = localFile;
    CompiledSlide notDownloaded = lyric();
    notDownloaded.customBgImageUrl = "https://pictures.test/missing.png";
    CompiledSlide share = lyric();
    share.customBgImageUrl = "//fileserver/share/bg.png";
    CompiledSlide styled = lyric();
    styled.slideStyle = webPicture;
    CompiledSlide customColour = lyric();
    customColour.slideStyle = solid;
    customColour.customBgColorHex = "abcdef";
    CompiledSlide page = sheetPage();
    page.slideStyle = gradient;
    CompiledSlide titlePage = page;
    titlePage.isTitle = true;

    Population p{
        .slides = {black, white, local, notDownloaded, share, styled, customColour, page, titlePage}};
    p.prepared.downloadedBackgrounds.insert("https://pictures.test/bg.jpg", picture("JPG"));
    p.sheet.bgRed = 250.9;
    p.sheet.bgGreen = 300;
    p.sheet.bgBlue = -4;
    const QStringList calls = populate(p);
    const QStringList backgrounds = starting(calls, "set_slide_bg_");
    EXPECT_EQ(backgrounds,
              QStringList({"set_slide_bg_solid(0, 000000)", "set_slide_bg_solid(1, FFFFFF)",
                           QStringLiteral("set_slide_bg_image(2, , %1, 00000000)").arg(png.size()),
                           QStringLiteral("set_slide_bg_image(5, , %1, 00000000)").arg(picture("JPG").size()),
                           "set_slide_bg_solid(6, ABCDEF)", "set_slide_bg_solid(7, FAFF00)",
                           "set_slide_bg_gradient_ex(8, 0, 0, 90, , , 2: 0=1E1B4B 100000=311042)"}));
}

TEST_F(PptxPopulationTest, NotesAreWrittenWhenThereAreAny)
{
    CompiledSlide withNotes = lyric();
    withNotes.notes = "Sing slowly, then kneel";
    const QStringList calls = populate(Population{.slides = {lyric(), withNotes}});
    EXPECT_EQ(starting(calls, "set_notes("), QStringList{"set_notes(1, \"Sing slowly, then kneel\")"});
}

} // namespace
