#pragma once

// The presentation snapshot every presenter surface draws from: the presenter console and the
// audience viewer build one from the studio state, and the LAN remote service sends one with
// every state push. Writers only: the system never reads a snapshot back.
//
// Picture bytes (imageBytes) are run-time only and never written; "imageBytesBase64" carries
// the picture when the builder sets it.

#include "model/Json.h"
#include "model/SlideElementData.h"
#include "model/SlideStyle.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vsp {

/// The blackout and whiteout state of the live output.
enum class DisplayOverrideMode { normal, blackout, whiteout };
inline constexpr std::array<std::string_view, 3> displayOverrideModeNames{"normal", "blackout", "whiteout"};
QString toName(DisplayOverrideMode value);
/// "DisplayOverrideMode.<name>".
QString textForm(DisplayOverrideMode value);

/// One entry of the slide list: enough for a thumbnail, the next-slide preview or a list row.
struct RemoteSlideSummary {
    int index = 0;
    QString label{};
    bool hasImage = false;
    std::optional<QString> imageUrl{};
    QString imageFit{};
    QString previewText{};
    /// Standard Base64 (RFC 4648) of the picture.
    std::optional<QString> imageBytesBase64{};
    /// The picture in memory; empty when there is none. Never written.
    QByteArray imageBytes{};
    QString notes{};
    QString serviceItemId{};
    std::optional<QString> serviceItemTitle{};
    QString portionName{};
    std::optional<QString> portionUniqueId{};
    bool isTitle = false;
    /// 1-based position within its part or item.
    int slideIdx = 1;
    int totalPortionSlides = 1;
    std::optional<QString> hymnNumber{};
    /// "images", "lyrics" or "custom".
    QString viewMode{};
    std::optional<QString> customBgColorHex{};
    std::optional<QString> customGradientStartHex{};
    std::optional<QString> customGradientEndHex{};
    std::optional<QString> customBgImageUrl{};
    SlideStyle slideStyle{};
    SheetMusicStyle sheetMusicStyle{};
    std::optional<std::vector<SlideElementData>> elements{};
    bool isBlack = false;
    bool isWhite = false;

    friend bool operator==(const RemoteSlideSummary&, const RemoteSlideSummary&) = default;
};

/// The slide list of a snapshot. Built once per change of the service and then shared by every
/// snapshot taken from it, so that a snapshot of a long service costs the same to copy at each
/// change of slide as one of a short service. Never changed once built (a changed list is a new
/// list); compared by value.
class RemoteSlideList {
public:
    RemoteSlideList() = default;
    RemoteSlideList(std::vector<RemoteSlideSummary> slides)
        : slides_(std::make_shared<const std::vector<RemoteSlideSummary>>(std::move(slides)))
    {
    }
    RemoteSlideList(std::initializer_list<RemoteSlideSummary> slides)
        : RemoteSlideList(std::vector<RemoteSlideSummary>(slides))
    {
    }

    const std::vector<RemoteSlideSummary>& items() const;
    std::size_t size() const { return items().size(); }
    bool empty() const { return items().empty(); }
    const RemoteSlideSummary& operator[](std::size_t index) const { return items()[index]; }
    std::vector<RemoteSlideSummary>::const_iterator begin() const { return items().begin(); }
    std::vector<RemoteSlideSummary>::const_iterator end() const { return items().end(); }

    friend bool operator==(const RemoteSlideList& a, const RemoteSlideList& b)
    {
        return a.slides_ == b.slides_ || a.items() == b.items();
    }

private:
    std::shared_ptr<const std::vector<RemoteSlideSummary>> slides_;
};

/// The active slide with everything needed to draw it.
struct RemoteSlideData {
    int index = 0;
    QString label{};
    QString content{};
    QString notes{};
    std::optional<QString> footerText{};
    bool hasImage = false;
    std::optional<QString> imageUrl{};
    QString imageFit{};
    double fontSize = 28.0;
    QString fontFamily{};
    QString textAlign{};
    QString backgroundColorHex{};
    QString textColorHex{};
    std::optional<QString> imageBytesBase64{};
    /// The picture in memory; empty when there is none. Never written.
    QByteArray imageBytes{};
    QString serviceItemId{};
    std::optional<QString> serviceItemTitle{};
    QString portionName{};
    std::optional<QString> portionUniqueId{};
    bool isTitle = false;
    int slideIdx = 1;
    int totalPortionSlides = 1;
    std::optional<QString> hymnNumber{};
    QString viewMode{};
    std::optional<QString> customBgColorHex{};
    std::optional<QString> customGradientStartHex{};
    std::optional<QString> customGradientEndHex{};
    std::optional<QString> customBgImageUrl{};
    SlideStyle slideStyle{};
    SheetMusicStyle sheetMusicStyle{};
    std::optional<std::vector<SlideElementData>> elements{};

    /// customBgColorHex, else slideStyle.bgHex, without "#" and in lower case, is "000000".
    /// Only the hexadecimal form counts here (the word "black" does not).
    bool isBlack() const;
    /// The same colour is "ffffff".
    bool isWhite() const;

    friend bool operator==(const RemoteSlideData&, const RemoteSlideData&) = default;
};

/// The presentation-wide values of the snapshot.
struct RemotePresentationState {
    QString presentationTitle{};
    int activeSlideIndex = 0;
    int totalSlides = 0;
    bool isLivePresenting = false;
    bool isLiveBlackout = false;
    bool isLiveWhiteout = false;
    bool isWidescreen = true;
    QString transitionType = QStringLiteral("none");
    QString transitionSpeed = QStringLiteral("med");
    QString transitionDirection = QStringLiteral("left");
    QString transitionOrientation = QStringLiteral("vertical");
    QString transitionInOut = QStringLiteral("out");
    bool transitionThroughBlack = false;
    /// True in every snapshot the system builds.
    bool advanceOnClick = true;
    bool advanceOnTime = false;
    double advanceTimeSec = 5.0;
    /// Absent when there are no slides.
    std::optional<RemoteSlideData> activeSlide{};
    /// Absent at the last slide.
    std::optional<RemoteSlideSummary> nextSlide{};
    RemoteSlideList slides{};
    QString serverVersion{};
    /// Milliseconds since the epoch.
    std::int64_t timestamp = 0;

    friend bool operator==(const RemotePresentationState&, const RemotePresentationState&) = default;
};

/// "index", "label", "isBlack", "isWhite", "hasImage", "imageUrl"?, "imageFit", "previewText",
/// "imageBytesBase64"?, "notes", "serviceItemId", "serviceItemTitle"?, "portionName",
/// "portionUniqueId"?, "isTitle", "slideIdx", "totalPortionSlides", "hymnNumber"?, "viewMode",
/// the four custom keys?, "slideStyle", "sheetMusicStyle", "elements"? (? = only when set).
Json toJson(const RemoteSlideSummary& summary);
/// "index", "label", "content", "notes", "footerText"?, "isBlack", "isWhite", "hasImage",
/// "imageUrl"?, "imageFit", "fontSize", "fontFamily", "textAlign", "backgroundColorHex",
/// "textColorHex", "imageBytesBase64"?, "serviceItemId", "serviceItemTitle"?, "portionName",
/// "portionUniqueId"?, "isTitle", "slideIdx", "totalPortionSlides", "hymnNumber"?, "viewMode",
/// the four custom keys?, "slideStyle", "sheetMusicStyle", "elements"?.
Json toJson(const RemoteSlideData& slide);
/// Keys in field order; "activeSlide" and "nextSlide" only when set.
Json toJson(const RemotePresentationState& state);

} // namespace vsp
