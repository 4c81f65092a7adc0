#pragma once

// A caption and its control in the property inspector: side by side (the caption takes the free
// width and shrinks first) or stacked (caption above a full-width control).

#include <QMargins>
#include <QWidget>

namespace vsp::design {

class ElidedLabel;

struct PropertyRowOptions {
    QString label{};
    /// The control; owned by the row.
    QWidget* child = nullptr;
    bool stacked = false;
    /// Around the row; 5 px of height in all, as the inspector's rhythm wants.
    QMargins padding{0, 3, 0, 2};
};

class PropertyRow : public QWidget {
    Q_OBJECT
public:
    explicit PropertyRow(PropertyRowOptions options, QWidget* parent = nullptr);

    ElidedLabel* caption() const { return caption_; }
    QWidget* control() const { return child_; }

private:
    ElidedLabel* caption_;
    QWidget* child_;
};

} // namespace vsp::design
