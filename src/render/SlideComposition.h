#pragma once

// What one drawing of a slide is made from, whichever surface shows it: the editor's previews
// (from a compiled slide), the presenter console and the audience viewer (from the snapshot's
// slide records), the exporters and the LAN thumbnails. The painter (SlidePainter.h) reads
// nothing else but the resources it is handed.

#include "model/CompiledSlide.h"
#include "model/RemotePresentationState.h"
#include "model/SlideElementData.h"
#include "model/SlideStyle.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace vsp {

struct SlideComposition {
    /// Identity of the slide; part of the text layout's cache key.
    QString slideId{};
    /// With an empty text, the slide is a plain black (white) rectangle; with text, it is drawn
    /// normally on black (white) with white (black) text.
    bool isBlack = false;
    bool isWhite = false;
    /// A hymn's title slide: larger text, no footer, branding, PDF page or recolouring.
    bool isTitle = false;
    /// "images" (sheet-music page), "custom" (element layout) or anything else (text).
    QString viewMode{};
    QString text{};
    /// Drawn bottom right.
    std::optional<QString> footerText{};
    /// Publisher's notice, drawn bottom left.
    std::optional<QString> brandingNoticeText{};
    /// Background colour overriding the style's.
    std::optional<QString> customBgColorHex{};
    /// Both given: a top-to-bottom gradient overriding the style's background.
    std::optional<QString> customGradientStartHex{};
    std::optional<QString> customGradientEndHex{};
    /// Background picture overriding the style's (a picture slide's picture).
    std::optional<QString> customBgImageUrl{};
    /// The resolved style of the slide.
    SlideStyle slideStyle{};
    SheetMusicStyle sheetMusicStyle{};
    std::optional<std::vector<SlideElementData>> elements{};
    /// Encoded picture of the slide (a sheet-music or title page).
    QByteArray imageBytes{};
    /// The same picture as Base64 text (the LAN records carry it so).
    std::optional<QString> imageBytesBase64{};
    /// Picture address; drawn when there are no picture bytes.
    std::optional<QString> imageUrl{};
    /// Fit of the slide picture (parseBoxFit names; anything else fills).
    QString imageFit{};
    /// A PDF and the 0-based page of it that the slide shows.
    QByteArray pdfBytes{};
    std::optional<int> pdfPageIndex{};
    /// Whether the PDF page may be rendered live (with the resources' PDF renderer).
    bool usePdfRenderer = false;

    friend bool operator==(const SlideComposition&, const SlideComposition&) = default;
};

/// The composition of a compiled slide as the editor shows it: black and white from the slide's
/// tone, the slide's own style or else `serviceStyle`, and the picture fit of the sheet-music
/// style for sheet pages (and title slides with a page picture), else the style's background
/// fit when not empty, else "fill".
SlideComposition compositionFromCompiledSlide(const CompiledSlide& slide, const SlideStyle& serviceStyle,
                                              const SheetMusicStyle& sheetMusicStyle,
                                              bool usePdfRenderer = false);

/// The composition of the snapshot's active slide: id "<index>_<label>", text = content,
/// background colour = the custom colour else the record's background colour, no branding
/// notice and no PDF.
SlideComposition compositionFromSlideData(const RemoteSlideData& slide);

/// The composition of a slide-list entry: text = previewText, the stored black and white
/// flags, only the custom background colour, no footer, branding notice or PDF.
SlideComposition compositionFromSlideSummary(const RemoteSlideSummary& summary);

} // namespace vsp
