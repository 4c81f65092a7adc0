/*
 * Finds or draws the finished picture of a slide for views that show it small. paint measures the
 * slide's frame in device pixels and asks thumbnail for a picture of that size; thumbnail builds a
 * key from slideContentKey, the size and the pixel ratio, and draws only when the cache has no
 * entry for it. The key hashes a JSON text of the slide's fields, in which addresses, picture
 * bytes and PDF bytes stand as keys of their own.
 */
#include "render/SlideThumbnailCache.h"

#include "model/Json.h"
#include "render/ContentHash.h"
#include "render/PictureAddress.h"
#include "render/PresentationFonts.h"

#include <QPainter>
#include <cmath>

namespace vsp {
namespace {

Json optionalText(const std::optional<QString>& value) { return value ? Json(*value) : Json(nullptr); }

// Picture addresses enter the key as the picture caches know them: a data address runs to tens
// of megabytes, and writing it out and hashing it on every paint of every thumbnail kept the UI
// thread busy for as long as a film strip showed it.
Json addressKey(const std::optional<QString>& address)
{
    return address ? Json(pictureAddressKey(*address)) : Json(nullptr);
}

// The vector is taken by value, so putting keys in place of the image paths changes only this
// copy.
Json elementsKey(std::vector<SlideElementData> elements)
{
    for (SlideElementData& element : elements) {
        if (auto* image = std::get_if<ImageElementData>(&element)) {
            image->imagePath = pictureAddressKey(image->imagePath);
        }
    }
    return toJson(elements);
}

QString textDigest(const QString& text)
{
    return hashBytes(QByteArrayView(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
}

} // namespace

QString slideContentKey(const SlideComposition& slide, SlideResources& resources,
                        const SlidePaintOptions& options)
{
    Json j = Json::object();
    j["v"] = 1;
    j["canvas"] = Json::array({options.canvasSize.width(), options.canvasSize.height()});
    j["fill"] = options.fillTarget;
    j["black"] = slide.isBlack;
    j["white"] = slide.isWhite;
    j["title"] = slide.isTitle;
    j["viewMode"] = slide.viewMode;
    j["text"] = slide.text;
    j["footer"] = optionalText(slide.footerText);
    j["branding"] = optionalText(slide.brandingNoticeText);
    j["bgColor"] = optionalText(slide.customBgColorHex);
    j["gradStart"] = optionalText(slide.customGradientStartHex);
    j["gradEnd"] = optionalText(slide.customGradientEndHex);
    j["bgUrl"] = addressKey(slide.customBgImageUrl);
    j["style"] = toJson(slide.slideStyle);
    j["sheet"] = toJson(slide.sheetMusicStyle);
    j["elements"] = slide.elements ? elementsKey(*slide.elements) : Json(nullptr);
    j["img"] = slide.imageBytes.isEmpty() ? Json(nullptr) : Json(resources.contentKey(slide.imageBytes));
    j["img64"] = slide.imageBytesBase64 ? Json(textDigest(*slide.imageBytesBase64)) : Json(nullptr);
    j["url"] = addressKey(slide.imageUrl);
    j["fit"] = slide.imageFit;
    // PDF bytes and page count only when a renderer could draw them; otherwise both entries stay
    // null and slides that differ just in their PDF share a key.
    const bool livePdf =
        slide.usePdfRenderer && resources.pdfRenderer() != nullptr && !slide.pdfBytes.isEmpty();
    j["pdf"] = livePdf ? Json(resources.contentKey(slide.pdfBytes)) : Json(nullptr);
    j["page"] = livePdf && slide.pdfPageIndex ? Json(*slide.pdfPageIndex) : Json(nullptr);
    // A font that finishes loading changes this number, so pictures drawn before it no longer
    // match and age out of the cache.
    j["fonts"] = fontLoadedSignal().get();
    const std::string text = j.dump();
    return hashBytes(QByteArrayView(text.data(), qsizetype(text.size())));
}

// Costs are counted in KiB: 32 MiB gives a capacity of 32768, and a budget under 1 KiB still gives
// 1.
SlideThumbnailCache::SlideThumbnailCache(qint64 budgetBytes)
    : cache_(qsizetype(std::max<qint64>(1, budgetBytes / 1024)))
{
}

RenderedSlide SlideThumbnailCache::thumbnail(const SlideComposition& slide, QSize pixelSize,
                                             SlideResources& resources, const SlidePaintOptions& options,
                                             double devicePixelRatio)
{
    if (pixelSize.isEmpty()) {
        return {};
    }
    SlidePaintOptions filled = options;
    filled.fillTarget = true;
    const QString key =
        slideContentKey(slide, resources, filled) +
        QStringLiteral("@%1x%2@%3").arg(pixelSize.width()).arg(pixelSize.height()).arg(devicePixelRatio);
    // Copying a QImage shares its pixels, so the returned picture stays valid after the cache
    // drops the entry; true holds because only complete drawings are stored.
    if (const QImage* hit = cache_.object(key)) {
        return {*hit, true};
    }
    ++draws_;
    RenderedSlide rendered = renderSlideImage(slide, pixelSize, resources, filled, devicePixelRatio);
    if (rendered.complete && !rendered.image.isNull()) {
        // The cache owns the new QImage and deletes it at once if it costs more than the whole
        // budget, so the local copy is the one returned.
        cache_.insert(key, new QImage(rendered.image),
                      qsizetype(std::max<qint64>(1, rendered.image.sizeInBytes() / 1024)));
    }
    return rendered;
}

SlidePaintResult SlideThumbnailCache::paint(QPainter& painter, const QRectF& target,
                                            const SlideComposition& slide, SlideResources& resources,
                                            const SlidePaintOptions& options)
{
    const QRectF frame =
        options.fillTarget ? target.normalized() : slideFrameRect(target, options.canvasSize);
    if (frame.isEmpty()) {
        return {};
    }
    const QTransform& device = painter.deviceTransform();
    // Under rotation or shear mapRect would give a bounding box, not the frame's own size, so the
    // slide is drawn directly and nothing is cached.
    if (device.type() > QTransform::TxScale) {
        return paintSlide(painter, target, slide, resources, options); // rotated or sheared
    }
    const QRectF pixels = device.mapRect(frame);
    // A frame of 160 by 90 under a scale of 2 asks for 320 by 180 pixels. The minimum of 1 keeps a
    // very thin frame from giving an empty size, for which thumbnail draws nothing.
    const QSize pixelSize(std::max(1, int(std::lround(pixels.width()))),
                          std::max(1, int(std::lround(pixels.height()))));
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const RenderedSlide rendered = thumbnail(slide, pixelSize, resources, options, ratio);
    if (rendered.image.isNull()) {
        return {rendered.complete};
    }
    painter.drawImage(frame, rendered.image);
    return {rendered.complete};
}

SlideThumbnailCache& slideThumbnailCache()
{
    static SlideThumbnailCache cache;
    return cache;
}

} // namespace vsp
