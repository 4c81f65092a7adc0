#pragma once

// One slide as it is shown, presented, exported or sent to remote clients. The slide compiler is
// its only producer; nothing changes a compiled slide after it is built. Writer only: compiled
// slides are never read back. The page picture and the PDF live in memory only and are never
// written.

#include "model/Json.h"
#include "model/SlideElementData.h"
#include "model/SlideStyle.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace vsp {

/// The style a compiled slide stores: `given` when there is one; else, with `isBlack`, the
/// default style with background "000000" and text "FFFFFF"; else, with `isWhite`, background
/// "FFFFFF" and text "000000"; else none (the slide is drawn with the service's style).
std::optional<SlideStyle> resolveCompiledSlideStyle(const std::optional<SlideStyle>& given,
                                                    bool isBlack = false, bool isWhite = false);

struct CompiledSlide {
    /// Unique within one compiled list.
    QString uniqueId{};
    /// uniqueId of the service item the slide comes from.
    QString serviceItemId{};
    QString label{};
    /// "" for picture and element slides.
    QString text{};
    /// Page picture (a typeset sheet-music page or a title page); empty when there is none.
    QByteArray imageBytes{};
    /// PDF of the hymn part whose page this slide shows; empty when there is none.
    QByteArray pdfBytes{};
    /// 0-based page of pdfBytes.
    std::optional<int> pdfPageIndex{};
    /// 1-based position within its part or item.
    int slideIdx = 1;
    int totalSlides = 1;
    /// A hymn's title slide or a hymn placeholder.
    bool isTitle = false;
    std::optional<QString> customBgColorHex{};
    std::optional<QString> customGradientStartHex{};
    std::optional<QString> customGradientEndHex{};
    /// Background picture of a picture slide; checked where it is loaded.
    std::optional<QString> customBgImageUrl{};
    /// Set through resolveCompiledSlideStyle; none means "the service's style".
    std::optional<SlideStyle> slideStyle{};
    QString notes{};
    QString transitionType = QStringLiteral("none");
    QString transitionDirection = QStringLiteral("left");
    QString transitionOrientation = QStringLiteral("vertical");
    QString transitionInOut = QStringLiteral("out");
    bool transitionThroughBlack = false;
    QString transitionSpeed = QStringLiteral("med");
    bool advanceOnClick = true;
    bool advanceOnTime = false;
    double advanceTimeSec = 5.0;
    std::optional<QString> hymnNumber{};
    std::optional<QString> hymnalTitle{};
    /// "images" (sheet-music page), "lyrics" (text) or "custom" (any non-hymn slide).
    QString viewMode{};
    /// "End of Verse 1", "End of Song", a custom footer.
    std::optional<QString> footerText{};
    /// Publisher's notice printed on typeset pages.
    std::optional<QString> brandingNoticeText{};
    /// uniqueId of the hymn part shown ("placeholder" for a placeholder slide).
    std::optional<QString> portionUniqueId{};
    std::optional<std::vector<SlideElementData>> elements{};

    /// customBgColorHex, else the style's bgHex, else "": see slideToneOfColor.
    SlideTone tone() const;
    /// viewMode "custom", or no hymn number and not a title slide.
    bool isCustom() const;

    friend bool operator==(const CompiledSlide&, const CompiledSlide&) = default;
};

/// Keys "uniqueId", "serviceItemId", "label", "text", "slideIdx", "totalSlides", "isTitle",
/// "tone", "isBlack", "isWhite", the four custom background keys, "slideStyle" (only when set),
/// "notes", the nine transition keys, "hymnNumber", "hymnalTitle", "viewMode", "footerText",
/// "brandingNoticeText" (only when set), "pdfPageIndex" (only when set), "portionUniqueId",
/// "elements". Unset optional values of unconditional keys are written as null.
Json toJson(const CompiledSlide& slide);

} // namespace vsp
