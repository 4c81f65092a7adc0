/*
 * Builds the console's widescreen layout and fills it from snapshots: a header of controls, the
 * current slide beside the next one and the notes, and the slide strip along the bottom. The
 * constructor creates the widgets once and keeps those that change in members; apply() then only
 * updates their contents, so it can run any number of times. Input goes the other way: buttons,
 * swipes, note edits and strip clicks call the console or the base class's helpers rather than
 * changing the slide boxes here. The strip's scroll position is kept in the console, because it
 * has to outlast this layout.
 */
#include "presentation/PresenterWidescreenLayout.h"

#include "design/AppButton.h"
#include "design/AppIconButton.h"
#include "design/ElidedLabel.h"
#include "design/StatusBadge.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "model/TransitionOption.h"
#include "presentation/ElapsedTimeBadge.h"
#include "presentation/PresenterConsoleParts.h"
#include "presentation/SharedPresenterConsole.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vsp {

using design::AppButton;
using design::AppButtonSize;
using design::AppButtonVariant;
using design::AppIconButton;

namespace {

// The header and strip heights serve twice, as the fixed heights of those widgets and in
// paintEvent(), which draws the surfaces beneath them. Changing a height anywhere but here would
// pull the two apart.
constexpr int kHeaderHeight = 50;
constexpr int kStripHeight = 115;
constexpr int kMargin = 20;

} // namespace

PresenterWidescreenLayout::PresenterWidescreenLayout(SharedPresenterConsole& console, QWidget* parent)
    : PresenterConsoleLayoutView(console, parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    // The only row with a stretch factor: the header and the strip have fixed heights, so the
    // middle takes all the height that is left.
    column->addWidget(buildMain(), 1);
    column->addWidget(buildStrip());
}

PresenterWidescreenLayout::~PresenterWidescreenLayout() = default;

// The order of the calls on `row` is the order on screen from left to right. Buttons made by the
// helpers are put under header_ before they join the row.
QWidget* PresenterWidescreenLayout::buildHeader()
{
    header_ = new QWidget(this);
    header_->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(14, 0, 10, 0);
    row->setSpacing(6);

    counter_ = new TextPill(QString(), header_);
    row->addWidget(counter_);
    row->addSpacing(6);
    title_ = new design::ElidedLabel(QString(), design::uiFont(14, 600), design::ColorRole::Foreground, header_);
    // The title takes the free width of a wide window and gives way to the buttons in a narrow
    // one, down to 40 px.
    title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    title_->setMinimumWidth(40);
    row->addWidget(title_, 1);
    row->addSpacing(8);

    quickBack_ = quickJumpButton(false, QStringLiteral("Quick Jump Backward / Menu"));
    previous_ = iconButton(design::icons::ChevronLeft, AppButtonVariant::Outline, [this] { previousSlide(); },
                           QStringLiteral("Previous Slide"));
    next_ = iconButton(design::icons::ChevronRight, AppButtonVariant::Primary, [this] { nextSlide(); },
                       QStringLiteral("Next Slide"));
    quickForward_ = quickJumpButton(true, QStringLiteral("Quick Jump Forward / Menu"));
    // The casts give the braced list a single element type, which the loop needs whatever the
    // buttons' own classes are.
    for (QWidget* w : {static_cast<QWidget*>(quickBack_), static_cast<QWidget*>(previous_),
                       static_cast<QWidget*>(next_), static_cast<QWidget*>(quickForward_)}) {
        w->setParent(header_);
        row->addWidget(w);
    }
    row->addSpacing(6);
    row->addWidget(new design::Divider(Qt::Vertical, design::ColorRole::Border, header_));
    row->addSpacing(6);

    // The aspect pair: the ratio in use drawn selected.
    auto* aspect = new QWidget(header_);
    auto* aspectRow = new QHBoxLayout(aspect);
    aspectRow->setContentsMargins(0, 0, 0, 0);
    aspectRow->setSpacing(2);
    aspectWide_ = new AppButton({.variant = AppButtonVariant::Ghost,
                                 .size = AppButtonSize::Xs,
                                 .onPressed = [this] { setAspectRatio(true); },
                                 .label = QStringLiteral("16:9")},
                                aspect);
    aspectStandard_ = new AppButton({.variant = AppButtonVariant::Ghost,
                                     .size = AppButtonSize::Xs,
                                     .onPressed = [this] { setAspectRatio(false); },
                                     .label = QStringLiteral("4:3")},
                                    aspect);
    for (AppButton* b : {aspectWide_, aspectStandard_}) {
        // A click on the pair must not take the keyboard from the console, or the presenter's keys
        // would stop working; Tab still reaches both buttons.
        b->setFocusPolicy(Qt::TabFocus);
        aspectRow->addWidget(b);
    }
    row->addWidget(aspect);

    // No tooltip is given here, because apply() sets one that names the transition in use. The
    // accessible name stays the same throughout.
    transition_ = iconButton(design::icons::Magic, AppButtonVariant::Ghost, [this] { console_.showTransitionSettings(); });
    transition_->setAccessibleName(QStringLiteral("Transition Settings"));
    transition_->setParent(header_);
    row->addWidget(transition_);
    // The helper also hands out the button's swatch through the pointer; apply() needs both, since
    // showOverride() takes the button and its swatch together.
    blackout_ = swatchButton(false, &blackoutSwatch_, QStringLiteral("Blackout (B)"));
    whiteout_ = swatchButton(true, &whiteoutSwatch_, QStringLiteral("Whiteout (W)"));
    blackout_->setParent(header_);
    whiteout_->setParent(header_);
    row->addWidget(blackout_);
    row->addWidget(whiteout_);
    row->addSpacing(6);
    row->addWidget(new design::Divider(Qt::Vertical, design::ColorRole::Border, header_));
    row->addSpacing(6);

    // The badge gets the console's scheduler and clock and is not touched by apply(), so new
    // snapshots do not disturb it.
    elapsed_ = new ElapsedTimeBadge(console_.scheduler(), console_.nowMicros(), header_);
    row->addWidget(elapsed_);

    // The end and go-live buttons both join the row, but apply() shows just one of them at a time.
    end_ = iconButton(design::icons::Stop, AppButtonVariant::Destructive, [this] { console_.confirmEndPresentation(); },
                      QStringLiteral("End Presentation (Esc)"));
    end_->setAccessibleName(QStringLiteral("End Presentation"));
    goLive_ = iconButton(design::icons::Broadcast, AppButtonVariant::Primary, [this] { console_.confirmStartPresentation(); },
                         QStringLiteral("Go Live / Start Presentation (F5)"));
    goLive_->setAccessibleName(QStringLiteral("Go Live"));
    exit_ = iconButton(design::icons::Close, AppButtonVariant::Ghost, [this] { console_.exitPresentation(); });
    exit_->setAccessibleName(QStringLiteral("Exit"));
    for (QWidget* w : {static_cast<QWidget*>(end_), static_cast<QWidget*>(goLive_), static_cast<QWidget*>(exit_)}) {
        w->setParent(header_);
        row->addWidget(w);
    }
    return header_;
}

