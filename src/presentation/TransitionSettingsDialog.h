#pragma once

// The presenter console's "Slide Transition Settings" dialog. It starts from the snapshot's
// transition and advance values, then follows only its own controls: every change is sent at once
// through updateTransition, so there is nothing to cancel ("Done" closes it). Values the snapshot
// brings that no control offers (an unknown effect id, a duration below 1 s or above any slider's
// range) are kept and shown as they are; the dialog never writes back a value the user did not
// choose. UI thread only.

#include "model/PresentationControllerDelegate.h"
#include "model/RemotePresentationState.h"

#include <QString>
#include <QWidget>
#include <map>
#include <memory>

class QCheckBox;
class QLabel;

namespace vsp::design {
class AppButton;
class AppDialog;
} // namespace vsp::design

namespace vsp {

/// The dialog's own state: copied from the snapshot when it opens.
struct TransitionSettingsValues {
    QString transitionType{};
    QString transitionSpeed{};
    QString transitionDirection{};
    /// Always true when the dialog opens; toggles only its own mark.
    bool advanceOnClick = true;
    bool advanceOnTime = false;
    double advanceTimeSec = 5.0;
    friend bool operator==(const TransitionSettingsValues&, const TransitionSettingsValues&) = default;
};

TransitionSettingsValues transitionSettingsFrom(const RemotePresentationState& state);

/// The dialog's body: a column 440 px wide.
class TransitionSettingsPanel : public QWidget {
    Q_OBJECT
public:
    TransitionSettingsPanel(TransitionSettingsValues values, std::shared_ptr<PresentationControllerDelegate> controller,
                            QWidget* parent = nullptr);

    const TransitionSettingsValues& values() const { return values_; }

    // The controls, for tests.
    design::AppButton* effectButton(const QString& id) const;
    design::AppButton* directionButton(const QString& id) const;
    design::AppButton* speedButton(const QString& id) const;
    QWidget* directionSection() const { return directionSection_; }
    QCheckBox* onClickCheckBox() const { return onClick_; }
    QCheckBox* onTimeCheckBox() const { return onTime_; }
    QWidget* durationRow() const { return durationRow_; }
    QLabel* durationLabel() const { return durationLabel_; }
    design::AppButton* minusButton() const { return minus_; }
    design::AppButton* plusButton() const { return plus_; }

private:
    void refresh();
    void send(const PresentationTransitionUpdate& update);
    void chooseEffect(const QString& id);
    void chooseDirection(const QString& id);
    void chooseSpeed(const QString& id);
    void stepDuration(double delta);

    TransitionSettingsValues values_;
    std::shared_ptr<PresentationControllerDelegate> controller_;
    std::map<QString, design::AppButton*> effects_;
    std::map<QString, design::AppButton*> directions_;
    std::map<QString, design::AppButton*> speeds_;
    QWidget* directionSection_ = nullptr;
    QCheckBox* onClick_ = nullptr;
    QCheckBox* onTime_ = nullptr;
    QWidget* durationRow_ = nullptr;
    QLabel* durationLabel_ = nullptr;
    design::AppButton* minus_ = nullptr;
    design::AppButton* plus_ = nullptr;
};

/// Opens the dialog over the window of `context` with the values of `state` and returns at once
/// (null when `context` is null). Reports no interaction ids.
design::AppDialog* showTransitionSettingsDialog(QWidget* context, const RemotePresentationState& state,
                                                std::shared_ptr<PresentationControllerDelegate> controller);

} // namespace vsp
