#pragma once

// The placeholder of an empty list: a glyph in a tinted circle, a title, an explanation and,
// when the caller offers one, an action button.

#include "design/Icon.h"

#include <QWidget>

#include <functional>

namespace vsp::design {

class AppButton;

struct EmptyStateViewOptions {
    Icon icon{};
    /// Circle and glyph colour; the theme's primary colour when not given.
    ThemeColor accentColor{};
    QString title{};
    QString message{};
    /// The button shows only with both a label and `onAction`.
    QString actionLabel{};
    std::function<void()> onAction{};
    Icon actionIcon{};
};

class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyStateView(EmptyStateViewOptions options, QWidget* parent = nullptr);

    /// Null when the view has no action.
    AppButton* actionButton() const { return action_; }

private:
    AppButton* action_ = nullptr;
};

} // namespace vsp::design
