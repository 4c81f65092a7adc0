#pragma once

// An on/off switch (the options of the search bar, "Close on Enter" of the quick-add dialog): a
// 34 x 18 pill in the primary colour while on, muted while off, with a white knob. Clicking or
// Space flips it; `toggled(bool)` follows. Changing it from code with setChecked emits toggled too,
// like any checkable button, so callers that only want the user's changes listen to clicked.

#include <QAbstractButton>

namespace vsp::shell {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(bool on = false, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {34, 18}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

} // namespace vsp::shell
