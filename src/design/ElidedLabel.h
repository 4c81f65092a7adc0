#pragma once

// A one-line text that ends in an ellipsis when it does not fit, in a colour that follows the
// theme. QLabel cuts text without an ellipsis, and captions in cards and segments must not.

#include "design/Theme.h"

#include <QWidget>

namespace vsp::design {

/// The most characters of one line of text that a widget measures or draws: more than the widest
/// screen shows on one line at the smallest type. Longer texts (a label from a file, a pasted
/// page) are cut before they are measured, since measuring a megabyte takes seconds.
inline constexpr qsizetype kMaxShownLineChars = 1'000;

/// `text` cut to kMaxShownLineChars (never inside a surrogate pair).
QString shownLineText(const QString& text);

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
    /// text_ as far as it can show (shownLineText): what is measured and drawn.
    QString shown_;
    ThemeColor color_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace vsp::design
