#pragma once

// Transient notifications in the bottom-right corner of a window. Each top-level window has one
// toast host, created with its first toast: it stacks the newest three toasts, collapsed into a
// deck, spread out while the pointer is over them; a fourth closes the oldest. A toast closes by
// its close button, by its action (closing first, then running the action) or after its show
// duration (5 s by default).

#include "design/AppToastCard.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

class QPropertyAnimation;
class QTimer;

namespace vsp::design {

struct AppToastOptions {
    QString subtitle{};
    AppToastVariant variant = AppToastVariant::Neutral;
    Icon icon{};
    /// Id of the close button; "app_toast.dismiss.click" when not given.
    QString interactionId{};
    QString actionLabel{};
    /// Runs after the toast has closed. The action button shows only with a label and this.
    std::function<void()> onAction{};
    /// Id of the action button; "app_toast.action.click" when not given.
    QString actionInteractionId{};
    std::chrono::milliseconds showDuration{5000};
};

/// Shows a toast in the window of `context` and returns at once. With no `context` it logs
/// "Unable to show toast without mounted ToastLayer" at FINE on "vsp.app" and shows nothing.
/// UI thread.
void showAppToast(QWidget* context, const QString& title, const AppToastOptions& options = {});

class ToastHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxVisible = 3;

    /// The host of the top-level window of `context`, created when missing; null for no context.
    static ToastHost* of(QWidget* context);
    /// The host of `window` if it has one.
    static ToastHost* find(const QWidget* window);

    AppToastCard* showToast(const QString& title, const AppToastOptions& options);
    /// Closes `card` (animated); does nothing for a card that is already closing.
    void dismiss(AppToastCard* card);

    /// The open toasts, the oldest first.
    QList<AppToastCard*> toasts() const;
    /// The auto-close timer of an open toast (tests).
    QTimer* autoCloseTimer(AppToastCard* card) const;
    bool isExpanded() const { return expanded_; }

signals:
    void toastClosed(vsp::design::AppToastCard* card);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ToastHost(QWidget* window);
    void relayout(bool animate);
    void updateMask();

    struct Entry {
        QPointer<AppToastCard> card{};
        QTimer* timer = nullptr;
        QRect target{};
        /// The running move of the card, stopped when a newer layout gives it a new place.
        QPointer<QPropertyAnimation> move{};
        /// Not placed yet: its first move is the entry (slower, from below).
        bool entering = true;
    };
    std::vector<Entry> entries_;
    QList<QPointer<AppToastCard>> closing_;
    bool expanded_ = false;
};

} // namespace vsp::design
