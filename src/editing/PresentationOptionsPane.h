#pragma once

// "Presentation Settings": the defaults of the whole service (aspect ratio, the display mode of new
// hymn items, the default transition and timed advance). The pane holds no state: it reads the
// studio state's values and writes each one the moment a control changes, without an undo step.
// It rebuilds its controls whenever one of the values changes, whoever changed it; only the
// seconds of the timed advance are updated in place, so a slider drag goes on. UI thread only.

#include "model/Reactive.h"

#include <QWidget>
#include <map>
#include <optional>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace vsp {
class StudioState;
}

namespace vsp::design {
class AppButton;
class PaneShell;
class SegmentedToggleBase;
} // namespace vsp::design

namespace vsp::editing {

class InspectorSlider;

class PresentationOptionsPane : public QWidget {
    Q_OBJECT
public:
    explicit PresentationOptionsPane(StudioState& state, QWidget* parent = nullptr);
    ~PresentationOptionsPane() override;

    // The parts as shown now (tests and the gallery).
    design::PaneShell* shell() const { return shell_; }
    /// The button of a transition id in the catalogue.
    design::AppButton* typeButton(const QString& id) const;
    /// A shown control by its row label: "Aspect Ratio", "Display Mode", "Direction",
    /// "ORIENTATION", "IN / OUT", "Fade Through Black", "Transition Speed" (null when hidden).
    QWidget* control(const QString& label) const;
    design::SegmentedToggleBase* toggle(const QString& label) const;
    QCheckBox* autoAdvance() const { return autoAdvance_; }
    InspectorSlider* advanceSlider() const { return advance_; }
    QLabel* advanceBadge() const { return advanceBadge_; }

private:
    struct Shown {
        bool isWidescreen = true;
        QString viewMode{};
        QString type{};
        QString direction{};
        QString orientation{};
        QString inOut{};
        bool throughBlack = false;
        QString speed{};
        bool advanceOnTime = false;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    void build(const Shown& shown, double seconds);

    StudioState& state_;
    design::PaneShell* shell_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* cards_ = nullptr;
    std::optional<Shown> shown_;
    std::map<QString, design::AppButton*> types_;
    std::map<QString, QWidget*> controls_;
    QCheckBox* autoAdvance_ = nullptr;
    InspectorSlider* advance_ = nullptr;
    QLabel* advanceBadge_ = nullptr;
    reactive::Effect effect_;
};

} // namespace vsp::editing
