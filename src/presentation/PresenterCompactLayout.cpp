/*
 * Lays out the presenter console as one column: top bar, status strip, scrolling middle and bottom
 * bar. The constructor builds the four bands once, and the build methods keep the widgets that
 * change later in members. From then on apply() writes each state it is given into those widgets.
 * Presses, swipes and typed notes travel the other way, to the console or to helpers such as
 * nextSlide(); their handlers touch no widget here directly. paintEvent() draws the backgrounds
 * and dividers behind the bands from their current geometry.
 */
#include "presentation/PresenterCompactLayout.h"

#include "design/AppButton.h"
#include "design/AppIconButton.h"
#include "design/ElidedLabel.h"
#include "design/PanelCard.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "presentation/PresenterConsoleParts.h"
#include "presentation/SharedPresenterConsole.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vsp {

using design::AppButton;
using design::AppButtonSize;
using design::AppButtonVariant;
using design::AppIconButton;

namespace {

constexpr int kMargin = 14;
// QColor ignores the alpha byte of a plain 0xAARRGGBB number, so this is opaque whatever the
// leading FF says.
const QColor kCompactLiveGreen(0xFF10B981);

} // namespace

PresenterCompactLayout::PresenterCompactLayout(SharedPresenterConsole& console, QWidget* parent)
    : PresenterConsoleLayoutView(console, parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    column->addWidget(buildStatusStrip());
    // The only band with a stretch factor: it takes the height the three others leave, and its
    // content scrolls when that is too little.
    column->addWidget(buildColumn(), 1);
    column->addWidget(buildBottomBar());
}

QWidget* PresenterCompactLayout::buildTopBar()
{
    topBar_ = new QWidget(this);
    auto* row = new QHBoxLayout(topBar_);
    row->setContentsMargins(kMargin, 10, 8, 10);
    row->setSpacing(6);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    title_ = new design::ElidedLabel(QString(), design::uiFont(15, 700), design::ColorRole::Foreground, topBar_);
    // An explicit minimum replaces the label's own minimum size in the layout, so a long title can
    // shrink to 40 px instead of forcing the window wider.
    title_->setMinimumWidth(40);
    texts->addWidget(title_);
    counter_ = new QLabel(topBar_);
    counter_->setFont(design::uiFont(12));
    design::bindTheme(counter_, [label = counter_](const design::Theme& t) { design::setTextColor(label, t.mutedForeground); });
    texts->addWidget(counter_);
    row->addLayout(texts, 1);

    // The ratio is read at the time of the press, so the button always asks for the opposite of
    // the console's current one. The label names the ratio in use, not the one a press selects:
    // "16:9" is shown while a press would switch to 4:3.
    aspect_ = new AppButton({.variant = AppButtonVariant::Outline,
                             .size = AppButtonSize::Sm,
                             .onPressed = [this] { setAspectRatio(!console_.state().isWidescreen); },
                             .label = QStringLiteral("16:9"),
                             .leadingIcon = design::icons::AspectRatio},
                            topBar_);
    // Reachable with Tab, but a mouse click does not move the keyboard focus here, so it stays
    // where it was, for example in the notes being typed.
    aspect_->setFocusPolicy(Qt::TabFocus);
    row->addWidget(aspect_);
    transition_ = iconButton(design::icons::Magic, AppButtonVariant::Ghost, [this] { console_.showTransitionSettings(); });
    transition_->setAccessibleName(QStringLiteral("Transition Settings"));
    exit_ = iconButton(design::icons::Close, AppButtonVariant::Ghost, [this] { console_.exitPresentation(); });
    exit_->setAccessibleName(QStringLiteral("Exit"));
    row->addWidget(transition_);
    row->addWidget(exit_);
    return topBar_;
}

QWidget* PresenterCompactLayout::buildStatusStrip()
{
    statusStrip_ = new QWidget(this);
    auto* row = new QHBoxLayout(statusStrip_);
    row->setContentsMargins(kMargin, 8, kMargin, 8);
    row->setSpacing(8);
    statusDot_ = new StatusDot(statusStrip_);
    row->addWidget(statusDot_);
    statusText_ = new QLabel(statusStrip_);
    statusText_->setFont(design::uiFont(12, 600));
    design::bindTheme(statusText_, [label = statusText_](const design::Theme& t) { design::setTextColor(label, t.foreground); });
    row->addWidget(statusText_, 1);
    // Created in its "End Live" form. apply() rewrites the button only when the live flag differs
    // from liveShownAsEnd_, so the initial value of that member has to agree with this form.
    live_ = new AppButton({.variant = AppButtonVariant::Destructive,
                           .size = AppButtonSize::Sm,
                           .onPressed = [this] { console_.confirmEndPresentation(); },
                           .label = QStringLiteral("End Live")},
                          statusStrip_);
    live_->setFocusPolicy(Qt::TabFocus);
    row->addWidget(live_);
    return statusStrip_;
}

