/*
 * Shows the live slide of a presentation snapshot through a transition engine, under controls that
 * hide by themselves and above a notes panel that can be pinned open. A new snapshot enters
 * through setState, which either replaces the engine or lets showSlide reuse a prepared drawing,
 * make one, or hold it back while its pictures load. Whatever is chosen becomes shown_, from which
 * the engine's configuration is built, so shown_ has to be set first. Coming slides are drawn
 * ahead from the event loop, between transitions. Pointer and button events go to the overlay
 * state machine, whose transition hook runs the hide timer and whose listener moves the controls.
 */
#include "presentation/SharedSlideViewer.h"

#include "design/AppButton.h"
#include "design/ElidedLabel.h"
#include "design/Icon.h"
#include "design/Theme.h"
#include "presentation/LiveSlideIdentity.h"
#include "presentation/StudioWindowOrchestrator.h"
#include "render/PresentationFonts.h"
#include "render/SlideComposition.h"
#include "render/SlidePainter.h"
#include "render/SlideResources.h"
#include "render/TextBlock.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace vsp {

namespace {

const QColor liveGreen(0xFF10B981);
const QColor overrideRed(0xFFEF4444);
const QColor dimWhite(255, 255, 255, 179);

QString flagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QFont pixelFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

/// Mouse moves without a button reach only widgets that track the mouse, and stop at the first
/// one that does not: every widget over the stage tracks, so that moves reach the viewer.
void trackMouse(QWidget* widget)
{
    widget->setMouseTracking(true);
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->setMouseTracking(true);
    }
}

/// The status badge: a rounded pill with a white dot and a short bold text.
class ViewerBadge final : public QWidget {
public:
    explicit ViewerBadge(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setStatus(const QString& text, QColor colour)
    {
        if (text == text_ && colour == colour_) {
            return;
        }
        text_ = text;
        colour_ = colour;
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QColor colour() const { return colour_; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(pixelFont(10, QFont::Bold));
        // Fixed parts add up to 27 px (8 + 6 + 5 + 8), so a text 24 px wide gives a badge 51 px
        // wide.
        return {padX + dot + gap + metrics.horizontalAdvance(text_) + padX, metrics.height() + 2 * padY};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(padX, (height() - dot) / 2.0, dot, dot));
        p.setPen(Qt::white);
        p.setFont(pixelFont(10, QFont::Bold));
        p.drawText(QRect(padX + dot + gap, 0, width() - padX - dot - gap, height()), Qt::AlignVCenter, text_);
    }

private:
    static constexpr int padX = 8;
    static constexpr int padY = 3;
    static constexpr int dot = 6;
    static constexpr int gap = 5;
    QString text_;
    QColor colour_ = liveGreen;
};

/// The top bar's backdrop: black at 85 % fading to nothing downwards.
class ViewerTopBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0, 0, 0, 217));
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(rect(), gradient);
    }
};

/// The notes panel's card with its top border, in the theme's colours.
class NotesPanel final : public QWidget {
public:
    explicit NotesPanel(QWidget* parent)
        : QWidget(parent)
    {
        // The colours are read afresh at each paint, so a theme change needs no more than a
        // repaint.
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const design::Theme& theme = design::currentTheme();
        QPainter p(this);
        p.fillRect(rect(), theme.card);
        p.fillRect(QRect(0, 0, width(), 1), theme.border);
    }
};

} // namespace

// One drawn slide with all that decides whether the drawing can still be used. The same object can
// be held as the slide on show and in the list of prepared ones, so it is left unchanged once
// made; a new key goes into a copy.
struct SharedSlideViewer::ShownSlide {
    QString key;
    // Kept to compare looks with a later snapshot and to draw the slide again once its pictures
    // have arrived.
    SlideFrameContent content;
    /// Device pixels of the picture; empty for a picture painted at every frame.
    QSize pixelSize;
    /// False when a picture was still loading when it was drawn.
    bool complete = true;
    /// The presentation fonts' load count when it was drawn: a later load draws it anew.
    int fontGeneration = 0;
    // What the engine is given; it carries the same key.
    TransitionSlideRef slide;
};

