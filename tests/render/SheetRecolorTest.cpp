/*
 * Checks how sheet music pictures are recoloured. A style gives paper, ink and contrast; these
 * become a 4 x 5 matrix that replaces each pixel by its brightness, stretched between ink and
 * paper, and leaves alpha alone. The tests go from the matrix numbers through applying it to
 * pixels up to the functions taking whole images or encoded bytes. Expected values are worked out
 * again here by the same formula instead of being stored.
 */
#include "render/SheetRecolor.h"

#include "SlideTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cmath>
#include <gtest/gtest.h>

namespace vsp {
namespace {

QImage decode(const QByteArray& bytes) { return QImage::fromData(bytes); }

/// Five test pixels: paper, ink, mid grey, a colour and a translucent grey.
QImage samplePicture()
{
    QImage image(5, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 255, 255, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 255));
    image.setPixel(2, 0, qRgba(128, 128, 128, 255));
    image.setPixel(3, 0, qRgba(200, 40, 90, 255));
    image.setPixel(4, 0, qRgba(60, 60, 60, 100));
    return image;
}

// The weights add up to 1, so a grey keeps its value; the colour pixel (200, 40, 90) gives 42.52 +
// 28.608 + 6.498 = 77.626, rounded to 78.
int luma(QRgb p) { return int(std::round(0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p))); }

// The matrix is stored row by row with five entries each, the fifth being the offset. Index 4 is
// therefore the red offset, 11 the green weight in the blue row and 14 the blue offset.
TEST(RecolorMatrix, HasTheLumaRowsAndClampedOffsets)
{
    const ColorMatrix m = getRecolorMatrix(0xFFFFFFFFu, 0xFF000000u, 1.0);
    const ColorMatrix expected = {0.2126, 0.7152, 0.0722, 0, 0, //
                                  0.2126, 0.7152, 0.0722, 0, 0, //
                                  0.2126, 0.7152, 0.0722, 0, 0, //
                                  0,      0,      0,      1, 0};
    for (int i = 0; i < 20; ++i) {
        EXPECT_NEAR(m[i], expected[i], 1e-12) << i;
    }
    // Paper 20/40/60, ink 220/200/180, contrast 0.5: d = (paper - ink) / 255 per channel and
    // offset d * (1 - contrast) * 128 + ink.
    const ColorMatrix n = getRecolorMatrix(qRgb(20, 40, 60), qRgb(220, 200, 180), 0.5);
    const double dr = (20 - 220) / 255.0;
    const double db = (60 - 180) / 255.0;
    EXPECT_NEAR(n[0], dr * 0.5 * 0.2126, 1e-12);
    // In numbers: -200 / 255 * 0.5 * 128 + 220 is about 169.8, inside the range and so not
    // clamped.
    EXPECT_NEAR(n[4], dr * 0.5 * 128 + 220, 1e-9);
    EXPECT_NEAR(n[11], db * 0.5 * 0.7152, 1e-12);
    EXPECT_NEAR(n[14], db * 0.5 * 128 + 180, 1e-9);
    // Offsets outside 0..255 are clamped.
    EXPECT_DOUBLE_EQ(getRecolorMatrix(qRgb(20, 40, 60), qRgb(220, 200, 180), 1.5)[4], 255.0);
    EXPECT_DOUBLE_EQ(getRecolorMatrix(0xFFFFFFFFu, 0xFF000000u, 2.0)[4], 0.0);
    EXPECT_DOUBLE_EQ(getRecolorMatrix(qRgb(0, 0, 0), qRgb(255, 255, 255), 0.0)[4], 127.0);
}

// Channels are rounded first and then limited to a byte: 22.5 goes up to 23, 249.49 down to 249,
// 300 becomes 255 and -4 becomes 0. The contrast goes in unrounded.
TEST(RecolorMatrix, ComesFromTheStylesRoundedOpaqueColours)
{
    const SheetMusicStyle style{.bgRed = 15.4,
                                .bgGreen = 22.5,
                                .bgBlue = 300,
                                .inkRed = -4,
                                .inkGreen = 245,
                                .inkBlue = 249.49,
                                .contrast = 1.3};
    EXPECT_EQ(sheetPaperColor(style), qRgb(15, 23, 255));
    EXPECT_EQ(sheetInkColor(style), qRgb(0, 245, 249));
    EXPECT_EQ(sheetRecolorMatrix(style), getRecolorMatrix(qRgb(15, 23, 255), qRgb(0, 245, 249), 1.3));
}

TEST(RecolorMatrix, GreyLumaWithWhitePaperAndInvertedWithBlackPaper)
{
    const QImage picture = samplePicture();
    const QImage grey = applyColorMatrix(picture, getRecolorMatrix(0xFFFFFFFFu, 0xFF000000u, 1.0));
    const QImage inverted = applyColorMatrix(picture, getRecolorMatrix(0xFF000000u, 0xFFFFFFFFu, 1.0));
    ASSERT_EQ(grey.format(), QImage::Format_ARGB32);
    for (int x = 0; x < picture.width(); ++x) {
        const QRgb in = picture.pixel(x, 0);
        const int l = luma(in);
        EXPECT_EQ(grey.pixel(x, 0), qRgba(l, l, l, qAlpha(in))) << x;
        // Rounding after the inversion gives the same number as inverting the rounded brightness:
        // 255 - 77.626 is 177.374, so 177, and 255 - 78 is also 177.
        EXPECT_EQ(inverted.pixel(x, 0), qRgba(255 - l, 255 - l, 255 - l, qAlpha(in))) << x;
    }
}

