/*
 * Draws a narrow column of icon buttons and reports which one was tapped. setEntries matches the
 * wanted entries against the buttons held in buttons_, keyed by tab id: known ids are updated in
 * place, new ids get a button, and leftovers are retired. The rail keeps the chosen tab in
 * activeTab_ and pushes it down to the buttons, which hold a flag they paint from. A tap does not
 * change that choice itself; it goes out through onTap_, and the button lights up once
 * setActiveTab names its tab.
 */
#include "shell/ActivityRail.h"

#include "design/DesignTelemetry.h"
#include "design/FocusRing.h"
#include "design/Theme.h"
#include "design/Tooltip.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vsp::shell {

namespace {

constexpr int kRadius = 8;
constexpr int kGap = 8;
constexpr int kDotInset = 5;

} // namespace

RailButton::RailButton(RailEntry entry, QWidget* parent)
    : QAbstractButton(parent)
    , entry_(std::move(entry))
{
    setFixedSize(kSquare, kSquare);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(entry_.label);
    design::setTooltip(this, entry_.label);
    design::attachFocusRing(this, kRadius);
    design::bindTheme(this, [this](const design::Theme&) { update(); });
}

void RailButton::setEntry(const RailEntry& entry)
{
    // RailEntry compares all its fields, so an unchanged entry costs no repaint and no new
    // tooltip.
    if (entry == entry_) {
        return;
    }
    entry_ = entry;
    setAccessibleName(entry_.label);
    design::setTooltip(this, entry_.label);
    update();
}

void RailButton::setActive(bool active)
{
    if (active_ == active) {
        return;
    }
    active_ = active;
    update();
}

void RailButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RailButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RailButton::paintEvent(QPaintEvent*)
{
    const design::Theme& theme = design::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square = QRectF(rect());
    QColor fill = Qt::transparent;
    // An active button keeps its tint whatever the mouse does. Otherwise a press wins over hover:
    // 10 % of the foreground colour while down, 6 % while hovered.
    if (active_) {
        fill = design::withOpacity(theme.primary, 0.15);
    } else if (hovered_ || isDown()) {
        fill = design::withOpacity(theme.foreground, isDown() ? 0.10 : 0.06);
    }
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(square, kRadius, kRadius);
    }
    const QColor glyphColor = active_ ? theme.primary : (hovered_ ? theme.foreground : theme.mutedForeground);
    const qreal dpr = devicePixelRatioF();
    const QPixmap glyph = design::renderIcon(entry_.icon, kIconPx, glyphColor, dpr);
    if (!glyph.isNull()) {
        // Centres the glyph: (38 - 18) / 2 leaves 10 px on each side.
        const int at = (kSquare - kIconPx) / 2;
        painter.drawPixmap(QRect(at, at, kIconPx, kIconPx), glyph);
    }
    if (entry_.indicator) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*entry_.indicator);
        // Top right corner: x runs from 38 - 5 - 6 = 27 to 33, which leaves 5 px to the edge, the
        // same as above the dot.
        painter.drawEllipse(QRectF(kSquare - kDotInset - kDot, kDotInset, kDot, kDot));
    }
}

ActivityRail::ActivityRail(std::function<void(const QString&)> onTap, QWidget* parent)
    : QWidget(parent)
    , onTap_(std::move(onTap))
    , column_(new QVBoxLayout(this))
{
    setFixedWidth(kWidth);
    column_->setContentsMargins(5, 0, 5, kGap);
    column_->setSpacing(0);
    design::bindTheme(this, [this](const design::Theme&) { update(); });
}

void ActivityRail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), design::currentTheme().card);
}

void ActivityRail::setEntries(const std::vector<RailEntry>& top, const std::optional<RailEntry>& foot)
{
    QStringList order;
    for (const RailEntry& entry : top) {
        order << entry.tabId;
    }
    if (foot) {
        order << foot->tabId;
    }

    QHash<QString, RailButton*> kept;
    auto take = [&](const RailEntry& entry) {
        // take removes the button from buttons_, so once the column is rebuilt the hash holds just
        // the buttons without an entry. Tab ids must differ within one call, since kept has room
        // for one button per id.
        RailButton* button = buttons_.take(entry.tabId);
        if (button == nullptr) {
            button = new RailButton(entry, this);
            const QString tabId = entry.tabId;
            connect(button, &QAbstractButton::clicked, this, [this, tabId] {
                // Looked up at the moment of the tap, so the interaction id comes from the
                // button's latest entry, not the one it was made with.
                RailButton* tapped = buttons_.value(tabId);
                if (tapped == nullptr) {
                    return;
                }
                design::reportInteraction(QStringLiteral("main.gesture_detector.click"));
                design::reportInteraction(tapped->entry().interactionId);
                if (onTap_) {
                    onTap_(tabId);
                }
            });
        } else {
            button->setEntry(entry);
        }
        kept.insert(entry.tabId, button);
        return button;
    };

    // Take the layout apart (the buttons stay) and put it together in the new order.
    while (QLayoutItem* item = column_->takeAt(0)) {
        // This deletes the layout's item, not the widget it refers to, which stays a child of the
        // rail.
        delete item;
    }
    for (const RailEntry& entry : top) {
        column_->addSpacing(kGap);
        column_->addWidget(take(entry), 0, Qt::AlignHCenter);
    }
    column_->addStretch(1);
    if (foot) {
        column_->addWidget(take(*foot), 0, Qt::AlignHCenter);
    }
    // What is left in buttons_ has no entry any more.
    for (RailButton* gone : std::as_const(buttons_)) {
        // A tap may lead here through onTap_ while the button is still emitting clicked, so it
        // disappears now and is deleted from the event loop.
        gone->hide();
        gone->deleteLater();
    }
    buttons_ = kept;
    order_ = order;
    for (RailButton* button : std::as_const(buttons_)) {
        button->show();
    }
    // Buttons made in this call start out idle, so the remembered tab is applied again.
    setActiveTab(activeTab_);
}

void ActivityRail::setActiveTab(const std::optional<QString>& tabId)
{
    // Kept even when no button has this id, so a later setEntries that brings the tab marks it
    // active.
    activeTab_ = tabId;
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it) {
        it.value()->setActive(tabId.has_value() && it.key() == *tabId);
    }
}

QStringList ActivityRail::tabIds() const { return order_; }

} // namespace vsp::shell
