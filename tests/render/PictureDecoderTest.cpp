// Decoding pictures from outside at the size the slide needs: the cost follows what is drawn,
// and a picture whose every pixel would have to be decoded is refused beyond a bound.

#include "render/PictureDecoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <gtest/gtest.h>

namespace vsp {
namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray picture(int w, int h, const char* format)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(40, 90, 160));
    return encoded(image, format);
}

std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= std::uint8_t(ch);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

QByteArray bigEndian(std::uint32_t v)
{
    QByteArray out;
    for (const int shift : {24, 16, 8, 0}) {
        out.append(char((v >> shift) & 0xFF));
    }
    return out;
}

/// A whole, valid black PNG of `w` x `h` pixels at one bit a pixel: a small file however many
/// pixels it has (16000 x 16000 is about 30 KB).
QByteArray blackBitmapPng(std::uint32_t w, std::uint32_t h)
{
    auto chunk = [](const QByteArray& type, const QByteArray& data) {
        return bigEndian(std::uint32_t(data.size())) + type + data + bigEndian(crc32(type + data));
    };
    const QByteArray header = bigEndian(w) + bigEndian(h) + QByteArray("\x01\x00\x00\x00\x00", 5);
    const QByteArray rows(qsizetype(h) * (1 + (w + 7) / 8), '\0'); // filter byte 0, black pixels
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(rows, 9).mid(4)) +
           chunk("IEND", {});
}

TEST(PictureDecoder, DecodesAtTheSizeThatCoversWhereItIsDrawn)
{
    const QSize slide(400, 225);
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize decoded;
    };
    const Case cases[] = {
        // The smallest size that still covers the slide, aspect kept: whatever fit the slide
        // draws the picture with, no pixel of it is upscaled.
        {"a large photo", picture(1600, 1200, "JPEG"), QSize(400, 300)},
        {"a wide PNG", picture(1600, 400, "PNG"), QSize(900, 225)},
        {"a tall PNG that covers only by its height", picture(300, 3000, "PNG"), QSize(300, 3000)},
        {"a picture smaller than the slide is never enlarged", picture(200, 100, "PNG"), QSize(200, 100)},
        {"one just covering it stays whole", picture(400, 225, "JPEG"), QSize(400, 225)},
    };
    for (const Case& c : cases) {
        const QImage image = decodePicture(c.bytes, DecodeLimits{.drawSize = slide});
        EXPECT_EQ(image.size(), c.decoded) << c.name;
    }
    // Without a smaller slide the default covers a 4K screen: a camera's picture keeps enough.
    EXPECT_EQ(decodePicture(picture(4800, 3200, "JPEG")).size(), QSize(3840, 2560));
}

TEST(PictureDecoder, APictureEveryPixelOfWhichMustBeDecodedIsBoundedByItsHeader)
{
    // PNG decodes every pixel even to a smaller size: 16000 x 16000 cost seconds of CPU.
    const QByteArray huge = blackBitmapPng(16000, 16000);
    ASSERT_LT(huge.size(), 100'000);
    QByteArray copy = huge;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_EQ(QImageReader(&buffer).size(), QSize(16000, 16000)) << "a valid picture";
    EXPECT_TRUE(decodePicture(huge).isNull());
    // Within the bound such a picture decodes, at the size that covers the slide.
    EXPECT_EQ(decodePicture(blackBitmapPng(1600, 900), DecodeLimits{.drawSize = QSize(320, 180)}).size(),
              QSize(320, 180));
}

} // namespace
} // namespace vsp
