#pragma once

// "Transitions & Timing": the selected item's transition (effect, speed, direction, orientation,
// in or out, through black) and timed advance, and "Apply Transitions to All Slides". Each edit
// publishes a changed copy of the item without an undo step. The controls are rebuilt when a
// setting changes; the seconds of the timed advance are updated in place so a drag goes on.
// UI thread only.

#include "editing/InspectorSection.h"
#include "model/ServiceItem.h"

#include <map>
#include <optional>

class QCheckBox;
class QLabel;

namespace vsp::design {
class AppButton;
}

namespace vsp::editing {

class InspectorSlider;

class TransitionSection : public InspectorSection {
    Q_OBJECT
public:
    TransitionSection(InspectorContext context, QWidget* parent);
    void setModel(const PropertiesPaneModel& model) override;

    /// The effect button of a catalogue id (tests).
    design::AppButton* effectButton(const QString& id) const;
    /// A shown control by caption: "Transition Speed", "Direction", "ORIENTATION",
    /// "DIRECTION (IN / OUT)", "Through Black" (null when hidden).
    QWidget* control(const QString& caption) const;
    QCheckBox* autoAdvance() const { return autoAdvance_; }
    InspectorSlider* advanceSlider() const { return advance_; }
    QLabel* advanceBadge() const { return advanceBadge_; }
    design::AppButton* applyToAllButton() const { return applyAll_; }

private:
    void build();
    void change(const std::function<void(ServiceItemTransition&)>& edit,
                const EditStep& step = EditStep::step());

    std::optional<ServiceItemTransition> shown_;
    QCheckBox* autoAdvance_ = nullptr;
    InspectorSlider* advance_ = nullptr;
    QLabel* advanceBadge_ = nullptr;
    design::AppButton* applyAll_ = nullptr;
    std::map<QString, design::AppButton*> effects_;
    std::map<QString, QWidget*> controls_;
};

} // namespace vsp::editing