QWidget* PresenterWidescreenLayout::buildMain()
{
    auto* main = new QWidget(this);
    auto* row = new QHBoxLayout(main);
    row->setContentsMargins(kMargin, 16, kMargin, 16);
    row->setSpacing(kMargin);

    // Left: what the audience sees.
    auto* left = new QWidget(main);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(10);
    auto* leftHead = new QHBoxLayout();
    leftHead->setSpacing(10);
    status_ = new LiveStatusBadge(left);
    leftHead->addWidget(status_);
    auto* outputHeading = new QLabel(QStringLiteral("Audience Output Preview"), left);
    outputHeading->setFont(design::uiFont(13, 600));
    design::bindTheme(outputHeading,
                      [outputHeading](const design::Theme& t) { design::setTextColor(outputHeading, t.foreground); });
    leftHead->addWidget(outputHeading);
    leftHead->addStretch(1);
    leftColumn->addLayout(leftHead);
    current_ = new PresenterSlideView({.radius = 10}, left);
    // An empty velocity is passed on as well, which leaves it to the console to decide what a drag
    // that could not be measured means.
    current_->setOnSwipe([this](std::optional<double> velocity) { console_.handleSwipe(velocity); });
    caption_ = new design::ElidedLabel(QString(), design::uiFont(15, 600), design::ColorRole::Foreground, left);
    caption_->setAlignment(Qt::AlignCenter);
    currentStack_ = new SlideWithCaption(current_, caption_, left);
    leftColumn->addWidget(currentStack_, 1);
    // The stretch of 6 here and 4 for the right column divides the width left by the divider and
    // the gaps: 1000 px become about 600 and 400, as far as the minimum sizes allow.
    row->addWidget(left, 6);

    row->addWidget(new design::Divider(Qt::Vertical, design::ColorRole::Border, main));

    // Right: the next slide above the notes.
    auto* right = new QWidget(main);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);

    auto* upper = new QWidget(right);
    auto* upperColumn = new QVBoxLayout(upper);
    // The 14 px below this half and the 14 px above the notes keep the divider evenly spaced, as
    // the column itself has no spacing.
    upperColumn->setContentsMargins(0, 0, 0, 14);
    upperColumn->setSpacing(8);
    auto* nextHead = new QHBoxLayout();
    nextHead->addWidget(makeSectionHeading(QStringLiteral("Next Slide"), upper));
    nextHead->addStretch(1);
    nextHead->addWidget(new design::StatusBadge(QStringLiteral("Up Next"), design::StatusBadgeVariant::Info, {}, upper));
    upperColumn->addLayout(nextHead);
    nextView_ = new PresenterSlideView({.radius = 8, .emptyText = QStringLiteral("End of Presentation")}, upper);
    nextLabel_ = new design::ElidedLabel(QString(), design::uiFont(13, 500), design::ColorRole::MutedForeground, upper);
    nextLabel_->setAlignment(Qt::AlignCenter);
    nextStack_ = new SlideWithCaption(nextView_, nextLabel_, upper);
    upperColumn->addWidget(nextStack_, 1);
    // The next slide and the notes have the same stretch, so they share the column's height about
    // equally.
    rightColumn->addWidget(upper, 1);

    auto* lower = new QWidget(right);
    auto* lowerColumn = new QVBoxLayout(lower);
    lowerColumn->setContentsMargins(0, 14, 0, 0);
    lowerColumn->setSpacing(8);
    lowerColumn->addWidget(makeSectionHeading(QStringLiteral("Speaker Notes"), lower));
    notes_ = new PresenterNotesField(QStringLiteral("No speaker notes for this slide"), &console_, lower);
    notes_->setObjectName(QStringLiteral("speaker_notes"));
    // The edit comes with the index the field was filled for, not with the slide active at that
    // moment, so text typed before a slide change is still filed under its own slide.
    connect(notes_, &PresenterNotesField::edited, this,
            [this](int slideIndex, const QString& text) { console_.onNotesChanged(slideIndex, text); });
    lowerColumn->addWidget(notes_, 1);
    rightColumn->addWidget(new design::Divider(Qt::Horizontal, design::ColorRole::Border, right));
    rightColumn->addWidget(lower, 1);
    row->addWidget(right, 4);
    return main;
}

