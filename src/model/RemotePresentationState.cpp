/*
 * Writes a presentation snapshot as JSON. The state writer passes the list entries and the next
 * slide to the summary writer and the active slide to the fuller slide writer; both of those
 * finish in one shared tail, so their keys from "hymnNumber" on stay alike. An unset optional
 * leaves its key out instead of writing null. Black and white marks come from two places: a
 * summary carries them as stored flags, while the active slide works them out from its background
 * colour.
 */
#include "model/RemotePresentationState.h"

namespace vsp {

namespace {

// Tests whether the value is set, not whether it has text, so a set but empty string is still
// written as "".
void putIfSet(Json& j, const char* key, const std::optional<QString>& value)
{
    if (value) {
        j[key] = *value;
    }
}

// A set custom colour wins even when it is empty, and the slide then counts as neither black nor
// white. Custom "#FFFFFF" gives "ffffff"; no custom colour and bgHex "0F172A" give "0f172a". The
// local copy is needed because remove() edits the string in place.
QString overrideColor(const std::optional<QString>& custom, const SlideStyle& style)
{
    QString color = custom ? *custom : style.bgHex;
    return color.remove(QLatin1Char('#')).toLower();
}

/// The keys both slide records end with, from "hymnNumber" on.
template <class Slide> void writeSlideTail(Json& j, const Slide& slide)
{
    putIfSet(j, "hymnNumber", slide.hymnNumber);
    j["viewMode"] = slide.viewMode;
    putIfSet(j, "customBgColorHex", slide.customBgColorHex);
    putIfSet(j, "customGradientStartHex", slide.customGradientStartHex);
    putIfSet(j, "customGradientEndHex", slide.customGradientEndHex);
    putIfSet(j, "customBgImageUrl", slide.customBgImageUrl);
    j["slideStyle"] = toJson(slide.slideStyle);
    j["sheetMusicStyle"] = toJson(slide.sheetMusicStyle);
    if (slide.elements) {
        j["elements"] = toJson(*slide.elements);
    }
}

} // namespace

QString toName(DisplayOverrideMode value)
{
    // The unsigned cast turns a negative value into a huge one, so the single bound check below
    // covers both ends; a value out of range is named "normal".
    const auto i = static_cast<std::size_t>(value);
    const std::string_view name = displayOverrideModeNames[i < displayOverrideModeNames.size() ? i : 0];
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString textForm(DisplayOverrideMode value) { return QStringLiteral("DisplayOverrideMode.") + toName(value); }

bool RemoteSlideData::isBlack() const
{
    return overrideColor(customBgColorHex, slideStyle) == QLatin1String("000000");
}

bool RemoteSlideData::isWhite() const
{
    return overrideColor(customBgColorHex, slideStyle) == QLatin1String("ffffff");
}

Json toJson(const RemoteSlideSummary& summary)
{
    Json j = Json::object();
    j["index"] = summary.index;
    j["label"] = summary.label;
    // Taken as stored and not checked against the colours here, so a builder that changes a
    // summary's colours has to set both flags again.
    j["isBlack"] = summary.isBlack;
    j["isWhite"] = summary.isWhite;
    j["hasImage"] = summary.hasImage;
    putIfSet(j, "imageUrl", summary.imageUrl);
    j["imageFit"] = summary.imageFit;
    j["previewText"] = summary.previewText;
    putIfSet(j, "imageBytesBase64", summary.imageBytesBase64);
    j["notes"] = summary.notes;
    j["serviceItemId"] = summary.serviceItemId;
    putIfSet(j, "serviceItemTitle", summary.serviceItemTitle);
    j["portionName"] = summary.portionName;
    putIfSet(j, "portionUniqueId", summary.portionUniqueId);
    j["isTitle"] = summary.isTitle;
    j["slideIdx"] = summary.slideIdx;
    j["totalPortionSlides"] = summary.totalPortionSlides;
    writeSlideTail(j, summary);
    return j;
}

Json toJson(const RemoteSlideData& slide)
{
    Json j = Json::object();
    j["index"] = slide.index;
    j["label"] = slide.label;
    j["content"] = slide.content;
    j["notes"] = slide.notes;
    putIfSet(j, "footerText", slide.footerText);
    j["isBlack"] = slide.isBlack();
    j["isWhite"] = slide.isWhite();
    j["hasImage"] = slide.hasImage;
    putIfSet(j, "imageUrl", slide.imageUrl);
    j["imageFit"] = slide.imageFit;
    j["fontSize"] = slide.fontSize;
    j["fontFamily"] = slide.fontFamily;
    j["textAlign"] = slide.textAlign;
    j["backgroundColorHex"] = slide.backgroundColorHex;
    j["textColorHex"] = slide.textColorHex;
    putIfSet(j, "imageBytesBase64", slide.imageBytesBase64);
    j["serviceItemId"] = slide.serviceItemId;
    putIfSet(j, "serviceItemTitle", slide.serviceItemTitle);
    j["portionName"] = slide.portionName;
    putIfSet(j, "portionUniqueId", slide.portionUniqueId);
    j["isTitle"] = slide.isTitle;
    j["slideIdx"] = slide.slideIdx;
    j["totalPortionSlides"] = slide.totalPortionSlides;
    writeSlideTail(j, slide);
    return j;
}

const std::vector<RemoteSlideSummary>& RemoteSlideList::items() const
{
    // A default-built list holds no vector. This shared empty one spares size(), begin() and
    // operator== a null check, and it is static because a reference to it leaves the function.
    static const std::vector<RemoteSlideSummary> none;
    return slides_ ? *slides_ : none;
}

Json toJson(const RemotePresentationState& state)
{
    Json slides = Json::array();
    for (const RemoteSlideSummary& summary : state.slides) {
        slides.push_back(toJson(summary));
    }
    Json j = Json::object();
    j["presentationTitle"] = state.presentationTitle;
    j["activeSlideIndex"] = state.activeSlideIndex;
    // Written as held, not counted from the slides list, so the builder has to keep the two in
    // step.
    j["totalSlides"] = state.totalSlides;
    j["isLivePresenting"] = state.isLivePresenting;
    j["isLiveBlackout"] = state.isLiveBlackout;
    j["isLiveWhiteout"] = state.isLiveWhiteout;
    j["isWidescreen"] = state.isWidescreen;
    j["transitionType"] = state.transitionType;
    j["transitionSpeed"] = state.transitionSpeed;
    j["transitionDirection"] = state.transitionDirection;
    j["transitionOrientation"] = state.transitionOrientation;
    j["transitionInOut"] = state.transitionInOut;
    j["transitionThroughBlack"] = state.transitionThroughBlack;
    j["advanceOnClick"] = state.advanceOnClick;
    j["advanceOnTime"] = state.advanceOnTime;
    j["advanceTimeSec"] = state.advanceTimeSec;
    if (state.activeSlide) {
        j["activeSlide"] = toJson(*state.activeSlide);
    }
    if (state.nextSlide) {
        j["nextSlide"] = toJson(*state.nextSlide);
    }
    j["slides"] = std::move(slides);
    j["serverVersion"] = state.serverVersion;
    j["timestamp"] = state.timestamp;
    return j;
}

} // namespace vsp
