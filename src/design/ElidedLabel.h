#pragma once

// A one-line text that ends in an ellipsis when it does not fit, in a colour that follows the
// theme. QLabel cuts text without an ellipsis, and captions in cards and segments must not.

#include "design/Theme.h"

#include <QFontMetrics>
#include <QWidget>

namespace vsp::design {

/// The most characters of one line of text that a widget measures or draws: more than the widest
/// screen shows on one line at the smallest type. Longer texts (a label from a file, a pasted
/// page) are cut before they are measured, since measuring a megabyte takes seconds.
inline constexpr qsizetype kMaxShownLineChars = 1'000;

/// `text` cut to kMaxShownLineChars (never inside a surrogate pair): what a label or painter
/// measures of a text from a record, a file or a client (a title, a hymn number, a part label).
QString shownLineText(const QString& text);

/// `text` as one line of at most `width` pixels in `metrics`, ending in an ellipsis when it does
/// not fit: cut by shownLineText before it is measured, so its cost does not grow with the text
/// (a text that was cut still ends in the ellipsis). Every painter that elides draws through it.
QString elidedLine(const QFontMetrics& metrics, const QString& text, int width);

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
