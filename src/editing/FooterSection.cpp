/*
 * Builds the footer controls once in the constructor, then fills them again from each model that
 * setModel receives. Edits run the other way: a control hands the editor a function that turns the
 * hymn, found by its uniqueId, into a changed copy. Typed text, preset chips and the hide button
 * share storeUnderSlide and differ only in text and undo step. The slide key and override last
 * shown are remembered, which lets setModel tell the user's own typing from a change made
 * elsewhere.
 */
#include "editing/FooterSection.h"

#include "design/AppButton.h"
#include "design/DesignTelemetry.h"
#include "design/ElidedLabel.h"
#include "design/FilterChipPill.h"
#include "design/SectionHeader.h"
#include "design/StatusBadge.h"
#include "design/Surface.h"
#include "design/Typography.h"
#include "editing/ColorPickerWidget.h"
#include "editing/HymnFooterEdits.h"
#include "editing/InspectorControls.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace vsp::editing {

namespace {

// The card of the current slide; its border is tinted while the slide has an override.
class FooterCard : public QWidget {
public:
    explicit FooterCard(QWidget* parent)
        : QWidget(parent)
    {
        // paintEvent reads the current theme itself, so a theme change needs only a repaint.
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }
    void setTinted(bool tinted)
    {
        tinted_ = tinted;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const design::Theme& t = design::currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        design::paintSurface(p, QRectF(rect()), t.radiusMd, design::withOpacity(t.muted, 0.5),
                             tinted_ ? design::withOpacity(t.primary, 0.6) : t.border);
    }

private:
    bool tinted_ = false;
};

} // namespace