QWidget* PresenterCompactLayout::buildColumn()
{
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A focused scroll area would use the arrow keys for scrolling; without focus it does not take
    // them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll_);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(12);

    current_ = new PresenterSlideView({.radius = 10, .heightFollowsWidth = true}, content);
    current_->setOnSwipe([this](std::optional<double> velocity) { console_.handleSwipe(velocity); });
    column->addWidget(current_);

    nextLine_ = new QWidget(content);
    auto* nextRow = new QHBoxLayout(nextLine_);
    nextRow->setContentsMargins(2, 0, 2, 0);
    nextRow->setSpacing(6);
    auto* prefix = new QLabel(QStringLiteral("NEXT:"), nextLine_);
    prefix->setFont(design::uiFont(11, 700, 0.5));
    design::bindTheme(prefix, [prefix](const design::Theme& t) { design::setTextColor(prefix, t.mutedForeground); });
    nextRow->addWidget(prefix);
    nextText_ = new design::ElidedLabel(QString(), design::uiFont(13, 500), design::ColorRole::Foreground, nextLine_);
    nextText_->setMinimumWidth(20);
    nextRow->addWidget(nextText_, 1);
    column->addWidget(nextLine_);

    notes_ = new PresenterNotesField(QStringLiteral("Add speaker notes for this slide..."), &console_);
    notes_->setObjectName(QStringLiteral("compact_notes"));
    notes_->setMinimumHeight(70);
    notes_->setMaximumHeight(130);
    // The slide index comes from the field together with the text and is passed on as it is, not
    // replaced by the console's live index, which may have moved since.
    connect(notes_, &PresenterNotesField::edited, this,
            [this](int slideIndex, const QString& text) { console_.onNotesChanged(slideIndex, text); });
    auto* card = new design::PanelCard({.title = QStringLiteral("Speaker Notes"),
                                        .icon = design::icons::ChatText,
                                        .iconColor = design::ColorRole::MutedForeground,
                                        .child = notes_},
                                       content);
    column->addWidget(card);

    // The label stays empty until apply() fills in the number of slides.
    navigator_ = new AppButton({.variant = AppButtonVariant::Outline,
                                .size = AppButtonSize::Md,
                                .onPressed = [this] { console_.showSlideJumpSheet(); },
                                .label = QString(),
                                .leadingIcon = design::icons::ListUl,
                                .expand = true},
                               content);
    navigator_->setFocusPolicy(Qt::TabFocus);
    column->addWidget(navigator_);
    // Takes up spare height below the last button, so the items stay together at the top when the
    // window is tall.
    column->addStretch(1);
    // Done last because setWidget() expects the content's layout to be in place; the scroll area
    // owns the content from here on.
    scroll_->setWidget(content);
    return scroll_;
}

QWidget* PresenterCompactLayout::buildBottomBar()
{
    bottomBar_ = new QWidget(this);
    auto* row = new QHBoxLayout(bottomBar_);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    quickBack_ = quickJumpButton(false, {}, AppButtonSize::Md);
    quickBack_->setAccessibleName(QStringLiteral("Quick Jump Backward"));
    previous_ = new AppButton({.variant = AppButtonVariant::Outline,
                               .size = AppButtonSize::Lg,
                               .onPressed = [this] { previousSlide(); },
                               .label = QStringLiteral("Prev"),
                               .leadingIcon = design::icons::ChevronLeft,
                               .expand = true},
                              bottomBar_);
    // The first argument selects the override, false for blackout and true for whiteout, and
    // showOverride() in apply() uses the same values. The swatch member whose address is given
    // here is the one apply() hands on later.
    blackout_ = swatchButton(false, &blackoutSwatch_, {}, AppButtonSize::Md);
    whiteout_ = swatchButton(true, &whiteoutSwatch_, {}, AppButtonSize::Md);
    next_ = new AppButton({.variant = AppButtonVariant::Primary,
                           .size = AppButtonSize::Lg,
                           .onPressed = [this] { nextSlide(); },
                           .label = QStringLiteral("Next"),
                           .trailingIcon = design::icons::ChevronRight,
                           .expand = true},
                          bottomBar_);
    quickForward_ = quickJumpButton(true, {}, AppButtonSize::Md);
    quickForward_->setAccessibleName(QStringLiteral("Quick Jump Forward"));
    previous_->setFocusPolicy(Qt::TabFocus);
    next_->setFocusPolicy(Qt::TabFocus);
    row->addWidget(quickBack_);
    // Prev and Next share the width left by the other buttons 3 to 4: of 350 px, Prev gets 150 and
    // Next 200, as long as both fit their minimum widths.
    row->addWidget(previous_, 3);
    row->addWidget(blackout_);
    row->addWidget(whiteout_);
    row->addWidget(next_, 4);
    row->addWidget(quickForward_);
    return bottomBar_;
}

