/*
 * Lays out the centre pane and turns the view model it is given into label texts, button handlers
 * and one of three stage pages: the preview, an empty outline or a text editor. Slide data comes
 * in through setModel, and user actions leave through the callbacks in actions_, which may be
 * missing; the handlers here do not move the slide or flip the notes toggle themselves. Two
 * remembered values keep updates small: editorItem_ tells whether the open editor already shows
 * the item, and shownBanner_ whether the banner has to change.
 */
#include "shell/CenterStage.h"

#include "design/AppButton.h"
#include "design/AppIconButton.h"
#include "design/AppLocalizations.h"
#include "design/DesignTelemetry.h"
#include "design/FocusRing.h"
#include "design/InlineBanner.h"
#include "design/Spinner.h"
#include "design/StatusBadge.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "shell/SlidePreview.h"
#include "shell/ViewGuard.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <utility>

namespace vsp::shell {

namespace {

// A strip painted in the theme's card colour.
class CardStrip : public QWidget {
public:
    explicit CardStrip(QWidget* parent)
        : QWidget(parent)
    {
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), design::currentTheme().card); }
};

// The stage's backdrop: near-black in the dark theme, the muted colour at 45 % otherwise.
class StageBackdrop : public QWidget {
public:
    explicit StageBackdrop(QWidget* parent)
        : QWidget(parent)
    {
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const design::Theme& theme = design::currentTheme();
        QPainter(this).fillRect(rect(), theme.isDark() ? QColor(0x09, 0x09, 0x0B)
                                                       : design::withOpacity(theme.muted, 0.45));
    }
};

