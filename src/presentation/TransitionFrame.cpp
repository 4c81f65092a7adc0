#include "presentation/TransitionFrame.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vsp {

namespace {

template <class... Ts> struct overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> overloaded(Ts...) -> overloaded<Ts...>;

double clamp01(double value)
{
    if (std::isnan(value)) {
        return 0.0;
    }
    return std::clamp(value, 0.0, 1.0);
}

QString normalised(const QString& text) { return text.trimmed().toLower(); }

QPointF pushOffset(const QString& direction, const QSizeF& size, double t, bool incoming)
{
    const double w = size.width();
    const double h = size.height();
    if (direction == QLatin1String("right")) {
        return incoming ? QPointF(-w * (1.0 - t), 0.0) : QPointF(w * t, 0.0);
    }
    if (direction == QLatin1String("up")) {
        return incoming ? QPointF(0.0, h * (1.0 - t)) : QPointF(0.0, -h * t);
    }
    if (direction == QLatin1String("down")) {
        return incoming ? QPointF(0.0, -h * (1.0 - t)) : QPointF(0.0, h * t);
    }
    return incoming ? QPointF(w * (1.0 - t), 0.0) : QPointF(-w * t, 0.0);
}

/// The incoming slide scaled (and turned) about the centre of the box, faded in by `t`.
void paintTransformedIncoming(QPainter& painter, const QRectF& box, const SlidePicture& incoming,
                              double scale, double turnDegrees, double t)
{
    if (scale <= 0.0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QPointF centre = box.center();
    painter.translate(centre);
    if (turnDegrees != 0.0) {
        // With y growing downward a positive angle turns clockwise on screen.
        painter.rotate(turnDegrees);
    }
    painter.scale(scale, scale);
    painter.translate(-centre);
    incoming.paint(painter, box, t);
    painter.restore();
}

/// Makes the painter's coordinates device pixels. resetTransform() would not do: on a
/// high-density device the painter keeps scaling by the pixel ratio below the world transform.
void useDevicePixels(QPainter& painter)
{
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
}

/// The pixels whose centres lie inside `devicePath` (device coordinates), as rectangles within
/// `bounds`: a scan line per pixel row, rows with the same spans merged into one rectangle.
std::vector<QRect> coveredPixelRects(const QPainterPath& devicePath, const QRect& bounds)
{
    struct Edge {
        double yTop;
        double yBottom;
        double xAtTop;
        double slope;
        int winding;
    };
    std::vector<Edge> edges;
    for (const QPolygonF& polygon : devicePath.toSubpathPolygons()) {
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF a = polygon.at(i);
            const QPointF b = polygon.at((i + 1) % polygon.size());
            if (a.y() == b.y()) {
                continue;
            }
            const bool down = b.y() > a.y();
            const QPointF top = down ? a : b;
            const QPointF bottom = down ? b : a;
            edges.push_back({top.y(), bottom.y(), top.x(), (bottom.x() - top.x()) / (bottom.y() - top.y()),
                             down ? 1 : -1});
        }
    }
    const bool winding = devicePath.fillRule() == Qt::WindingFill;
    std::vector<QRect> rects;
    std::vector<QRect> open;
    std::vector<std::pair<double, int>> crossings;
    std::vector<std::pair<int, int>> spans;
    std::vector<std::pair<int, int>> previousSpans;
    auto closeOpen = [&] {
        rects.insert(rects.end(), open.begin(), open.end());
        open.clear();
    };
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        const double centre = y + 0.5;
        crossings.clear();
        for (const Edge& e : edges) {
            if (e.yTop <= centre && centre < e.yBottom) {
                crossings.emplace_back(e.xAtTop + (centre - e.yTop) * e.slope, e.winding);
            }
        }
        std::sort(crossings.begin(), crossings.end());
        spans.clear();
        int count = 0;
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
            count += crossings[i].second;
            const bool inside = winding ? count != 0 : (count % 2) != 0;
            if (!inside) {
                continue;
            }
            // Pixels whose centre x + 0.5 lies in [left, right).
            const int left = std::max(bounds.left(), static_cast<int>(std::ceil(crossings[i].first - 0.5)));
            const int right =
                std::min(bounds.right() + 1, static_cast<int>(std::ceil(crossings[i + 1].first - 0.5)));
            if (right <= left) {
                continue;
            }
            if (!spans.empty() && spans.back().second >= left) {
                spans.back().second = std::max(spans.back().second, right);
            } else {
                spans.emplace_back(left, right);
            }
        }
        if (spans == previousSpans && !open.empty()) {
            for (QRect& r : open) {
                r.setBottom(y);
            }
            continue;
        }
        closeOpen();
        for (const auto& [left, right] : spans) {
            open.emplace_back(QPoint(left, y), QPoint(right - 1, y));
        }
        std::swap(previousSpans, spans);
    }
    closeOpen();
    return rects;
}

