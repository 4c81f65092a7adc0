/*
 * Shows and edits the transition and auto-advance settings of the inspected service item. setModel
 * takes the item's settings and either rebuilds the controls through build() or, when only the
 * seconds differ, updates the slider and its badge in place. The handlers do not alter shown_
 * themselves: they go through change(), which edits a copy of the item's settings and hands it to
 * the editor, and the controls follow when a new model arrives. build() reads shown_, so setModel
 * has to fill it first.
 */
#include "editing/TransitionSection.h"

#include "design/AppButton.h"
#include "design/AppToast.h"
#include "design/DesignTelemetry.h"
#include "design/SectionHeader.h"
#include "design/SegmentedToggle.h"
#include "design/Typography.h"
#include "editing/InspectorControls.h"
#include "model/TransitionOption.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vsp::editing {

namespace {

// Shared by the effect chips and the segmented toggles; the check boxes use the id below.
const QString kSetClick = QStringLiteral("properties_pane.set_state.click");
const QString kSetChange = QStringLiteral("properties_pane.set_state.change");

// Every stored value except the seconds, which change in place while the slider moves.
bool sameStructure(const ServiceItemTransition& a, const ServiceItemTransition& b)
{
    // The seconds of b are put into a copy of a, and then everything is compared. Settings that
    // differ only in 5 against 7.5 seconds therefore count as the same, while a switched
    // advanceOnTime does not. Without this exception each step of a drag would rebuild the section
    // and replace the slider under the pointer.
    ServiceItemTransition x = a;
    x.advanceTimeSec = b.advanceTimeSec;
    return x == b;
}

// The segment shows the id in capitals, so an id "slow" would read "SLOW"; the option's own label
// appears only as the tooltip, and only when asked for.
template <class Option>
std::vector<design::SegmentedToggleItem<QString>> toggleItems(const std::vector<Option>& options,
                                                              bool withTooltips)
{
    std::vector<design::SegmentedToggleItem<QString>> items;
    for (const Option& option : options) {
        items.push_back({.value = option.id,
                         .label = option.id.toUpper(),
                         .tooltip = withTooltips ? option.label : QString()});
    }
    return items;
}

} // namespace

TransitionSection::TransitionSection(InspectorContext context, QWidget* parent)
    : InspectorSection(std::move(context), parent)
{
}

// Looks the chip up by the option's id; null for an unknown id or before the first build.
design::AppButton* TransitionSection::effectButton(const QString& id) const
{
    const auto it = effects_.find(id);
    return it == effects_.end() ? nullptr : it->second;
}

// Looks up by the exact caption, capitals included, as passed in build(). Null when the current
// transition type does not offer that control. Captions must stay distinct, since a repeated one
// would replace the earlier entry.
QWidget* TransitionSection::control(const QString& caption) const
{
    const auto it = controls_.find(caption);
    return it == controls_.end() ? nullptr : it->second;
}

// The one way by which the controls edit the item's settings. It starts from the model's current
// transition and lets the callback alter it, so fields that the callback leaves alone keep their
// values, including those whose control is not shown for the current type.
void TransitionSection::change(const std::function<void(ServiceItemTransition&)>& edit, const EditStep& step)
{
    if (!model_.item) {
        return;
    }
    ServiceItemTransition t = itemTransition(*model_.item);
    edit(t);
    // The id is copied: the edit publishes a new model, which replaces the item it lives in.
    const QString id = itemUniqueId(*model_.item);
    editor().setItemTransition(id, t, step);
}

// With no item the controls and shown_ stay as they were; change() and the button for all slides
// check for the item themselves, so a click then does nothing.
void TransitionSection::setModel(const PropertiesPaneModel& model)
{
    model_ = model;
    if (!model_.item) {
        return;
    }
    const ServiceItemTransition t = itemTransition(*model_.item);
    if (!shown_ || !sameStructure(*shown_, t)) {
        // Must come before build(), which reads the settings from shown_.
        shown_ = t;
        build();
    }
    shown_ = t;
    // Also needed straight after a build: the slider is made there without its value and receives
    // it here. Both pointers are null while auto-advance is off.
    if (advance_ != nullptr) {
        advance_->setDisplayedValue(t.advanceTimeSec);
        advanceBadge_->setText(formatAutoAdvanceDuration(t.advanceTimeSec));
    }
}

