#pragma once

// The frame of every side pane: a 38 px header (glyph, title, an optional count pill, an optional
// trailing widget) over the body, which may scroll. Tab goes through the pane's controls in the
// order they stand on screen, and the body scrolls to the control the keyboard focuses (see
// keepVisualFocusOrder).

#include "design/Icon.h"

#include <QMargins>
#include <QWidget>

class QScrollArea;

namespace vsp::design {

class BadgePill;

class ElidedLabel;

struct PaneShellOptions {
    QString title{};
    /// Short text in a pill after the title, usually a count.
    QString badge{};
    Icon icon{};
    /// At the end of the header, usually a button. Owned by the shell.
    QWidget* trailing = nullptr;
    /// The body. Owned by the shell.
    QWidget* child = nullptr;
    bool scrollable = false;
    QMargins padding{};
};

class PaneShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 38;

    explicit PaneShell(PaneShellOptions options, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    /// An empty text hides the pill.
    void setBadge(const QString& badge);
    QString badge() const;
    QWidget* header() const { return header_; }
    QWidget* body() const { return child_; }
    /// Null unless the shell is scrollable.
    QScrollArea* scrollArea() const { return scroll_; }

private:
    QWidget* header_;
    ElidedLabel* title_;
    BadgePill* badge_;
    QWidget* child_;
    QScrollArea* scroll_ = nullptr;
};

} // namespace vsp::design
