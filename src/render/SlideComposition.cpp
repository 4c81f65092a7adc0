/*
 * Turns each of three kinds of slide record into the one value the painter reads, copying fields
 * and settling the choices that differ between the sources. A compiled slide still needs its
 * style, tone and picture fit resolved, while the two remote records bring these along and are
 * mostly copied across. The functions keep no state and do not depend on one another.
 */
#include "render/SlideComposition.h"

namespace vsp {

SlideComposition compositionFromCompiledSlide(const CompiledSlide& slide, const SlideStyle& serviceStyle,
                                              const SheetMusicStyle& sheetMusicStyle, bool usePdfRenderer)
{
    // The reference points into slide or serviceStyle and is copied into the result below, so it
    // never outlives the arguments.
    const SlideStyle& style = slide.slideStyle ? *slide.slideStyle : serviceStyle;
    const SlideTone tone = slide.tone();
    QString fit;
    // A sheet page takes the sheet-music fit even if the slide's style names another. A title
    // outside the "images" mode does so only when it carries page bytes; without them, a style fit
    // of "cover" gives "cover".
    if (slide.viewMode == QLatin1String("images") || (slide.isTitle && !slide.imageBytes.isEmpty())) {
        fit = sheetMusicStyle.objectFit;
    } else if (!style.bgImageFit.isEmpty()) {
        fit = style.bgImageFit;
    } else {
        fit = QStringLiteral("fill");
    }
    // Designated initialisers must follow the order in which SlideComposition declares its
    // members, so a new member goes into the matching place here. The Base64 and address fields
    // stay unset because the page travels as raw bytes.
    return SlideComposition{
        .slideId = slide.uniqueId,
        .isBlack = tone == SlideTone::black,
        .isWhite = tone == SlideTone::white,
        .isTitle = slide.isTitle,
        .viewMode = slide.viewMode,
        .text = slide.text,
        .footerText = slide.footerText,
        .brandingNoticeText = slide.brandingNoticeText,
        .customBgColorHex = slide.customBgColorHex,
        .customGradientStartHex = slide.customGradientStartHex,
        .customGradientEndHex = slide.customGradientEndHex,
        .customBgImageUrl = slide.customBgImageUrl,
        .slideStyle = style,
        .sheetMusicStyle = sheetMusicStyle,
        .elements = slide.elements,
        .imageBytes = slide.imageBytes,
        .imageBytesBase64 = std::nullopt,
        .imageUrl = std::nullopt,
        .imageFit = fit,
        .pdfBytes = slide.pdfBytes,
        .pdfPageIndex = slide.pdfPageIndex,
        .usePdfRenderer = usePdfRenderer,
    };
}

SlideComposition compositionFromSlideData(const RemoteSlideData& slide)
{
    // Index 3 and label "Chorus" give the id "3_Chorus", the same that compositionFromSlideSummary
    // builds from that pair. The index keeps slides with equal labels apart.
    return SlideComposition{
        .slideId = QString::number(slide.index) + QLatin1Char('_') + slide.label,
        .isBlack = slide.isBlack(),
        .isWhite = slide.isWhite(),
        .isTitle = slide.isTitle,
        .viewMode = slide.viewMode,
        .text = slide.content,
        .footerText = slide.footerText,
        .brandingNoticeText = std::nullopt,
        .customBgColorHex =
            slide.customBgColorHex ? slide.customBgColorHex : std::optional(slide.backgroundColorHex),
        .customGradientStartHex = slide.customGradientStartHex,
        .customGradientEndHex = slide.customGradientEndHex,
        .customBgImageUrl = slide.customBgImageUrl,
        .slideStyle = slide.slideStyle,
        .sheetMusicStyle = slide.sheetMusicStyle,
        .elements = slide.elements,
        .imageBytes = slide.imageBytes,
        .imageBytesBase64 = slide.imageBytesBase64,
        .imageUrl = slide.imageUrl,
        .imageFit = slide.imageFit,
        .pdfBytes = {},
        .pdfPageIndex = std::nullopt,
        .usePdfRenderer = false,
    };
}

SlideComposition compositionFromSlideSummary(const RemoteSlideSummary& summary)
{
    // With usePdfRenderer false the painter passes over its PDF branch, so an entry shows its
    // elements, its picture or its preview text.
    return SlideComposition{
        .slideId = QString::number(summary.index) + QLatin1Char('_') + summary.label,
        .isBlack = summary.isBlack,
        .isWhite = summary.isWhite,
        .isTitle = summary.isTitle,
        .viewMode = summary.viewMode,
        .text = summary.previewText,
        .footerText = std::nullopt,
        .brandingNoticeText = std::nullopt,
        .customBgColorHex = summary.customBgColorHex,
        .customGradientStartHex = summary.customGradientStartHex,
        .customGradientEndHex = summary.customGradientEndHex,
        .customBgImageUrl = summary.customBgImageUrl,
        .slideStyle = summary.slideStyle,
        .sheetMusicStyle = summary.sheetMusicStyle,
        .elements = summary.elements,
        .imageBytes = summary.imageBytes,
        .imageBytesBase64 = summary.imageBytesBase64,
        .imageUrl = summary.imageUrl,
        .imageFit = summary.imageFit,
        .pdfBytes = {},
        .pdfPageIndex = std::nullopt,
        .usePdfRenderer = false,
    };
}

} // namespace vsp
