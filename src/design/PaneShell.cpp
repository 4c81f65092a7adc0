/*
 * Assembles a pane from a painted header of fixed height and a body below it. PaneShell builds the
 * widget tree and forwards title and badge; PaneHeader and BadgePill do their own painting and
 * repaint on theme changes. The trailing widget becomes a child of the header, and the body goes
 * either into a QScrollArea or straight into the column, so its parent depends on the scrollable
 * option.
 */
#include "design/PaneShell.h"

#include "design/ElidedLabel.h"
#include "design/FocusOrder.h"
#include "design/Surface.h"
#include "design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vsp::design {

// Stands outside the unnamed namespace because the header forward-declares it for the badge_
// member.
class BadgePill : public QWidget {
public:
    explicit BadgePill(QWidget* parent) : QWidget(parent)
    {
        setFont(uiFont(10, 600));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        bindTheme(this, [this](const Theme&) { update(); });
    }

    void setText(const QString& text)
    {
        text_ = text;
        setVisible(!text.isEmpty());
        updateGeometry();
        update();
    }
    QString text() const { return text_; }

    QSize sizeHint() const override
    {
        const QFontMetrics fm = fontMetrics();
        // The width never falls below the height, so one digit does not make a narrow pill: with a
        // font height of 14, a 5 px digit gives max(15, 16) = 16 by 16, and a 20 px text gives 30
        // by 16.
        return {qMax(fm.horizontalAdvance(text_) + 10, fm.height() + 2), fm.height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& t = currentTheme();
        QPainter painter(this);
        paintSurface(painter, QRectF(rect()), 10, t.secondary, Qt::transparent);
        painter.setPen(t.secondaryForeground);
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

namespace {

class PaneHeader : public QWidget {
public:
    explicit PaneHeader(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(PaneShell::kHeaderHeight);
        bindTheme(this, [this](const Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& t = currentTheme();
        QPainter painter(this);
        painter.fillRect(rect(), t.card);
        // The line is the last pixel row, y = 37, inside the fixed height of 38.
        painter.fillRect(QRect(0, height() - 1, width(), 1), t.border);
    }
};

} // namespace

PaneShell::PaneShell(PaneShellOptions o, QWidget* parent) : QWidget(parent), child_(o.child)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new PaneHeader(this);
    auto* row = new QHBoxLayout(header_);
    // The bottom margin keeps the row centred above the 1 px line.
    row->setContentsMargins(10, 0, 10, 1);
    row->setSpacing(0);
    row->addWidget(new IconView(o.icon, 14, ColorRole::Primary, header_), 0, Qt::AlignVCenter);
    row->addSpacing(6);
    title_ = new ElidedLabel(o.title, uiFont(12.5, 700), ColorRole::Foreground, header_);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    badge_ = new BadgePill(header_);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (o.trailing) {
        o.trailing->setParent(header_);
        // At most 37 px: a taller widget would cover the line at the bottom.
        o.trailing->setMaximumHeight(kHeaderHeight - 1);
        row->addWidget(o.trailing, 0, Qt::AlignVCenter);
    }
    column->addWidget(header_);

    if (o.scrollable) {
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        // The content takes the viewport's width, and with the horizontal bar off anything that
        // cannot shrink to it is cut off.
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Not a stop of its own: it follows the focus of the controls in it.
        scroll_->setFocusPolicy(Qt::NoFocus);
        scroll_->viewport()->setAutoFillBackground(false);
        auto* content = new QWidget();
        content->setAutoFillBackground(false);
        auto* contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(o.padding);
        if (child_) {
            // The layout already belongs to content, so addWidget also makes content the child's
            // parent.
            contentLayout->addWidget(child_);
        }
        // Takes up spare height so that a short body stays at the top.
        contentLayout->addStretch(1);
        // Comes after the content's layout is set, as QScrollArea requires, and hands content over
        // to the scroll area.
        scroll_->setWidget(content);
        column->addWidget(scroll_, 1);
    } else {
        auto* body = new QVBoxLayout();
        body->setContentsMargins(o.padding);
        if (child_) {
            child_->setParent(this);
            body->addWidget(child_);
        }
        column->addLayout(body, 1);
    }
    setBadge(o.badge);
    keepVisualFocusOrder(this);
}

void PaneShell::setTitle(const QString& title)
{
    title_->setText(title);
}

void PaneShell::setBadge(const QString& badge)
{
    badge_->setText(badge);
}

QString PaneShell::badge() const
{
    return badge_->text();
}

} // namespace vsp::design
