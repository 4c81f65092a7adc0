#pragma once

// The card of one toast: an optional glyph in the variant's colour, the title with an optional
// subtitle, an optional action button and the close button.

#include "design/Icon.h"

#include <QWidget>

#include <functional>

namespace vsp::design {

class AppButton;
class AppIconButton;

/// Declaration order matters: the colours are chosen by position.
enum class AppToastVariant { Neutral, Info, Success, Warning, Destructive };

/// The glyph colour of `variant` in `theme`.
QColor toastAccentColor(AppToastVariant variant, const Theme& theme);

struct AppToastCardOptions {
    QString title{};
    QString subtitle{};
    AppToastVariant variant = AppToastVariant::Neutral;
    Icon icon{};
    /// Closes this toast; run by the close button.
    std::function<void()> onClose{};
    /// Id of the close button; "app_toast.dismiss.click" when not given.
    QString interactionId{};
    QString actionLabel{};
    /// The action button shows only with both a label and this callback.
    std::function<void()> onAction{};
    /// Id of the action button; "app_toast.action.click" when not given.
    QString actionInteractionId{};
};

class AppToastCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 356;
    static constexpr int kRadius = 8;

    explicit AppToastCard(AppToastCardOptions options, QWidget* parent = nullptr);

    QString title() const { return title_; }
    AppToastVariant variant() const { return variant_; }
    /// Null when the card has no action.
    AppButton* actionButton() const { return action_; }
    AppIconButton* closeButton() const { return close_; }
    /// A card behind the front one of a collapsed stack shows only its frame.
    void setContentHidden(bool hidden);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    AppToastVariant variant_;
    QWidget* content_;
    AppButton* action_ = nullptr;
    AppIconButton* close_;
};

} // namespace vsp::design
