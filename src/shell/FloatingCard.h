#pragma once

// A card that floats over a window's content (the header search's results and options): the
// popover colour with a border, rounded corners and a soft drop shadow. It is a child of the
// top-level window, raised above the panes, and takes no keyboard focus, so the field that opened
// it keeps typing. The owner places it with placeCard (the card's rectangle in window coordinates;
// the widget is larger by the shadow's margin).

#include <QWidget>

class QVBoxLayout;

namespace vsp::shell {

class FloatingCard : public QWidget {
    Q_OBJECT
public:
    /// Room around the card for its shadow.
    static constexpr int kShadowMargin = 10;

    /// `window` is the top-level widget to float over.
    explicit FloatingCard(QWidget* window, QMargins padding = {4, 4, 4, 4});

    QVBoxLayout* content() const { return content_; }
    /// Puts the card's top-left corner at `topLeft` (window coordinates), `width` wide, as high as
    /// its content needs; shows and raises it.
    void placeCard(QPoint topLeft, int width);
    /// The card's rectangle in window coordinates.
    QRect cardGeometry() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* content_;
};

} // namespace vsp::shell
