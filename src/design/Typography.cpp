/*
 * Builds the fonts of the design system and the word-wrapped paragraph labels. Both font families
 * go through the same conversion from logical pixels to points and from CSS weights to Qt's. A
 * paragraph is a rich-text QLabel that carries its line height as a property, so setParagraphText
 * can rebuild the HTML for a new text without being told the spacing again.
 */
#include "design/Typography.h"

#include <QLabel>
#include <QStringList>

namespace vsp::design {

namespace {
// Qt keeps fractional sizes only in points; the studio's logical pixel is 1/96 inch.
qreal pointsFor(qreal px)
{
    // 12 px become 9 pt.
    return px * 72.0 / 96.0;
}

QFont::Weight qtWeight(int cssWeight)
{
    // QFont::Weight uses the CSS scale (500 is Medium), so the number carries over unchanged.
    return static_cast<QFont::Weight>(cssWeight);
}
} // namespace

QFont uiFont(qreal px, int weight)
{
    QFont font;
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("Segoe UI"), QStringLiteral("Helvetica Neue"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointsFor(px));
    font.setWeight(qtWeight(weight));
    return font;
}

QFont uiFont(qreal px, int weight, qreal letterSpacing)
{
    QFont font = uiFont(px, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QFont monoFont(qreal px, int weight)
{
    QFont font;
    font.setFamilies({QStringLiteral("monospace"), QStringLiteral("Cascadia Mono"), QStringLiteral("Consolas"),
                      QStringLiteral("Menlo"), QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(pointsFor(px));
    font.setWeight(qtWeight(weight));
    return font;
}

namespace {
const char* const kLineHeight = "vspLineHeight";

QString paragraphHtml(const QString& text, qreal lineHeight, Qt::Alignment alignment)
{
    // Any alignment without the centre or right flag, justified included, comes out as left.
    const char* align = (alignment & Qt::AlignHCenter) ? "center" : (alignment & Qt::AlignRight) ? "right" : "left";
    // The text is escaped before its newlines become <br>, or those tags would be escaped too. It
    // is also filled in last, so that a "%2" inside it is not taken for a placeholder.
    return QStringLiteral("<div align=\"%1\" style=\"line-height:%2%\">%3</div>")
        .arg(QLatin1String(align))
        .arg(qRound(lineHeight * 100))
        .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}
} // namespace

QLabel* makeParagraph(const QString& text, const QFont& font, qreal lineHeight, Qt::Alignment alignment,
                      QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignTop);
    // Must be set before setParagraphText, which reads it back.
    label->setProperty(kLineHeight, lineHeight);
    // A font height of 20 at 1.4 gives 8 extra pixels: the top margin becomes 4 and the bottom one
    // -4.
    const int extra = qRound(QFontMetrics(font).height() * (lineHeight - 1.0));
    // Moves half the leading from under the last line to above the first.
    label->setContentsMargins(0, extra / 2, 0, -(extra / 2));
    setParagraphText(label, text);
    return label;
}

void setParagraphText(QLabel* paragraph, const QString& text)
{
    paragraph->setText(paragraphHtml(text, paragraph->property(kLineHeight).toReal(), paragraph->alignment()));
}

} // namespace vsp::design
