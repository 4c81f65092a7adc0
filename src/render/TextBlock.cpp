/*
 * Lays out a block of slide text once and draws it repeatedly with blurred shadows. The
 * constructor bounds and normalises the text, breaks it into lines and then positions them,
 * leaving the layout fixed for everything that follows. draw paints the visible shadows and then
 * the glyphs; shadowImage supplies the shadows by drawing the same layout into a mask, which
 * blurAndTint blurs and colours, and keeps recent results in the block for the next paint.
 */
#include "render/TextBlock.h"

#include "model/Logger.h"

#include <QLocale>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vsp {
namespace {

/// Sizes of three box filters whose succession approximates a Gaussian of `sigma`.
std::array<int, 3> boxRadii(double sigma)
{
    // Finds the ideal box width for three passes, takes the odd widths around it, and mixes them
    // so that their summed variance comes close to sigma squared. Odd widths keep a box centred on
    // its pixel. For sigma 2 the ideal is 4.12, the widths are 3 and 5, m is 1.5 rounded to 2, and
    // the radii are 1, 1 and 2.
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double mIdeal =
        (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i) {
        radii[std::size_t(i)] = ((i < m ? lower : upper) - 1) / 2;
    }
    return radii;
}

/// One box pass along rows (step 1) or columns (step = width); outside the picture is empty.
void boxPass(const std::uint8_t* src, std::uint8_t* dst, int length, int count, int step, int lineStep,
             int radius)
{
    // A running sum makes the cost independent of the radius. src and dst must be separate,
    // because the value leaving the window is read at or behind the position already written. With
    // radius 1, a row of 0 0 255 0 0 becomes 0 85 85 85 0.
    const int window = 2 * radius + 1;
    for (int line = 0; line < count; ++line) {
        const std::uint8_t* s = src + std::ptrdiff_t(line) * lineStep;
        std::uint8_t* d = dst + std::ptrdiff_t(line) * lineStep;
        int sum = 0;
        for (int i = 0; i <= radius && i < length; ++i) {
            sum += s[std::ptrdiff_t(i) * step];
        }
        for (int i = 0; i < length; ++i) {
            d[std::ptrdiff_t(i) * step] = std::uint8_t((sum + window / 2) / window);
            const int add = i + radius + 1;
            if (add < length) {
                sum += s[std::ptrdiff_t(add) * step];
            }
            const int drop = i - radius;
            if (drop >= 0) {
                sum -= s[std::ptrdiff_t(drop) * step];
            }
        }
    }
}

QString normalizedText(QString text)
{
    // Pairs go first; replacing lone carriage returns before them would turn one line break into
    // two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // QTextLayout breaks lines at the line separator, not at "\n".
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

} // namespace

QString boundedSlideText(const QString& text)
{
    if (text.size() <= kMaxSlideTextChars) {
        return text;
    }
    qsizetype end = kMaxSlideTextChars;
    // When the last unit kept opens a surrogate pair, its other half would be cut away, so 9999
    // units are kept instead of 10000.
    if (text.at(end - 1).isHighSurrogate()) {
        --end;
    }
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.render"));
    logger.fine(QStringLiteral("Slide text of %1 characters cut to %2").arg(text.size()).arg(end));
    return text.left(end);
}

QString boundedViewText(const QString& text)
{
    if (text.size() <= kMaxSlideTextChars) {
        return text;
    }
    const QString shown = boundedSlideText(text);
    const QLocale locale;
    // arg applies to the literal alone, before the concatenation, so a %1 in the slide's own text
    // is left untouched.
    return shown + QStringLiteral("\n\n[\u2026 Only the first %1 of %2 characters are shown here.]")
                       .arg(locale.toString(shown.size()), locale.toString(text.size()));
}

double shadowSigma(double blurRadius) { return blurRadius > 0.0 ? blurRadius * 0.57735 + 0.5 : 0.0; }

void blurAndTint(QImage& mask, double sigma, const QColor& color)
{
    if (mask.isNull()) {
        return;
    }
    if (mask.format() != QImage::Format_ARGB32_Premultiplied) {
        mask.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    const int w = mask.width();
    const int h = mask.height();
    std::vector<std::uint8_t> alpha(std::size_t(w) * std::size_t(h));
    std::vector<std::uint8_t> scratch(alpha.size());
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] = std::uint8_t(qAlpha(row[x]));
        }
    }
    // From 0 to 0.3 the boxes would be one pixel wide and change nothing, so only the tint is
    // applied.
    if (sigma > 0.3) {
        for (const int radius : boxRadii(sigma)) {
            if (radius <= 0) {
                continue;
            }
            boxPass(alpha.data(), scratch.data(), w, h, 1, w, radius);
            boxPass(scratch.data(), alpha.data(), h, w, w, 1, radius);
        }
    }
    const QRgb c = color.rgba();
    const int tintAlpha = qAlpha(c);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = (alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] * tintAlpha + 127) / 255;
            row[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), a));
        }
    }
}

