#pragma once

// Writing compiled slides into a PowerPoint presentation: slide size, backgrounds, transitions,
// the prepared pictures or else an editable text box, the branding and footer lines, and the
// speaker notes. Everything it needs arrives prepared (downloaded backgrounds, recoloured or
// PDF-rendered pictures): it makes no network call and renders nothing; it reads local files
// only for background pictures given as file paths. Runs in the worker that builds the file.

#include "export/PptxFile.h"
#include "model/CompiledSlide.h"
#include "model/SlideStyle.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace vsp {

/// What the preparation on the UI thread hands to the build worker (copies only).
struct PptxPreparedContent {
    /// Web background pictures by address; an address that could not be fetched is absent.
    QHash<QString, QByteArray> downloadedBackgrounds{};
    /// Prepared pictures (recoloured sheet music, rendered PDF pages, drawn slides) by key.
    QHash<QString, QByteArray> preparedPictures{};
    /// Slide position to the key of its prepared picture.
    std::map<int, QString> pictureKeys{};
    /// Positions whose prepared picture is a whole slide (a PDF page rendered onto the slide,
    /// or a slide drawn by the slide painter): placed over the full slide, never inset.
    std::set<int> pdfRenderedSlides{};
};

/// Fills `file` (a blank presentation, or one holding a single empty slide that becomes the
/// first slide) with one slide per compiled slide. Throws whatever the object layer throws;
/// colours that do not parse and background pictures that cannot be found are no error.
void populatePptxPresentation(PptxFile& file, const PptxPreparedContent& prepared,
                              const SheetMusicStyle& sheetMusicStyle, const SlideStyle& defaultStyle,
                              const std::vector<CompiledSlide>& slides, bool widescreen);

namespace pptx {

inline constexpr std::int64_t kSlideWidth = 9144000;

/// The slide height in EMU: 5143500 for 16:9, 6858000 for 4:3.
std::int64_t slideHeight(bool widescreen);

struct Box {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t cx = 0;
    std::int64_t cy = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

Box fullSlideBox(std::int64_t cy);
Box insetPictureBox(std::int64_t cy);
Box textBox(std::int64_t cy);
Box brandingBox(std::int64_t cy);
Box footerBox(std::int64_t cy);

/// "RRGGBB", "#RRGGBB", "AARRGGBB" (alpha dropped) or "RGB" as 0xRRGGBB; anything else gives
/// `fallback`.
uint32_t hexToRgb24(const QString& text, uint32_t fallback = 0);

/// The text size in hundredths of a point for a style's font size on a slide `cy` EMU high:
/// the size the slide painter draws at 1080 pixels, scaled to the slide, clamped to 10..4000 pt.
int textSizeHundredths(double fontSize, bool isTitle, std::int64_t cy);

/// The text colour of a slide as 0xRRGGBB: the style's colour, turned readable on blackout and
/// whiteout slides, white when empty.
uint32_t textColorFor(const QString& textColorHex, SlideTone tone);

struct TransitionCall {
    int type = 0;
    int speed = 1;
    std::optional<QString> options{};
    bool advanceOnClick = true;
    uint32_t advanceAfterMs = 0;
    friend bool operator==(const TransitionCall&, const TransitionCall&) = default;
};

/// The transition a slide gets, or none.
std::optional<TransitionCall> transitionFor(const CompiledSlide& slide);

} // namespace pptx
} // namespace vsp
