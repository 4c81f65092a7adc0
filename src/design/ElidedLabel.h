#pragma once

// A one-line text that ends in an ellipsis when it does not fit, in a colour that follows the
// theme. QLabel cuts text without an ellipsis, and captions in cards and segments must not.

#include "design/Theme.h"

#include <QWidget>

namespace vsp::design {

class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, const QFont& font, ThemeColor color = ColorRole::Foreground,
                         QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    /// The text as drawn now, with the ellipsis when it is cut.
    QString displayedText() const;
    void setColor(ThemeColor color);
    void setLabelFont(const QFont& font);
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    ThemeColor color_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace vsp::design
