// Decoding pictures from outside at the size the slide needs: the cost follows what is drawn,
// and a picture whose every pixel would have to be decoded is refused beyond a bound.

#include "render/PictureDecoder.h"

#include "HugePng.h"
#include "support/ImageBytes.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace vsp {
namespace {

QByteArray picture(int w, int h, const char* format)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(40, 90, 160));
    return testing::encodedImage(image, format);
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
        // JPEG decodes at a half, a quarter or an eighth of each side at little cost: the
        // smallest of those that still covers the slide, whatever fit draws it, no pixel enlarged.
        {"a large photo", picture(1600, 1200, "JPEG"), QSize(400, 300)},
        {"a photo that a half would not cover decodes whole", picture(600, 400, "JPEG"), QSize(600, 400)},
        {"a wide photo covers by its height", picture(3200, 1000, "JPEG"), QSize(800, 250)},
        // Other formats decode every pixel at any size asked: a smaller one saves nothing.
        {"a PNG decodes whole", picture(1600, 400, "PNG"), QSize(1600, 400)},
        {"a picture smaller than the slide is never enlarged", picture(200, 100, "JPEG"), QSize(200, 100)},
    };
    for (const Case& c : cases) {
        const QImage image = decodePicture(c.bytes, DecodeLimits{.drawSize = slide});
        EXPECT_EQ(image.size(), c.decoded) << c.name;
    }
    // By default the slide is one on a 4K screen: a camera's photo is decoded whole.
    EXPECT_EQ(decodePicture(picture(4800, 3200, "JPEG")).size(), QSize(4800, 3200));
}

TEST(PictureDecoder, APictureEveryPixelOfWhichMustBeDecodedIsBoundedByItsHeader)
{
    // PNG decodes every pixel even to a smaller size: 16000 x 16000 cost seconds of CPU.
    const QByteArray huge = test::hugeBlackPng(16000, 16000);
    ASSERT_LT(huge.size(), 1'000'000);
    QByteArray copy = huge;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_EQ(QImageReader(&buffer).size(), QSize(16000, 16000)) << "a valid picture";
    EXPECT_TRUE(decodePicture(huge).isNull());
    // Within the bound such a picture decodes.
    EXPECT_EQ(decodePicture(test::hugeBlackPng(1600, 900)).size(), QSize(1600, 900));
}

} // namespace
} // namespace vsp
