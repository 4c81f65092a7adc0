#include "design/Typography.h"

#include <QStringList>

namespace vsp::design {

namespace {
// Qt keeps fractional sizes only in points; the studio's logical pixel is 1/96 inch.
qreal pointsFor(qreal px)
{
    return px * 72.0 / 96.0;
}

QFont::Weight qtWeight(int cssWeight)
{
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

} // namespace vsp::design