/// Draws the incoming picture over the outgoing one (both already stretched over `box` and the
/// outgoing one drawn) inside `shape` (box coordinates), anti-aliased.
///
/// Qt's anti-aliased clip sends every pixel of a clipped picture through its slow generic blend
/// (5 to 10 ms a frame at 1920 x 1080). Here the pixels whose centres lie inside are copied as
/// plain rectangles, which take the fast path; only a band a few pixels wide along the outline
/// goes through the clip. The band first gets the outgoing picture back (every pixel the shape
/// only partly covers lies in it), then the incoming one through the anti-aliased clip, so each
/// edge pixel mixes the two by its coverage as the clip computes it.
///
/// Returns false, drawing nothing, when either picture is not an image or the painter turns or
/// shears; then the caller clips instead.
bool paintImageInShape(QPainter& painter, const QRectF& box, const QImage& outgoing, const QImage& incoming,
                       const QPainterPath& shape)
{
    const QTransform device = painter.deviceTransform();
    if (outgoing.isNull() || incoming.isNull() || device.type() > QTransform::TxScale || box.isEmpty()) {
        return false;
    }
    const QRectF deviceBox = device.mapRect(box);
    const QPainterPath deviceShape = device.map(shape);
    const QRect bounds = deviceShape.boundingRect().toAlignedRect() & deviceBox.toAlignedRect();
    auto brushOf = [&](const QImage& image) {
        QBrush brush(image);
        brush.setTransform(QTransform(deviceBox.width() / image.width(), 0, 0,
                                      deviceBox.height() / image.height(), deviceBox.left(),
                                      deviceBox.top()));
        return brush;
    };
    const double toImageX = incoming.width() / deviceBox.width();
    const double toImageY = incoming.height() / deviceBox.height();

    painter.save();
    useDevicePixels(painter);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QRect& r : coveredPixelRects(deviceShape, bounds)) {
        painter.drawImage(QRectF(r), incoming,
                          QRectF((r.left() - deviceBox.left()) * toImageX,
                                 (r.top() - deviceBox.top()) * toImageY, r.width() * toImageX,
                                 r.height() * toImageY));
    }
    // The band: pixels whose centres lie within 1.5 pixels of the outline, so every pixel the
    // outline crosses. Drawn without anti-aliasing, it is exactly those pixels.
    painter.strokePath(deviceShape, QPen(brushOf(outgoing), 3.0));
    // The incoming picture goes through an anti-aliased clip (Qt applies a clip's coverage only
    // to anti-aliased drawing) and a stroke wide enough to cover the band's pixels wholly; the
    // stroke's own soft rim falls where the two pictures already agree.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipPath(deviceShape, Qt::IntersectClip);
    painter.strokePath(deviceShape, QPen(brushOf(incoming), 5.0));
    painter.restore();
    return true;
}

/// One run of pixels along an axis cut into cells by sorted grid lines: the pixels [start, end)
/// and, for each cell they overlap, the share of a pixel that lies in that cell. A run either
/// lies wholly in one cell or is a single pixel that a grid line crosses.
struct AxisRun {
    int start = 0;
    int end = 0;
    std::vector<std::pair<std::size_t, double>> cellShares;
};

std::vector<AxisRun> axisRuns(const std::vector<double>& lines)
{
    std::vector<AxisRun> runs;
    if (lines.size() < 2) {
        return runs;
    }
    const int last = static_cast<int>(std::ceil(lines.back()));
    int pixel = static_cast<int>(std::floor(lines.front()));
    std::size_t cell = 0; // the first cell that may reach this pixel
    while (pixel < last) {
        while (cell + 1 < lines.size() && lines[cell + 1] <= pixel) {
            ++cell;
        }
        if (cell + 1 >= lines.size()) {
            break;
        }
        if (lines[cell] <= pixel && lines[cell + 1] >= pixel + 1) {
            const int end = static_cast<int>(std::floor(lines[cell + 1]));
            runs.push_back({pixel, end, {{cell, 1.0}}});
            pixel = end;
            continue;
        }
        AxisRun run{pixel, pixel + 1, {}};
        for (std::size_t k = cell; k + 1 < lines.size() && lines[k] < pixel + 1; ++k) {
            const double share =
                std::min<double>(pixel + 1, lines[k + 1]) - std::max<double>(pixel, lines[k]);
            if (share > 0.0) {
                run.cellShares.emplace_back(k, share);
            }
        }
        runs.push_back(std::move(run));
        ++pixel;
    }
    return runs;
}