QWidget* PresenterWidescreenLayout::buildStrip()
{
    auto* strip = new QWidget(this);
    strip->setFixedHeight(kStripHeight);
    auto* column = new QVBoxLayout(strip);
    column->setContentsMargins(16, 8, 16, 4);
    column->setSpacing(5);
    stripHeading_ = makeSectionHeading(QString(), strip);
    stripHeading_->setFont(design::uiFont(11, 600, 0.2));
    column->addWidget(stripHeading_);

    stripScroll_ = new QScrollArea(strip);
    stripScroll_->setFrameShape(QFrame::NoFrame);
    // The strip fills the height of the viewport, but is never made narrower than its minimum size
    // hint, which equals its size hint. That is what makes a long strip wider than the viewport
    // and lets it scroll.
    stripScroll_->setWidgetResizable(true);
    stripScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the focus, the scroll area would use the arrow keys for scrolling instead of leaving
    // them to change slides.
    stripScroll_->setFocusPolicy(Qt::NoFocus);
    // The strip's own surface shows through the scroll area.
    QPalette clear = stripScroll_->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    stripScroll_->setPalette(clear);
    stripScroll_->viewport()->setPalette(clear);
    stripScroll_->viewport()->setAutoFillBackground(false);
    strip_ = new SlideStrip(stripScroll_);
    strip_->setAutoFillBackground(false);
    // A position in the strip serves directly as a slide index. This holds because applyStrip()
    // passes the snapshot's whole list in its own order; a filtered or sorted strip would need a
    // mapping here.
    strip_->setOnClick([this](int position) {
        console_.act([position](PresentationControllerDelegate& c) { c.goToSlide(position); });
    });
    stripScroll_->setWidget(strip_);
    column->addWidget(stripScroll_, 1);

    // The strip keeps its place in the console, so a rebuild (or the other layout and back)
    // leaves it where the presenter scrolled it; it never scrolls by itself.
    QScrollBar* bar = stripScroll_->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) { console_.setStripScroll(value); });
    // A new layout's bar has no range until the strip has its slides, so the saved position is
    // restored when the range reaches it. With 900 saved, a maximum of 400 changes nothing and a
    // maximum of 1200 moves the bar to 900. The move comes back through valueChanged with the
    // number already saved, so the two handlers do not chase each other.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (bar->value() != console_.stripScroll() && console_.stripScroll() <= maximum) {
            bar->setValue(console_.stripScroll());
        }
    });
    return strip;
}

