#pragma once

// A titled card that groups one set of settings or information in a pane: a header row with a
// glyph, the title and an optional trailing widget, a divider, and the body.

#include "design/Icon.h"

#include <QWidget>

class QVBoxLayout;

namespace vsp::design {

class AnimatedColor;

class Divider;

/// Padding of the card's body on every side: 0, 4, 8 or 10 px. Every card in the studio uses
/// Standard, which lines the body up with the header.
enum class PanelCardPadding { None, Compact, Standard, Roomy };

int panelCardPaddingPx(PanelCardPadding padding);

struct PanelCardOptions {
    QString title{};
    Icon icon{};
    /// Glyph colour; a fixed blue (#60A5FA) in both themes when not given.
    ThemeColor iconColor{};
    /// At the end of the header row, e.g. a status badge or a button. Owned by the card.
    QWidget* trailing = nullptr;
    /// The body. Owned by the card.
    QWidget* child = nullptr;
    PanelCardPadding padding = PanelCardPadding::Standard;
    /// Fill; the theme's card colour when not given.
    ThemeColor backgroundColor{};
    /// Border; the theme's border colour when not given.
    ThemeColor borderColor{};
};

class PanelCard : public QWidget {
    Q_OBJECT
public:
    explicit PanelCard(PanelCardOptions options, QWidget* parent = nullptr);

    /// Fill and border ease to the new colours over 120 ms.
    void setBackgroundColor(ThemeColor color);
    void setBorderColor(ThemeColor color);
    /// Replaces the body; the old one is deleted.
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    QColor iconColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retarget();

    ThemeColor background_;
    ThemeColor border_;
    AnimatedColor* fill_;
    AnimatedColor* stroke_;
    IconView* icon_;
    QVBoxLayout* body_;
    QWidget* child_ = nullptr;
};

} // namespace vsp::design
