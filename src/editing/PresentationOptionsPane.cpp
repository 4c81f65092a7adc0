/*
 * Shows the presentation-wide settings as a column of cards and keeps them in step with
 * StudioState. One effect reads the settings and compares all but the advance time with the
 * snapshot of the last build: a difference rebuilds the cards, while a new time alone updates the
 * slider and its badge in place. The controls never change the pane themselves; they write to the
 * state, and the effect brings the result back. Pointers to controls are therefore good only until
 * the next build.
 */
#include "editing/PresentationOptionsPane.h"

#include "design/AppButton.h"
#include "design/DesignTelemetry.h"
#include "design/Icon.h"
#include "design/PaneShell.h"
#include "design/PanelCard.h"
#include "design/SegmentedToggle.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "editing/InspectorControls.h"
#include "model/TransitionOption.h"
#include "studio/StudioState.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace vsp::editing {

namespace {

// Shared by all the toggles, as the next one is by both checkboxes: a report tells the kind of
// control used, not which setting changed.
const QString kToggleChange = QStringLiteral("presentation_options_pane.segmented_toggle.change");
const QString kCheckboxChange = QStringLiteral("presentation_options_pane.checkbox.change");

// The value stays the untouched id; only the visible text is upper-cased. An option with id "a"
// and label "Alpha" shows "ALPHA" without a tooltip, or, with idAsLabel, "A" with the tooltip
// "Alpha".
template <class Option>
std::vector<design::SegmentedToggleItem<QString>> capitalItems(const std::vector<Option>& options,
                                                               bool idAsLabel)
{
    std::vector<design::SegmentedToggleItem<QString>> items;
    for (const Option& option : options) {
        items.push_back({.value = option.id,
                         .label = (idAsLabel ? option.id : option.label).toUpper(),
                         .tooltip = idAsLabel ? option.label : QString()});
    }
    return items;
}

} // namespace

PresentationOptionsPane::PresentationOptionsPane(StudioState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(14, 12, 14, 16);
    column->setSpacing(0);
    // The stretch stays last and takes the spare height, so the cards, inserted above it at index
    // 0, keep to the top.
    column->addStretch(1);
    shell_ = new design::PaneShell({.title = QStringLiteral("Presentation Settings"),
                                    .icon = design::icons::Sliders,
                                    .child = body_,
                                    .scrollable = true},
                                   this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell_);

    // All the settings are read up front, before any branch, so the effect depends on each of them
    // whichever path the previous run took.
    effect_ = reactive::effect([this] {
        const Shown shown{
            .isWidescreen = state_.isWidescreen.get(),
            .viewMode = state_.globalDefaultViewMode.get(),
            .type = state_.transitionType.get(),
            .direction = state_.transitionDirection.get(),
            .orientation = state_.transitionOrientation.get(),
            .inOut = state_.transitionInOut.get(),
            .throughBlack = state_.transitionThroughBlack.get(),
            .speed = state_.transitionSpeed.get(),
            .advanceOnTime = state_.advanceOnTime.get(),
        };
        // Kept out of Shown on purpose: as part of the snapshot, each step of a slider drag would
        // rebuild the cards and take the slider away from under the pointer.
        const double seconds = state_.advanceTimeSec.get();
        // Reads made while building or updating widgets must not become dependencies of the
        // effect.
        reactive::untracked([&] {
            // On the first run there is no snapshot yet, so the cards are built unconditionally.
            if (!shown_ || *shown_ != shown) {
                shown_ = shown;
                build(shown, seconds);
            } else if (advance_ != nullptr) {
                // Does not emit edited, so a time coming from the state is not written back to it.
                // With timed advance off there is no slider, and a new time waits for the next
                // build, which receives it as an argument.
                advance_->setDisplayedValue(seconds);
                advanceBadge_->setText(formatAutoAdvanceDuration(seconds));
            }
        });
    });
}

// The effect works on members through `this`, so it has to stop before they are destroyed.
PresentationOptionsPane::~PresentationOptionsPane() { effect_.dispose(); }

// Null for an id that is not among the transition options.
design::AppButton* PresentationOptionsPane::typeButton(const QString& id) const
{
    const auto it = types_.find(id);
    return it == types_.end() ? nullptr : it->second;
}

// The key is the label exactly as build() passes it, capitals included: "Direction" but
// "ORIENTATION". Null when the current transition type does not offer that control.
QWidget* PresentationOptionsPane::control(const QString& label) const
{
    const auto it = controls_.find(label);
    return it == controls_.end() ? nullptr : it->second;
}

// Also null for "Fade Through Black", which is in the same map but is a checkbox.
design::SegmentedToggleBase* PresentationOptionsPane::toggle(const QString& label) const
{
    return qobject_cast<design::SegmentedToggleBase*>(control(label));
}

