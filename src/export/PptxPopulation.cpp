/*
 * Turns compiled slides into native slides, one after the other. For each slide the background
 * comes first, then the transition, then a picture or, when none could be placed, an editable text
 * box, then the footer lines and the notes. The functions in the pptx namespace are pure
 * calculations of boxes, colours, sizes and transition codes; the helpers after them feed the
 * results to PptxSlide and PptxShape. Boxes are computed from the slide height that
 * populatePptxPresentation sets on the file before the first slide. Prepared pictures are found by
 * slide position, so the order of the slide list must match the one used during preparation.
 */
#include "export/PptxPopulation.h"

#include "WholePicture.h"
#include "render/PictureAddress.h"
#include "render/PictureDecoder.h"
#include "render/PictureProvider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace vsp {
namespace pptx {
namespace {

/// `value` rounded to the nearest whole number (halves away from zero) and clamped to
/// lo..hi; a value that is not a number gives `lo`.
std::int64_t roundClamped(double value, std::int64_t lo, std::int64_t hi)
{
    // std::clamp lets NaN through, because every comparison with it is false, and std::llround has
    // no defined result for it.
    if (std::isnan(value)) {
        return lo;
    }
    // Clamping before rounding keeps huge and infinite values within what llround can return. The
    // second clamp works in integers, since a very large bound may change slightly when it is
    // turned into a double.
    const double clamped = std::clamp(value, static_cast<double>(lo), static_cast<double>(hi));
    return std::clamp<std::int64_t>(std::llround(clamped), lo, hi);
}

// Accepts ASCII digits and letters only. Empty text passes, so the caller checks the length as
// well.
bool isHexDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

} // namespace

std::int64_t slideHeight(bool widescreen) { return widescreen ? 5143500 : 6858000; }

Box fullSlideBox(std::int64_t cy) { return Box{.x = 0, .y = 0, .cx = kSlideWidth, .cy = cy}; }

Box insetPictureBox(std::int64_t cy)
{
    // Takes 92 % of the height and centres it: a slide 5143500 high gives a picture 4732020 high
    // at y 205740. The fixed width is centred too, as 365760 on both sides plus 8412480 makes the
    // slide width of 9144000.
    const std::int64_t h = cy * 92 / 100;
    return Box{.x = 365760, .y = (cy - h) / 2, .cx = 8412480, .cy = h};
}

Box textBox(std::int64_t cy)
{
    // Leaves 6 % free above and below, and 548640 at the left and right. Multiplying before
    // dividing keeps the whole-number division from losing precision.
    return Box{.x = 548640, .y = cy * 6 / 100, .cx = 8046720, .cy = cy * 88 / 100};
}

namespace {

/// The height of a branding or footer line (6 % of the slide) and its top (2.6 % of the slide
/// above the bottom edge), both rounded halves away from zero.
Box lineBox(std::int64_t cy, std::int64_t width)
{
    // Adding half the divisor turns the truncating division into rounding, which works because
    // heights are positive. For a height of 5143500 the line is 308610 high, the margin is 133731
    // and the top lies at 4701159.
    const std::int64_t f = (cy * 6 + 50) / 100;
    const std::int64_t margin = (cy * 26 + 500) / 1000;
    return Box{.x = 274320, .y = cy - f - margin, .cx = width, .cy = f};
}

} // namespace

// Both lines share the same left edge, top and height, so their boxes overlap. They stay apart
// because addFooterLines aligns branding to the left and the footer to the right. The footer box
// ends 274320 before the right edge, matching its left margin.
Box brandingBox(std::int64_t cy) { return lineBox(cy, 6217920); }
Box footerBox(std::int64_t cy) { return lineBox(cy, 8595360); }

uint32_t hexToRgb24(const QString& text, uint32_t fallback)
{
    QString hex = text.trimmed();
    hex.remove(u'#');
    // The length alone decides the form: "#80FF0000" loses its first two digits and becomes
    // FF0000, while "#1AF" has each digit doubled to 11AAFF.
    if (hex.size() == 8) {
        hex = hex.mid(2);
    } else if (hex.size() == 3) {
        const QChar doubled[] = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
        hex = QString(doubled, 6);
    }
    // toUInt returns 0 for text it cannot parse, which would look like black. Checking the digits
    // first is what lets bad text reach the fallback.
    if (hex.size() != 6 || !isHexDigits(hex)) {
        return fallback;
    }
    return hex.toUInt(nullptr, 16);
}

int textSizeHundredths(double fontSize, bool isTitle, std::int64_t cy)
{
    // An EMU height divided by 12700 is in points, and dividing by 1080 gives points per painter
    // pixel. A slide 5143500 high is 405 points, so the scale is 0.375; font size 20 on a slide
    // that is no title becomes 20 * 1.8 * 0.375 * 100 = 1350, or 13.5 pt.
    const double scale = static_cast<double>(cy) / 12700.0 / 1080.0;
    const double size = fontSize * (isTitle ? 2.2 : 1.8) * scale * 100.0;
    return static_cast<int>(roundClamped(size, 1000, 400000));
}

uint32_t textColorFor(const QString& textColorHex, SlideTone tone)
{
    QString hex = textColorHex;
    hex.remove(u'#');
    // Upper case makes "ffffff" match the comparisons below. Only an empty colour or exactly the
    // six digits of the background is swapped; other colours keep the style's choice even on
    // blackout and whiteout slides.
    hex = hex.toUpper();
    switch (tone) {
    case SlideTone::white:
        if (hex.isEmpty() || hex == u"FFFFFF") {
            hex = QStringLiteral("000000");
        }
        break;
    case SlideTone::black:
        if (hex.isEmpty() || hex == u"000000") {
            hex = QStringLiteral("FFFFFF");
        }
        break;
    case SlideTone::normal:
        if (hex.isEmpty()) {
            hex = QStringLiteral("FFFFFF");
        }
        break;
    }
    return hexToRgb24(hex, 0xFFFFFF);
}

std::optional<TransitionCall> transitionFor(const CompiledSlide& slide)
{
    const QString& type = slide.transitionType;
    TransitionCall call;
    // A speed other than "slow" or "fast", including an empty one, gives the middle value 1.
    call.speed = slide.transitionSpeed == u"slow" ? 2 : slide.transitionSpeed == u"fast" ? 0 : 1;
    call.advanceOnClick = slide.advanceOnClick;
    // Seconds become whole milliseconds, so 2.5 gives 2500. Negative and NaN times become 0, which
    // the code below treats as no automatic advance.
    call.advanceAfterMs = slide.advanceOnTime
                              ? static_cast<uint32_t>(roundClamped(slide.advanceTimeSec * 1000.0, 0,
                                                                   std::numeric_limits<int32_t>::max()))
                              : 0;

    // Unknown values are not rejected in these helpers but fall to a default: direction to down,
    // orientation to vertical and in/out to "out".
    const auto direction = [&] {
        const QString& d = slide.transitionDirection;
        return QString(QChar(d == u"left" ? u'l' : d == u"right" ? u'r' : d == u"up" ? u'u' : u'd'));
    };
    const QString orientation =
        slide.transitionOrientation == u"horizontal" ? QStringLiteral("horz") : QStringLiteral("vert");
    const QString inOut = slide.transitionInOut == u"in" ? QStringLiteral("in") : QStringLiteral("out");
    const std::optional<QString> throughBlack =
        slide.transitionThroughBlack ? std::optional<QString>(QStringLiteral("thruBlk")) : std::nullopt;

    // Types that take no options; call.options stays empty for them.
    static const QHash<QString, int> simple = {
        {QStringLiteral("circle"), 12}, {QStringLiteral("dissolve"), 13}, {QStringLiteral("newsflash"), 14},
        {QStringLiteral("plus"), 15},   {QStringLiteral("random"), 16},   {QStringLiteral("wedge"), 17},
        {QStringLiteral("diamond"), 18}};
    if (type == u"fade" || type == u"cut") {
        call.type = type == u"fade" ? 1 : 5;
        call.options = throughBlack;
    } else if (type == u"push" || type == u"wipe") {
        call.type = type == u"push" ? 2 : 3;
        call.options = direction();
    } else if (type == u"split") {
        call.type = 4;
        // Split is the one type with two options, joined by a colon, as in "horz:in".
        call.options = orientation + u':' + inOut;
    } else if (type == u"zoom") {
        call.type = 8;
        call.options = inOut;
    } else if (type == u"blinds" || type == u"checker") {
        call.type = type == u"blinds" ? 10 : 11;
        call.options = orientation;
    } else if (const auto found = simple.constFind(type); found != simple.cend()) {
        call.type = *found;
    } else {
        // No transition, or a type this format has no name for, still keeps the slide's timing:
        // a plain cut (an instant change, as "none" is) carries an automatic advance or a slide
        // that does not advance on click.
        if (call.advanceAfterMs == 0 && call.advanceOnClick) {
            return std::nullopt;
        }
        call.type = 5;
    }
    return call;
}

} // namespace pptx