/// Draws `image`, stretched over `box`, inside the union of `rects` (box coordinates) with
/// anti-aliased edges, each pixel once at the share of it the union covers, so that rectangles
/// that touch or overlap leave no seam.
///
/// Qt's anti-aliased clip sends every pixel of a clipped picture through its slow generic blend
/// (10 ms and more a frame for blinds or checker at 1920 x 1080). Here the edges of the
/// rectangles cut the box into a grid; whole pixels inside are copied as large rectangles and
/// the rows and columns that a grid line crosses as thin ones at their coverage, all through the
/// fast path for untransformed pictures. Returns false, drawing nothing, when the image is null
/// or the painter turns or shears.
bool paintImageInRects(QPainter& painter, const QRectF& box, const QImage& image,
                       const std::vector<QRectF>& rects)
{
    const QTransform device = painter.deviceTransform();
    if (image.isNull() || device.type() > QTransform::TxScale || box.isEmpty()) {
        return false;
    }
    const QRectF deviceBox = device.mapRect(box);
    std::vector<QRectF> deviceRects;
    std::vector<double> xs;
    std::vector<double> ys;
    for (const QRectF& r : rects) {
        const QRectF d = device.mapRect(r.translated(box.topLeft())) & deviceBox;
        if (d.width() <= 0.0 || d.height() <= 0.0) {
            continue;
        }
        deviceRects.push_back(d);
        xs.insert(xs.end(), {d.left(), d.right()});
        ys.insert(ys.end(), {d.top(), d.bottom()});
    }
    for (std::vector<double>* lines : {&xs, &ys}) {
        std::sort(lines->begin(), lines->end());
        lines->erase(std::unique(lines->begin(), lines->end()), lines->end());
    }
    if (xs.size() < 2 || ys.size() < 2) {
        return true;
    }
    // Which grid cells the union covers.
    const std::size_t columns = xs.size() - 1;
    std::vector<char> inside(columns * (ys.size() - 1), 0);
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
        for (std::size_t i = 0; i < columns; ++i) {
            const QPointF centre((xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2);
            inside[j * columns + i] = std::any_of(deviceRects.begin(), deviceRects.end(),
                                                  [&](const QRectF& r) { return r.contains(centre); });
        }
    }

    const double toImageX = image.width() / deviceBox.width();
    const double toImageY = image.height() / deviceBox.height();
    const double opacity = painter.opacity();
    // Coverage below half a step of 8-bit alpha changes no pixel.
    constexpr double invisible = 1.0 / 512;
    const std::vector<AxisRun> columnRuns = axisRuns(xs);
    painter.save();
    useDevicePixels(painter);
    for (const AxisRun& row : axisRuns(ys)) {
        for (const AxisRun& column : columnRuns) {
            double coverage = 0.0;
            for (const auto& [j, rowShare] : row.cellShares) {
                for (const auto& [i, columnShare] : column.cellShares) {
                    if (inside[j * columns + i] != 0) {
                        coverage += rowShare * columnShare;
                    }
                }
            }
            if (coverage < invisible) {
                continue;
            }
            painter.setOpacity(opacity * (coverage > 1.0 - invisible ? 1.0 : coverage));
            const QRectF target(QPointF(column.start, row.start), QPointF(column.end, row.end));
            painter.drawImage(target, image,
                              QRectF((target.left() - deviceBox.left()) * toImageX,
                                     (target.top() - deviceBox.top()) * toImageY, target.width() * toImageX,
                                     target.height() * toImageY));
        }
    }
    painter.restore();
    return true;
}

} // namespace

const QEasingCurve& transitionEasingCurve()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.645, 0.045), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

double easeTransitionProgress(double linearProgress)
{
    const double x = clamp01(linearProgress);
    // The spline's solver lands a hair off the ends; the ends are exact by definition.
    if (x <= 0.0) {
        return 0.0;
    }
    if (x >= 1.0) {
        return 1.0;
    }
    return transitionEasingCurve().valueForProgress(x);
}

std::optional<RevealClipper> revealClipperFor(const TransitionFrameSettings& settings, double easedProgress)
{
    const QString type = normalised(settings.transitionType);
    const double p = easedProgress;
    if (type == QLatin1String("wipe")) {
        return WipeClipper{.progress = p, .direction = settings.transitionDirection};
    }
    if (type == QLatin1String("split")) {
        return SplitClipper{
            .progress = p, .orientation = settings.transitionOrientation, .inOut = settings.transitionInOut};
    }
    if (type == QLatin1String("blinds")) {
        return BlindsClipper{.progress = p, .orientation = settings.transitionOrientation, .bandCount = 8};
    }
    if (type == QLatin1String("checker")) {
        return CheckerClipper{.progress = p, .columns = 8, .rows = 6};
    }
    if (type == QLatin1String("circle")) {
        return CircleRevealClipper{.progress = p};
    }
    if (type == QLatin1String("diamond")) {
        return DiamondRevealClipper{.progress = p};
    }
    if (type == QLatin1String("plus")) {
        return PlusRevealClipper{.progress = p};
    }
    if (type == QLatin1String("wedge")) {
        return WedgeRevealClipper{.progress = p};
    }
    return std::nullopt;
}

