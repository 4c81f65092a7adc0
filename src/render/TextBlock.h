#pragma once

// Laying out and drawing the paragraphs of a slide (lyrics, text boxes, footers) with the line
// height and blurred shadows the slide styles ask for. QPainter has no text shadow: the shadow is
// the text drawn into an alpha mask at a reduced scale, blurred and tinted, and kept with the
// laid-out block so a repaint only blits it. UI thread only (fonts).

#include "render/PresentationFonts.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vsp {

enum class TextAlign { Left, Center, Right };

/// The most characters one block of slide text shows; a slide's text is never longer in a real
/// service, and a longer one (a pasted book, a file from outside) would take seconds to lay out.
inline constexpr qsizetype kMaxSlideTextChars = 10'000;

/// `text` cut to kMaxSlideTextChars (never inside a surrogate pair), with a FINE log when cut.
QString boundedSlideText(const QString& text);

/// `text` as a read-only view shows it: whole when no longer than kMaxSlideTextChars, else its
/// first part (as boundedSlideText) followed by a line saying that the rest is not shown.
QString boundedViewText(const QString& text);

/// What a block is laid out from.
struct TextBlockSpec {
    QString text{};
    /// Family, weight, italic and pixel size; colour and shadows are applied when drawing.
    TextStyle style{};
    /// Extra space after each character, in pixels.
    double letterSpacing = 0.0;
    TextAlign align = TextAlign::Center;
    /// Lines wrap at this width; none: no wrapping.
    std::optional<double> maxWidth{};
    /// No line starts below this height; none: every line is laid out. Text far taller than
    /// anything that can show would otherwise be shaped and drawn in full on every first paint.
    std::optional<double> maxHeight{};
};

/// A laid-out paragraph block in its own coordinates (top-left at 0, 0). Lines keep their
/// explicit breaks and wrap at word boundaries (anywhere inside a word longer than the width).
/// The text is cut by boundedSlideText first.
/// The block is as wide as its widest line; each line is aligned within that width.
class TextBlock {
public:
    /// Lays the text out in logical pixels (fonts sized for 96 dpi, where a point is 4/3 of a
    /// pixel); the glyphs keep that size on any paint device.
    explicit TextBlock(const TextBlockSpec& spec);
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    QSizeF size() const { return size_; }
    const QFont& font() const { return font_; }
    /// The line boxes, in block coordinates.
    const std::vector<QRectF>& lineRects() const { return lines_; }

    /// Draws the block with its top-left at `topLeft` (painter coordinates), shadows first.
    void draw(QPainter& painter, QPointF topLeft, const QColor& color, const QList<TextShadow>& shadows);

private:
    struct ShadowImage {
        QRgb color = 0;
        double blurRadius = 0.0;
        double scale = 0.0;
        QImage image{};
        /// Where the image goes, relative to the block's top-left, before the shadow's offset.
        QRectF rect{};
    };
    const ShadowImage& shadowImage(const TextShadow& shadow, double deviceScale);

    QFont font_;
    QTextLayout layout_;
    QSizeF size_{};
    std::vector<QRectF> lines_{};
    std::vector<ShadowImage> shadows_{};
};

/// Blur radius to Gaussian standard deviation, as text shadows have always been measured.
double shadowSigma(double blurRadius);

/// Blurs the alpha of a premultiplied ARGB picture with a Gaussian of `sigma` pixels (three box
/// passes) and tints it: every pixel becomes `color` at the blurred coverage.
void blurAndTint(QImage& mask, double sigma, const QColor& color);

} // namespace vsp
