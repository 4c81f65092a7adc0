/*
 * Turns a snapshot of the presentation into a column of controls for the transition and the
 * automatic advance. A press runs a choose or step method, which changes the held values, lets
 * refresh() bring the controls in line with them and then sends just the changed field to the
 * controller. The automatic-advance checkbox takes the same path through its toggled signal.
 * Nothing is read back from the controller, so the held values alone decide what is marked and
 * shown.
 */
#include "presentation/TransitionSettingsDialog.h"

#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/AppIconButton.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "model/TransitionOption.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vsp {

using design::AppButton;
using design::AppButtonSize;
using design::AppButtonVariant;

namespace {

// Shared by the panel's fixed width and the shell's maximum width, which adds 40 to it (480), so a
// change here moves both.
constexpr int kBodyWidth = 440;
// Each id serves three times: as the value sent, as the key of the button map and, in upper case,
// as the button's text ("left" shows as LEFT).
const QStringList kDirections{QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("up"),
                              QStringLiteral("down")};
const QStringList kSpeeds{QStringLiteral("fast"), QStringLiteral("med"), QStringLiteral("slow")};

// Ids are compared as the catalogue compares them: trimmed, in lower case.
bool sameId(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(design::uiFont(12, 600));
    design::bindTheme(label, [label](const design::Theme& t) { design::setTextColor(label, t.foreground); });
    return label;
}

// Starts outlined whatever the current choice is; refresh() later gives the chosen button of each
// group the primary look.
AppButton* choiceButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
{
    auto* button = new AppButton({.variant = AppButtonVariant::Outline,
                                  .size = AppButtonSize::Sm,
                                  .onPressed = std::move(onPressed),
                                  .label = label,
                                  .expand = true},
                                 parent);
    return button;
}

} // namespace

// Fills the click mark with true instead of reading it from the state; the other values are copied
// unchanged, even when no control offers them.
TransitionSettingsValues transitionSettingsFrom(const RemotePresentationState& state)
{
    return TransitionSettingsValues{
        .transitionType = state.transitionType,
        .transitionSpeed = state.transitionSpeed,
        .transitionDirection = state.transitionDirection,
        .advanceOnClick = true,
        .advanceOnTime = state.advanceOnTime,
        .advanceTimeSec = state.advanceTimeSec,
    };
}

