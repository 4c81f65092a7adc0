// Writes pictures of typical slides for a person to look at: set VSP_SLIDE_SCREENS_DIR to a
// folder and the five slides are saved there as PNG. Without it the slides are still drawn and
// checked to be complete, so the drawing paths stay exercised.

#include "SlideTestSupport.h"
#include "render/SlideThumbnailCache.h"

#include <QDir>
#include <gtest/gtest.h>

namespace vsp {
namespace {

// Fields left unset here keep the SlideStyle defaults, so the picture also shows what a mostly
// default style looks like. The two stops sit at 0.0 and 1.0 and so cover the whole run of the 135
// degree gradient.
SlideStyle lyricsStyle()
{
    SlideStyle style;
    style.bgType = BackgroundType::gradient;
    style.gradientType = GradientType::linear;
    style.gradientAngle = 135.0;
    style.gradientStops = {{.colorHex = QStringLiteral("1E1B4B"), .position = 0.0},
                           {.colorHex = QStringLiteral("311042"), .position = 1.0}};
    style.fontFamily = QStringLiteral("Inter");
    style.fontSize = 28.0;
    return style;
}

// `file` points to a string literal, which lives as long as the program, so a Screen can be copied
// or outlive the list it came from. The name serves both as the file name inside the output folder
// and as the label in failure messages.
struct Screen {
    const char* file;
    SlideComposition slide;
};

// Builds the whole set afresh on every call, including drawing and encoding the pictures. Drawing
// the sheet-music page needs fonts, so a QGuiApplication must exist before this is called.
std::vector<Screen> screens()
{
    // The footer is filled in on purpose: if a title slide did draw it, the sentence would stand
    // out in the saved picture. No assertion looks for it.
    SlideComposition title{.slideId = QStringLiteral("hymn_205_title"),
                           .isTitle = true,
                           .viewMode = QStringLiteral("lyrics"),
                           .text = QStringLiteral("205\nPraise to the Lord, the Almighty"),
                           .footerText = QStringLiteral("never drawn on a title slide"),
                           .slideStyle = [] {
                               // A lambda called on the spot lets the style be filled field by
                               // field inside the designated initializer, with the other fields
                               // left at their defaults.
                               SlideStyle s;
                               s.bgHex = QStringLiteral("181825");
                               s.fontFamily = QStringLiteral("Playfair Display");
                               return s;
                           }()};

    // Text, footer and branding notice are all set, so this one picture shows how the three share
    // the space of a slide. The text holds four lines, parted by newlines.
    SlideComposition lyrics{.slideId = QStringLiteral("hymn_205_lyric_1"),
                            .viewMode = QStringLiteral("lyrics"),
                            .text =
                                QStringLiteral("Praise to the Lord, the Almighty,\nthe King of creation!\n"
                                               "O my soul, praise him,\nfor he is thy health and salvation!"),
                            .footerText = QStringLiteral("Verse 1 of 4"),
                            .brandingNoticeText = QStringLiteral("CCLI Song 43349 · Licence 1234567"),
                            .slideStyle = lyricsStyle()};

    // Dark background (15, 23, 42) with light ink (241, 245, 249), used with `invertColors`
    // because the test page itself is black on white.
    SheetMusicStyle night{.bgRed = 15,
                          .bgGreen = 23,
                          .bgBlue = 42,
                          .inkRed = 241,
                          .inkGreen = 245,
                          .inkBlue = 249,
                          .contrast = 1.0,
                          .invertColors = true,
                          .objectFit = QStringLiteral("contain")};
    // The page travels inside the slide as PNG bytes, so neither a file nor a network is needed.
    SlideComposition sheet{.slideId = QStringLiteral("hymn_205_img_1"),
                           .viewMode = QStringLiteral("images"),
                           .footerText = QStringLiteral("End of Verse 1"),
                           .brandingNoticeText = QStringLiteral("© Tessaline Music. Used by permission."),
                           .sheetMusicStyle = night,
                           .imageBytes = test::pngBytes(test::sheetMusicPage()),
                           .imageFit = QStringLiteral("contain")};

    // A copy keeps the footer, the notice and the already encoded page. Only the id and the style
    // are replaced, so any difference between the two saved pictures comes from the night colours.
    SlideComposition sheetPlain = sheet;
    sheetPlain.slideId = QStringLiteral("hymn_205_img_2");
    sheetPlain.sheetMusicStyle = SheetMusicStyle{.objectFit = QStringLiteral("contain")};

    // Three unevenly spaced stops around a corner instead of the centre: the middle colour lies at
    // 0.45, so a mistake in stop order or alignment is easy to see.
    SlideStyle radial;
    radial.bgType = BackgroundType::gradient;
    radial.gradientType = GradientType::radial;
    radial.gradientRadialAlignment = QStringLiteral("topLeft");
    radial.gradientStops = {{.colorHex = QStringLiteral("F59E0B"), .position = 0.0},
                            {.colorHex = QStringLiteral("B91C1C"), .position = 0.45},
                            {.colorHex = QStringLiteral("1E1B4B"), .position = 1.0}};
    radial.textAlignment = QStringLiteral("left");
    radial.fontFamily = QStringLiteral("Montserrat");
    SlideComposition gradient{.slideId = QStringLiteral("text_1"),
                              .viewMode = QStringLiteral("custom"),
                              .text = QStringLiteral("Welcome\nPlease silence your phones"),
                              .footerText = QStringLiteral("Sunday Service"),
                              .slideStyle = radial};

    SlideStyle customStyle;
    customStyle.fontFamily = QStringLiteral("Lora");
    // A new QImage has undefined pixels. The gradient below fills the full 800 by 600 area before
    // anything else is drawn.
    QImage photo(800, 600, QImage::Format_RGB32);
    {
        // The painter has a block of its own so that it is finished before `photo` is encoded
        // further down.
        QPainter p(&photo);
        QLinearGradient sky(0, 0, 0, 600);
        // QColor ignores the alpha byte of a QRgb value, so these six-digit numbers give opaque
        // colours.
        sky.setColorAt(0, QColor(0x38BDF8));
        sky.setColorAt(1, QColor(0xFDE68A));
        p.fillRect(photo.rect(), sky);
        p.setBrush(QColor(0x166534));
        p.setPen(Qt::NoPen);
        // The centre lies below the picture: with y 720 and a vertical radius of 300 the ellipse
        // starts at 420, so only its top 180 rows show as a hill above the edge at 600.
        p.drawEllipse(QPointF(250, 720), 500, 300);
        p.setBrush(QColor(0xFACC15));
        p.drawEllipse(QPointF(620, 140), 70, 70);
    }
    // Every element stays inside the unit square; the last one, for example, ends at 0.86 + 0.1 =
    // 0.96 both ways. The first image carries its picture as a data URL, while the second is given
    // no path, and the test still expects the slide to be complete.
    SlideComposition custom{
        .slideId = QStringLiteral("custom_1"),
        .viewMode = QStringLiteral("custom"),
        .customGradientStartHex = QStringLiteral("0F172A"),
        .customGradientEndHex = QStringLiteral("334155"),
        .slideStyle = customStyle,
        .elements = std::vector<SlideElementData>{
            TextElementData{.id = QStringLiteral("txt_1"),
                            .x = 0.05,
                            .y = 0.08,
                            .width = 0.9,
                            .height = 0.18,
                            .text = QStringLiteral("Harvest Thanksgiving"),
                            .fontSize = 96.0},
            ImageElementData{.id = QStringLiteral("img_1"),
                             .x = 0.08,
                             .y = 0.34,
                             .width = 0.4,
                             .height = 0.5,
                             .imagePath = test::dataUrl(photo),
                             .borderRadius = 24.0,
                             .borderWidth = 6.0,
                             .borderColorHex = QStringLiteral("F8FAFC")},
            TextElementData{
                .id = QStringLiteral("txt_2"),
                .x = 0.52,
                .y = 0.34,
                .width = 0.42,
                .height = 0.5,
                .text = QStringLiteral("Bring your gifts to the table\nby the door before the service."),
                .fontSize = 44.0,
                .textColorHex = QStringLiteral("FDE68A"),
                .isBold = false,
                .textAlignment = QStringLiteral("left")},
            ImageElementData{.id = QStringLiteral("img_2"),
                             .x = 0.86,
                             .y = 0.86,
                             .width = 0.1,
                             .height = 0.1,
                             .borderWidth = 2.0,
                             .borderColorHex = QStringLiteral("94A3B8")},
        }};

    // The order here is also the order of the rows in the thumbnail strip.
    return {{"title_slide.png", title},       {"lyrics_slide.png", lyrics},
            {"sheet_music_slide.png", sheet}, {"sheet_music_plain.png", sheetPlain},
            {"gradient_slide.png", gradient}, {"custom_slide.png", custom}};
}

TEST(SlideScreens, DrawsTheTypicalSlides)
{
    // With synchronous loading a slide can be required to be complete on its first render, without
    // waiting or drawing again.
    SlideResources resources(test::synchronous());
    // An unset variable and an empty one both give an empty string, and both turn saving off.
    const QString folder = qEnvironmentVariable("VSP_SLIDE_SCREENS_DIR");
    if (!folder.isEmpty()) {
        // Creates missing parent folders too. If the folder cannot be made, the saves below fail
        // and report it.
        QDir().mkpath(folder);
    }
    for (const Screen& screen : screens()) {
        const RenderedSlide rendered = renderSlideImage(screen.slide, {1920, 1080}, resources);
        // A null image ends the test, since nothing after it could work. An incomplete slide is
        // only recorded, so its picture is still saved and can be looked at.
        ASSERT_FALSE(rendered.image.isNull()) << screen.file;
        EXPECT_TRUE(rendered.complete) << screen.file;
        if (!folder.isEmpty()) {
            EXPECT_TRUE(rendered.image.save(QDir(folder).filePath(QString::fromLatin1(screen.file))));
        }
    }

    // The same slides as film-strip thumbnails, 120 pixels wide and at twice the density.
    SlideThumbnailCache cache;
    const std::vector<Screen> all = screens();
    // Width: 10 margin, 120 for the small thumbnail, 20 gap, 240 for the sharp one and 10 margin
    // make 400. Height: 145 per row plus 10, so six slides need 880.
    QImage strip(2 * 10 + 120 + 10 + 240 + 10, int(all.size()) * (135 + 10) + 10,
                 QImage::Format_ARGB32_Premultiplied);
    strip.fill(0xFF2A2A2Eu);
    QPainter p(&strip);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Row 5 starts at 735 and its 135 pixel picture ends at 870, which leaves the 10 pixel
        // margin at the bottom.
        const double top = 10.0 + double(i) * 145.0;
        // Both sizes keep the 16:9 shape of the full slide: 120 by 67.5 here and 240 by 135 below.
        EXPECT_TRUE(cache.paint(p, QRectF(10, top, 120, 67.5), all[i].slide, resources).complete);
        const RenderedSlide sharp = cache.thumbnail(all[i].slide, {240, 135}, resources);
        p.drawImage(QPointF(150, top), sharp.image);
    }
    p.end();
    // Each slide is asked for at two sizes and must leave one entry for each, so six slides give
    // 12. Entries shared between slides or sizes, or dropped on the way, would lower the count.
    EXPECT_EQ(cache.count(), int(all.size()) * 2);
    if (!folder.isEmpty()) {
        EXPECT_TRUE(strip.save(QDir(folder).filePath(QStringLiteral("thumbnails.png"))));
    }
}

} // namespace
} // namespace vsp
