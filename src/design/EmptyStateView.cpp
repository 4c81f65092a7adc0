/*
 * Builds a centred placeholder view: an icon in a tinted circle, a title, a message and, if
 * wanted, one button. The constructor does all the work, stacking these in a column held between
 * two stretches. Icon and circle share one accent, while a theme callback colours the texts.
 */
#include "design/EmptyStateView.h"

#include "design/AppButton.h"
#include "design/Surface.h"
#include "design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vsp::design {

namespace {

// Paints the tinted disc itself and carries the glyph as a child widget, so the glyph appears on
// top of it.
class IconCircle : public QWidget {
public:
    IconCircle(Icon icon, ThemeColor accent, QWidget* parent) : QWidget(parent), accent_(accent)
    {
        setFixedSize(48, 48);
        auto* glyph = new IconView(icon, 22, accent, this);
        // Centres the glyph by hand: (48 - 22) / 2 = 13. Change the three sizes together.
        glyph->move(13, 13);
        bindTheme(this, [this](const Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor accent = accent_.resolve(currentTheme());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(withOpacity(accent, 0.10));
        painter.setPen(QPen(withOpacity(accent, 0.25), 1));
        // The pen straddles the path, so moving it in by half a pixel keeps the whole 1-pixel
        // outline inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    ThemeColor accent_;
};


} // namespace

EmptyStateView::EmptyStateView(EmptyStateViewOptions o, QWidget* parent) : QWidget(parent)
{
    // One fallback for both the glyph and the circle, so they match when the caller gives no
    // accent.
    const ThemeColor accent = o.accentColor.orElse(ColorRole::Primary);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 32, 24, 32);
    // Together with the equal stretch after the column, this centres the content vertically.
    outer->addStretch(1);
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    column->addWidget(new IconCircle(o.icon, accent, this), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* title = new QLabel(o.title, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(uiFont(14, 700));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(6);
    // Between stretches rather than with a centring alignment, which would stop the layout from
    // giving the wrapped text the height it needs.
    QLabel* message = makeParagraph(o.message, uiFont(12), 1.4, Qt::AlignHCenter, this);
    // In a wider view the message stops at 360 pixels and the stretches on both sides share the
    // rest, which keeps it centred.
    message->setMaximumWidth(360);
    auto* messageRow = new QHBoxLayout();
    messageRow->addStretch(0);
    messageRow->addWidget(message, 1);
    messageRow->addStretch(0);
    column->addLayout(messageRow);
    // The gap is added inside the condition, so a view without a button has no empty space below
    // the message.
    if (!o.actionLabel.isEmpty() && o.onAction) {
        column->addSpacing(16);
        action_ = new AppButton({.variant = AppButtonVariant::Primary,
                                 .size = AppButtonSize::Md,
                                 .onPressed = o.onAction,
                                 .label = o.actionLabel,
                                 .leadingIcon = o.actionIcon,
                                 .interactionId = QStringLiteral("empty_state_view.primary_button.click")},
                                this);
        column->addWidget(action_, 0, Qt::AlignHCenter);
    }
    outer->addLayout(column);
    outer->addStretch(1);
    // Both labels are children of this view, so the captured pointers last as long as the view
    // does.
    bindTheme(this, [title, message](const Theme& t) {
        setTextColor(title, t.foreground);
        setTextColor(message, t.mutedForeground);
    });
}

} // namespace vsp::design