namespace {

using pptx::Box;

// The view borrows the array's memory and is valid only while the array lives unchanged.
std::string_view viewOf(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

/// Starts like a PNG or a JPEG, whole or not.
bool looksLikePngOrJpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xFF\xD8");
}

/// The picture in a form the presentation can hold: a whole PNG or JPEG as it is; other formats
/// (WebP, GIF, BMP, TIFF, as the slide-picture import allows) converted to PNG. Empty when the
/// bytes are no picture, or a PNG or JPEG that is cut short or damaged: what such a file happens
/// to decode to is not the picture, and the library would refuse it as it is.
QByteArray presentablePicture(const QByteArray& bytes)
{
    if (bytes.isEmpty() || tamarind::wholePictureKind(viewOf(bytes)) != tamarind::PictureKind::none) {
        return bytes;
    }
    if (looksLikePngOrJpeg(bytes)) {
        return {};
    }
    const QImage image = decodePicture(bytes);
    return image.isNull() ? QByteArray() : encodePng(image);
}

/// A downloaded background for a web address, else the bytes of a local picture file. Addresses
/// that would reach a network share or a device are never read.
std::optional<QByteArray> resolveBgImageBytes(const QString& address,
                                              const QHash<QString, QByteArray>& downloads)
{
    // An empty download counts as missing and does not end up as an empty picture.
    if (const auto found = downloads.constFind(address); found != downloads.cend() && !found->isEmpty()) {
        return *found;
    }
    // Covers http and https alike. A web picture that was not downloaded ends here and is not
    // looked for on disk.
    if (address.startsWith(u"http")) {
        return std::nullopt;
    }
    const PictureAddress where = classifyPictureAddress(address);
    if (where.kind != PictureAddress::Kind::LocalFile) {
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = readPictureFile(where.localPath);
    if (!bytes || bytes->isEmpty()) {
        return std::nullopt;
    }
    return bytes;
}

void setBackgroundPicture(PptxSlide& slide, const QString& address,
                          const QHash<QString, QByteArray>& downloads)
{
    // When the picture cannot be found or used, no background call is made and no error is raised,
    // so the slide keeps the background it already had.
    if (const auto bytes = resolveBgImageBytes(address, downloads)) {
        const QByteArray picture = presentablePicture(*bytes);
        if (!picture.isEmpty()) {
            slide.setBgImage(picture);
        }
    }
}

void setGradientBackground(PptxSlide& slide, const SlideStyle& style)
{
    std::vector<int32_t> positions;
    std::vector<uint32_t> colours;
    const std::vector<GradientStopData> stops = style.effectiveGradientStops();
    // Stops after the eighth are dropped. Positions are fractions scaled to 0..100000, so 0.25
    // becomes 25000, and values outside 0..1 are pulled to the nearest end.
    for (std::size_t i = 0; i < stops.size() && i < 8; ++i) {
        positions.push_back(
            static_cast<int32_t>(pptx::roundClamped(stops[i].position * 100000.0, 0, 100000)));
        colours.push_back(pptx::hexToRgb24(stops[i].colorHex));
    }
    // A lone stop is repeated at the end, so a single red stop at 0.3 is sent as red at 30000 and
    // red at 100000, which gives one even colour.
    if (positions.size() == 1) {
        positions.push_back(100000);
        colours.push_back(colours.front());
    }
    const bool radial = style.gradientType == GradientType::radial;
    const auto angle = static_cast<int32_t>(pptx::roundClamped(
        style.gradientAngle, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    slide.setBgGradientEx(radial, angle, positions, colours);
}

uint8_t paperChannel(double value)
{
    // Converting NaN to an integer is undefined in C++, so it is caught first. Other values lose
    // their fraction and are then limited: 254.9 gives 254, 300 gives 255 and -5 gives 0.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<uint8_t>(std::clamp(std::trunc(value), 0.0, 255.0));
}

void setBackground(PptxSlide& slide, const CompiledSlide& compiled, const SlideStyle& style,
                   const SheetMusicStyle& sheet, const QHash<QString, QByteArray>& downloads)
{
    // The first matching rule wins: blackout or whiteout, then the slide's own picture, then the
    // style for text and title slides, and last the paper colour. A blackout slide therefore
    // ignores its custom picture.
    const SlideTone tone = compiled.tone();
    if (tone == SlideTone::black) {
        slide.setBgSolid(0x000000);
        return;
    }
    if (tone == SlideTone::white) {
        slide.setBgSolid(0xFFFFFF);
        return;
    }
    if (compiled.customBgImageUrl && !compiled.customBgImageUrl->isEmpty()) {
        setBackgroundPicture(slide, *compiled.customBgImageUrl, downloads);
        // Returns even when the picture could not be used; the style's background is not tried as
        // a substitute.
        return;
    }
    if (compiled.viewMode != u"images" || compiled.isTitle) {
        switch (style.bgType) {
        case BackgroundType::solid:
            // The slide's own colour replaces the style's for solid backgrounds only. A colour
            // that does not parse becomes black, the default fallback of hexToRgb24.
            slide.setBgSolid(pptx::hexToRgb24(compiled.customBgColorHex.value_or(style.bgHex)));
            return;
        case BackgroundType::gradient:
            setGradientBackground(slide, style);
            return;
        case BackgroundType::image:
            if (!style.bgImageUrl.isEmpty()) {
                setBackgroundPicture(slide, style.bgImageUrl, downloads);
            }
            return;
        }
        return;
    }
    // A page of sheet music lies on its paper colour.
    const uint32_t paper = (uint32_t(paperChannel(sheet.bgRed)) << 16) |
                           (uint32_t(paperChannel(sheet.bgGreen)) << 8) | paperChannel(sheet.bgBlue);
    slide.setBgSolid(paper);
}

void applySlideTransition(PptxSlide& slide, const CompiledSlide& compiled)
{
    if (const auto t = pptx::transitionFor(compiled)) {
        slide.setTransitionEx(t->type, t->speed, t->options, t->advanceOnClick, t->advanceAfterMs);
    }
}

PptxShape addStyledTextBox(PptxSlide& slide, const QString& text, const Box& box, const QString& fontFamily,
                           int sizeHundredths, uint32_t rgb, bool bold, const QString& align,
                           const QString& anchor, bool isItalic = false)
{
    PptxShape shape = slide.addTextbox(box.x, box.y, box.cx, box.cy);
    // Sizes travel in hundredths of a point up to here, and addRun wants points: 1350 becomes
    // 13.5.
    shape.addRun(text, fontFamily, rgb, bold, isItalic, sizeHundredths / 100.0);
    shape.setTextAlign(align, anchor);
    return shape;
}

/// The slide's prepared picture, else its own picture; placed inset when the sheet-music style
/// fits pages inside the slide. Returns whether a picture was placed.
bool addPicture(PptxSlide& slide, int index, const CompiledSlide& compiled,
                const PptxPreparedContent& prepared, const SheetMusicStyle& sheet, std::int64_t cy)
{
    QByteArray picture = compiled.imageBytes;
    // Title slides skip the prepared pictures and use just their own bytes.
    if (!compiled.isTitle) {
        if (const auto key = prepared.pictureKeys.find(index); key != prepared.pictureKeys.end()) {
            if (const auto found = prepared.preparedPictures.constFind(key->second);
                found != prepared.preparedPictures.cend()) {
                picture = *found;
            }
        }
    }
    // The check runs after the choice, so a prepared picture that proves unusable is not replaced
    // by the slide's own. The caller then falls back to text.
    picture = presentablePicture(picture);
    if (picture.isEmpty()) {
        return false;
    }
    // "contain", for instance, gives the inset box, while "fill", "cover" or an empty value gives
    // the full slide. Case does not matter. Pictures listed in pdfRenderedSlides already show a
    // whole slide, so insetting them would shrink their margins a second time.
    const QString fit = sheet.objectFit.toLower();
    const bool inset =
        !prepared.pdfRenderedSlides.contains(index) && !fit.isEmpty() && fit != u"fill" && fit != u"cover";
    const Box box = inset ? pptx::insetPictureBox(cy) : pptx::fullSlideBox(cy);
    slide.addImageMem(picture, box.x, box.y, box.cx, box.cy);
    return true;
}

void addText(PptxSlide& slide, const CompiledSlide& compiled, const SlideStyle& style, std::int64_t cy)
{
    const uint32_t rgb = pptx::textColorFor(style.textColorHex, compiled.tone());
    const int size = pptx::textSizeHundredths(style.fontSize, compiled.isTitle, cy);
    const QString font = style.fontFamily.isEmpty() ? QStringLiteral("Inter") : style.fontFamily;
    // Any alignment other than "left" or "right" is centred.
    const QString align = style.textAlignment == u"left"    ? QStringLiteral("l")
                          : style.textAlignment == u"right" ? QStringLiteral("r")
                                                            : QStringLiteral("ctr");
    addStyledTextBox(slide, compiled.text, pptx::textBox(cy), font, size, rgb, style.isBold, align,
                     QStringLiteral("ctr"), style.isItalic);
}

void addFooterLines(PptxSlide& slide, const CompiledSlide& compiled, const SlideStyle& style,
                    const SheetMusicStyle& sheet, std::int64_t cy)
{
    const bool branding = compiled.brandingNoticeText && !compiled.brandingNoticeText->isEmpty();
    const bool footer = compiled.footerText && !compiled.footerText->isEmpty();
    if (!branding && !footer) {
        return;
    }
    QString hex;
    if (style.footerTextColorHex && !style.footerTextColorHex->isEmpty()) {
        hex = *style.footerTextColorHex;
        hex.remove(u'#');
    } else {
        // The condition reads as (not an image slide, or inverted colours): those get the light
        // colour, and sheet music on its normal paper gets the dark one. An explicit style colour
        // overrides both, with the light colour as fallback when it does not parse.
        hex = compiled.viewMode != u"images" || sheet.invertColors ? QStringLiteral("E2E8F0")
                                                                   : QStringLiteral("0F172A");
    }
    const uint32_t rgb = pptx::hexToRgb24(hex, 0xE2E8F0);
    const QString georgia = QStringLiteral("Georgia");
    if (branding) {
        // Both lines have fixed sizes, 10 pt here and 14 pt for the footer, which do not follow
        // the style's font size or the slide height.
        addStyledTextBox(slide, *compiled.brandingNoticeText, pptx::brandingBox(cy), georgia, 1000, rgb,
                         false, QStringLiteral("l"), QStringLiteral("b"));
    }
    if (footer) {
        addStyledTextBox(slide, *compiled.footerText, pptx::footerBox(cy), georgia, 1400, rgb, false,
                         QStringLiteral("r"), QStringLiteral("b"));
    }
}

} // namespace

void populatePptxPresentation(PptxFile& file, const PptxPreparedContent& prepared,
                              const SheetMusicStyle& sheetMusicStyle, const SlideStyle& defaultStyle,
                              const std::vector<CompiledSlide>& slides, bool widescreen)
{
    const std::int64_t cy = pptx::slideHeight(widescreen);
    file.setSlideSize(pptx::kSlideWidth, cy);
    // Worked out once, before the loop adds slides and changes the count. The order of the tests
    // matters: slide(0) throws on a file without slides, so the count is checked first. An empty
    // list leaves the file's existing slides alone.
    const bool reuseFirst = !slides.empty() && file.slideCount() == 1 && file.slide(0).shapeCount() == 0;
    for (std::size_t i = 0; i < slides.size(); ++i) {
        const CompiledSlide& compiled = slides[i];
        // A slide's own style replaces the default as a whole; the two are not merged field by
        // field.
        const SlideStyle& style = compiled.slideStyle ? *compiled.slideStyle : defaultStyle;
        const int index = static_cast<int>(i);
        PptxSlide slide = i == 0 && reuseFirst ? file.slide(0) : file.addSlide();

        setBackground(slide, compiled, style, sheetMusicStyle, prepared.downloadedBackgrounds);
        applySlideTransition(slide, compiled);
        const bool placed = addPicture(slide, index, compiled, prepared, sheetMusicStyle, cy);
        // Picture and text exclude each other: once a picture is placed, the slide's text is not
        // written. When neither exists, the slide shows its background and perhaps the footer
        // lines.
        if (!placed && !compiled.text.isEmpty()) {
            addText(slide, compiled, style, cy);
        }
        if (!compiled.isTitle) {
            addFooterLines(slide, compiled, style, sheetMusicStyle, cy);
        }
        if (!compiled.notes.isEmpty()) {
            slide.setNotes(compiled.notes);
        }
    }
}

} // namespace vsp
