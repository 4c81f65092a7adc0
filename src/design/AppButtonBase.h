#pragma once

// What AppButton and AppIconButton share: the variant look in every state (idle, hovered,
// pressed, keyboard-focused, disabled), the pointing-hand cursor, the focus ring, the tooltip,
// keyboard activation (Space, Enter) and the press handler that reports the interaction id before
// it runs the callback.

#include "design/AppButtonTokens.h"

#include <QAbstractButton>

#include <functional>

namespace vsp::design {

class AppButtonBase : public QAbstractButton {
    Q_OBJECT
public:
    AppButtonVariant variant() const { return variant_; }
    AppButtonSize buttonSize() const { return size_; }
    QString interactionId() const { return interactionId_; }
    QString tooltip() const;

    /// Without a callback the button is disabled.
    void setOnPressed(std::function<void()> onPressed);
    void setInteractionId(const QString& id) { interactionId_ = id; }
    void setTooltip(const QString& text);
    void setVariant(AppButtonVariant variant);
    /// Drawn as hovered (the subtle variant's "selected" fill) regardless of the pointer.
    void setSelected(bool selected);

    /// The look of the current state, for tests and the gallery.
    AppButtonState visualState() const;
    AppButtonStyle buttonStyle() const;
    AppButtonColors currentColors() const;

protected:
    AppButtonBase(AppButtonVariant variant, AppButtonSize size, QWidget* parent);

    /// Padding around the content for this size.
    virtual QMargins contentPadding() const = 0;
    /// Called whenever the foreground colour may have changed.
    virtual void applyForeground(const QColor& color) = 0;
    /// Whether a press runs the callback (a loading button does not).
    virtual bool acceptsPress() const { return true; }
    /// Re-evaluates enabled state and colours; subclasses call it when acceptsPress changes.
    void refreshState();

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void handleClicked();
    void refreshColors();

    AppButtonVariant variant_;
    AppButtonSize size_;
    std::function<void()> onPressed_{};
    QString interactionId_;
    bool hovered_ = false;
    bool selected_ = false;
    QColor lastForeground_;
};

} // namespace vsp::design
