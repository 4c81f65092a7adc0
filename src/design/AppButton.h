#pragma once

// The design system's text button: a label (or any child widget) with optional leading and
// trailing parts, in one of six variants and four sizes.

#include "design/AppButtonBase.h"
#include "design/Icon.h"

#include <optional>

class QHBoxLayout;
class QLabel;

namespace vsp::design {

class Spinner;

struct AppButtonOptions {
    AppButtonVariant variant = AppButtonVariant::Primary;
    AppButtonSize size = AppButtonSize::Md;
    /// Without it the button is disabled.
    std::function<void()> onPressed{};
    /// The content when no `child` is given.
    QString label{};
    /// Content instead of the label; the button takes ownership.
    QWidget* child = nullptr;
    /// Shown before the content; wins over `leadingIcon`. The button takes ownership.
    QWidget* leading = nullptr;
    Icon leadingIcon{};
    /// Shown after the content; wins over `trailingIcon`. The button takes ownership.
    QWidget* trailing = nullptr;
    Icon trailingIcon{};
    /// A spinner takes the leading place and the button is disabled.
    bool isLoading = false;
    /// The button fills the available width.
    bool expand = false;
    /// Alignment of the content inside the button; centred by default.
    std::optional<Qt::Alignment> alignment{};
    /// Reported to telemetry before `onPressed` runs.
    QString interactionId{};
    QString tooltip{};
};

class AppButton : public AppButtonBase {
    Q_OBJECT
public:
    explicit AppButton(AppButtonOptions options, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const;
    void setLoading(bool loading);
    bool isLoading() const { return loading_; }
    void setLeadingIcon(Icon icon);
    void setTrailingIcon(Icon icon);

    /// The parts as shown now (tests): the spinner, the leading widget or icon, or null.
    QWidget* leadingPart() const;
    QWidget* trailingPart() const;
    QWidget* contentPart() const { return content_; }

protected:
    QMargins contentPadding() const override;
    void applyForeground(const QColor& color) override;
    bool acceptsPress() const override { return !loading_; }

private:
    void updateLeading();

    QHBoxLayout* row_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* labelView_ = nullptr;
    QWidget* leading_ = nullptr;
    IconView* leadingIcon_ = nullptr;
    QWidget* trailing_ = nullptr;
    IconView* trailingIcon_ = nullptr;
    Spinner* spinner_ = nullptr;
    bool loading_ = false;
};

} // namespace vsp::design
