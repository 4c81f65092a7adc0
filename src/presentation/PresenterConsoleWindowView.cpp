#include "presentation/PresenterConsoleWindowView.h"

#include "design/Theme.h"
#include "presentation/PresenterKeys.h"
#include "presentation/SharedSlideDisplayWidget.h"
#include "studio/PresentationSnapshot.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace vsp {

namespace {

QLabel* caption(const QString& text, QWidget* parent, int pixelSize = 12, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

PresenterConsoleWindowView::PresenterConsoleWindowView(StudioState& state, LivePresentationActions live,
                                                       QWidget* parent)
    : QWidget(parent)
    , controller_(state, std::move(live))
{
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    heading_ = caption(QString(), this, 15, true);
    column->addWidget(heading_);

    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    auto* left = new QVBoxLayout();
    left->addWidget(caption(QStringLiteral("Audience Output Preview"), this, 12, true));
    current_ = new SharedSlideDisplayWidget(SlideFrameContent{.scaleToCanvas = true}, nullptr, this);
    current_->setMinimumSize(240, 135);
    left->addWidget(current_, 1);
    row->addLayout(left, 6);

    auto* right = new QVBoxLayout();
    right->addWidget(caption(QStringLiteral("Next Slide"), this, 12, true));
    next_ = new SharedSlideDisplayWidget(SlideFrameContent{.scaleToCanvas = true}, nullptr, this);
    next_->setMinimumSize(160, 90);
    right->addWidget(next_, 1);
    nextLabel_ = caption(QString(), this);
    right->addWidget(nextLabel_);
    right->addWidget(caption(QStringLiteral("Speaker Notes"), this, 12, true));
    notes_ = new QPlainTextEdit(this);
    notes_->setReadOnly(true);
    notes_->setFocusPolicy(Qt::NoFocus);
    notes_->setPlaceholderText(QStringLiteral("No speaker notes for this slide"));
    right->addWidget(notes_, 1);
    row->addLayout(right, 4);
    column->addLayout(row, 1);

    auto* hint =
        caption(QStringLiteral("\u2192 / Space: next   \u2190: previous   B: blackout   W: whiteout   "
                               "Home / End: first / last   Esc: end"),
                this, 11);
    design::setTextColor(hint, design::currentTheme().mutedForeground);
    column->addWidget(hint);

    rebuild_ = reactive::effect([this, &state] {
        RemotePresentationState snapshot = buildDesktopPresentationState(state);
        reactive::untracked([&] {
            snapshot_ = std::move(snapshot);
            showSnapshot();
        });
    });
}

PresenterConsoleWindowView::~PresenterConsoleWindowView() { rebuild_.dispose(); }

void PresenterConsoleWindowView::showSnapshot()
{
    heading_->setText(QStringLiteral("Slide %1 of %2 \u2014 %3")
                          .arg(snapshot_.activeSlideIndex + 1)
                          .arg(snapshot_.totalSlides)
                          .arg(snapshot_.presentationTitle));
    current_->setContent(SlideFrameContent{
        .activeSlide = snapshot_.activeSlide,
        .isWidescreen = snapshot_.isWidescreen,
        .isLiveBlackout = snapshot_.isLiveBlackout,
        .isLiveWhiteout = snapshot_.isLiveWhiteout,
        .scaleToCanvas = true,
    });
    next_->setContent(SlideFrameContent{
        .slideSummary = snapshot_.nextSlide,
        .isWidescreen = snapshot_.isWidescreen,
        .scaleToCanvas = true,
    });
    nextLabel_->setText(snapshot_.nextSlide ? snapshot_.nextSlide->label
                                            : QStringLiteral("End of Presentation"));
    notes_->setPlainText(snapshot_.activeSlide ? snapshot_.activeSlide->notes : QString());
}

void PresenterConsoleWindowView::keyPressEvent(QKeyEvent* event)
{
    if (!handlePresenterKey(*event, controller_, snapshot_)) {
        QWidget::keyPressEvent(event);
    }
}

void PresenterConsoleWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The presenter's keys go to this window from the moment it opens.
    QTimer::singleShot(0, this, [this] {
        activateWindow();
        setFocus(Qt::OtherFocusReason);
    });
}

} // namespace vsp