void TransitionSection::build()
{
    const ServiceItemTransition t = *shown_;
    // The lookups and pointers are emptied before the content is replaced, so that none of them
    // leads to a control of the former content. The two advance pointers stay null unless the
    // slider is made again below.
    effects_.clear();
    controls_.clear();
    advance_ = nullptr;
    advanceBadge_ = nullptr;
    QWidget* body = freshContent();
    // The cast is unchecked, so freshContent has to return a widget whose layout is a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(body->layout());

    auto* applyLabel = new QLabel(QStringLiteral("Apply Transitions to All Slides"));
    applyLabel->setFont(design::uiFont(design::sizeTokens(design::AppButtonSize::Xs).textPx, 700));
    design::setTextColor(applyLabel, design::hexColor("60A5FA"));
    applyAll_ = new design::AppButton(
        {.variant = design::AppButtonVariant::Ghost,
         .size = design::AppButtonSize::Xs,
         .onPressed =
             [this] {
                 if (!model_.item) {
                     return;
                 }
                 const QString id = itemUniqueId(*model_.item);
                 // The toast appears only when the editor reports that the settings were applied.
                 if (editor().applyTransitionsToAll(id)) {
                     design::showAppToast(this,
                                          QStringLiteral("Applied transition settings to all "
                                                         "service items."),
                                          {.interactionId = QStringLiteral("properties_pane.close.click")});
                 }
             },
         .child = applyLabel,
         .interactionId = QStringLiteral("properties_pane.ghost_button.click"),
         .tooltip = QStringLiteral("Apply Transitions to All Slides")},
        body);
    // The button beside the header, not in it: its focus ring needs the room around it that the
    // section keeps, which the header's own edges would cut off.
    auto* header = new QHBoxLayout;
    header->addWidget(
        new design::SectionHeader(
            {.title = QStringLiteral("Transitions & Timing"), .icon = design::icons::Magic}, body),
        1);
    header->addWidget(applyAll_);
    layout->addLayout(header);

    layout->addWidget(makeCaption(QStringLiteral("Transition Effect"), body));
    auto* effects = new QWidget(body);
    auto* flow = new FlowLayout(effects, 4);
    for (const TransitionOption& option : transitionOptions()) {
        const bool chosen = option.id == t.transitionType;
        // Only the chips not chosen get a label of their own, in the muted colour. The chosen one
        // passes null and uses the label that the button makes itself, whose font is made bolder
        // further down.
        QLabel* text = nullptr;
        if (!chosen) {
            text = new QLabel(option.label);
            text->setFont(design::uiFont(design::sizeTokens(design::AppButtonSize::Xs).textPx, 500));
            design::bindTheme(
                text, [text](const design::Theme& th) { design::setTextColor(text, th.mutedForeground); });
        }
        auto* button = new design::AppButton(
            {.variant = chosen ? design::AppButtonVariant::Primary : design::AppButtonVariant::Outline,
             .size = design::AppButtonSize::Xs,
             .onPressed =
                 [this, id = option.id] { change([&](ServiceItemTransition& s) { s.transitionType = id; }); },
             .label = option.label,
             .child = text,
             .interactionId = kSetClick},
            effects);
        if (chosen) {
            // The font is changed only if the button's content really is a QLabel; otherwise it
            // stays as the button set it.
            if (auto* label = qobject_cast<QLabel*>(button->contentPart())) {
                label->setFont(design::uiFont(design::sizeTokens(design::AppButtonSize::Xs).textPx, 700));
            }
        }
        // Named so that the focus finds the rebuilt chip (the chosen one has a label, the others
        // a child).
        button->setObjectName(QStringLiteral("transitionEffect_") + option.id);
        effects_[option.id] = button;
        flow->addWidget(button);
    }
    layout->addWidget(effects);

    // The outer function is used only during build() and may refer to its locals. The handler
    // given to the toggle outlives build(), so it holds set by value. It writes only the picked id
    // into the one field that set names.
    auto addToggle = [&](const QString& caption, std::vector<design::SegmentedToggleItem<QString>> items,
                         const QString& value,
                         std::function<void(ServiceItemTransition&, const QString&)> set) {
        layout->addWidget(makeCaption(caption, body));
        auto* toggle = new design::SegmentedToggle<QString>(
            value, std::move(items),
            [this, set](const QString& picked) {
                design::reportInteraction(kSetClick);
                change([&](ServiceItemTransition& s) { set(s, picked); });
            },
            28, body);
        controls_[caption] = toggle;
        layout->addWidget(toggle);
    };
    // Which of the following controls exist depends on the transition type. Choosing another type
    // counts as a change of structure, so setModel builds the section again with the controls that
    // fit.
    if (transitionSupportsSpeed(t.transitionType)) {
        addToggle(QStringLiteral("Transition Speed"), toggleItems(transitionSpeedOptions(), true),
                  t.transitionSpeed,
                  [](ServiceItemTransition& s, const QString& v) { s.transitionSpeed = v; });
    }
    if (transitionSupportsDirection(t.transitionType)) {
        addToggle(QStringLiteral("Direction"), toggleItems(transitionDirectionOptions(), false),
                  t.transitionDirection,
                  [](ServiceItemTransition& s, const QString& v) { s.transitionDirection = v; });
    }
    if (transitionSupportsOrientation(t.transitionType)) {
        addToggle(QStringLiteral("ORIENTATION"), toggleItems(transitionOrientationOptions(), false),
                  t.transitionOrientation,
                  [](ServiceItemTransition& s, const QString& v) { s.transitionOrientation = v; });
    }
    if (transitionSupportsInOut(t.transitionType)) {
        addToggle(QStringLiteral("DIRECTION (IN / OUT)"), toggleItems(transitionInOutOptions(), false),
                  t.transitionInOut,
                  [](ServiceItemTransition& s, const QString& v) { s.transitionInOut = v; });
    }
    if (transitionSupportsThroughBlack(t.transitionType)) {
        auto* through = new QCheckBox(QStringLiteral("Through Black"), body);
        through->setChecked(t.transitionThroughBlack);
        // clicked is sent for the user's action and not for setChecked, so showing a stored value
        // is not taken for an edit. The auto-advance box below does the same.
        connect(through, &QCheckBox::clicked, this, [this](bool on) {
            design::reportInteraction(kSetChange);
            change([on](ServiceItemTransition& s) { s.transitionThroughBlack = on; });
        });
        controls_[QStringLiteral("Through Black")] = through;
        layout->addWidget(through);
    }

    autoAdvance_ = new QCheckBox(QStringLiteral("Auto-advance after duration"), body);
    autoAdvance_->setChecked(t.advanceOnTime);
    connect(autoAdvance_, &QCheckBox::clicked, this, [this](bool on) {
        design::reportInteraction(kSetChange);
        change([on](ServiceItemTransition& s) { s.advanceOnTime = on; });
    });
    layout->addWidget(autoAdvance_);
    // Ticking the box stores advanceOnTime, the new model differs in structure, and the rebuild
    // then adds this row; clearing the box removes it the same way.
    if (t.advanceOnTime) {
        auto* row = new QHBoxLayout();
        advance_ = new InspectorSlider(1, 30, 0.1, body);
        advanceBadge_ = makeValueBadge(formatAutoAdvanceDuration(t.advanceTimeSec), body);
        row->addWidget(advance_, 1);
        row->addWidget(advanceBadge_);
        layout->addLayout(row);
        // edited can arrive many times in one drag, hence the debounced report. The step is keyed
        // to the seconds field, unlike the other edits here, which pass no step of their own.
        connect(advance_, &InspectorSlider::edited, this, [this](double seconds) {
            design::reportDebouncedInteraction(QStringLiteral("properties_pane.advance_time.change"));
            change([seconds](ServiceItemTransition& s) { s.advanceTimeSec = seconds; },
                   EditStep::change(fieldKey(QStringLiteral("advanceTimeSec"))));
        });
        holdUndoStepWhileDragged(*advance_, editor().state());
    }
    // Comes last because it needs the new chips with their object names in place.
    restoreFocus();
}

} // namespace vsp::editing