// The order matters: buildControls makes the stage that makeSlide measures, and shown_ must be set
// before replaceEngine, whose configuration reads it. The overlay is applied once by hand, because
// the listener reports only later changes, and without animation, so the first view does not fade
// in.
SharedSlideViewer::SharedSlideViewer(RemotePresentationState state, std::function<void()> onExit,
                                     QWidget* parent, Options options)
    : QWidget(parent)
    , state_(std::move(state))
    , onExit_(std::move(onExit))
    , scheduler_(options.scheduler != nullptr ? *options.scheduler : defaultScheduler())
    , resources_(options.resources != nullptr ? *options.resources : slideViewResources())
    , machine_(OverlayVisibleAutoHiding{}, &transitionViewerOverlay,
               [this](const ViewerOverlayState&, const ViewerOverlayEvent&, const ViewerOverlayState& next) {
                   syncHideTimer(next);
               })
{
    // Qt then skips clearing the background, which holds only because paintEvent fills the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    buildControls();

    // Remembered so that a first setState with the same aspect ratio and transition type keeps
    // this engine.
    engineKey_ = engineKey();
    shown_ = makeSlide(stageContent(), slideKey());
    replaceEngine();
    updateTexts();

    overlayListenerCleanup_ =
        machine_.addListener([this](const ViewerOverlayState& next) { applyOverlay(next, true); });
    applyOverlay(machine_.state(), false);
    // The controls hide 3.5 s after the window opens unless the pointer moves.
    syncHideTimer(machine_.state());

    connect(&resources_, &SlideResources::changed, this, [this] {
        // Pictures of other slides arrive here too; only a slide drawn with a stand-in is redone.
        if (waiting_) {
            // While a slide waits, the one on show is left alone: it is about to be replaced.
            retryWaitingSlide();
        } else if (shown_ && (!shown_->complete || shown_->fontGeneration != fontLoadedSignal().peek())) {
            showSlide(true);
        }
        // Upcoming slides drawn with a stand-in are drawn again.
        const auto stale = std::remove_if(ahead_.begin(), ahead_.end(), [](const auto& slide) {
            return !slide->complete || slide->fontGeneration != fontLoadedSignal().peek();
        });
        if (stale != ahead_.end()) {
            // Dropping them is enough: the next drawing pass finds them missing and makes them
            // again.
            ahead_.erase(stale, ahead_.end());
            scheduleUpcoming();
        }
    });
}

SharedSlideViewer::~SharedSlideViewer()
{
    // The timers' callbacks use this viewer, so they are cancelled before anything else is taken
    // down, and the listener is removed before its machine is disposed of.
    hideTimer_.cancel();
    waitLimit_.cancel();
    if (overlayListenerCleanup_) {
        overlayListenerCleanup_();
    }
    machine_.dispose();
}

// Builds the stage with the notes panel beneath it in one column. The top bar and the notes button
// are children of the stage outside any layout, so they float over the slide and layoutStage has
// to place them. Both opacity effects start disabled, and one animation drives the two together.
void SharedSlideViewer::buildControls()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    stage_ = new QWidget(this);
    // The stage's size changes with the window and with the notes panel; its resize events are
    // what lead to layoutStage.
    stage_->installEventFilter(this);
    column->addWidget(stage_, 1);

    topBar_ = new ViewerTopBar(stage_);
    auto* bar = new QHBoxLayout(topBar_);
    bar->setContentsMargins(14, 8, 14, 12);
    bar->setSpacing(0);
    auto* badge = new ViewerBadge(topBar_);
    badge_ = badge;
    bar->addWidget(badge_, 0, Qt::AlignVCenter);
    bar->addSpacing(10);
    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    title_ = new design::ElidedLabel(QString(), pixelFont(13, QFont::Bold), QColor(Qt::white), topBar_);
    counter_ = new QLabel(topBar_);
    counter_->setFont(pixelFont(11, QFont::Normal));
    design::setTextColor(counter_, dimWhite);
    texts->addWidget(title_);
    texts->addWidget(counter_);
    bar->addLayout(texts, 1);
    auto* exitLabel = new QLabel(QStringLiteral("Exit"));
    design::setTextColor(exitLabel, Qt::white);
    exitButton_ = new design::AppButton(design::AppButtonOptions{.variant = design::AppButtonVariant::Ghost,
                                                                 .size = design::AppButtonSize::Sm,
                                                                 .onPressed = [this] { exitPresentation(); },
                                                                 .child = exitLabel},
                                        topBar_);
    bar->addWidget(exitButton_, 0, Qt::AlignVCenter);

    auto* notesIcon = new design::IconView(design::icons::CardText, 14, design::ColorRole::Primary);
    notesButton_ = new design::AppButton(
        design::AppButtonOptions{.variant = design::AppButtonVariant::Secondary,
                                 .size = design::AppButtonSize::Sm,
                                 .onPressed = [this] { machine_.dispatch(OverlayToggleNotesRequested{}); },
                                 .label = QStringLiteral("Speaker Notes"),
                                 .leading = notesIcon},
        stage_);

    topBarOpacity_ = new QGraphicsOpacityEffect(topBar_);
    topBarOpacity_->setEnabled(false);
    topBar_->setGraphicsEffect(topBarOpacity_);
    notesButtonOpacity_ = new QGraphicsOpacityEffect(notesButton_);
    notesButtonOpacity_->setEnabled(false);
    notesButton_->setGraphicsEffect(notesButtonOpacity_);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(static_cast<int>(fadeDuration.count()));
    fade_->setEasingCurve(QEasingCurve::Linear);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        topBarOpacity_->setOpacity(value.toDouble());
        notesButtonOpacity_->setOpacity(value.toDouble());
    });
    connect(fade_, &QAbstractAnimation::finished, this, [this] {
        // An animation that is stopped early does not emit finished, so a fade-out interrupted by
        // a reveal never gets to hide the controls that are coming back.
        if (fade_->endValue().toDouble() <= 0.0) {
            topBar_->hide();
            notesButton_->hide();
        } else {
            // Fully shown controls draw straight onto the window, not through the effect.
            topBarOpacity_->setEnabled(false);
            notesButtonOpacity_->setEnabled(false);
        }
    });

    notesPanel_ = new NotesPanel(this);
    auto* notesLayout = new QVBoxLayout(notesPanel_);
    notesLayout->setContentsMargins(14, 10, 14, 10);
    notesView_ = new QPlainTextEdit(notesPanel_);
    notesView_->setReadOnly(true);
    notesView_->setPlaceholderText(QStringLiteral("No speaker notes for this slide"));
    notesLayout->addWidget(notesView_);
    // Matches the unpinned state, so the first opening grows from 0.
    notesPanel_->setFixedHeight(0);
    notesPanel_->hide();
    column->addWidget(notesPanel_);
    notesHeight_ = new QVariantAnimation(this);
    notesHeight_->setDuration(static_cast<int>(fadeDuration.count()));
    // The panel's fixed height takes its room from the stage, so each step resizes the stage and,
    // where the slide box changes with it, the slide is drawn at the new size.
    connect(notesHeight_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { notesPanel_->setFixedHeight(value.toInt()); });

    // Runs last because it reaches only children that exist by now; the engine, made later, turns
    // tracking on for itself.
    trackMouse(stage_);
}