// The stage without a slide: the outline of an empty slide with the message inside it, so the
// stage keeps its shape while the service is empty.
class EmptyStage : public QWidget {
public:
    // The message label is made by the caller without a parent and adopted here, so this page
    // deletes it, while CenterStage keeps a pointer for its colour and for emptyLabel.
    explicit EmptyStage(QLabel* message, QWidget* parent)
        : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addStretch(1);
        glyph_ =
            new design::IconView(design::icons::CollectionPlay, 28, design::ColorRole::MutedForeground, this);
        column->addWidget(glyph_, 0, Qt::AlignHCenter);
        message->setParent(this);
        column->addWidget(message, 0, Qt::AlignHCenter);
        hint_ =
            new QLabel(QStringLiteral("Add hymns and slides to the service order to see them here."), this);
        hint_->setFont(design::uiFont(11.5));
        hint_->setAlignment(Qt::AlignCenter);
        column->addWidget(hint_, 0, Qt::AlignHCenter);
        column->addStretch(1);
        design::bindTheme(this, [this](const design::Theme& t) {
            design::setTextColor(hint_, design::withOpacity(t.mutedForeground, 0.7));
            update();
        });
    }

    // The shape affects just the painted outline, not the layout of the glyph and texts, so a
    // repaint is enough.
    void setWide(bool wide)
    {
        if (wide_ != wide) {
            wide_ = wide;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const design::Theme& theme = design::currentTheme();
        // The outline uses the preview's own padding and the same wide flag that the preview gets
        // in its content.
        const QRectF box =
            fitSlideBox(QRectF(rect()).adjusted(SlidePreview::kPadding, SlidePreview::kPadding,
                                                -SlidePreview::kPadding, -SlidePreview::kPadding),
                        wide_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(design::withOpacity(theme.muted, theme.isDark() ? 0.18 : 0.35));
        QPen pen(theme.isDark() ? QColor(0x3F, 0x3F, 0x46) : theme.border, 1.0, Qt::DashLine);
        // Dash lengths count in pen widths; with a pen 1.0 wide this gives 6 px of line and 5 px
        // of gap.
        pen.setDashPattern({6, 5});
        p.setPen(pen);
        // Half a pixel inwards on each side puts the middle of the 1 px line on pixel centres and
        // keeps the whole stroke inside the box.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    design::IconView* glyph_;
    QLabel* hint_;
    bool wide_ = true;
};

} // namespace

// "Speaker Notes" in the footer: primary and bold while the notes panel is shown.
class SpeakerNotesToggle : public QAbstractButton {
public:
    explicit SpeakerNotesToggle(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setText(QStringLiteral("Speaker Notes"));
        setAccessibleName(QStringLiteral("Speaker Notes"));
        // A click must not flip any state of the button's own: whether the notes are shown is
        // decided outside and arrives through setShown.
        setCheckable(false);
        design::attachFocusRing(this, 4);
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }

    void setShown(bool shown)
    {
        if (shown_ != shown) {
            shown_ = shown;
            // The bold label is wider than the regular one, so the footer's layout has to ask for
            // sizeHint again.
            updateGeometry();
            update();
        }
    }
    bool shown() const { return shown_; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(labelFont());
        // The width is a 12 px glyph, a 6 px gap, the text and 4 px to spare. The text therefore
        // starts at x = 18, as in paintEvent, and a label 80 px wide gives 102 px.
        return {12 + 6 + metrics.horizontalAdvance(text()) + 4, CenterStage::kFooterHeight};
    }

protected:
    // Shared by sizeHint and paintEvent, so the text is measured in the same weight it is drawn
    // in.
    QFont labelFont() const { return design::uiFont(11, shown_ ? 700 : 400); }

    void paintEvent(QPaintEvent*) override
    {
        const design::Theme& theme = design::currentTheme();
        // The hover look is read from underMouse while painting, so no flag is kept; enterEvent
        // and leaveEvent just have to ask for a repaint.
        const QColor color = shown_ || underMouse() ? theme.primary : theme.mutedForeground;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPixmap glyph = design::renderIcon(design::icons::CardText, 12, color, devicePixelRatioF());
        p.drawPixmap(QRect(0, (height() - 12) / 2, 12, 12), glyph);
        p.setFont(labelFont());
        p.setPen(color);
        p.drawText(QRect(18, 0, width() - 18, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

    void enterEvent(QEnterEvent* e) override
    {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        update();
        QAbstractButton::leaveEvent(e);
    }

private:
    bool shown_ = false;
};

CenterStage::CenterStage(CenterStageActions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
{
    setObjectName(QStringLiteral("centerStage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: label, counter, previous, next.
    auto* header = new CardStrip(this);
    header->setFixedHeight(kHeaderHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 0, 8, 0);
    headerRow->setSpacing(6);
    title_ = new QLabel(QStringLiteral("Slide Preview"), header);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(design::uiFont(13, 700));
    headerRow->addWidget(title_, 1);
    counter_ = new design::StatusBadge(QString(), design::StatusBadgeVariant::Neutral, {}, header);
    // Hidden until setModel brings an active slide, as there is no number to show before that.
    counter_->hide();
    headerRow->addWidget(counter_);
    headerRow->addSpacing(4);
    previous_ = new design::AppIconButton({.icon = design::icons::ChevronLeft,
                                           .variant = design::AppButtonVariant::Ghost,
                                           .size = design::AppButtonSize::Sm,
                                           .tooltip = QStringLiteral("Previous Slide (←)"),
                                           .interactionId = QStringLiteral("main.scroll_to_slide.click")},
                                          header);
    next_ = new design::AppIconButton({.icon = design::icons::ChevronRight,
                                       .variant = design::AppButtonVariant::Ghost,
                                       .size = design::AppButtonSize::Sm,
                                       .tooltip = QStringLiteral("Next Slide (→)"),
                                       .interactionId = QStringLiteral("main.ghost.click")},
                                      header);
    previous_->setAccessibleName(QStringLiteral("Previous Slide"));
    next_->setAccessibleName(QStringLiteral("Next Slide"));
    headerRow->addWidget(previous_);
    headerRow->addWidget(next_);
    column->addWidget(header);
    column->addWidget(new design::Divider(Qt::Horizontal, design::ColorRole::Border, this));

    bannerSlot_ = new QWidget(this);
    auto* bannerColumn = new QVBoxLayout(bannerSlot_);
    bannerColumn->setContentsMargins(0, 0, 0, 0);
    bannerSlot_->hide();
    column->addWidget(bannerSlot_);

    auto* backdrop = new StageBackdrop(this);
    stage_ = new QStackedLayout(backdrop);
    preview_ = new SlidePreview(backdrop);
    // Made without a parent, because EmptyStage takes it over a few lines below.
    empty_ = new QLabel(QStringLiteral("Service order is empty."));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(design::uiFont(13, 500));
    emptyPage_ = new EmptyStage(empty_, backdrop);
    design::bindTheme(empty_,
                      [this](const design::Theme& t) { design::setTextColor(empty_, t.mutedForeground); });
    // An empty holder for now; setModel fills it through rebuild when a text item becomes active
    // and there is a callback that can build an editor.
    editor_ = new GuardedSlot(QStringLiteral("CustomSlideCanvasEditor"), backdrop);
    stage_->addWidget(preview_);
    stage_->addWidget(emptyPage_);
    stage_->addWidget(editor_);
    // The stage shows the empty page until the first setModel.
    stage_->setCurrentWidget(emptyPage_);
    column->addWidget(backdrop, 1);

    column->addWidget(new design::Divider(Qt::Horizontal, design::ColorRole::Border, this));
    auto* footer = new CardStrip(this);
    footer->setFixedHeight(kFooterHeight);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(14, 0, 14, 0);
    toggle_ = new SpeakerNotesToggle(footer);
    // The click reports and asks; the toggle's look changes when setSpeakerNotesShown or setModel
    // brings the new state.
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        design::reportInteraction(QStringLiteral("main.gesture_detector.click"));
        if (actions_.toggleSpeakerNotes) {
            actions_.toggleSpeakerNotes();
        }
    });
    footerRow->addWidget(toggle_);
    footerRow->addStretch(1);
    size_ = new QLabel(QStringLiteral("1920 × 1080 (16:9)"), footer);
    size_->setFont(design::uiFont(10));
    design::bindTheme(size_,
                      [this](const design::Theme& t) { design::setTextColor(size_, t.mutedForeground); });
    footerRow->addWidget(size_);
    column->addWidget(footer);
    design::bindTheme(title_, [this](const design::Theme& t) { design::setTextColor(title_, t.foreground); });
}

CenterStage::~CenterStage() = default;

// Defined here and not in the header, where SpeakerNotesToggle is only declared and the compiler
// could not yet convert it to a QWidget.
QWidget* CenterStage::speakerNotesToggle() const { return toggle_; }

void CenterStage::setSpeakerNotesShown(bool shown) { toggle_->setShown(shown); }

QWidget* CenterStage::currentStagePage() const { return stage_->currentWidget(); }

// Brings the whole pane in line with the model: header first, then the banner, the stage page and
// the footer. The stage picks the editor for a text item if one can be built, the empty page if
// there is no active slide, and the preview otherwise. The text item is tested before the slide,
// so its editor opens even when the model has no active slide.
void CenterStage::setModel(const WindowViewModel& model, bool speakerNotesShown,
                           const std::optional<UnpurchasedBanner>& banner)
{
    const CompiledSlide* slide = model.activeSlide();
    const int count = model.slideCount();
    activeIndex_ = model.activeIndex;

    const QString title = slide != nullptr ? slide->label : QStringLiteral("Slide Preview");
    if (title_->text() != title) {
        title_->setText(title);
    }
    if (slide != nullptr) {
        // The model counts from 0 and the badge from 1: index 0 of 5 slides is passed as 1 and 5.
        // Without a slide the label keeps its old text, which does not show because the badge is
        // hidden next.
        counter_->setLabel(design::AppLocalizations::of(this).slideOf(model.activeIndex + 1, count));
    }
    counter_->setVisible(slide != nullptr);

    const int index = model.activeIndex;
    // Both handlers hold the index as it was at this call, so each new model has to set them
    // again. At the ends an empty function is set instead: with 5 slides, index 0 has no previous
    // and index 4 no next. With no slides, index 0 is not below -1, so next is empty as well.
    previous_->setOnPressed(index >= 1 ? std::function<void()>([this, index] {
        if (actions_.scrollToSlide) {
            actions_.scrollToSlide(index - 1);
        }
    })
                                       : std::function<void()>());
    next_->setOnPressed(index < count - 1 ? std::function<void()>([this, index] {
        if (actions_.scrollToSlide) {
            actions_.scrollToSlide(index + 1);
        }
    })
                                          : std::function<void()>());

    setBanner(banner);

    const auto* textItem = model.activeItem ? std::get_if<ServiceTextItem>(&*model.activeItem) : nullptr;
    if (textItem != nullptr && actions_.buildTextItemEditor) {
        // The editor is rebuilt when none is recorded, when the item differs from the recorded
        // one, or when the last build failed. An edit made in the editor itself comes back in the
        // model equal to editorItem_, so typing does not replace the widget.
        if (!editorItem_ || !(*editorItem_ == *model.activeItem) || editor_->failed()) {
            editorItem_ = *model.activeItem;
            // textItem points into the caller's model, so the builder captures copies that do not
            // depend on how long that model lives.
            const ServiceTextItem item = *textItem;
            const bool wide = model.wide;
            editor_->rebuild([this, item, wide] {
                return actions_.buildTextItemEditor(
                    item,
                    [this](const ServiceItem& edited) {
                        // The editor shows its own edit already; rebuilding it would lose its
                        // selection and focus.
                        editorItem_ = edited;
                        // Runs after editorItem_ is set: if the callback leads straight back into
                        // setModel with the edited item, the comparison there already finds them
                        // equal.
                        if (actions_.onTextItemEdited) {
                            actions_.onTextItemEdited(edited);
                        }
                    },
                    wide);
            });
        }
        stage_->setCurrentWidget(editor_);
    } else if (slide == nullptr) {
        // Forgetting the item makes the editor start afresh when the same item is selected again
        // later.
        editorItem_.reset();
        // The member is a plain QWidget because EmptyStage is known only inside this source file;
        // the constructor puts no other type there, which makes the cast valid.
        static_cast<EmptyStage*>(emptyPage_)->setWide(model.wide);
        stage_->setCurrentWidget(emptyPage_);
    } else {
        editorItem_.reset();
        preview_->setContent(SlidePreviewContent{
            .slide = *slide,
            .slideStyle = model.slideStyle,
            .sheetMusicStyle = model.sheetMusicStyle,
            .wide = model.wide,
            .blackout = model.blackout,
            .whiteout = model.whiteout,
        });
        stage_->setCurrentWidget(preview_);
    }

    toggle_->setShown(speakerNotesShown);
    size_->setText(model.wide ? QStringLiteral("1920 × 1080 (16:9)") : QStringLiteral("1920 × 1440 (4:3)"));
}

// Chooses the smallest change: nothing for an equal banner, hiding the slot for none, a new
// message when action and accounts stay the same, and otherwise a new banner widget.
void CenterStage::setBanner(const std::optional<UnpurchasedBanner>& banner)
{
    if (banner == shownBanner_) {
        return;
    }
    // Worked out before shownBanner_ is overwritten, since it compares the old banner with the new
    // one. The account ids count too, because the Refresh button holds the list it was built with:
    // going from accounts A and B to just A needs a new button.
    const bool sameAction = banner && shownBanner_ && banner->action == shownBanner_->action &&
                            banner->accountIds == shownBanner_->accountIds;
    shownBanner_ = banner;
    if (!banner) {
        retireBanner();
        bannerSlot_->hide();
        return;
    }
    // Changing the text in place keeps the trailing button, and with it the focus, or lets the
    // spinner run on.
    if (sameAction && banner_ != nullptr) {
        banner_->setMessage(banner->message);
        return;
    }
    QWidget* trailing = nullptr;
    switch (banner->action) {
    case BannerAction::Syncing:
        trailing = new design::Spinner(14, design::ColorRole::Foreground, 2.0);
        break;
    case BannerAction::Refresh: {
        // The handler gets its own copy of the ids, as the banner passed in belongs to the caller.
        const QStringList ids = banner->accountIds;
        trailing =
            new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                   .size = design::AppButtonSize::Xs,
                                   .onPressed =
                                       [this, ids] {
                                           if (actions_.refreshAccounts) {
                                               actions_.refreshAccounts(ids);
                                           }
                                       },
                                   .label = QStringLiteral("Refresh"),
                                   .leadingIcon = design::icons::Refresh,
                                   .interactionId = QStringLiteral("main.refresh_account_licenses.click")});
        break;
    }
    case BannerAction::SignIn:
        trailing = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                          .size = design::AppButtonSize::Xs,
                                          .onPressed =
                                              [this] {
                                                  if (actions_.signIn) {
                                                      actions_.signIn();
                                                  }
                                              },
                                          .label = QStringLiteral("Sign In"),
                                          .leadingIcon = design::icons::PersonCircle,
                                          .interactionId = QStringLiteral("main.select_left_tab.click")});
        break;
    }
    // The old banner has to go before banner_ is assigned, because retireBanner finds it through
    // that member.
    retireBanner();
    banner_ = new design::InlineBanner({.variant = design::InlineBannerVariant::Warning,
                                        .icon = design::icons::Warning,
                                        .message = banner->message,
                                        .trailing = trailing,
                                        .fullWidth = true},
                                       bannerSlot_);
    bannerSlot_->layout()->addWidget(banner_);
    bannerSlot_->show();
}

// Clears banner_ before anything else, so banner() returns null from here on although the widget
// lives a little longer. Does nothing when there is no banner.
void CenterStage::retireBanner()
{
    // From the event loop: the banner's own button (Refresh, Sign In) may have brought the
    // change about and still be running its handler.
    if (QWidget* old = std::exchange(banner_, nullptr)) {
        // Out of the layout at once, so that a new banner added in the same call does not share
        // the slot with the old one.
        bannerSlot_->layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

} // namespace vsp::shell
