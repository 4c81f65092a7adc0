#pragma once

// One frame of a slide transition as a pure function: the outgoing and the incoming slide, the
// transition's options and its eased progress in, the frame painted onto a QPainter. The engine
// view calls it at every display frame; tools and tests call it directly.
//
// Every effect moves, scales, fades or clips the two slides in front of black. Only push moves
// the outgoing slide; every other effect draws it unchanged and works on the incoming one.
// UI thread for function pictures; image pictures may be painted on any thread.

#include "presentation/RevealShapes.h"
#include "presentation/SlidePicture.h"

#include <QEasingCurve>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

class QPainter;

namespace vsp {

/// The options of a transition as the engine reads them. Texts are trimmed and compared in
/// lower case; an unknown type cross-fades, an unknown direction counts as "left", an orientation
/// other than "horizontal" as vertical, an in/out other than "out" as "in".
struct TransitionFrameSettings {
    QString transitionType = QStringLiteral("none");
    /// push and wipe: the way the slides travel or the wipe grows from.
    QString transitionDirection = QStringLiteral("left");
    /// split and blinds.
    QString transitionOrientation = QStringLiteral("horizontal");
    /// split and zoom.
    QString transitionInOut = QStringLiteral("out");
    /// fade, dissolve and cut: pass through black half way.
    bool transitionThroughBlack = false;
    friend bool operator==(const TransitionFrameSettings&, const TransitionFrameSettings&) = default;
};

/// The engine's timing curve, cubic-bezier(0.645, 0.045, 0.355, 1.0). QEasingCurve::InOutCubic
/// is a different curve.
const QEasingCurve& transitionEasingCurve();
/// The eased progress of a linear animation value; the input is clamped to 0..1.
double easeTransitionProgress(double linearProgress);

/// The reveal shape a transition type clips the incoming slide to, with its options; none for
/// the types that do not clip.
using RevealClipper =
    std::variant<WipeClipper, SplitClipper, BlindsClipper, CheckerClipper, CircleRevealClipper,
                 DiamondRevealClipper, PlusRevealClipper, WedgeRevealClipper>;
std::optional<RevealClipper> revealClipperFor(const TransitionFrameSettings& settings, double easedProgress);

/// A reveal shape for one box size: its outline and, for the shapes made of rectangles (split,
/// blinds, checker, plus), those rectangles.
struct RevealShape {
    QPainterPath path;
    std::optional<std::vector<QRectF>> rects;
};
RevealShape revealShapeOf(const RevealClipper& clipper, const QSizeF& size);

/// Keeps the last clip shape so that a frame at the same progress (a repaint without a tick)
/// does not compute it again. One cache per view; not shared between threads.
class TransitionClipCache {
public:
    /// The shape of `clipper` for a box of `size`, computed only when the clipper asks for a new
    /// clip or the size changed.
    const RevealShape& shape(const RevealClipper& clipper, const QSizeF& size);
    /// How many times a shape was computed; lets tests see the cache work.
    int computeCount() const { return computeCount_; }
    /// A transparent layer the frame painter draws curved reveals through, kept between frames.
    QImage& scratchLayer() { return scratch_; }
    const QImage& scratchLayer() const { return scratch_; }
    /// Does the first frame's one-off work before any frame is due: the reveal shape of the
    /// settings' type for a box of `pixelSize` and, for a curved reveal, its drawing layer. Nothing
    /// for the types that do not clip.
    void prepare(const TransitionFrameSettings& settings, const QSize& pixelSize);

private:
    std::optional<RevealClipper> last_;
    QSizeF size_;
    RevealShape shape_;
    int computeCount_ = 0;
    QImage scratch_;
};

/// Paints the frame at `easedProgress` (0..1, already passed through the timing curve) into
/// `box`: black, then the two slides as the transition type places them. The painter's state is
/// left as it was found. At progress 0 the frame shows the outgoing slide and at 1 the incoming
/// one, except "cut" and "none", which show the incoming slide at once.
void paintTransitionFrame(QPainter& painter, const QRectF& box, const SlidePicture& outgoing,
                          const SlidePicture& incoming, const TransitionFrameSettings& settings,
                          double easedProgress, TransitionClipCache* clipCache = nullptr);

} // namespace vsp