QString SharedSlideViewer::slideKey() const { return keyOf(state_.activeSlide); }

// Slide 3 labelled "Verse 1" gives "slide_3_Verse 1_false_false", and no slide gives
// "slide_null_null_false_false". The override flags are part of the key so that switching blackout
// or whiteout counts as a new slide for the engine.
QString SharedSlideViewer::keyOf(const std::optional<RemoteSlideData>& slide) const
{
    const QString index = slide ? QString::number(slide->index) : QStringLiteral("null");
    const QString label = slide ? slide->label : QStringLiteral("null");
    return QStringLiteral("slide_") + index + QLatin1Char('_') + label + QLatin1Char('_') +
           flagText(state_.isLiveBlackout) + QLatin1Char('_') + flagText(state_.isLiveWhiteout);
}

// Holds just the settings that call for a new engine; direction and speed are left out because
// engineConfig passes them to the running one. A widescreen show with type "fade" gives
// "engine_true_fade".
QString SharedSlideViewer::engineKey() const
{
    return QStringLiteral("engine_") + flagText(state_.isWidescreen) + QLatin1Char('_') +
           state_.transitionType;
}

SlideFrameContent SharedSlideViewer::stageContent() const { return contentOf(state_.activeSlide); }

// Uses the overrides of the current snapshot for whichever slide is passed. A coming slide
// prepared during a blackout is therefore drawn black, and no longer matches once the blackout
// ends. There is no summary, so the frame shows an override, the full slide or the waiting text.
// Scaling stays off because paintStage has already scaled the painter.
SlideFrameContent SharedSlideViewer::contentOf(const std::optional<RemoteSlideData>& slide) const
{
    return SlideFrameContent{
        .activeSlide = slide,
        .slideSummary = std::nullopt,
        .isWidescreen = state_.isWidescreen,
        .isLiveBlackout = state_.isLiveBlackout,
        .isLiveWhiteout = state_.isLiveWhiteout,
        .placeholder =
            [](QPainter& painter, const QRectF& box) {
                painter.fillRect(box, Qt::black);
                painter.save();
                painter.setFont(pixelFont(24, QFont::Normal));
                painter.setPen(dimWhite);
                painter.drawText(box, Qt::AlignCenter, QStringLiteral("Waiting for presentation..."));
                painter.restore();
            },
        .scaleToCanvas = false,
    };
}

