#pragma once

// The design system's icon-only button: one glyph (or any small widget, such as a spinner),
// centred, with the same variants, sizes and press handling as AppButton.

#include "design/AppButtonBase.h"
#include "design/Icon.h"

namespace vsp::design {

struct AppIconButtonOptions {
    /// The glyph to show, drawn in the variant's foreground colour.
    Icon icon{};
    /// Glyph size in px; 0 takes the size's icon size.
    int iconPx = 0;
    /// A widget to show instead of `icon` (the button takes ownership).
    QWidget* iconWidget = nullptr;
    /// Without it the button is disabled.
    std::function<void()> onPressed{};
    AppButtonVariant variant = AppButtonVariant::Ghost;
    AppButtonSize size = AppButtonSize::Md;
    QString tooltip{};
    /// Reported to telemetry before `onPressed` runs.
    QString interactionId{};
};

class AppIconButton : public AppButtonBase {
    Q_OBJECT
public:
    explicit AppIconButton(AppIconButtonOptions options, QWidget* parent = nullptr);

    void setIcon(Icon icon);
    Icon icon() const;
    /// Shows `widget` instead of the glyph (null shows the glyph again); takes ownership.
    void setIconWidget(QWidget* widget);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    QMargins contentPadding() const override;
    void applyForeground(const QColor& color) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeContent();

    IconView* glyph_;
    QWidget* custom_ = nullptr;
    int iconPx_;
};

} // namespace vsp::design
