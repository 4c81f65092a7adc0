#include "presentation/RevealCompositing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

namespace vsp {

namespace {

/// Makes the painter's coordinates device pixels. resetTransform() would not do: on a
/// high-density device the painter keeps scaling by the pixel ratio below the world transform.
void useDevicePixels(QPainter& painter)
{
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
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

/// Exact pixel coverage of a set of closed polygons, row by row, by accumulating each edge's
/// signed area into the pixels it passes (the accumulation rasterizer of font renderers): the
/// coverage of a pixel is the running sum of a row's contributions up to it. Only the pixels an
/// edge passes get contributions, so a row costs as much as its edges, not its width.
class CoverageRows {
public:
    CoverageRows(int left, int top, int right, int bottom)
        : left_(left)
        , top_(top)
        , right_(right)
        , rows_(static_cast<std::size_t>(std::max(bottom - top, 0)))
    {
    }

    void addEdge(QPointF p0, QPointF p1)
    {
        if (p0.y() == p1.y()) {
            return;
        }
        double direction = 1.0;
        if (p0.y() > p1.y()) {
            std::swap(p0, p1);
            direction = -1.0;
        }
        const double dxdy = (p1.x() - p0.x()) / (p1.y() - p0.y());
        const int firstRow = std::max(static_cast<int>(std::floor(p0.y())), top_);
        const int endRow =
            std::min(static_cast<int>(std::ceil(p1.y())), top_ + static_cast<int>(rows_.size()));
        for (int y = firstRow; y < endRow; ++y) {
            const double yTop = std::max<double>(y, p0.y());
            const double yBottom = std::min<double>(y + 1, p1.y());
            const double dy = yBottom - yTop;
            if (dy <= 0.0) {
                continue;
            }
            const double xa = p0.x() + (yTop - p0.y()) * dxdy;
            const double xb = p0.x() + (yBottom - p0.y()) * dxdy;
            const double d = dy * direction;
            const double x0 = std::min(xa, xb);
            const double x1 = std::max(xa, xb);
            const double x0floor = std::floor(x0);
            const int x0i = static_cast<int>(x0floor);
            const double x1ceil = std::ceil(x1);
            const int x1i = static_cast<int>(x1ceil);
            std::vector<Cell>& row = rows_[static_cast<std::size_t>(y - top_)];
            if (x1i <= x0i + 1) {
                // Within one pixel: the part right of the edge's mean position is covered.
                const double xmf = 0.5 * (xa + xb) - x0floor;
                add(row, x0i, d * (1.0 - xmf));
                add(row, x0i + 1, d * xmf);
                continue;
            }
            // Across several pixels: the covered area grows as a triangle, then linearly.
            const double s = 1.0 / (x1 - x0);
            const double x0f = x0 - x0floor;
            const double a0 = 0.5 * s * (1.0 - x0f) * (1.0 - x0f);
            const double x1f = x1 - x1ceil + 1.0;
            const double am = 0.5 * s * x1f * x1f;
            add(row, x0i, d * a0);
            if (x1i == x0i + 2) {
                add(row, x0i + 1, d * (1.0 - a0 - am));
            } else {
                const double a1 = s * (1.5 - x0f);
                add(row, x0i + 1, d * (a1 - a0));
                for (int xi = x0i + 2; xi < x1i - 1; ++xi) {
                    add(row, xi, d * s);
                }
                const double a2 = a1 + (x1i - x0i - 3) * s;
                add(row, x1i - 1, d * (1.0 - a2 - am));
            }
            add(row, x1i, d * am);
        }
    }

    /// Calls `run(y, start, end, coverage)` for every run of pixels [start, end) of row y with
    /// the same coverage above zero, in row order, left to right.
    template <class Run> void forEachRun(Run&& run)
    {
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            std::vector<Cell>& row = rows_[r];
            if (row.empty()) {
                continue;
            }
            std::sort(row.begin(), row.end(), [](const Cell& a, const Cell& b) { return a.x < b.x; });
            const int y = top_ + static_cast<int>(r);
            double sum = 0.0;
            int from = left_;
            for (std::size_t i = 0; i < row.size();) {
                const int x = row[i].x;
                report(run, y, from, x, sum);
                for (; i < row.size() && row[i].x == x; ++i) {
                    sum += row[i].delta;
                }
                report(run, y, x, x + 1, sum);
                from = x + 1;
            }
            report(run, y, from, right_, sum);
        }
    }

private:
    struct Cell {
        int x;
        double delta;
    };

    void add(std::vector<Cell>& row, int x, double delta)
    {
        if (x >= right_ || delta == 0.0) {
            return;
        }
        // What lies left of the box still counts for every pixel right of it.
        row.push_back({std::max(x, left_), delta});
    }

    template <class Run> static void report(Run& run, int y, int start, int end, double sum)
    {
        const double coverage = std::min(std::abs(sum), 1.0);
        if (end > start && coverage > 0.0) {
            run(y, start, end, coverage);
        }
    }

    int left_;
    int top_;
    int right_;
    std::vector<std::vector<Cell>> rows_;
};

/// A premultiplied pixel scaled by alpha/255 (Qt's byte multiplication).
inline quint32 scaledPixel(quint32 pixel, quint32 alpha)
{
    quint32 redBlue = (pixel & 0xff00ff) * alpha;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 alphaGreen = ((pixel >> 8) & 0xff00ff) * alpha;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return alphaGreen | redBlue;
}

} // namespace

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

bool paintImageInPath(QPainter& painter, const QRectF& box, const QImage& image, const QPainterPath& path,
                      QImage& scratch)
{
    const QTransform device = painter.deviceTransform();
    if (image.isNull() || device.type() > QTransform::TxScale || box.isEmpty()) {
        return false;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32) {
        return false;
    }
    const QRectF deviceBox = device.mapRect(box);
    const QRect pixelBox(QPoint(static_cast<int>(std::lround(deviceBox.left())),
                                static_cast<int>(std::lround(deviceBox.top()))),
                         image.size());
    constexpr double onPixel = 1e-6;
    if (std::abs(deviceBox.left() - pixelBox.left()) > onPixel ||
        std::abs(deviceBox.top() - pixelBox.top()) > onPixel ||
        std::abs(deviceBox.width() - pixelBox.width()) > onPixel ||
        std::abs(deviceBox.height() - pixelBox.height()) > onPixel) {
        return false;
    }
    if (scratch.size() != image.size() || scratch.format() != QImage::Format_ARGB32_Premultiplied) {
        scratch = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
        if (scratch.isNull()) {
            return false;
        }
        scratch.fill(Qt::transparent);
    }

    // Coverage in the picture's own pixels: the path moved so that the box's corner is 0, 0.
    QTransform toPicture = device;
    toPicture *= QTransform::fromTranslate(-pixelBox.left(), -pixelBox.top());
    // Qt flattens curves to within half a unit, which would visibly shave a circle's edge;
    // flattening at four times the size keeps the chords within an eighth of a pixel.
    constexpr double fineness = 4.0;
    toPicture *= QTransform::fromScale(fineness, fineness);
    CoverageRows coverage(0, 0, image.width(), image.height());
    for (const QPolygonF& polygon : path.translated(box.topLeft()).toSubpathPolygons(toPicture)) {
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            coverage.addEdge(polygon.at(i) / fineness, polygon.at((i + 1) % polygon.size()) / fineness);
        }
    }