namespace {

/// What a slide draws. Its id (index and label) only keys the text layout's cache: the same
/// slide at another index looks the same.
SlideComposition drawnComposition(const RemoteSlideData& slide)
{
    SlideComposition composition = compositionFromSlideData(slide);
    composition.slideId.clear();
    return composition;
}

/// Whether two stages look the same: a slide whose notes or item title changed need not be
/// drawn again.
bool sameStage(const SlideFrameContent& a, const SlideFrameContent& b)
{
    if (a.isWidescreen != b.isWidescreen || a.isLiveBlackout != b.isLiveBlackout ||
        a.isLiveWhiteout != b.isLiveWhiteout || a.activeSlide.has_value() != b.activeSlide.has_value()) {
        return false;
    }
    // Past the flags, both sides have a slide or neither has; two stages without one look the
    // same. The compositions are built only when the cheap comparisons have passed.
    return !a.activeSlide || drawnComposition(*a.activeSlide) == drawnComposition(*b.activeSlide);
}

/// The frame laid out on the slide canvas and scaled to `size`.
bool paintStage(QPainter& painter, const QSizeF& size, const SlideFrameContent& content,
                SlideResources& resources)
{
    const QSizeF canvas = slideCanvasSize(content.isWidescreen);
    painter.save();
    // A 960 x 540 picture over a 1920 x 1080 canvas scales by 0.5. Each axis has its own factor,
    // so a picture whose size was rounded up to whole pixels is still covered to its edges.
    painter.scale(size.width() / canvas.width(), size.height() / canvas.height());
    painter.setRenderHint(QPainter::Antialiasing);
    const bool complete = paintSlideFrame(painter, QRectF(QPointF(0, 0), canvas), content, resources);
    painter.restore();
    return complete;
}

} // namespace