FooterSection::FooterSection(InspectorContext context, QWidget* parent)
    : InspectorSection(std::move(context), parent)
{
    QWidget* body = freshContent();
    // The cast is unchecked: freshContent must give the body a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(body->layout());

    auto* trailing = new QWidget(body);
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(6);
    generatedLabel_ = new QLabel(trailing);
    generatedLabel_->setFont(design::uiFont(11, 600));
    generated_ = new QCheckBox(trailing);
    design::bindTheme(generatedLabel_, [this](const design::Theme& t) { colorGeneratedLabel(t); });
    trailingRow->addWidget(generatedLabel_);
    trailingRow->addWidget(generated_);
    // Listens to clicked, not toggled: the setChecked call in setModel emits toggled but never
    // clicked, so showing a model cannot write an edit back.
    connect(generated_, &QCheckBox::clicked, this, [this](bool on) {
        design::reportInteraction(QStringLiteral("properties_pane.update_service_item.change"));
        if (model_.hymnInView) {
            editor().editServiceItem(model_.hymnInView->uniqueId, [on](const ServiceItem& item) {
                return editedItem(item, [on]<class Kind>(Kind& kind) {
                    // The lambda is generic over the item kinds; if constexpr keeps the assignment
                    // out of the other kinds, whose body is then empty.
                    if constexpr (std::is_same_v<Kind, ServiceHymnItem>) {
                        kind.showFooters = on;
                    }
                });
            });
        }
    });
    layout->addWidget(new design::SectionHeader(
        {.title = QStringLiteral("Slide Footers"), .icon = design::icons::CardText, .trailing = trailing},
        body));
    layout->addWidget(
        makeNote(QStringLiteral("Auto-generates \"End of Verse X\" and \"End of Song\" markers. You "
                                "can override or add footers per slide below."),
                 body));

    auto* card = new FooterCard(body);
    // The member is a plain QWidget because FooterCard is local to this source file; setModel
    // casts it back to set the tint.
    card_ = card;
    auto* cardColumn = new QVBoxLayout(card_);
    cardColumn->setContentsMargins(10, 8, 10, 10);
    cardColumn->setSpacing(8);
    auto* titleRow = new QHBoxLayout();
    cardTitle_ =
        new design::ElidedLabel(QString(), design::uiFont(12, 600), design::ColorRole::Foreground, card_);
    badge_ = new design::StatusBadge(QString(), design::StatusBadgeVariant::Info, {}, card_);
    titleRow->addWidget(cardTitle_, 1);
    titleRow->addWidget(badge_);
    cardColumn->addLayout(titleRow);

    field_ = new QLineEdit(card_);
    field_->installEventFilter(this);
    // textEdited fires for the user's edits only, not for setText, so filling the field in
    // setModel does not store the text again.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        design::reportDebouncedInteraction(QStringLiteral("properties_pane.text_field.change"));
        // The step's key contains the slide shown: for a slide key "s1" the name is "footer:s1",
        // so typing on different slides is keyed apart.
        storeUnderSlide(text, EditStep::change(fieldKey(QStringLiteral("footer:") + shownSlideKey_)));
    });
    cardColumn->addWidget(field_);

    auto* chips = new QWidget(card_);
    auto* flow = new FlowLayout(chips, 6);
    for (const char* preset : {"End of Song", "End of Verse", "Repeat Chorus", "Sing 2x"}) {
        // Each chip captures its own copy of the text, since the tap comes long after the loop has
        // ended.
        const QString text = QString::fromUtf8(preset);
        flow->addWidget(new design::FilterChipPill(
            {.label = text,
             .onTap = [this, text] { tapPreset(text); },
             .interactionId = QStringLiteral("properties_pane.gesture_detector.click")},
            chips));
    }
    cardColumn->addWidget(chips);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    hide_ = makeXsButton(
        QStringLiteral("Hide on This Slide"), design::AppButtonVariant::Ghost,
        QStringLiteral("properties_pane.from.click"),
        [this] { storeUnderSlide(QString(), EditStep::step()); }, card_);
    reset_ = makeXsButton(
        QStringLiteral("Reset to Default"), design::AppButtonVariant::Ghost,
        QStringLiteral("properties_pane.from.click"),
        [this] {
            if (!model_.hymnInView || !model_.slide) {
                return;
            }
            // The keys to remove are worked out at the click from the latest model. The edit
            // function refers to this local, so it has to run before editServiceItem returns.
            const SlideFooterOverride over = slideFooterOverride(*model_.hymnInView, *model_.slide);
            editor().editServiceItem(model_.hymnInView->uniqueId, [&](const ServiceItem& item) {
                const auto* hymn = std::get_if<ServiceHymnItem>(&item);
                return hymn ? ServiceItem(withFooterOverrideRemoved(*hymn, over)) : item;
            });
        },
        card_);
    actions->addWidget(hide_);
    actions->addWidget(reset_);
    cardColumn->addLayout(actions);
    layout->addWidget(card_);

    color_ = new ColorPickerWidget(
        {.label = QStringLiteral("Footer Text Color"),
         .onChanged =
             [this](const QString& hex) {
                 design::reportInteraction(QStringLiteral("properties_pane.effective_style_changed.change"));
                 // The style sent is the whole effective style with only the footer colour
                 // replaced.
                 sinkStyle(model_.effectiveStyle.copyWith({.footerTextColorHex = hex}));
             },
         .serviceColors = context_.serviceColors},
        body);
    layout->addWidget(color_);
    restoreFocus();
}

void FooterSection::colorGeneratedLabel(const design::Theme& theme)
{
    // Reads the stored flag rather than a model, so a theme change can recolour the label at any
    // time.
    design::setTextColor(generatedLabel_, generatedOn_ ? theme.primary : theme.mutedForeground);
}

void FooterSection::tapPreset(const QString& text) { storeUnderSlide(text, EditStep::step()); }

