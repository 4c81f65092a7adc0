/*
 * Paints menu rows through a proxy over the studio style and steps in for two kinds of row: group
 * dividers and items whose text is on a given list. Other rows go on to the studio style
 * unchanged. A divider's height and its drawing come from separate calls, so both must use the
 * same test for what a divider is.
 */
#include "shell/ShellMenuStyle.h"

#include "design/StudioStyle.h"
#include "design/Theme.h"

#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace vsp::shell {

namespace {

const QColor kDestructiveRed(0xEF, 0x44, 0x44);

class ShellMenuStyle : public QProxyStyle {
public:
    explicit ShellMenuStyle(QStringList redTexts)
        : QProxyStyle(new design::StudioStyle)
        , redTexts_(std::move(redTexts))
    {
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item =
            element == CE_MenuItem ? qstyleoption_cast<const QStyleOptionMenuItem*>(option) : nullptr;
        if (item != nullptr && item->menuItemType == QStyleOptionMenuItem::Separator) {
            const QRect r = item->rect;
            // The row is 9 px high (see sizeFromContents), so the line has 4 px free above and
            // below; a row 200 px wide gets a line of 188.
            painter->fillRect(QRect(r.left() + 6, r.center().y(), r.width() - 12, 1),
                              design::currentTheme().border);
            return;
        }
        // The whole text must match, doubled ampersands and any tab and key label included.
        if (item != nullptr && redTexts_.contains(item->text)) {
            QStyleOptionMenuItem red = *item;
            for (QPalette::ColorRole role :
                 {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText}) {
                // No colour group is named, so disabled items turn red too.
                red.palette.setColor(role, kDestructiveRed);
            }
            QProxyStyle::drawControl(element, &red, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        const auto* item =
            type == CT_MenuItem ? qstyleoption_cast<const QStyleOptionMenuItem*>(option) : nullptr;
        if (item != nullptr && item->menuItemType == QStyleOptionMenuItem::Separator) {
            return {size.width(), 9};
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

private:
    QStringList redTexts_;
};

} // namespace

void applyShellMenuStyle(QMenu* menu, const QStringList& redTexts)
{
    auto* style = new ShellMenuStyle(redTexts);
    // QWidget::setStyle takes no ownership; the parent is what deletes the style with the menu.
    style->setParent(menu);
    menu->setStyle(style);
}

QString menuActionText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace vsp::shell