RevealShape revealShapeOf(const RevealClipper& clipper, const QSizeF& size)
{
    return std::visit(overloaded{
                          [&](const WipeClipper& c) {
                              return RevealShape{c.getClipPath(size), std::nullopt};
                          },
                          [&](const CircleRevealClipper& c) {
                              return RevealShape{c.getClip(size), std::nullopt};
                          },
                          [&](const DiamondRevealClipper& c) {
                              return RevealShape{c.getClip(size), std::nullopt};
                          },
                          [&](const WedgeRevealClipper& c) {
                              return RevealShape{c.getClip(size), std::nullopt};
                          },
                          [&](const auto& c) {
                              return RevealShape{c.getClip(size), c.getClipRects(size)};
                          },
                      },
                      clipper);
}

const RevealShape& TransitionClipCache::shape(const RevealClipper& clipper, const QSizeF& size)
{
    const bool reuse = last_.has_value() && last_->index() == clipper.index() && size_ == size &&
                       !std::visit(
                           [&](const auto& next) {
                               using Clipper = std::decay_t<decltype(next)>;
                               return next.shouldReclip(std::get<Clipper>(*last_));
                           },
                           clipper);
    if (!reuse) {
        shape_ = revealShapeOf(clipper, size);
        last_ = clipper;
        size_ = size;
        ++computeCount_;
    }
    return shape_;
}

void paintTransitionFrame(QPainter& painter, const QRectF& box, const SlidePicture& outgoing,
                          const SlidePicture& incoming, const TransitionFrameSettings& settings,
                          double easedProgress, TransitionClipCache* clipCache)
{
    const double t = clamp01(easedProgress);
    const QString type = normalised(settings.transitionType);
    const bool throughBlack = settings.transitionThroughBlack;

    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.fillRect(box, Qt::black);

    if (type == QLatin1String("none")) {
        incoming.paint(painter, box);
    } else if (type == QLatin1String("cut")) {
        // A cut through black holds black for the first half, then shows the new slide.
        if (!throughBlack || t >= 0.5) {
            incoming.paint(painter, box);
        }
    } else if (type == QLatin1String("push")) {
        const QString direction = normalised(settings.transitionDirection);
        outgoing.paint(painter, box.translated(pushOffset(direction, box.size(), t, false)));
        incoming.paint(painter, box.translated(pushOffset(direction, box.size(), t, true)));
    } else if (type == QLatin1String("zoom")) {
        outgoing.paint(painter, box);
        const double scale =
            normalised(settings.transitionInOut) == QLatin1String("out") ? 1.8 - 0.8 * t : 0.1 + 0.9 * t;
        paintTransformedIncoming(painter, box, incoming, scale, 0.0, t);
    } else if (type == QLatin1String("newsflash")) {
        outgoing.paint(painter, box);
        paintTransformedIncoming(painter, box, incoming, 0.1 + 0.9 * t, (1.0 - t) * 360.0, t);
    } else if (const std::optional<RevealClipper> clipper = revealClipperFor(settings, t)) {
        outgoing.paint(painter, box);
        if (const auto* wipe = std::get_if<WipeClipper>(&*clipper)) {
            // The wipe's edge is hard: a plain rectangle clip, no anti-aliasing.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setClipRect(wipe->getClip(box.size()).translated(box.topLeft()), Qt::IntersectClip);
        } else {
            TransitionClipCache localCache;
            TransitionClipCache& cache = clipCache != nullptr ? *clipCache : localCache;
            const RevealShape& shape = cache.shape(*clipper, box.size());
            const QPainterPath path = shape.path.translated(box.topLeft());
            if ((shape.rects && paintImageInRects(painter, box, incoming.image(), *shape.rects)) ||
                (!shape.rects && paintImageInShape(painter, box, outgoing.image(), incoming.image(), path))) {
                painter.restore();
                return;
            }
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setClipPath(path, Qt::IntersectClip);
        }
        incoming.paint(painter, box);
    } else if (throughBlack && (type == QLatin1String("fade") || type == QLatin1String("dissolve"))) {
        // Through black: the old slide fades out over the first half, the new one in over the second.
        if (t < 0.5) {
            outgoing.paint(painter, box, 1.0 - 2.0 * t);
        } else {
            incoming.paint(painter, box, 2.0 * t - 1.0);
        }
    } else {
        outgoing.paint(painter, box);
        incoming.paint(painter, box, t);
    }

    painter.restore();
}

} // namespace vsp