void FooterSection::storeUnderSlide(const QString& text, const EditStep& step)
{
    if (!model_.hymnInView || !model_.slide) {
        return;
    }
    // The text goes under the slide's own key even when the one shown came from the part. The
    // slide's entry is looked up first, so it wins from then on and the part's other slides keep
    // their footer.
    const QString key = model_.slide->uniqueId;
    editor().editServiceItem(
        model_.hymnInView->uniqueId,
        [&](const ServiceItem& item) {
            const auto* hymn = std::get_if<ServiceHymnItem>(&item);
            // An item that is not a hymn comes back unchanged.
            return hymn ? ServiceItem(withCustomFooter(*hymn, key, text)) : item;
        },
        step);
}

bool FooterSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::FocusOut) {
        // Leaving the field closes the undo step, so typing there again later is undone
        // separately. The event still goes on to the base class.
        editor().state().endUndoStep();
    }
    return InspectorSection::eventFilter(watched, event);
}

void FooterSection::setModel(const PropertiesPaneModel& model)
{
    // Stored before the early return, so that with no hymn in view the handlers find none and do
    // nothing, although the widgets still show the earlier values.
    model_ = model;
    if (!model_.hymnInView) {
        return;
    }
    const ServiceHymnItem& hymn = *model_.hymnInView;
    generated_->setChecked(hymn.showFooters);
    generatedLabel_->setText(hymn.showFooters ? QStringLiteral("Generated On")
                                              : QStringLiteral("Generated Off"));
    // Has to be set before the call below, which picks the colour from it.
    generatedOn_ = hymn.showFooters;
    colorGeneratedLabel(design::currentTheme());
    color_->setValue(footerColorShown(model_.effectiveStyle, hymn));

    card_->setVisible(model_.slide.has_value());
    if (!model_.slide) {
        // With the key forgotten, the next slide counts as new and the field is filled again, even
        // if it is the slide shown before.
        shownSlideKey_.clear();
        return;
    }
    const CompiledSlide& slide = *model_.slide;
    const SlideFooterOverride over = slideFooterOverride(hymn, slide);
    const QString title = QStringLiteral("Selected Slide (%1)").arg(slide.label);
    cardTitle_->setText(title);
    cardTitle_->setToolTip(title);
    switch (footerBadge(over, slide)) {
    case FooterBadge::Hidden:
        badge_->setLabel(QStringLiteral("Hidden"));
        badge_->setVariant(design::StatusBadgeVariant::Info);
        badge_->show();
        break;
    case FooterBadge::Override:
        badge_->setLabel(QStringLiteral("Override"));
        badge_->setVariant(design::StatusBadgeVariant::Info);
        badge_->show();
        break;
    case FooterBadge::Generated:
        badge_->setLabel(QStringLiteral("Generated"));
        badge_->setVariant(design::StatusBadgeVariant::Neutral);
        badge_->show();
        break;
    case FooterBadge::None:
        badge_->hide();
        break;
    }
    // An empty override counts too, so a slide with a hidden footer is also tinted.
    static_cast<FooterCard*>(card_)->setTinted(over.text.has_value());
    field_->setPlaceholderText(footerFieldHint(hymn, slide));
    // The field starts afresh for another slide or an override changed by other means; the text
    // the user is typing is already what the override holds, so it is left alone (caret kept).
    const QString wanted = footerFieldText(over, slide);
    // Typing "Amen" makes the override "Amen", which differs from the remembered one, but the
    // field already reads "Amen" and is kept. Tapping "Sing 2x" changes the override while the
    // field still reads "Amen", so the text is replaced.
    if (slide.uniqueId != shownSlideKey_ || (over.text != shownOverride_ && field_->text() != wanted)) {
        field_->setText(wanted);
        if (slide.uniqueId != shownSlideKey_) {
            // Typing on the new slide must not join the undo step of the slide just left.
            editor().state().endUndoStep();
        }
    }
    // Both are recorded only after the comparison above, which needs the previous values.
    shownSlideKey_ = slide.uniqueId;
    shownOverride_ = over.text;
    hide_->setVisible(!over.hides());
    reset_->setVisible(over.text.has_value());
}

} // namespace vsp::editing