void PresentationOptionsPane::build(const Shown& shown, double seconds)
{
    // The old controls may be running the click that caused this rebuild: delete them later.
    if (cards_ != nullptr) {
        // Taken out of the layout and hidden at once, so the old cards neither hold space nor show
        // beside the new ones until the event loop deletes them.
        body_->layout()->removeWidget(cards_);
        cards_->hide();
        cards_->deleteLater();
    }
    // The maps and the two pointers below refer to children of the old cards. They are emptied
    // before anything new is built, so a lookup cannot return a control about to be deleted, and a
    // control the new type lacks is not found.
    types_.clear();
    controls_.clear();
    advance_ = nullptr;
    advanceBadge_ = nullptr;
    cards_ = new QWidget(body_);
    auto* cardColumn = new QVBoxLayout(cards_);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(14);
    static_cast<QVBoxLayout*>(body_->layout())->insertWidget(0, cards_);

    // Each host is made without a parent and filled by its block, then handed to the card as its
    // child; the cards stand in the order of these calls.
    auto card = [&](const QString& title, design::Icon icon, QWidget* child) {
        cardColumn->addWidget(new design::PanelCard({.title = title, .icon = icon, .child = child}, cards_));
    };
    auto column = [](QWidget* host) {
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        return layout;
    };

    // Aspect ratio.
    {
        auto* host = new QWidget;
        auto* layout = column(host);
        auto* toggle = new design::SegmentedToggle<bool>(
            shown.isWidescreen,
            {{.value = true,
              .label = QStringLiteral("16:9 Wide"),
              .tooltip = QStringLiteral("Widescreen (16:9)")},
             {.value = false,
              .label = QStringLiteral("4:3 Standard"),
              .tooltip = QStringLiteral("Standard (4:3)")}},
            [this](const bool& wide) {
                design::reportInteraction(kToggleChange);
                // The toggle sits in the snapshot's position; this write makes the snapshot
                // differ, and the rebuilt toggle shows the new choice.
                state_.isWidescreen.set(wide);
            },
            32, host);
        controls_[QStringLiteral("Aspect Ratio")] = toggle;
        layout->addWidget(toggle);
        card(QStringLiteral("Aspect Ratio & Canvas"), design::icons::Display, host);
    }

    // Display mode of new hymn items.
    {
        auto* host = new QWidget;
        auto* layout = column(host);
        auto* toggle = new design::SegmentedToggle<QString>(
            shown.viewMode,
            {{.value = QStringLiteral("images"),
              .label = QStringLiteral("Sheet Music"),
              .tooltip = QStringLiteral("Default to Sheet Music / Score slides")},
             {.value = QStringLiteral("lyrics"),
              .label = QStringLiteral("Lyrics Text"),
              .tooltip = QStringLiteral("Default to formatted Lyrics slides")}},
            [this](const QString& mode) {
                design::reportInteraction(kToggleChange);
                state_.globalDefaultViewMode.set(mode);
            },
            32, host);
        controls_[QStringLiteral("Display Mode")] = toggle;
        layout->addWidget(toggle);
        card(QStringLiteral("Default Hymn Display Mode"), design::icons::MusicList, host);
    }

    // Default transition and timed advance.
    {
        auto* host = new QWidget;
        auto* layout = column(host);
        layout->addWidget(makeCaption(QStringLiteral("Transition Type"), host));
        auto* buttons = new QWidget(host);
        auto* flow = new FlowLayout(buttons, 4);
        for (const TransitionOption& option : transitionOptions()) {
            const bool chosen = option.id == shown.type;
            QLabel* text = nullptr;
            // An unchosen type brings its own label, so that its text can be muted and of medium
            // weight. The chosen one passes no child and keeps the button's own text, which is
            // made bold further down.
            if (!chosen) {
                text = new QLabel(option.label);
                text->setFont(design::uiFont(design::sizeTokens(design::AppButtonSize::Xs).textPx, 500));
                design::bindTheme(text, [text](const design::Theme& th) {
                    design::setTextColor(text, th.mutedForeground);
                });
            }
            // The handler holds a copy of the id, since it runs long after the loop variable is
            // gone.
            auto* button = new design::AppButton(
                {.variant = chosen ? design::AppButtonVariant::Primary : design::AppButtonVariant::Outline,
                 .size = design::AppButtonSize::Xs,
                 .onPressed = [this, id = option.id] { state_.transitionType.set(id); },
                 .label = option.label,
                 .child = text,
                 .interactionId = chosen ? QStringLiteral("presentation_options_pane.primary_button.click")
                                         : QStringLiteral("presentation_options_pane.outline_button.click")},
                buttons);
            if (chosen) {
                // The cast leaves the font alone if the button's content is not a plain label.
                if (auto* label = qobject_cast<QLabel*>(button->contentPart())) {
                    label->setFont(design::uiFont(design::sizeTokens(design::AppButtonSize::Xs).textPx, 700));
                }
            }
            types_[option.id] = button;
            flow->addWidget(button);
        }
        layout->addWidget(buttons);

        auto addToggle = [&](const QString& label, std::vector<design::SegmentedToggleItem<QString>> items,
                             const QString& value, GuardedValue<reactive::Value<QString>>& target) {
            layout->addWidget(makeCaption(label, host));
            // The handler outlives this helper. Capturing `target` by reference still works
            // because it names a member of state_, not a local of build().
            auto* toggle = new design::SegmentedToggle<QString>(
                value, std::move(items),
                [&target](const QString& picked) {
                    design::reportInteraction(kToggleChange);
                    target.set(picked);
                },
                28, host);
            controls_[label] = toggle;
            layout->addWidget(toggle);
        };
        // From here to the speed, a row appears only if the chosen type supports it. Picking
        // another type changes the snapshot and so the set of rows; the value of a row that
        // disappears stays in the state and is shown again when a type that supports it returns.
        if (transitionSupportsDirection(shown.type)) {
            addToggle(QStringLiteral("Direction"), capitalItems(transitionDirectionOptions(), false),
                      shown.direction, state_.transitionDirection);
        }
        if (transitionSupportsOrientation(shown.type)) {
            addToggle(QStringLiteral("ORIENTATION"), capitalItems(transitionOrientationOptions(), false),
                      shown.orientation, state_.transitionOrientation);
        }
        if (transitionSupportsInOut(shown.type)) {
            addToggle(QStringLiteral("IN / OUT"), capitalItems(transitionInOutOptions(), false), shown.inOut,
                      state_.transitionInOut);
        }
        if (transitionSupportsThroughBlack(shown.type)) {
            auto* through = new QCheckBox(QStringLiteral("Fade Through Black"), host);
            through->setChecked(shown.throughBlack);
            // clicked, unlike toggled, is not sent by setChecked, so only a click writes to the
            // state.
            connect(through, &QCheckBox::clicked, this, [this](bool on) {
                design::reportInteraction(kCheckboxChange);
                state_.transitionThroughBlack.set(on);
            });
            controls_[QStringLiteral("Fade Through Black")] = through;
            layout->addWidget(through);
        }
        if (transitionSupportsSpeed(shown.type)) {
            // The one toggle that shows ids on its segments, with the full labels as tooltips.
            addToggle(QStringLiteral("Transition Speed"), capitalItems(transitionSpeedOptions(), true),
                      shown.speed, state_.transitionSpeed);
        }

        layout->addWidget(new design::Divider(Qt::Horizontal, design::ColorRole::Border, host));
        autoAdvance_ = new QCheckBox(QStringLiteral("Auto-advance after duration"), host);
        autoAdvance_->setChecked(shown.advanceOnTime);
        connect(autoAdvance_, &QCheckBox::clicked, this, [this](bool on) {
            design::reportInteraction(kCheckboxChange);
            // Turning this on or off changes the snapshot, and the rebuild adds or removes the
            // slider row below.
            state_.advanceOnTime.set(on);
        });
        layout->addWidget(autoAdvance_);
        // Offered for each transition type, but the slider exists only while timed advance is on;
        // the effect relies on advance_ being null otherwise.
        if (shown.advanceOnTime) {
            auto* row = new QHBoxLayout();
            // 1 to 30 seconds in tenths, which makes 290 steps. A stored 45 puts the handle at 30,
            // while the badge still formats 45 and the state keeps it until the user moves the
            // slider.
            advance_ = new InspectorSlider(1, 30, 0.1, host);
            advance_->setDisplayedValue(seconds);
            advanceBadge_ = makeValueBadge(formatAutoAdvanceDuration(seconds), host);
            row->addWidget(advance_, 1);
            row->addWidget(advanceBadge_);
            layout->addLayout(row);
            connect(advance_, &InspectorSlider::edited, this, [this](double value) {
                // A drag sends edited many times over, hence the debounced report where the
                // toggles use the plain one.
                design::reportDebouncedInteraction(QStringLiteral("presentation_options_pane.slider.change"));
                // The key has the "service:<field>" form used for undo grouping. The clamp keeps
                // what is stored within the slider's own range, and since only the time changes,
                // the effect updates in place and the drag goes on.
                state_.edit(QStringLiteral("service:advanceTimeSec"),
                            [&] { state_.advanceTimeSec.set(std::clamp(value, 1.0, 30.0)); });
            });
            // Needed for each new slider, because a rebuild replaces the one that was hooked up
            // before.
            holdUndoStepWhileDragged(*advance_, state_);
        }
        card(QStringLiteral("Default Slide Transitions"), design::icons::Magic, host);
    }
}

} // namespace vsp::editing