void PresenterWidescreenLayout::apply(const RemotePresentationState& state)
{
    counter_->setText(slideCounter(state));
    title_->setText(state.presentationTitle);
    enableNavigation(previous_, next_, state);

    aspectWide_->setVariant(state.isWidescreen ? AppButtonVariant::Primary : AppButtonVariant::Ghost);
    aspectStandard_->setVariant(state.isWidescreen ? AppButtonVariant::Ghost : AppButtonVariant::Primary);
    for (AppButton* b : {aspectWide_, aspectStandard_}) {
        // Reads back the variant set just above, so the bold ratio and the highlighted one are the
        // same.
        const bool selected = b->variant() == AppButtonVariant::Primary;
        // The weight is changed only when the button's content is a plain label; any other content
        // keeps its own font.
        if (auto* label = qobject_cast<QLabel*>(b->contentPart())) {
            label->setFont(design::uiFont(11, selected ? 700 : 500));
        }
    }

    const QString transitionTip = QStringLiteral("Transition: ") + formatTransitionName(state.transitionType);
    // An unchanged tooltip is left alone, since most changes in a snapshot have nothing to do with
    // the transition.
    if (transition_->tooltip() != transitionTip) {
        transition_->setTooltip(transitionTip);
    }
    showOverride(blackout_, blackoutSwatch_, false, state.isLiveBlackout, true);
    showOverride(whiteout_, whiteoutSwatch_, true, state.isLiveWhiteout, true);
    // The two calls use opposite conditions, so exactly one of the buttons is available in every
    // state.
    end_->setVisible(state.isLivePresenting);
    goLive_->setVisible(!state.isLivePresenting);

    status_->setStatus(state.isLiveBlackout, state.isLiveWhiteout);
    current_->setFrame(currentSlideFrame(state));
    const bool overridden = state.isLiveBlackout || state.isLiveWhiteout;
    // Blackout is tested before whiteout, the same order as in presenterSlideFrame(), so with both
    // flags set the words and the picture would agree. Without an override or an active slide the
    // caption is empty.
    caption_->setText(state.isLiveBlackout   ? QStringLiteral("Blackout Active")
                      : state.isLiveWhiteout ? QStringLiteral("Whiteout Active")
                      : state.activeSlide.has_value() ? state.activeSlide->label
                                                      : QString());
    caption_->setColor(overridden ? design::ThemeColor(design::ColorRole::DestructiveText)
                                  : design::ThemeColor(design::ColorRole::Foreground));
    // A new aspect ratio does not resize the pair, so no resize event would come to fit the box to
    // its new proportions.
    currentStack_->relayout();
    // The overrides are passed as false because they cover what the audience sees, while the
    // presenter still needs to know what comes next. With no active slide given, the frame comes
    // from the summary; after the last slide there is none, and the box shows its "End of
    // Presentation" text.
    nextView_->setFrame(presenterSlideFrame(std::nullopt, state.nextSlide, state.isWidescreen, false, false,
                                            console_.imageUrlResolver()));
    nextLabel_->setText(state.nextSlide.has_value() ? state.nextSlide->label : QString());
    nextLabel_->setVisible(state.nextSlide.has_value());
    // Has to come after setVisible(), because a hidden label takes no room and leaves its height
    // to the slide box.
    nextStack_->relayout();

    syncNotes(notes_, state);
    applyStrip(state);
}

void PresenterWidescreenLayout::applyStrip(const RemotePresentationState& state)
{
    stripHeading_->setText(QStringLiteral("Slide Overview (%1 slides)").arg(state.slides.size()));
    // The slides go in before the active position, which is an index into this new list and not
    // into the one shown before.
    strip_->setSlides(state.slides, state.isWidescreen, console_.imageUrlResolver());
    strip_->setActive(state.activeSlideIndex);
}

QString PresenterWidescreenLayout::slideCounterText() const
{
    return counter_->text();
}

QString PresenterWidescreenLayout::captionText() const
{
    return caption_->text();
}

QString PresenterWidescreenLayout::nextLabelText() const
{
    return nextLabel_->text();
}

bool PresenterWidescreenLayout::nextLabelShown() const
{
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the window around it is not on screen.
    return !nextLabel_->isHidden();
}

QString PresenterWidescreenLayout::stripHeadingText() const
{
    return stripHeading_->text();
}

void PresenterWidescreenLayout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const design::Theme& t = design::currentTheme();
    // The background covers everything first; the header and strip surfaces go over it, and the
    // child widgets are drawn on top afterwards.
    painter.fillRect(rect(), t.background);
    const QRect head(0, 0, width(), kHeaderHeight);
    painter.fillRect(head, raisedSurface(t));
    // The line lies on the header's own last row, y 49 of a height of 50, so it takes nothing from
    // the area below.
    painter.fillRect(QRect(0, kHeaderHeight - 1, width(), 1), t.border);
    // Measured from the bottom edge, where the column places the strip: in a layout 700 px high it
    // begins at y 585, and its border is drawn on that first row.
    const QRect strip(0, height() - kStripHeight, width(), kStripHeight);
    painter.fillRect(strip, raisedSurface(t));
    painter.fillRect(QRect(0, strip.top(), width(), 1), t.border);
}

} // namespace vsp
