/*
 * Paints single frames of a slide transition from the two slide pictures, the settings and a
 * progress from 0 to 1. The caller eases the linear progress first; painting only clamps what it
 * is given. The transition type then selects moving, scaling, fading or revealing the incoming
 * picture through a shape. Reveal shapes come from a clipper built for the frame's progress and
 * are kept in the clip cache, which can be prepared before the first frame. Type names are
 * compared trimmed and in lower case, and an unknown one gives a plain cross-fade.
 */
#include "presentation/TransitionFrame.h"

#include "model/Overloaded.h"
#include "presentation/RevealCompositing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vsp {

namespace {

double clamp01(double value)
{
    // std::clamp would hand NaN back unchanged, since all its comparisons are false; here it
    // counts as the start of the transition.
    if (std::isnan(value)) {
        return 0.0;
    }
    return std::clamp(value, 0.0, 1.0);
}

QString normalised(const QString& text) { return text.trimmed().toLower(); }

// The direction is the way both pictures move, and they stay exactly one box apart, so no gap
// opens between them. For a push to the left at t = 0.25 in a box 1000 wide, the outgoing slide is
// at -250 and the incoming one at 750.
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
    // Left, and also any direction not matched above.
    return incoming ? QPointF(w * (1.0 - t), 0.0) : QPointF(-w * t, 0.0);
}

/// The incoming slide scaled (and turned) about the centre of the box, faded in by `t`.
void paintTransformedIncoming(QPainter& painter, const QRectF& box, const SlidePicture& incoming,
                              double scale, double turnDegrees, double t)
{
    // A scale of zero would collapse the picture to a point and leave a transform without an
    // inverse.
    if (scale <= 0.0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Moving the centre to the origin and back makes the picture grow and turn about the middle of
    // the box instead of the painter's origin.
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

} // namespace

const QEasingCurve& transitionEasingCurve()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        // The spline starts at (0, 0) by itself, and the last point has to be (1, 1) for the curve
        // to be complete. The other two are its control points, which make it slow at both ends.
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
    // Only the type is normalised here; direction, orientation and in/out reach the clippers as
    // written. The progress is not clamped either, so the caller passes a value in range.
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
    // No clipper means the type is not a reveal: painting goes on to the fades, and preparing the
    // cache does nothing.
    return std::nullopt;
}

// The rectangles decide how the shape is drawn later. Split, blinds, checker and plus fall to the
// generic case and give both an outline and its rectangles; the four named ones give an outline
// only. A new clipper without getClipRects() needs a case of its own.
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

void TransitionClipCache::prepare(const TransitionFrameSettings& settings, const QSize& pixelSize)
{
    // Whether a shape has rectangles depends on the type and not on the progress, so a frame from
    // the middle is enough to find out.
    const std::optional<RevealClipper> clipper = revealClipperFor(settings, 0.5);
    if (!clipper || pixelSize.isEmpty()) {
        return;
    }
    const RevealShape& prepared = shape(*clipper, QSizeF(pixelSize));
    if (!prepared.rects) {
        // Curved outlines are flattened and drawn through the layer at every frame.
        prepared.path.toSubpathPolygons();
        // The layer is replaced only when the size or format differs, so preparing again for the
        // same size costs no allocation.
        if (scratch_.size() != pixelSize || scratch_.format() != QImage::Format_ARGB32_Premultiplied) {
            scratch_ = QImage(pixelSize, QImage::Format_ARGB32_Premultiplied);
            scratch_.fill(Qt::transparent);
        }
    }
}