    // The layer gets the picture where the path covers it, scaled by the coverage at the edges.
    QRect touched;
    coverage.forEachRun([&](int y, int start, int end, double share) {
        const auto* source = reinterpret_cast<const quint32*>(image.constScanLine(y));
        auto* target = reinterpret_cast<quint32*>(scratch.scanLine(y));
        const auto alpha = static_cast<quint32>(std::lround(share * 255.0));
        if (alpha >= 255) {
            std::copy(source + start, source + end, target + start);
            if (image.format() == QImage::Format_RGB32) {
                for (int x = start; x < end; ++x) {
                    target[x] |= 0xff000000u;
                }
            }
        } else if (alpha > 0) {
            for (int x = start; x < end; ++x) {
                const quint32 pixel =
                    image.format() == QImage::Format_RGB32 ? source[x] | 0xff000000u : source[x];
                target[x] = scaledPixel(pixel, alpha);
            }
        }
        touched |= QRect(start, y, end - start, 1);
    });
    if (touched.isEmpty()) {
        return true;
    }
    painter.save();
    useDevicePixels(painter);
    painter.drawImage(QRectF(touched.translated(pixelBox.topLeft())), scratch, QRectF(touched));
    painter.restore();
    // Back to transparent for the next frame, row by row over what was written.
    for (int y = touched.top(); y <= touched.bottom(); ++y) {
        auto* target = reinterpret_cast<quint32*>(scratch.scanLine(y));
        std::fill(target + touched.left(), target + touched.right() + 1, 0u);
    }
    return true;
}

} // namespace vsp
