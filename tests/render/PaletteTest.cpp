/*
 * Checks extractTopColorsFromImage on small pictures painted in memory and encoded as PNG, so the
 * share of pixels each colour holds is known beforehand. The expected colours have every channel
 * rounded down to a multiple of 8, for example 0xFF to 0xF8 and 0x64 to 0x60. The fixture empties
 * the palette cache before each test, so no result can come from an earlier one.
 */
#include "render/Palette.h"

#include "SlideTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace vsp {
namespace {

QImage filled(int w, int h, QRgb argb)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(argb);
    return image;
}

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override { clearPaletteCacheForTesting(); }
};

TEST_F(PaletteTest, MostFrequentDistinctColoursFirst)
{
    QImage image = filled(100, 100, qRgb(0x20, 0x40, 0xC0)); // blue background
    QPainter p(&image);
    p.fillRect(0, 0, 100, 30, QColor(0xE0, 0x30, 0x30));  // red band, 30 %
    p.fillRect(0, 30, 100, 10, QColor(0x22, 0x42, 0xC2)); // near-blue, merged by quantising
    p.fillRect(0, 40, 100, 5, QColor(0xFF, 0xFF, 0xFF));  // white is left out
    p.fillRect(0, 45, 100, 5, QColor(0, 0, 0));           // so is black
    p.end();
    // Blue keeps 50 rows and gains the 10 near-blue ones, since 0x22, 0x42, 0xC2 round down to
    // 0x20, 0x40, 0xC0. That puts 60 rows ahead of red's 30.
    const QStringList colors = extractTopColorsFromImage(test::pngBytes(image));
    ASSERT_EQ(colors.size(), 2);
    EXPECT_EQ(colors[0], QStringLiteral("#2040C0"));
    EXPECT_EQ(colors[1], QStringLiteral("#E03030"));
}

TEST_F(PaletteTest, CloseColoursAreTakenOnlyAfterDistinctOnes)
{
    QImage image = filled(80, 80, qRgb(0x80, 0x80, 0x80));
    QPainter p(&image);
    // This colour covers 20 rows against the green's 10 but differs from the grey by only 8 in one
    // channel, so frequency alone would put it second.
    p.fillRect(0, 0, 80, 20, QColor(0x88, 0x80, 0x80)); // within distance 32 of the grey
    p.fillRect(0, 20, 80, 10, QColor(0x10, 0xA0, 0x40));
    p.end();
    const QStringList colors = extractTopColorsFromImage(test::pngBytes(image));
    ASSERT_EQ(colors.size(), 3);
    EXPECT_EQ(colors[0], QStringLiteral("#808080"));
    EXPECT_EQ(colors[1], QStringLiteral("#10A040")); // distinct, so before the closer but more frequent one
    EXPECT_EQ(colors[2], QStringLiteral("#888080"));
}

TEST_F(PaletteTest, WhiteBlackOrFaintPicturesUseTheSecondPass)
{
    EXPECT_EQ(extractTopColorsFromImage(test::pngBytes(filled(10, 10, qRgb(255, 255, 255)))), QStringList{"#F8F8F8"});
    EXPECT_EQ(extractTopColorsFromImage(test::pngBytes(filled(10, 10, qRgb(0, 0, 0)))), QStringList{"#000000"});
    EXPECT_EQ(extractTopColorsFromImage(test::pngBytes(filled(10, 10, qRgba(200, 100, 50, 100)))),
              QStringList{"#C86030"});
    // Alpha 63 gives nothing where alpha 100 still gave a colour, so even the second pass has a
    // lower limit on opacity.
    EXPECT_TRUE(extractTopColorsFromImage(test::pngBytes(filled(10, 10, qRgba(200, 100, 50, 63)))).isEmpty());
    EXPECT_TRUE(extractTopColorsFromImage(test::pngBytes(filled(10, 10, 0))).isEmpty());
    EXPECT_TRUE(extractTopColorsFromImage(QByteArray()).isEmpty());
    EXPECT_TRUE(extractTopColorsFromImage(QByteArray("not a picture")).isEmpty());
}

TEST_F(PaletteTest, AtMostSevenColours)
{
    // The constructor leaves the pixels uninitialised; the nine bands of 10 columns cover all 90,
    // so only the chosen hues are counted.
    QImage image(90, 10, QImage::Format_ARGB32);
    for (int i = 0; i < 9; ++i) {
        QPainter p(&image);
        p.fillRect(i * 10, 0, 10, 10, QColor::fromHsv(i * 40, 200, 200));
    }
    EXPECT_EQ(extractTopColorsFromImage(test::pngBytes(image)).size(), 7);
}

TEST_F(PaletteTest, PicturesThatStartAlikeDoNotShareAnEntry)
{
    // Same size in bytes and the same first 32 bytes (the PNG header), different content: the
    // memo must not hand the first picture's colours to the second.
    const QByteArray red = test::pngBytes(filled(40, 40, qRgb(0xE0, 0x20, 0x20)));
    const QByteArray green = test::pngBytes(filled(40, 40, qRgb(0x20, 0xE0, 0x20)));
    ASSERT_EQ(red.size(), green.size());
    ASSERT_EQ(red.left(32), green.left(32));
    EXPECT_EQ(extractTopColorsFromImage(red), QStringList{"#E02020"});
    EXPECT_EQ(extractTopColorsFromImage(green), QStringList{"#20E020"});
    EXPECT_EQ(extractTopColorsFromImage(red), QStringList{"#E02020"});
}

} // namespace
} // namespace vsp