TransitionSettingsPanel::TransitionSettingsPanel(TransitionSettingsValues values,
                                                 std::shared_ptr<PresentationControllerDelegate> controller,
                                                 QWidget* parent)
    : QWidget(parent)
    , values_(std::move(values))
    , controller_(std::move(controller))
{
    setFixedWidth(kBodyWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // 1. Effects, three to a row in catalogue order.
    column->addWidget(sectionTitle(QStringLiteral("Transition Effect"), this));
    auto* effectGrid = new QGridLayout();
    effectGrid->setHorizontalSpacing(6);
    effectGrid->setVerticalSpacing(6);
    const QStringList types = getTransitionTypes();
    for (int i = 0; i < types.size(); ++i) {
        const QString id = types[i];
        // The id is captured by value because the loop's own copy ends with each round, while the
        // button calls back much later.
        AppButton* button = choiceButton(formatTransitionName(id), [this, id] { chooseEffect(id); }, this);
        effects_[id] = button;
        // Fills row by row: index 4 lands in row 1, column 1.
        effectGrid->addWidget(button, i / 3, i % 3);
    }
    column->addLayout(effectGrid);
    column->addSpacing(8);

    // 2. Directions, only for the effects that take one.
    directionSection_ = new QWidget(this);
    auto* directionColumn = new QVBoxLayout(directionSection_);
    // The 8 px gap below belongs to the section itself, so it disappears together with the section
    // when the effect takes no direction.
    directionColumn->setContentsMargins(0, 0, 0, 8);
    directionColumn->setSpacing(8);
    directionColumn->addWidget(sectionTitle(QStringLiteral("Direction"), directionSection_));
    auto* directionRow = new QHBoxLayout();
    directionRow->setSpacing(6);
    for (const QString& id : kDirections) {
        AppButton* button = choiceButton(id.toUpper(), [this, id] { chooseDirection(id); }, directionSection_);
        directions_[id] = button;
        directionRow->addWidget(button);
    }
    directionColumn->addLayout(directionRow);
    column->addWidget(directionSection_);

    // 3. Speeds.
    column->addWidget(sectionTitle(QStringLiteral("Speed"), this));
    auto* speedRow = new QHBoxLayout();
    speedRow->setSpacing(6);
    for (const QString& id : kSpeeds) {
        AppButton* button = choiceButton(id.toUpper(), [this, id] { chooseSpeed(id); }, this);
        speeds_[id] = button;
        speedRow->addWidget(button);
    }
    column->addLayout(speedRow);
    column->addSpacing(8);

    // 4. Advance.
    column->addWidget(sectionTitle(QStringLiteral("Advance Slide"), this));
    onClick_ = new QCheckBox(QStringLiteral("On Mouse Click / Tap / Key"), this);
    onClick_->setFont(design::uiFont(13));
    onClick_->setChecked(values_.advanceOnClick);
    // No setting holds it: the box only keeps its own mark while the dialog is open.
    connect(onClick_, &QCheckBox::toggled, this, [this](bool checked) { values_.advanceOnClick = checked; });
    column->addWidget(onClick_);
    onTime_ = new QCheckBox(QStringLiteral("After Automatic Duration"), this);
    onTime_->setFont(design::uiFont(13));
    // Set before the signal is connected, so taking over the snapshot's value sends no update.
    onTime_->setChecked(values_.advanceOnTime);
    connect(onTime_, &QCheckBox::toggled, this, [this](bool checked) {
        // A toggle that only repeats the held value, such as one caused by refresh() setting the
        // box, ends here and sends nothing.
        if (checked == values_.advanceOnTime) {
            return;
        }
        values_.advanceOnTime = checked;
        refresh();
        send({.advanceOnTime = checked});
    });
    column->addWidget(onTime_);

    // 5. Duration, only while advancing on time.
    durationRow_ = new QWidget(this);
    auto* durationLayout = new QHBoxLayout(durationRow_);
    durationLayout->setContentsMargins(26, 2, 0, 0);
    durationLayout->setSpacing(6);
    // Stays without text until refresh() at the end of the constructor writes the duration.
    durationLabel_ = new QLabel(durationRow_);
    durationLabel_->setFont(design::monoFont(13, 500));
    design::bindTheme(durationLabel_,
                      [label = durationLabel_](const design::Theme& t) { design::setTextColor(label, t.foreground); });
    minus_ = new AppButton({.variant = AppButtonVariant::Outline,
                            .size = AppButtonSize::Sm,
                            .onPressed = [this] { stepDuration(-1.0); },
                            .label = QStringLiteral("-1s")},
                           durationRow_);
    plus_ = new AppButton({.variant = AppButtonVariant::Outline,
                           .size = AppButtonSize::Sm,
                           .onPressed = [this] { stepDuration(1.0); },
                           .label = QStringLiteral("+1s")},
                          durationRow_);
    durationLayout->addWidget(durationLabel_);
    durationLayout->addStretch(1);
    durationLayout->addWidget(minus_);
    durationLayout->addWidget(plus_);
    column->addWidget(durationRow_);
    column->addStretch(1);

    // Has to come last: refresh() uses the direction section, the duration row, its label, the
    // minus button and the checkbox without null checks.
    refresh();
}

// Finds the exact key, unlike the marking in refresh(), which ignores case and outer spaces. An
// unknown id gives null and adds no entry to the map.
AppButton* TransitionSettingsPanel::effectButton(const QString& id) const
{
    const auto it = effects_.find(id);
    return it == effects_.end() ? nullptr : it->second;
}

AppButton* TransitionSettingsPanel::directionButton(const QString& id) const
{
    const auto it = directions_.find(id);
    return it == directions_.end() ? nullptr : it->second;
}

AppButton* TransitionSettingsPanel::speedButton(const QString& id) const
{
    const auto it = speeds_.find(id);
    return it == speeds_.end() ? nullptr : it->second;
}

// Brings the controls in line with the held values and sends nothing, so it can run after any
// change.
void TransitionSettingsPanel::refresh()
{
    // Goes through the whole group, so the former choice loses its mark in the same pass. A held "
    // Push " would mark a button with the id "push"; an id that no button has leaves the whole
    // group outlined.
    const auto mark = [](const std::map<QString, AppButton*>& buttons, const QString& selected) {
        for (const auto& [id, button] : buttons) {
            button->setVariant(sameId(id, selected) ? AppButtonVariant::Primary : AppButtonVariant::Outline);
        }
    };
    mark(effects_, values_.transitionType);
    mark(directions_, values_.transitionDirection);
    mark(speeds_, values_.transitionSpeed);
    directionSection_->setVisible(transitionSupportsDirection(values_.transitionType));
    durationRow_->setVisible(values_.advanceOnTime);
    // Shown as held, not squeezed into a slider's range; only a duration no service means (below
    // zero, beyond a day, NaN) is shown at the nearest end of the range seconds are shown in.
    durationLabel_->setText(QStringLiteral("Duration: ") + formatAutoAdvanceDuration(values_.advanceTimeSec));
    // Uses the same limit as stepDuration(). NaN compares false here, so it disables the button
    // too.
    minus_->setEnabled(values_.advanceTimeSec > 1.0);
    if (onTime_->isChecked() != values_.advanceOnTime) {
        onTime_->setChecked(values_.advanceOnTime);
    }
    // Showing or hiding the direction section or the duration row changes the height needed; the
    // width stays fixed.
    adjustSize();
}

// Callers set only the field that changed. Without a controller the panel still follows its own
// controls, but nothing is sent.
void TransitionSettingsPanel::send(const PresentationTransitionUpdate& update)
{
    if (controller_) {
        controller_->updateTransition(update);
    }
}

void TransitionSettingsPanel::chooseEffect(const QString& id)
{
    // Pressing the current choice again sends nothing and keeps the held spelling, even where it
    // differs from the button's id in case or spaces.
    if (sameId(id, values_.transitionType)) {
        return;
    }
    values_.transitionType = id;
    // The panel shows the new choice before the controller hears of it and does not wait for an
    // answer.
    refresh();
    send({.transitionType = id});
}

void TransitionSettingsPanel::chooseDirection(const QString& id)
{
    if (sameId(id, values_.transitionDirection)) {
        return;
    }
    values_.transitionDirection = id;
    refresh();
    send({.transitionDirection = id});
}

void TransitionSettingsPanel::chooseSpeed(const QString& id)
{
    if (sameId(id, values_.transitionSpeed)) {
        return;
    }
    values_.transitionSpeed = id;
    refresh();
    send({.transitionSpeed = id});
}

// Steps from the held value without rounding it: 7.5 goes up to 8.5, and 0.5 goes up to 1.5.
void TransitionSettingsPanel::stepDuration(double delta)
{
    // A step down needs more than 1 second: 2.0 goes to 1.0, and the next press does nothing.
    // Written as a negated comparison so that NaN is turned away as well.
    if (delta < 0 && !(values_.advanceTimeSec > 1.0)) {
        return;
    }
    values_.advanceTimeSec += delta;
    refresh();
    // Sends the new total in seconds, not the step.
    send({.advanceTimeSec = values_.advanceTimeSec});
}

design::AppDialog* showTransitionSettingsDialog(QWidget* context, const RemotePresentationState& state,
                                                std::shared_ptr<PresentationControllerDelegate> controller)
{
    // Checked before anything is created, so no panel or button is left without an owner.
    if (context == nullptr) {
        return nullptr;
    }
    auto* panel = new TransitionSettingsPanel(transitionSettingsFrom(state), std::move(controller));
    // The shell takes its actions when it is built, so the button must exist first. It starts with
    // an empty handler and gets the real one, which needs the shell, further down.
    auto* done = new AppButton({.variant = AppButtonVariant::Primary,
                                .size = AppButtonSize::Md,
                                .onPressed = [] {},
                                .label = QStringLiteral("Done")});
    auto* shell = new design::AppDialogShell({
        .title = QStringLiteral("Slide Transition Settings"),
        .icon = design::icons::Magic,
        .child = panel,
        .actions = {done},
        .maxWidth = kBodyWidth + 40,
    });
    shell->closeButton()->setInteractionId({});
    done->setOnPressed([shell] { shell->requestClose(); });
    return design::AppDialog::open(context, shell);
}

} // namespace vsp