// A picture handed over with std::move and held by nobody else is changed in its own buffer, which
// saves a copy. If the caller still holds it, a new buffer is needed. constBits() is used for
// comparing because bits() would itself detach a shared picture.
TEST(RecolorMatrix, RecoloursAnUnsharedPictureInPlaceAndLeavesASharedOneAlone)
{
    const ColorMatrix invert = getRecolorMatrix(0xFF000000u, 0xFFFFFFFFu, 1.0);
    const QImage shared = samplePicture();
    const QImage out = applyColorMatrix(shared, invert);
    EXPECT_EQ(shared, samplePicture());
    EXPECT_NE(out.constBits(), shared.constBits());

    QImage own = samplePicture();
    const uchar* bits = own.constBits();
    const QImage inPlace = applyColorMatrix(std::move(own), invert);
    EXPECT_EQ(inPlace.constBits(), bits);
    EXPECT_EQ(inPlace, out);
}

TEST(RecolorSheetMusic, NeutralStyleOrUndecodableBytesComeBackUnchanged)
{
    const QByteArray bytes = test::pngBytes(samplePicture());
    // Comparing the pointers shows that the very same buffer comes back, with no decoding and
    // encoding in between; equal content alone would not prove that.
    EXPECT_EQ(recolorSheetMusicImageBytes(bytes, SheetMusicStyle{}).constData(), bytes.constData());
    const QByteArray garbage("not a picture at all");
    EXPECT_EQ(recolorSheetMusicImageBytes(garbage, SheetMusicStyle{.contrast = 1.2}), garbage);
    // Inverted alone is not neutral, even with the default colours.
    EXPECT_NE(recolorSheetMusicImageBytes(bytes, SheetMusicStyle{.invertColors = true}).constData(),
              bytes.constData());
}

// Goes the whole way from PNG bytes to PNG bytes. Paper has brightness 255, so 255 * (30 - 250) /
// 255 + 250 = 30 gives exactly the paper red, and ink with brightness 0 leaves just the offset,
// 250.
TEST(RecolorSheetMusic, MapsPaperAndInkToTheStyleColours)
{
    const SheetMusicStyle style{.bgRed = 30,
                                .bgGreen = 20,
                                .bgBlue = 10,
                                .inkRed = 250,
                                .inkGreen = 240,
                                .inkBlue = 200,
                                .contrast = 1.0,
                                .invertColors = true};
    const QImage out = decode(recolorSheetMusicImageBytes(test::pngBytes(samplePicture()), style));
    ASSERT_FALSE(out.isNull());
    ASSERT_EQ(out.size(), QSize(5, 1));
    EXPECT_EQ(out.pixel(0, 0), qRgb(30, 20, 10));    // paper
    EXPECT_EQ(out.pixel(1, 0), qRgb(250, 240, 200)); // ink
    // Every pixel follows round(clamp(L * d * contrast + offset)), alpha kept.
    const QImage in = samplePicture();
    for (int x = 0; x < in.width(); ++x) {
        const QRgb p = in.pixel(x, 0);
        const double l = 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
        // With contrast 1 the middle term of the offset vanishes and only the ink value is left.
        // For the colour pixel the red is 77.626 * -220 / 255 + 250, about 183.03, so 183.
        auto channel = [&](double bg, double ink) {
            const double d = (bg - ink) / 255.0;
            return int(std::round(std::clamp(l * d + ink, 0.0, 255.0)));
        };
        const QRgb got = out.pixel(x, 0);
        EXPECT_EQ(qRed(got), channel(30, 250)) << x;
        EXPECT_EQ(qGreen(got), channel(20, 240)) << x;
        EXPECT_EQ(qBlue(got), channel(10, 200)) << x;
        EXPECT_EQ(qAlpha(got), qAlpha(p)) << x;
    }
}

TEST(RecolorSheetMusic, ContrastSpreadsTheLumaAroundTheMiddle)
{
    const QImage in = samplePicture();
    const QImage out = recolorSheetMusicImage(in, SheetMusicStyle{.contrast = 2.0});
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 255, 255)); // 128 + 2 * 127 clamps to 255
    EXPECT_EQ(out.pixel(1, 0), qRgb(0, 0, 0));       // 128 - 2 * 128 clamps to 0
    // With white paper and black ink the offset (1 - 2) * 128 is clamped to 0 first, so the
    // colour pixel's luma is doubled.
    const double l = 0.2126 * 200 + 0.7152 * 40 + 0.0722 * 90;
    // This gives 155.25, so 155. Without the clamped offset it would have been 27, which is why
    // the clamp has to happen in the matrix and not only on the final pixel.
    EXPECT_EQ(qRed(out.pixel(3, 0)), int(std::round(2.0 * l)));
}

// A grey picture with one byte per pixel must come out as ARGB32, since it may now need colour.
// With black paper and white ink, 100 turns into 155. The style does not set invertColors: this
// function goes by the colours, and leaves that switch to its callers.
TEST(RecolorSheetMusic, ConvertsOtherPixelFormats)
{
    QImage grey(3, 1, QImage::Format_Grayscale8);
    uchar* row = grey.scanLine(0);
    row[0] = 0;
    row[1] = 255;
    row[2] = 100;
    const QImage out = recolorSheetMusicImage(
        grey, SheetMusicStyle{
                  .bgRed = 0, .bgGreen = 0, .bgBlue = 0, .inkRed = 255, .inkGreen = 255, .inkBlue = 255});
    ASSERT_EQ(out.format(), QImage::Format_ARGB32);
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(2, 0), qRgb(155, 155, 155));
}

} // namespace
} // namespace vsp