TextBlock::TextBlock(const TextBlockSpec& spec)
{
    // A QImage reports 96 dpi: the font is resolved against it, so its pixel size is exactly
    // the style's, whatever screen the application runs on.
    static const QImage reference(1, 1, QImage::Format_ARGB32_Premultiplied);
    QFont font = spec.style.font(96.0);
    if (spec.letterSpacing != 0.0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, spec.letterSpacing);
    }
    font_ = QFont(font, &reference);

    layout_.setText(normalizedText(boundedSlideText(spec.text)));
    layout_.setFont(font_);
    QTextOption option;
    option.setWrapMode(spec.maxWidth ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout_.setTextOption(option);
    layout_.setCacheEnabled(true);

    const double width = spec.maxWidth ? std::max(1.0, *spec.maxWidth) : 1.0e7;
    const std::optional<double> height = spec.style.height;
    struct Placed {
        double top;
        double box;
        double baseline;
        double natural;
    };
    std::vector<Placed> placed;
    double y = 0.0;
    double widest = 0.0;
    layout_.beginLayout();
    for (;;) {
        // The test is on where a line starts, so the last one may reach past the limit: with
        // maxHeight 100 and boxes of 40, lines start at 0, 40 and 80 and the block is 120 high.
        if (spec.maxHeight && y >= *spec.maxHeight) {
            break;
        }
        QTextLine line = layout_.createLine();
        if (!line.isValid()) {
            break;
        }
        // The line is filled only here, so its ascent, descent and natural width must be read
        // afterwards.
        line.setLineWidth(width);
        const double ascent = line.ascent();
        const double descent = line.descent();
        double box = ascent + descent;
        double baseline = ascent;
        if (height && *height > 0.0) {
            // The line box is `height` times the font size; ascent and descent share the extra
            // room in proportion, as slide text has always been set.
            box = *height * spec.style.fontSize;
            // With font size 40, height 1.5, ascent 36 and descent 12, the box is 60 and the
            // baseline lies at 45.
            baseline = ascent + descent > 0.0 ? ascent * box / (ascent + descent) : box;
        }
        const double natural = std::min(line.naturalTextWidth(), width);
        placed.push_back({y, box, baseline, natural});
        widest = std::max(widest, natural);
        y += box;
    }
    layout_.endLayout();

    // Alignment needs the widest line, known only after the first pass. Each laid-out line added
    // one entry to placed, so the indexes match.
    for (int i = 0; i < layout_.lineCount(); ++i) {
        QTextLine line = layout_.lineAt(i);
        const Placed& p = placed[std::size_t(i)];
        double x = 0.0;
        if (spec.align == TextAlign::Right) {
            x = widest - p.natural;
        } else if (spec.align == TextAlign::Center) {
            x = (widest - p.natural) / 2.0;
        }
        line.setPosition(QPointF(x, p.top + p.baseline - line.ascent()));
        lines_.emplace_back(x, p.top, p.natural, p.box);
    }
    size_ = QSizeF(widest, y);
}

// The returned reference points into shadows_ and holds only until the next call, which may erase
// or move entries.
const TextBlock::ShadowImage& TextBlock::shadowImage(const TextShadow& shadow, double deviceScale)
{
    const double sigma = shadowSigma(shadow.blurRadius);
    const double margin = 3.0 * sigma + 1.0;
    const QRectF rect(-margin, -margin, size_.width() + 2.0 * margin, size_.height() + 2.0 * margin);
    // A blurred mask needs few pixels: about 2.5 per standard deviation is indistinguishable
    // from full resolution once smoothly scaled up, and far cheaper to draw and blur.
    double scale = sigma > 0.0 ? std::min(deviceScale, 2.5 / sigma) : deviceScale;
    // A block far larger than any slide (a huge size in a service file) gets a coarser mask
    // rather than one of gigabytes.
    constexpr double maxMaskPixels = 4.0e6;
    // The root is taken because the scale applies to both sides: 8000 by 2000 is four times the
    // limit, giving 0.5.
    scale = std::min(scale, std::sqrt(maxMaskPixels / std::max(1.0, rect.width() * rect.height())));
    scale = std::clamp(scale, 1.0e-4, 4.0);
    // Window resizes change the device scale continuously; steps of 2 % keep reuse high.
    scale = std::exp(std::round(std::log(scale) / 0.02) * 0.02);
    for (const ShadowImage& s : shadows_) {
        // The offset is not compared because draw applies it when placing the image; scales can be
        // compared exactly because both were rounded to the same steps.
        if (s.color == shadow.color.rgba() && s.blurRadius == shadow.blurRadius && s.scale == scale) {
            return s;
        }
    }
    const QSize pixels(std::max(1, int(std::ceil(rect.width() * scale))),
                       std::max(1, int(std::ceil(rect.height() * scale))));
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The pixel size was rounded up, so the scale is taken from it to make rect fill the mask
        // exactly.
        p.scale(pixels.width() / rect.width(), pixels.height() / rect.height());
        p.translate(margin, margin);
        p.setPen(Qt::black);
        layout_.draw(&p, QPointF(0.0, 0.0));
    }
    blurAndTint(mask, sigma * scale, shadow.color);
    // At most four are kept; the one made first goes, however recently it was used.
    if (shadows_.size() >= 4) {
        shadows_.erase(shadows_.begin());
    }
    shadows_.push_back({shadow.color.rgba(), shadow.blurRadius, scale, std::move(mask), rect});
    return shadows_.back();
}

void TextBlock::draw(QPainter& painter, QPointF topLeft, const QColor& color,
                     const QList<TextShadow>& shadows)
{
    // The determinant is an area factor, so its root is the mean scale: a painter scaled by 2 each
    // way has 4 and gives 2.
    const double deviceScale = std::sqrt(std::abs(painter.deviceTransform().determinant()));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < shadows.size(); ++i) {
        const TextShadow& shadow = shadows[i];
        if (shadow.color.alpha() == 0 || size_.isEmpty()) {
            continue;
        }
        const ShadowImage& image = shadowImage(shadow, deviceScale);
        painter.drawImage(image.rect.translated(topLeft + shadow.offset), image.image);
    }
    painter.setPen(color);
    layout_.draw(&painter, topLeft);
    painter.restore();
}

} // namespace vsp
