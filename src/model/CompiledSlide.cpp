/*
 * Settles a slide's stored style, derives its tone and kind from its fields, and writes it as
 * JSON. The tone comes from the slide's own colour or stored style and is worked out on each call,
 * so it follows those fields; toJson reads it once and derives three keys from it.
 */
#include "model/CompiledSlide.h"

namespace vsp {

namespace {

Json textOrNull(const std::optional<QString>& value) { return value ? Json(*value) : Json(nullptr); }

} // namespace

std::optional<SlideStyle> resolveCompiledSlideStyle(const std::optional<SlideStyle>& given, bool isBlack,
                                                    bool isWhite)
{
    // A given style wins over both flags, and black wins when both flags are set. The fields not
    // named in the two built styles keep the defaults of SlideStyle.
    if (given) {
        return given;
    }
    if (isBlack) {
        return SlideStyle{.bgType = BackgroundType::solid,
                          .bgHex = QStringLiteral("000000"),
                          .textColorHex = QStringLiteral("FFFFFF")};
    }
    if (isWhite) {
        return SlideStyle{.bgType = BackgroundType::solid,
                          .bgHex = QStringLiteral("FFFFFF"),
                          .textColorHex = QStringLiteral("000000")};
    }
    return std::nullopt;
}

SlideTone CompiledSlide::tone() const
{
    if (customBgColorHex) {
        return slideToneOfColor(*customBgColorHex);
    }
    // Without a stored style the tone is that of an empty colour: the service's style, with which
    // such a slide is drawn, is not consulted here.
    return slideToneOfColor(slideStyle ? QStringView(slideStyle->bgHex) : QStringView());
}

bool CompiledSlide::isCustom() const
{
    // The second test also makes a slide custom when its viewMode is something else: one in
    // "lyrics" mode without a hymn number counts as custom unless it is a title.
    return viewMode == QLatin1String("custom") || (!hymnNumber && !isTitle);
}

Json toJson(const CompiledSlide& slide)
{
    const SlideTone tone = slide.tone();
    Json j = Json::object();
    j["uniqueId"] = slide.uniqueId;
    j["serviceItemId"] = slide.serviceItemId;
    j["label"] = slide.label;
    j["text"] = slide.text;
    j["slideIdx"] = slide.slideIdx;
    j["totalSlides"] = slide.totalSlides;
    j["isTitle"] = slide.isTitle;
    j["tone"] = toName(tone);
    // Both flags come from the same tone as the "tone" key, so the three cannot disagree and at
    // most one flag is true.
    j["isBlack"] = tone == SlideTone::black;
    j["isWhite"] = tone == SlideTone::white;
    j["customBgColorHex"] = textOrNull(slide.customBgColorHex);
    j["customGradientStartHex"] = textOrNull(slide.customGradientStartHex);
    j["customGradientEndHex"] = textOrNull(slide.customGradientEndHex);
    j["customBgImageUrl"] = textOrNull(slide.customBgImageUrl);
    // Left out when unset, unlike the optional colours above, which are written as null; a reader
    // has to handle both forms.
    if (slide.slideStyle) {
        j["slideStyle"] = toJson(*slide.slideStyle);
    }
    j["notes"] = slide.notes;
    j["transitionType"] = slide.transitionType;
    j["transitionDirection"] = slide.transitionDirection;
    j["transitionOrientation"] = slide.transitionOrientation;
    j["transitionInOut"] = slide.transitionInOut;
    j["transitionThroughBlack"] = slide.transitionThroughBlack;
    j["transitionSpeed"] = slide.transitionSpeed;
    j["advanceOnClick"] = slide.advanceOnClick;
    j["advanceOnTime"] = slide.advanceOnTime;
    j["advanceTimeSec"] = slide.advanceTimeSec;
    j["hymnNumber"] = textOrNull(slide.hymnNumber);
    j["hymnalTitle"] = textOrNull(slide.hymnalTitle);
    j["viewMode"] = slide.viewMode;
    j["footerText"] = textOrNull(slide.footerText);
    if (slide.brandingNoticeText) {
        j["brandingNoticeText"] = *slide.brandingNoticeText;
    }
    if (slide.pdfPageIndex) {
        j["pdfPageIndex"] = *slide.pdfPageIndex;
    }
    j["portionUniqueId"] = textOrNull(slide.portionUniqueId);
    j["elements"] = slide.elements ? toJson(*slide.elements) : Json(nullptr);
    return j;
}

} // namespace vsp