const RevealShape& TransitionClipCache::shape(const RevealClipper& clipper, const QSizeF& size)
{
    // The order of the tests matters: std::get below throws unless the stored clipper has the same
    // type as the new one, so the index is compared first. After that the clipper itself decides
    // whether its new values call for a new shape.
    const bool reuse = last_.has_value() && last_->index() == clipper.index() && size_ == size &&
                       !std::visit(
                           [&](const auto& next) {
                               using Clipper = std::decay_t<decltype(next)>;
                               return next.shouldReclip(std::get<Clipper>(*last_));
                           },
                           clipper);
    if (!reuse) {
        shape_ = revealShapeOf(clipper, size);
        // The clipper and size are stored together with the shape they produced, since the next
        // call compares against them. The returned reference shows the new shape after the next
        // recomputation.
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
    // Intersecting keeps a clip the caller has set, and cuts off pushed or enlarged pictures at
    // the edge of the box.
    painter.setClipRect(box, Qt::IntersectClip);
    // Black is what remains visible wherever no picture is painted, or only a faint one; the
    // transitions through black rely on it.
    painter.fillRect(box, Qt::black);

    if (type == QLatin1String("none")) {
        // The new slide shows in full at once, whatever the progress.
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
        // Both variants end at scale 1. At t = 0.5 zooming out has shrunk from 1.8 to 1.4, and
        // zooming in has grown from 0.1 to 0.55.
        const double scale =
            normalised(settings.transitionInOut) == QLatin1String("out") ? 1.8 - 0.8 * t : 0.1 + 0.9 * t;
        paintTransformedIncoming(painter, box, incoming, scale, 0.0, t);
    } else if (type == QLatin1String("newsflash")) {
        outgoing.paint(painter, box);
        // One full turn that unwinds to zero while the slide grows: at t = 0.5 it is turned by 180
        // degrees at scale 0.55, and it lands upright at full size.
        paintTransformedIncoming(painter, box, incoming, 0.1 + 0.9 * t, (1.0 - t) * 360.0, t);
    } else if (const std::optional<RevealClipper> clipper = revealClipperFor(settings, t)) {
        // The old slide is painted whole, and the new one then covers it only inside the shape.
        outgoing.paint(painter, box);
        if (const auto* wipe = std::get_if<WipeClipper>(&*clipper)) {
            // The wipe's edge is hard: a plain rectangle clip, no anti-aliasing.
            painter.setRenderHint(QPainter::Antialiasing, false);
            // Clippers work from a box whose corner is at (0, 0), so their result is moved to
            // where the box lies.
            painter.setClipRect(wipe->getClip(box.size()).translated(box.topLeft()), Qt::IntersectClip);
        } else {
            // Without a cache from the caller the shape is computed anew for this frame. The local
            // cache is declared out here because the shape below is a reference into it.
            TransitionClipCache localCache;
            TransitionClipCache& cache = clipCache != nullptr ? *clipCache : localCache;
            const RevealShape& shape = cache.shape(*clipper, box.size());
            // Pictures are drawn into the shape without Qt's slow clipped blend where the picture
            // and the painter allow it; the pixels are the same as through the clip below.
            const bool drawn = shape.rects ? paintImageInRects(painter, box, incoming.image(), *shape.rects)
                                           : paintImageInPath(painter, box, incoming.image(), shape.path,
                                                              cache.scratchLayer());
            if (drawn) {
                // This early return needs its own restore to match the save at the top.
                painter.restore();
                return;
            }
            // Smooth edges for the outline, unlike the wipe.
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setClipPath(shape.path.translated(box.topLeft()), Qt::IntersectClip);
        }
        incoming.paint(painter, box);
    } else if (throughBlack && (type == QLatin1String("fade") || type == QLatin1String("dissolve"))) {
        // Through black: the old slide fades out over the first half, the new one in over the second.
        if (t < 0.5) {
            // At t = 0.25 the old slide is at half opacity, at 0.5 the box is fully black, and at
            // 0.75 the new slide is at half opacity.
            outgoing.paint(painter, box, 1.0 - 2.0 * t);
        } else {
            incoming.paint(painter, box, 2.0 * t - 1.0);
        }
    } else {
        // Plain fade and dissolve, and every unknown type. The old slide stays at full opacity
        // beneath the new one; if both were at half opacity at t = 0.5, a quarter of the black
        // would show through.
        outgoing.paint(painter, box);
        incoming.paint(painter, box, t);
    }

    painter.restore();
}

} // namespace vsp