// Draws the content into a picture of the slide box's size, or wraps it for painting at each frame
// while the box is empty. In the second case pixelSize stays empty and complete stays true, so
// nothing waits for it; layoutStage forces a real drawing as soon as the stage has a size. It
// changes no member, which lets it serve the current slide and the coming ones alike.
std::shared_ptr<SharedSlideViewer::ShownSlide> SharedSlideViewer::makeSlide(const SlideFrameContent& content,
                                                                            const QString& key) const
{
    auto shown = std::make_shared<ShownSlide>();
    shown->key = key;
    shown->content = content;
    // Read before drawing, so that a font loaded meanwhile leaves this drawing marked as outdated.
    shown->fontGeneration = fontLoadedSignal().peek();
    const QRect box = slideBox();
    if (box.isEmpty()) {
        // Not laid out yet: painted at every frame until the stage has a size.
        SlideResources* resources = &resources_;
        shown->slide = std::make_shared<const TransitionSlide>(TransitionSlide{
            .key = key,
            .picture = SlidePicture([content, resources](QPainter& painter, const QSizeF& size) {
                paintStage(painter, size, content, *resources);
            }),
        });
        return shown;
    }
    // One picture per slide at the box's device size: every frame of a transition then only
    // moves, clips or fades finished pictures.
    shown->pixelSize = slidePixelSize();
    QImage image(shown->pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is filled before anything is painted over it.
    image.fill(Qt::black);
    {
        // The inner scope ends the painter before the image is handed on; an image should not be
        // shared while a painter is still active on it.
        QPainter painter(&image);
        shown->complete = paintStage(painter, QSizeF(shown->pixelSize), content, resources_);
    }
    shown->slide =
        std::make_shared<const TransitionSlide>(TransitionSlide{.key = key, .picture = SlidePicture(image)});
    return shown;
}

// Built from shown_ and the latest snapshot. A slide held back for its pictures is not in it, so
// callers set shown_ first.
SlideTransitionEngineConfig SharedSlideViewer::engineConfig() const
{
    // The audience display always plays the horizontal, outward form, never through black.
    return SlideTransitionEngineConfig{
        .child = shown_ ? shown_->slide : TransitionSlideRef{},
        .transitionType = state_.transitionType,
        .transitionDirection = state_.transitionDirection,
        .transitionOrientation = QStringLiteral("horizontal"),
        .transitionInOut = QStringLiteral("out"),
        .transitionThroughBlack = false,
        .transitionSpeed = state_.transitionSpeed,
    };
}

void SharedSlideViewer::replaceEngine()
{
    if (engine_ != nullptr) {
        // Hidden at once so that two engines are never seen together, but deleted only from the
        // event loop, in case one of its own calls is still running.
        engine_->hide();
        engine_->deleteLater();
    }
    engine_ = new SlideTransitionEngineView(engineConfig(), stage_);
    engine_->setMouseTracking(true);
    engine_->setGeometry(slideBox());
    // A new child goes on top of its siblings, which would cover the top bar and the notes button.
    engine_->lower();
    // A child created after its parent was shown stays hidden until it is shown itself.
    engine_->show();
}

// Brings the stage in line with the snapshot. An unforced call does the least it can: it re-keys
// the slide on show if that has merely moved, keeps it if key and look are unchanged, takes a
// prepared drawing, or makes a new one. A forced call always draws, for changes the key cannot
// tell: another box size, a picture that has arrived or a newly loaded font.
void SharedSlideViewer::showSlide(bool forceRender)
{
    const QString key = slideKey();
    const SlideFrameContent content = stageContent();
    if (!forceRender && shown_ && shown_->key != key &&
        isSameLiveSlide(shown_->content.activeSlide, content.activeSlide) &&
        sameStage(shown_->content, content)) {
        // The slide on show at another place in the list (an edit of the service before it): the
        // audience sees nothing change, so its picture takes the new key without a transition.
        waiting_.reset();
        waitLimit_.cancel();
        // Copied rather than changed in place, because the prepared list may hold the same object
        // under its old key. If an item inserted earlier moves the slide from index 4 to 5, only
        // the key, the content and the wrapper are new; the picture is shared.
        auto moved = std::make_shared<ShownSlide>(*shown_);
        moved->key = key;
        moved->content = content;
        moved->slide = std::make_shared<const TransitionSlide>(
            TransitionSlide{.key = key, .picture = shown_->slide->picture});
        shown_ = std::move(moved);
        // The key differs, so the engine has to be told that this is not a new slide.
        engine_->setConfiguration(engineConfig(), SlideTransitionEngineView::SlideChange::sameSlide);
        scheduleUpcoming();
        return;
    }
    if (forceRender || !shown_ || shown_->key != key || !sameStage(shown_->content, content)) {
        // A prepared drawing could be as outdated as the one being replaced, so a forced call does
        // not look for one.
        std::shared_ptr<ShownSlide> next = forceRender ? nullptr : takeUpcoming(key, content);
        if (!next) {
            next = makeSlide(content, key);
        }
        // A new slide whose pictures are still loading would animate to an empty slot and then
        // snap to the picture: the slide on show stays until they are there.
        if (!next->complete && shown_ && shown_->complete && shown_->key != key) {
            waiting_ = std::move(next);
            // The limit counts from the first slide held back. Paging on to another slide that is
            // still loading replaces the waiting one but does not restart the clock, so the old
            // slide cannot stay up indefinitely.
            if (!waitLimit_.isActive()) {
                waitLimit_ = scheduler_.singleShot(pictureWait, [this] {
                    // Emptied first, so that the next slide that has to wait starts a limit of its
                    // own.
                    waitLimit_ = TimerHandle();
                    if (waiting_) {
                        present(std::exchange(waiting_, nullptr));
                    }
                });
            }
            // The engine is not touched, so it keeps both the old slide and the old transition
            // settings until present runs.
            return;
        }
        // An older slide still waiting must go, or its limit would later put it over this one.
        waiting_.reset();
        waitLimit_.cancel();
        shown_ = std::move(next);
    }
    // Also reached when nothing was drawn, since direction or speed may have changed on the same
    // slide.
    pushToEngine();
}

// Puts a slide that was held back on show. The caller has already taken it out of waiting_ or is
// done with it.
void SharedSlideViewer::present(std::shared_ptr<ShownSlide> slide)
{
    waitLimit_.cancel();
    shown_ = std::move(slide);
    pushToEngine();
}

// Passes shown_ and the transition settings to the engine. The key is read before and after, so
// that the immediate repaint is spent on a change of slide and not on a redrawing of the same one.
void SharedSlideViewer::pushToEngine()
{
    const QString before = transitionSlideKey(engine_->configuration().child);
    engine_->setConfiguration(engineConfig());
    // A new slide is painted and flushed to the screen at once, ahead of the repaints the same
    // change queued for the other windows (the presenter console's previews): the audience
    // sees it first.
    if (engine_->isVisible() && transitionSlideKey(engine_->configuration().child) != before) {
        engine_->repaint();
    }
    scheduleUpcoming();
}

// Draws the waiting slide again after some picture has arrived, which need not be one of its own.
// Still incomplete, it goes on waiting under the limit already running.
void SharedSlideViewer::retryWaitingSlide()
{
    std::shared_ptr<ShownSlide> again = makeSlide(waiting_->content, waiting_->key);
    if (again->complete) {
        // present does not clear waiting_; left set, the next picture to arrive would present this
        // slide a second time.
        waiting_.reset();
        present(std::move(again));
    } else {
        waiting_ = std::move(again);
    }
}

QSize SharedSlideViewer::slidePixelSize() const
{
    const QRect box = slideBox();
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    return QSize(static_cast<int>(std::ceil(box.width() * ratio)),
                 static_cast<int>(std::ceil(box.height() * ratio)));
}

int SharedSlideViewer::readyUpcomingCount() const
{
    return static_cast<int>(
        std::count_if(ahead_.begin(), ahead_.end(), [](const auto& slide) { return slide->complete; }));
}

void SharedSlideViewer::prepareUpcoming(std::vector<RemoteSlideData> upcoming)
{
    // The pictures start decoding on the resources' pool at once; drawing waits for a quiet moment.
    for (const RemoteSlideData& slide : upcoming) {
        // The returned pictures are ignored, as the calls are made to start the loading. Embedded
        // bytes come before an address when a slide has both.
        if (!slide.imageBytes.isEmpty()) {
            resources_.pictureFromBytes(slide.imageBytes);
        } else if (slide.imageUrl && !slide.imageUrl->isEmpty()) {
            resources_.pictureFromAddress(*slide.imageUrl);
        }
    }
    // The earlier drawings stay for now; the next pass keeps those that still match and drops the
    // rest.
    upcoming_ = std::move(upcoming);
    scheduleUpcoming();
}

std::shared_ptr<SharedSlideViewer::ShownSlide>
SharedSlideViewer::takeUpcoming(const QString& key, const SlideFrameContent& content)
{
    const QSize pixelSize = slidePixelSize();
    for (const auto& slide : ahead_) {
        if (slide->key == key && slide->complete && slide->pixelSize == pixelSize &&
            slide->fontGeneration == fontLoadedSignal().peek() && sameStage(slide->content, content)) {
            return slide;
        }
    }
    return nullptr;
}

// Queues one drawing pass; further calls before it runs are absorbed by upcomingQueued_, so
// callers may ask as often as they like. The timers are bound to this viewer and do not fire after
// its end.
void SharedSlideViewer::scheduleUpcoming()
{
    if (upcomingQueued_ || upcoming_.empty()) {
        return;
    }
    upcomingQueued_ = true;
    // Drawn between frames, never during a transition: each slide is a whole picture's work.
    QTimer::singleShot(0, this, [this] {
        upcomingQueued_ = false;
        if (engine_ != nullptr && engine_->isTransitionRunning()) {
            // With a 600 ms transition at 250 ms, 350 ms are left and the next try comes after 366
            // ms. The 16 ms let the last frame finish.
            const int left =
                engine_->animationController().duration() - engine_->animationController().currentTime();
            // Set again so that requests during the transition do not queue passes of their own.
            upcomingQueued_ = true;
            QTimer::singleShot(std::max(left, 0) + 16, this, [this] {
                // Cleared before the call, which would otherwise return at once. Going through
                // scheduleUpcoming checks again for a transition started meanwhile.
                upcomingQueued_ = false;
                scheduleUpcoming();
            });
            return;
        }
        drawUpcoming();
    });
}

// Rebuilds the prepared list in the order of the coming slides, keeping what still fits and
// drawing one that is missing. With three slides and none drawn, the first pass draws one and
// queues another, and the third pass completes the list. Without a slide box it stops; the forced
// drawing that follows the first layout queues a new pass.
void SharedSlideViewer::drawUpcoming()
{
    if (slideBox().isEmpty()) {
        return;
    }
    // One new slide per pass, so a key pressed meanwhile waits for one slide's drawing at most.
    std::vector<std::shared_ptr<ShownSlide>> next;
    bool drewOne = false;
    bool left = false;
    for (const RemoteSlideData& slide : upcoming_) {
        const QString key = keyOf(slide);
        const SlideFrameContent content = contentOf(slide);
        const auto drawn = std::find_if(ahead_.begin(), ahead_.end(), [&](const auto& made) {
            return made->key == key && sameStage(made->content, content);
        });
        if (drawn != ahead_.end() && (*drawn)->pixelSize == slidePixelSize()) {
            next.push_back(*drawn);
        } else if (!drewOne) {
            next.push_back(makeSlide(content, key));
            drewOne = true;
        } else {
            left = true;
        }
    }
    // Drawings of slides that are no longer coming are released here, unless one of them is on
    // show.
    ahead_ = std::move(next);
    if (left) {
        scheduleUpcoming();
    }
}

// The snapshot is stored first because the keys, the content and the texts are all computed from
// it. Comparing engine keys then decides between a fresh engine and an ordinary change of slide.
void SharedSlideViewer::setState(RemotePresentationState state)
{
    state_ = std::move(state);
    if (engineKey() != engineKey_) {
        // Another aspect ratio or transition type: a fresh engine shows the slide at once.
        engineKey_ = engineKey();
        waiting_.reset();
        waitLimit_.cancel();
        // Shown even if pictures are missing, since the new engine has no earlier slide to keep
        // up; the changed signal completes it.
        shown_ = makeSlide(stageContent(), slideKey());
        replaceEngine();
    } else {
        showSlide(false);
    }
    // Runs in either case, so badge, counter and notes already follow the snapshot while its slide
    // waits for pictures.
    updateTexts();
}

// The slide's place on the stage, fitted and centred. A widescreen slide on a 1000 x 700 stage is
// 562.5 high from 68.75 to 631.25; aligning outwards to whole pixels gives 68 to 632, 564 high.
// Where that rounding would pass the stage's edge, the intersection cuts it back.
QRect SharedSlideViewer::slideBox() const
{
    if (stage_ == nullptr) {
        return {};
    }
    const QSizeF canvas = slideCanvasSize(state_.isWidescreen);
    const QRectF box = slideFrameRect(QRectF(stage_->rect()), canvas);
    return box.toAlignedRect().intersected(stage_->rect());
}

// Places the engine, the top bar and the notes button by hand. It runs on each stage resize and
// after each overlay change, as a new label changes the button's width.
void SharedSlideViewer::layoutStage()
{
    const QRect box = slideBox();
    // Comparing first keeps overlay changes from drawing the slide again when its box has not
    // moved.
    if (engine_ != nullptr && engine_->geometry() != box) {
        engine_->setGeometry(box);
        if (shown_ && !box.isEmpty()) {
            // Forced because key and look are unchanged; only the size of the picture no longer
            // fits.
            showSlide(true);
        }
    }
    topBar_->setGeometry(0, 0, stage_->width(), topBar_->sizeHint().height());
    const QSize button = notesButton_->sizeHint();
    // Keeps 16 px from the left and bottom edges: on a stage 720 high, a button 32 high starts at
    // 672.
    notesButton_->setGeometry(16, stage_->height() - 16 - button.height(), button.width(), button.height());
}

void SharedSlideViewer::updateTexts()
{
    auto* badge = static_cast<ViewerBadge*>(badge_);
    // Blackout is asked first, the same precedence paintSlideFrame uses, so the badge agrees with
    // the stage when both flags are set.
    if (state_.isLiveBlackout) {
        badge->setStatus(QStringLiteral("BLACKOUT"), overrideRed);
    } else if (state_.isLiveWhiteout) {
        badge->setStatus(QStringLiteral("WHITEOUT"), overrideRed);
    } else {
        badge->setStatus(QStringLiteral("LIVE"), liveGreen);
    }
    title_->setText(state_.presentationTitle);
    // The index counts from zero: index 0 of 12 slides reads "Slide 1 of 12".
    counter_->setText(
        QStringLiteral("Slide %1 of %2").arg(state_.activeSlideIndex + 1).arg(state_.totalSlides));

    const QString notes = state_.activeSlide ? state_.activeSlide->notes : QString();
    // The same slide at another index (an edit before it) keeps the view and its scroll.
    const std::optional<LiveSlideIdentity> identity = liveSlideIdentity(state_.activeSlide);
    const QString place = identity ? QStringLiteral("item_") + identity->serviceItemId + QLatin1Char('_') +
                                         identity->portionUniqueId.value_or(QString()) + QLatin1Char('_') +
                                         identity->portionName + QLatin1Char('_') +
                                         QString::number(identity->slideIdx)
                          : state_.activeSlide ? QString::number(state_.activeSlide->index)
                                               : QStringLiteral("null");
    // Notes of any length stay whole in the document; the view gets at most a slide's worth.
    const QString shown = boundedViewText(notes);
    const QString key = QStringLiteral("viewer_notes_") + place + QLatin1Char('_') + shown;
    // The key holds both the slide's identity and its text, so a change of either refills the
    // view. Otherwise it is left alone, because setting the text would throw the reader back to
    // the top.
    if (key != notesKey_) {
        notesKey_ = key;
        notesView_->setPlainText(shown);
    }
}

// Runs on the machine's transitions and cancels first, so at most one hide timer is pending and
// none survives into a state that does not hide by itself.
void SharedSlideViewer::syncHideTimer(const ViewerOverlayState& state)
{
    hideTimer_.cancel();
    if (std::holds_alternative<OverlayVisibleAutoHiding>(state)) {
        // The handle belongs to this viewer: its end cancels the timer.
        hideTimer_ =
            scheduler_.singleShot(hideDelay, [this] { machine_.dispatch(OverlayHideTimerExpired{}); });
    }
}

// Shows the controls, or keeps them up longer. If the machine does not take the event because they
// are already showing, its hook has not restarted the timer, so that is done here: a pointer move
// 3 s after the last one puts the hiding off to 6.5 s.
void SharedSlideViewer::revealControls()
{
    if (!machine_.dispatch(OverlayRevealRequested{}) &&
        std::holds_alternative<OverlayVisibleAutoHiding>(machine_.state())) {
        syncHideTimer(machine_.state());
    }
}

// Carries an overlay state over to the widgets: first the fading controls, then the button's label
// and icon, then the notes panel. Both animations start from what is on screen now, so a change in
// mid-animation turns round without a jump.
void SharedSlideViewer::applyOverlay(const ViewerOverlayState& state, bool animate)
{
    const bool visible = overlayControlsVisible(state);
    const bool pinned = overlayNotesPinned(state);

    // Set when the fade-out starts, not when it ends: a press on a fading Exit button then falls
    // through to the viewer and toggles the controls instead of leaving the presentation.
    topBar_->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    notesButton_->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    const double target = visible ? 1.0 : 0.0;
    // A disabled effect draws at full strength whatever opacity it stores, so its value counts
    // only while enabled. Hidden is asked rather than visible, because controls shown inside a
    // window not yet open are not visible either.
    const double current = topBar_->isHidden()           ? 0.0
                           : topBarOpacity_->isEnabled() ? topBarOpacity_->opacity()
                                                         : 1.0;
    fade_->stop();
    if (visible) {
        topBar_->show();
        notesButton_->show();
    }
    // Also taken when only the notes change while the controls stay up, so they do not flicker.
    if (!animate || current == target) {
        topBarOpacity_->setOpacity(target);
        notesButtonOpacity_->setOpacity(target);
        topBarOpacity_->setEnabled(false);
        notesButtonOpacity_->setEnabled(false);
        topBar_->setVisible(visible);
        notesButton_->setVisible(visible);
    } else {
        topBarOpacity_->setEnabled(true);
        notesButtonOpacity_->setEnabled(true);
        fade_->setStartValue(current);
        fade_->setEndValue(target);
        fade_->start();
    }

    notesButton_->setLabel(pinned ? QStringLiteral("Hide Notes") : QStringLiteral("Speaker Notes"));
    if (auto* icon = qobject_cast<design::IconView*>(notesButton_->leadingPart())) {
        icon->setIcon(pinned ? design::icons::EyeSlash : design::icons::CardText);
    }
    // Comes after the label, whose width the button's size hint depends on.
    layoutStage();

    notesHeight_->stop();
    // Unpinned notes close at once, without an animation.
    if (!pinned) {
        notesPanel_->setFixedHeight(0);
        notesPanel_->hide();
        return;
    }
    // Any other state that counts as pinned shrinks the panel to 0 but does not hide it, so it can
    // grow back from there.
    const int height = std::holds_alternative<OverlayNotesPinned>(state) ? notesPanelHeight : 0;
    notesPanel_->show();
    if (!animate) {
        notesPanel_->setFixedHeight(height);
        return;
    }
    notesHeight_->setStartValue(notesPanel_->height());
    notesHeight_->setEndValue(height);
    notesHeight_->start();
}

// The windows are closed before the exit callback runs; an empty callback is skipped.
void SharedSlideViewer::exitPresentation()
{
    closePresentationWindows();
    if (onExit_) {
        onExit_();
    }
}

// The cast holds because buildControls puts nothing but a ViewerBadge into badge_.
QString SharedSlideViewer::badgeText() const { return static_cast<ViewerBadge*>(badge_)->text(); }

QColor SharedSlideViewer::badgeColor() const { return static_cast<ViewerBadge*>(badge_)->colour(); }

QString SharedSlideViewer::titleText() const { return title_->text(); }

QString SharedSlideViewer::counterText() const { return counter_->text(); }

QAbstractButton* SharedSlideViewer::exitButton() const { return exitButton_; }

QAbstractButton* SharedSlideViewer::notesButton() const { return notesButton_; }

QString SharedSlideViewer::notesButtonText() const { return notesButton_->label(); }

bool SharedSlideViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == stage_ && event->type() == QEvent::Resize) {
        // The stage already has its new size when the event arrives. The event is then passed on,
        // so the stage still handles it itself.
        layoutStage();
    }
    return QWidget::eventFilter(watched, event);
}

void SharedSlideViewer::enterEvent(QEnterEvent* event)
{
    revealControls();
    QWidget::enterEvent(event);
}

void SharedSlideViewer::mouseMoveEvent(QMouseEvent* event)
{
    // Moves over the stage's children come here as well, because they track the mouse; each one
    // restarts the hide delay.
    revealControls();
    event->accept();
}

void SharedSlideViewer::mousePressEvent(QMouseEvent* event)
{
    // Presses on the buttons stay with them; every other press lands here.
    machine_.dispatch(OverlayToggleControlsRequested{});
    event->accept();
}

void SharedSlideViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Gives the black bars beside or above and below the slide.
    painter.fillRect(rect(), Qt::black);
}

} // namespace vsp
