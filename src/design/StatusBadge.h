#pragma once

// A small tinted label that says what state something is in ("Connected", "PRO", "Offline").

#include "design/Icon.h"

#include <QWidget>

namespace vsp::design {

/// Declaration order matters: the colours are chosen by position.
enum class StatusBadgeVariant { Info, Success, Warning, Destructive, Pro, Neutral };

struct StatusBadgeColors {
    QColor fill{};
    QColor border{};
    QColor text{};
};

/// The fill, border and text colour of `variant` in `theme`.
StatusBadgeColors statusBadgeColors(StatusBadgeVariant variant, const Theme& theme);

class StatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit StatusBadge(const QString& label, StatusBadgeVariant variant, Icon icon = {}, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setVariant(StatusBadgeVariant variant);
    StatusBadgeVariant variant() const { return variant_; }
    void setIcon(Icon icon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    StatusBadgeVariant variant_;
    Icon icon_;
};

} // namespace vsp::design
