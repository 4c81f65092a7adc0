#pragma once

// A figure with its caption ("Hymns" 128), in a small rounded card.

#include "design/Icon.h"

#include <QWidget>

class QLabel;

namespace vsp::design {

class ElidedLabel;

class StatCard : public QWidget {
    Q_OBJECT
public:
    StatCard(const QString& label, const QString& value, Icon icon = {}, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const;
    void setLabel(const QString& label);
    ElidedLabel* labelView() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ElidedLabel* label_;
    QLabel* value_;
};

} // namespace vsp::design
