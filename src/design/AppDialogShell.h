#pragma once

// The frame of every modal dialog of the studio: a header with an optional tinted glyph, the
// title, an optional subtitle and a close button; the body, which scrolls when it is taller than
// the room left; and an optional footer of actions aligned to the end.
//
// A shell is shown with AppDialog::open (or showAppConfirmDialog). It never closes itself: its
// close button and its content ask for closing through closeRequested, and the dialog that shows
// it closes.

#include "design/Icon.h"

#include <QMargins>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vsp::design {

class AppIconButton;

struct AppDialogShellOptions {
    QString title{};
    /// A line under the title.
    QString subtitle{};
    /// Shown in a tinted box before the title.
    Icon icon{};
    /// Glyph colour and tint of its box; a fixed blue (#60A5FA) when not given.
    ThemeColor iconColor{};
    /// The body; owned by the shell.
    QWidget* child = nullptr;
    /// The footer row, aligned to the end (callers add their own gaps); no footer when empty.
    /// Owned by the shell.
    std::vector<QWidget*> actions{};
    /// Width of the dialog (narrower only when the window leaves less room).
    int maxWidth = 480;
    /// Maximum height; 85 % of the window height when not given.
    std::optional<int> maxHeight{};
    QMargins contentPadding{20, 20, 20, 20};
};

class AppDialogShell : public QWidget {
    Q_OBJECT
public:
    explicit AppDialogShell(AppDialogShellOptions options, QWidget* parent = nullptr);

    int maxWidth() const { return maxWidth_; }
    std::optional<int> maxHeight() const { return maxHeight_; }
    /// The height the shell needs at `width` without scrolling its body.
    int naturalHeight(int width) const;

    AppIconButton* closeButton() const { return close_; }
    QWidget* footer() const { return footer_; }
    QScrollArea* bodyScrollArea() const { return scroll_; }
    QColor iconColor() const;

    /// Asks the dialog that shows this shell to close with `result` (invalid: without a result).
    void requestClose(const QVariant& result = {});

signals:
    void closeRequested(const QVariant& result);
    /// The shell's natural size changed (its content was laid out anew).
    void contentSizeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int maxWidth_;
    std::optional<int> maxHeight_;
    QWidget* header_;
    QScrollArea* scroll_;
    QWidget* body_;
    QWidget* footerDivider_ = nullptr;
    QWidget* footer_ = nullptr;
    AppIconButton* close_;
    ThemeColor iconColor_;
};

} // namespace vsp::design
