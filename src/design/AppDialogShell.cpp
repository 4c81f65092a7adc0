/*
 * Builds a dialog's frame as one column: header, divider, scrolling body and, when actions are
 * given, a second divider and a footer. A close press goes through requestClose and leaves as the
 * closeRequested signal, so whoever shows the shell decides what happens. Layout requests of the
 * body leave as contentSizeChanged, after which naturalHeight can be asked again for the height
 * that fits. The width and height limits are only stored here; the shell does not apply them to
 * itself.
 */
#include "design/AppDialogShell.h"

#include "design/AppIconButton.h"
#include "design/Surface.h"
#include "design/Typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vsp::design {

namespace {

constexpr int kRadius = 12;

// A 28 px square tinted with its glyph's colour at 12 % opacity. The tint is resolved at paint
// time, so a theme change needs no more than the repaint requested in the constructor.
class IconBadge : public QWidget {
public:
    IconBadge(Icon icon, ThemeColor color, QWidget* parent) : QWidget(parent), color_(color)
    {
        setFixedSize(28, 28);
        auto* glyph = new IconView(icon, 16, color, this);
        // Centres the 16 px glyph in the 28 px box: (28 - 16) / 2 = 6. Changing either size means
        // changing this offset too.
        glyph->move(6, 6);
        bindTheme(this, [this](const Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintSurface(painter, QRectF(rect()), 6, withOpacity(color_.resolve(currentTheme()), 0.12), Qt::transparent);
    }

private:
    ThemeColor color_;
};


} // namespace

AppDialogShell::AppDialogShell(AppDialogShellOptions o, QWidget* parent)
    : QWidget(parent),
      maxWidth_(o.maxWidth),
      maxHeight_(o.maxHeight),
      iconColor_(o.iconColor.orElse(QColor(hexColor("60A5FA"))))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(20, 16, 12, 14);
    headerRow->setSpacing(0);
    if (!o.icon.isNull()) {
        headerRow->addWidget(new IconBadge(o.icon, iconColor_, header_), 0, Qt::AlignVCenter);
        headerRow->addSpacing(10);
    }
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* title = new QLabel(o.title, header_);
    // Plain text keeps a title containing markup characters from being rendered as rich text,
    // which QLabel would otherwise detect by itself.
    title->setTextFormat(Qt::PlainText);
    title->setFont(uiFont(15, 700));
    title->setWordWrap(true);
    titles->addWidget(title);
    // Stays null without a subtitle; the theme callback below captures the pointer and tests it.
    QLabel* subtitle = nullptr;
    if (!o.subtitle.isEmpty()) {
        subtitle = new QLabel(o.subtitle, header_);
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setFont(uiFont(12));
        subtitle->setWordWrap(true);
        titles->addWidget(subtitle);
    }
    headerRow->addLayout(titles, 1);
    headerRow->addSpacing(8);
    close_ = new AppIconButton({.icon = icons::Close,
                                .iconPx = 14,
                                .onPressed = [this] { requestClose(); },
                                .variant = AppButtonVariant::Ghost,
                                .size = AppButtonSize::Md,
                                .tooltip = tr("Close"),
                                .interactionId = QStringLiteral("app_dialog_shell.of.click")},
                               header_);
    headerRow->addWidget(close_, 0, Qt::AlignVCenter);
    column->addWidget(header_);
    column->addWidget(new Divider(Qt::Horizontal, ColorRole::Border, this));

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    body_ = new QWidget();
    body_->setAutoFillBackground(false);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(o.contentPadding);
    bodyLayout->setSpacing(0);
    // Without a child the body is still created and consists of its padding alone, so
    // naturalHeight and the event filter need no null check for it.
    if (o.child) {
        bodyLayout->addWidget(o.child);
    }
    scroll_->setWidget(body_);
    body_->installEventFilter(this);
    // The stretch gives the body the spare height, while the header and footer have none.
    column->addWidget(scroll_, 1);

    if (!o.actions.empty()) {
        footerDivider_ = new Divider(Qt::Horizontal, ColorRole::Border, this);
        column->addWidget(footerDivider_);
        footer_ = new QWidget(this);
        auto* footerRow = new QHBoxLayout(footer_);
        footerRow->setContentsMargins(16, 12, 16, 12);
        footerRow->setSpacing(0);
        footerRow->addStretch(1);
        for (QWidget* action : o.actions) {
            footerRow->addWidget(action);
        }
        column->addWidget(footer_);
    }

    bindTheme(this, [this, title, subtitle](const Theme& t) {
        setTextColor(title, t.foreground);
        if (subtitle) {
            setTextColor(subtitle, t.mutedForeground);
        }
        update();
    });
}

QColor AppDialogShell::iconColor() const
{
    return iconColor_.resolve(currentTheme());
}

// Adds up the parts at their wrapped height for this width. The body is measured directly because
// a scroll area's own size hint is capped and would hide tall content. Each divider counts as 1
// px: header 60, body 300 and footer 56 give 60 + 1 + 300 + 1 + 56 = 418.
int AppDialogShell::naturalHeight(int width) const
{
    auto heightOf = [width](const QWidget* w) {
        // Word-wrapped labels make the height depend on the width; a part without such content
        // reports a fixed hint.
        return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    };
    int h = heightOf(header_) + 1 + heightOf(body_);
    if (footer_) {
        h += 1 + heightOf(footer_);
    }
    return h;
}

void AppDialogShell::requestClose(const QVariant& result)
{
    emit closeRequested(result);
}

bool AppDialogShell::eventFilter(QObject* watched, QEvent* event)
{
    // Qt posts this request when something inside the body changes its size needs. Only the body
    // is watched, so a change in the header or footer emits nothing. The event is passed on, not
    // consumed.
    if (watched == body_ && event->type() == QEvent::LayoutRequest) {
        emit contentSizeChanged();
    }
    return QWidget::eventFilter(watched, event);
}

void AppDialogShell::paintEvent(QPaintEvent*)
{
    const Theme& t = currentTheme();
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), kRadius, t.card, t.border);
}

} // namespace vsp::design
