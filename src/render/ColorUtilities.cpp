/*
 * Turns stored slide data into Qt drawing values: hex texts into ARGB numbers, gradient settings
 * into brushes placed on a box, and fit names into source and destination rectangles. A style's
 * gradient fields are bundled into settings, its stops are parsed and spaced apart, and the
 * gradient type then decides the geometry those stops are laid on. Picture fitting is separate: a
 * name becomes an enum value, and that value picks which of the two rectangles is shrunk. Bad
 * input yields a fallback or empty rectangles.
 */
#include "render/ColorUtilities.h"

#include "model/Logger.h"

#include <QColor>
#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace vsp {
namespace {

const log::Logger& colorLog()
{
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.shared.color"));
    return logger;
}

// Works in two passes after parsing: forward to separate equal positions, then backward for stops
// the forward pass could not push past 1.0. The input order is kept, so a stop stored before its
// predecessor's position is pulled up to just after it: 0.5, 0.2 becomes 0.5, 0.500001.
QGradientStops gradientStops(const std::vector<GradientStopData>& stops)
{
    QGradientStops out;
    out.reserve(qsizetype(stops.size()));
    for (const GradientStopData& s : stops) {
        // NaN needs its own test because std::clamp compares with it, finds nothing true and would
        // return NaN.
        const double p = std::isnan(s.position) ? 0.0 : std::clamp(s.position, 0.0, 1.0);
        // fromRgba keeps the alpha byte; the plain QColor(QRgb) constructor would make each stop
        // opaque.
        out.append({p, QColor::fromRgba(parseColorFromHex(s.colorHex))});
    }
    // QGradient keeps one colour per position and sorts the stops; stored stops are meant to be
    // in order already. Where two stops share a position (a hard edge, or a clamped 1.4 next
    // to 1.0) the later one is moved a hair further so neither colour is dropped.
    constexpr double hair = 1e-6;
    for (qsizetype i = 1; i < out.size(); ++i) {
        if (out[i].first <= out[i - 1].first) {
            out[i].first = std::min(1.0, out[i - 1].first + hair);
        }
    }
    // Makes room at the upper end. For 1.0, 1.0 the forward pass is capped and changes nothing, so
    // here the earlier stop drops to 0.999999 and the later keeps 1.0. Going from the end lets a
    // run of three spread out as 0.999998, 0.999999, 1.0.
    for (qsizetype i = out.size() - 1; i > 0; --i) {
        if (out[i].first <= out[i - 1].first) {
            out[i - 1].first = std::max(0.0, out[i].first - hair);
        }
    }
    return out;
}

// Maps -1..1 on each axis to the box's edges, with y growing downwards: in a 200 x 100 box at the
// origin, (1, -1) is (200, 0) and (0, 0) is (100, 50).
QPointF alignmentPoint(const QRectF& box, double x, double y)
{
    return {box.center().x() + x * box.width() / 2.0, box.center().y() + y * box.height() / 2.0};
}

} // namespace

QRgb parseColorFromHex(const QString& hex, QRgb fallback)
{
    QString text = hex;
    text.remove(QLatin1Char('#'));
    // Trimming follows the removal of "#", so "# FF0000" still leaves six digits. White space
    // between digits stays and counts towards the length.
    text = text.trimmed();
    if (text.size() != 6 && text.size() != 8) {
        return fallback;
    }
    QRgb value = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9') {
            digit = u - u'0';
        } else if (u >= u'a' && u <= u'f') {
            digit = u - u'a' + 10;
        } else if (u >= u'A' && u <= u'F') {
            digit = u - u'A' + 10;
        }
        if (digit < 0) {
            // Checked first so that the message texts are not built when this level is switched
            // off.
            if (colorLog().isLoggable(log::Level::Fine)) {
                colorLog().log(log::Level::Fine,
                               QStringLiteral("Failed to parse hex color \"%1\", using fallback").arg(hex),
                               log::ErrorInfo{QStringLiteral("Invalid radix-16 number: %1").arg(text),
                                              QStringLiteral("FormatException")});
            }
            return fallback;
        }
        // Each digit shifts the earlier ones up by four bits, so "1A" gives 1 * 16 + 10 = 26.
        // Eight digits fill the 32 bits exactly, which is why the length is checked before the
        // loop.
        value = (value << 4) | QRgb(digit);
    }
    // Six digits leave the top byte zero, which would mean fully transparent, so full alpha is put
    // in. Eight digits carry their own: "80FF0000" is red at about half opacity.
    return text.size() == 6 ? (0xFF000000u | value) : value;
}