void PresenterCompactLayout::apply(const RemotePresentationState& state)
{
    title_->setText(state.presentationTitle);
    counter_->setText(slideCounter(state));
    aspect_->setLabel(state.isWidescreen ? QStringLiteral("16:9") : QStringLiteral("4:3"));

    statusDot_->setColor(state.isLivePresenting ? kCompactLiveGreen : QColor(0xFF71717A));
    statusText_->setText(state.isLivePresenting ? QStringLiteral("Live on Displays")
                                                : QStringLiteral("Presentation Inactive"));
    // Label, colour variant and handler change together, and only when the live flag flips; other
    // updates, such as a change of slide, leave the button alone.
    if (state.isLivePresenting != liveShownAsEnd_) {
        liveShownAsEnd_ = state.isLivePresenting;
        live_->setLabel(liveShownAsEnd_ ? QStringLiteral("End Live") : QStringLiteral("Go Live"));
        live_->setVariant(liveShownAsEnd_ ? AppButtonVariant::Destructive : AppButtonVariant::Primary);
        // The flag is captured by value, so a press does what the label says. After a change from
        // live to not live the button reads "Go Live" and calls confirmStartPresentation().
        live_->setOnPressed([this, end = liveShownAsEnd_] {
            end ? console_.confirmEndPresentation() : console_.confirmStartPresentation();
        });
    }

    current_->setFrame(currentSlideFrame(state));
    if (state.nextSlide.has_value()) {
        QString line = state.nextSlide->label + QStringLiteral(" \u2014 ") + state.nextSlide->previewText;
        // Line breaks would spoil the single line: label "Verse 1" with a two-line preview "a",
        // "b" becomes "Verse 1 — a b".
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        nextText_->setText(line);
    } else {
        nextText_->setText(QString());
    }
    // Hides the whole row, "NEXT:" included, when no slide follows; the layout then closes the
    // gap. nextLineText() and nextLineShown() read this same flag.
    nextLine_->setVisible(state.nextSlide.has_value());

    syncNotes(notes_, state);
    navigator_->setLabel(QStringLiteral("Slide Navigator (%1 slides)").arg(state.slides.size()));

    enableNavigation(previous_, next_, state);
    showOverride(blackout_, blackoutSwatch_, false, state.isLiveBlackout, false);
    showOverride(whiteout_, whiteoutSwatch_, true, state.isLiveWhiteout, false);
}

QString PresenterCompactLayout::statusText() const
{
    return statusText_->text();
}

QString PresenterCompactLayout::nextLineText() const
{
    return nextLine_->isHidden() ? QString() : nextText_->text();
}

bool PresenterCompactLayout::nextLineShown() const
{
    // isHidden() reports what apply() last set on the row itself; isVisible() would also be false
    // whenever the window is not on screen.
    return !nextLine_->isHidden();
}

void PresenterCompactLayout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const design::Theme& t = design::currentTheme();
    painter.fillRect(rect(), t.background);
    // The status strip is left out on purpose of this loop and keeps the plain background. The
    // bars are plain widgets that paint nothing themselves, so what is drawn here shows through
    // behind their children.
    for (QWidget* bar : {topBar_, bottomBar_}) {
        painter.fillRect(bar->geometry(), raisedSurface(t));
    }
    // QRect::bottom() is the last row inside the bar, not the one below it: a bar at y 0 with
    // height 50 gets its divider at y 49. The dividers therefore have to be drawn after the bar
    // fills, which would cover them.
    painter.fillRect(QRect(0, topBar_->geometry().bottom(), width(), 1), t.border);
    painter.fillRect(QRect(0, statusStrip_->geometry().bottom(), width(), 1), t.border);
    painter.fillRect(QRect(0, bottomBar_->geometry().top(), width(), 1), t.border);
}

} // namespace vsp
