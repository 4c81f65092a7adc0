#pragma once

// A small selectable chip of a filter row ("Purchased (12)"). It keeps no state: the caller
// passes `selected` and changes it from `onTap`.

#include "design/Theme.h"

#include <QWidget>

#include <functional>

namespace vsp::design {

class AnimatedColor;

struct FilterChipPillOptions {
    QString label{};
    bool selected = false;
    std::function<void()> onTap{};
    /// Colour of the chip when on; the theme's primary colour when not given.
    ThemeColor accentColor{};
    /// Reported before `onTap`; "filter_chip_pill.tap.click" when not given.
    QString interactionId{};
};

class FilterChipPill : public QWidget {
    Q_OBJECT
public:
    explicit FilterChipPill(FilterChipPillOptions options, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

    /// Reports the interaction and calls onTap, as a click does.
    void tap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void retarget();

    QString label_;
    bool selected_;
    std::function<void()> onTap_{};
    ThemeColor accent_;
    QString interactionId_;
    bool hovered_ = false;
    bool pressed_ = false;
    AnimatedColor* text_;
    AnimatedColor* fill_;
    AnimatedColor* border_;
};

} // namespace vsp::design