QGradient buildGradient(const GradientSettings& settings, const QRectF& box)
{
    const QGradientStops stops = gradientStops(settings.stops);
    switch (settings.type) {
    case GradientType::radial: {
        double ax = 0.0;
        double ay = 0.0;
        const QString& a = settings.radialAlignment;
        if (a == QLatin1String("topLeft")) {
            ax = -1.0, ay = -1.0;
        } else if (a == QLatin1String("topRight")) {
            ax = 1.0, ay = -1.0;
        } else if (a == QLatin1String("bottomLeft")) {
            ax = -1.0, ay = 1.0;
        } else if (a == QLatin1String("bottomRight")) {
            ax = 1.0, ay = 1.0;
        }
        const QPointF centre = alignmentPoint(box, ax, ay);
        // The focal point equals the centre and has radius 0, so the colours spread evenly in all
        // directions. A 200 x 100 box gets radius 85, and the pad spread paints everything beyond
        // it in the last colour.
        QRadialGradient g(centre, 0.85 * std::min(box.width(), box.height()), centre, 0.0);
        g.setStops(stops);
        g.setSpread(QGradient::PadSpread);
        return g;
    }
    case GradientType::sweep: {
        // QConicalGradient turns counter-clockwise; the sweep turns clockwise from three
        // o'clock, so the stops are mirrored (position p at 1 - p).
        QGradientStops mirrored;
        mirrored.reserve(stops.size());
        // Walking backwards keeps the mirrored positions ascending: 0, 0.25, 1 becomes 0, 0.75, 1.
        // A quarter turn clockwise is three quarters of a turn counter-clockwise, so the colour
        // lands in the same place.
        for (auto it = stops.crbegin(); it != stops.crend(); ++it) {
            mirrored.append({1.0 - it->first, it->second});
        }
        QConicalGradient g(box.center(), 0.0);
        g.setStops(mirrored);
        return g;
    }
    case GradientType::linear:
        break;
    }
    // Subtracting 90 turns the stored angle into one measured from the x axis. 90 gives a = 0, a
    // line from the middle of the left edge to the middle of the right; 180 gives cos 0 and sin 1,
    // top to bottom. At slanted angles the end points lie inside the corners, which the pad spread
    // fills with the end colours.
    const double a = (settings.angleDegrees - 90.0) * std::numbers::pi / 180.0;
    QLinearGradient g(alignmentPoint(box, -std::cos(a), -std::sin(a)),
                      alignmentPoint(box, std::cos(a), std::sin(a)));
    g.setStops(stops);
    g.setSpread(QGradient::PadSpread);
    return g;
}

QGradient buildGradientFromStyle(const SlideStyle& style, const QRectF& box)
{
    return buildGradient({.type = style.gradientType,
                          .angleDegrees = style.gradientAngle,
                          .radialAlignment = style.gradientRadialAlignment,
                          .stops = style.effectiveGradientStops()},
                         box);
}

BoxFit parseBoxFit(const QString& name, BoxFit fallback)
{
    // The name is lowered once, so the literals below must be all lower case to match.
    const QString n = name.toLower();
    if (n == QLatin1String("fill")) {
        return BoxFit::Fill;
    }
    if (n == QLatin1String("cover")) {
        return BoxFit::Cover;
    }
    if (n == QLatin1String("contain")) {
        return BoxFit::Contain;
    }
    if (n == QLatin1String("fitwidth")) {
        return BoxFit::FitWidth;
    }
    if (n == QLatin1String("fitheight")) {
        return BoxFit::FitHeight;
    }
    if (n == QLatin1String("scaledown")) {
        return BoxFit::ScaleDown;
    }
    if (n == QLatin1String("none")) {
        return BoxFit::None;
    }
    return fallback;
}

// Starts from the whole picture and the whole box, then each fit shrinks one or both. Apart from
// Fill, the two sizes end up with the same aspect, so nothing is distorted.
FittedRects applyBoxFit(BoxFit fit, const QSizeF& input, const QRectF& box)
{
    const QSizeF output = box.size();
    // Guards the divisions by width and height below.
    if (input.width() <= 0 || input.height() <= 0 || output.width() <= 0 || output.height() <= 0) {
        return {};
    }
    const double inAspect = input.width() / input.height();
    const double outAspect = output.width() / output.height();
    QSizeF source = input;
    QSizeF destination = output;
    switch (fit) {
    case BoxFit::Fill:
        break;
    case BoxFit::Contain:
        // A box wider than the picture is limited by its height: 400 x 300 in 1600 x 900 gives
        // 1200 x 900, with 200 free on either side.
        destination = outAspect > inAspect
                          ? QSizeF(input.width() * output.height() / input.height(), output.height())
                          : QSizeF(output.width(), input.height() * output.width() / input.width());
        break;
    case BoxFit::Cover:
        // The destination stays the full box and the source is cropped to the box's aspect: 400 x
        // 300 for 1600 x 900 keeps 400 x 225, cutting 37.5 from top and bottom.
        source = outAspect > inAspect
                     ? QSizeF(input.width(), input.width() * output.height() / output.width())
                     : QSizeF(input.height() * output.width() / output.height(), input.height());
        break;
    case BoxFit::FitWidth:
        // A relatively wider box makes the width-filling picture too tall, so it is cropped as in
        // Cover; otherwise it is letterboxed as in Contain. FitHeight swaps the two cases.
        if (outAspect > inAspect) {
            source = QSizeF(input.width(), input.width() * output.height() / output.width());
        } else {
            destination = QSizeF(output.width(), input.height() * output.width() / input.width());
        }
        break;
    case BoxFit::FitHeight:
        if (outAspect > inAspect) {
            destination = QSizeF(input.width() * output.height() / input.height(), output.height());
        } else {
            source = QSizeF(input.height() * output.width() / output.height(), input.height());
        }
        break;
    case BoxFit::None:
        source = QSizeF(std::min(input.width(), output.width()), std::min(input.height(), output.height()));
        destination = source;
        break;
    case BoxFit::ScaleDown:
        // Begins at natural size, so a small picture stays as it is. The width test must see the
        // result of the height test: 4000 x 1000 in 1600 x 900 becomes 3600 x 900, then 1600 x
        // 400.
        destination = input;
        if (destination.height() > output.height()) {
            destination = QSizeF(output.height() * inAspect, output.height());
        }
        if (destination.width() > output.width()) {
            destination = QSizeF(output.width(), output.width() / inAspect);
        }
        break;
    }
    const QPointF sourceTopLeft((input.width() - source.width()) / 2.0,
                                (input.height() - source.height()) / 2.0);
    // The destination adds the box's origin, while the source is relative to the picture's own
    // top-left corner.
    const QPointF destTopLeft(box.left() + (output.width() - destination.width()) / 2.0,
                              box.top() + (output.height() - destination.height()) / 2.0);
    return {QRectF(sourceTopLeft, source), QRectF(destTopLeft, destination)};
}

} // namespace vsp
