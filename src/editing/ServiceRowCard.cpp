/*
 * Paints the frame of a service-order row and turns pointer input into the callbacks the row was
 * given. setRow stores the item, index, selection and actions, then calls the subclass's refresh,
 * which fills the content from those stored values. Taps, menu entries and the trash button run
 * these actions, and any of them may lead to the list being laid out again and this card being
 * given another item. The handlers therefore work on copies of the callbacks, and the list itself
 * is changed elsewhere.
 */
#include "editing/ServiceRowCard.h"

#include "design/AppIconButton.h"
#include "design/DesignTelemetry.h"
#include "design/Icon.h"
#include "design/Theme.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace vsp::editing {

ServiceRowHandle::ServiceRowHandle(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dragHandle"));
    setFixedSize(14, 20);
    setCursor(Qt::OpenHandCursor);
}

void ServiceRowHandle::setDraggable(bool draggable)
{
    draggable_ = draggable;
    // The sidebar's event filter shows a closed hand during a press and picks the cursor again
    // from isDraggable() on release, so flag and cursor have to agree.
    setCursor(draggable ? Qt::OpenHandCursor : Qt::ArrowCursor);
    update();
}

void ServiceRowHandle::paintEvent(QPaintEvent*)
{
    const design::Theme& t = design::currentTheme();
    QPainter p(this);
    if (!draggable_) {
        p.setOpacity(0.25);
    }
    const QPixmap grip =
        design::renderIcon(design::icons::GripVertical, 14, t.mutedForeground, devicePixelRatioF());
    // Centres the 14 px icon in the grip's height: at 20 px it starts at y = 3.
    p.drawPixmap(QPointF(0, (height() - 14) / 2.0), grip);
}

ServiceRowCard::ServiceRowCard(QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(kMinHeight);
    setAttribute(Qt::WA_Hover);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(6, 4, 6, 4);
    row_->setSpacing(6);
    // The grip must stay a direct child of the card: the sidebar's event filter finds the row
    // through the grip's parentWidget().
    handle_ = new ServiceRowHandle(this);
    row_->addWidget(handle_);
    design::bindTheme(this, [this](const design::Theme&) { update(); });
}

void ServiceRowCard::setRow(const ServiceItem& item, int index, bool selected, ServiceRowActions actions)
{
    // Compared before selected_ is overwritten below. The frame depends only on the selection and
    // the theme, so other changes need no repaint of it.
    const bool look = selected != selected_;
    item_ = item;
    index_ = index;
    selected_ = selected;
    actions_ = std::move(actions);
    refresh();
    if (look) {
        update();
    }
}

void ServiceRowCard::paintEvent(QPaintEvent*)
{
    const design::Theme& t = design::currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the border on whole pixels:
    // a card 32 px high gets its edges at 0.5 and 31.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(selected_ ? t.primary : t.border, 1));
    p.setBrush(selected_ ? design::withOpacity(t.primary, 0.12) : t.card);
    p.drawRoundedRect(box, 4, 4);
}

void ServiceRowCard::mousePressEvent(QMouseEvent* event)
{
    // Accepted, so that the release (the tap) comes back to the row.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void ServiceRowCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the pressed widget even when the pointer has left it, so letting go
    // outside the card cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        design::reportInteraction(tapInteractionId());
        if (actions_.select) {
            // Copies: selecting may lay the rows out again and give this card another item.
            const auto select = actions_.select;
            const ServiceItem item = item_;
            select(item);
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ServiceRowCard::contextMenuEvent(QContextMenuEvent* event)
{
    // The entry runs inside the menu's own event loop: the change it makes may lay the rows out
    // and let this card go, with the menu its child, before exec returns; nothing is then posted
    // to either.
    QPointer<QMenu> menu = buildContextMenu(this);
    // A row kind without a menu returns an empty one, which is not opened but still has to be
    // freed below.
    if (!menu->isEmpty()) {
        menu->exec(event->globalPos());
    }
    if (menu) {
        menu->deleteLater();
    }
}

// Each entry captures its callback by value, because `actions` may be replaced while the menu is
// open. The menu is the connection's context, so the connections end with it.
void addMoveEntries(QMenu* menu, const ServiceRowActions& actions, const QString& interactionId)
{
    if (actions.moveUp) {
        QObject::connect(menu->addAction(QStringLiteral("Move Up")), &QAction::triggered, menu,
                         [move = actions.moveUp, interactionId] {
                             design::reportInteraction(interactionId);
                             move();
                         });
    }
    if (actions.moveDown) {
        QObject::connect(menu->addAction(QStringLiteral("Move Down")), &QAction::triggered, menu,
                         [move = actions.moveDown, interactionId] {
                             design::reportInteraction(interactionId);
                             move();
                         });
    }
    // The first row of several gets only "Move Down" and still needs the divider; a row that
    // cannot move gets none, so its menu does not start with one.
    if (actions.moveUp || actions.moveDown) {
        menu->addSeparator();
    }
}

// The remove action is looked up at the click, not here, so one button serves every item the card
// shows in turn. Each call appends another button, so call it once per card, after the other
// content.
design::AppIconButton* ServiceRowCard::addRemoveButton(const QString& tooltip, const QString& interactionId,
                                                       const QString& objectName)
{
    auto* button = new design::AppIconButton(
        design::AppIconButtonOptions{
            .iconWidget = new design::IconView(design::icons::Trash, 13, design::ColorRole::DestructiveText),
            .onPressed =
                [this] {
                    // Copied: removing the item may rebuild or delete this card.
                    if (const auto remove = actions().remove) {
                        remove();
                    }
                },
            .variant = design::AppButtonVariant::Ghost,
            .size = design::AppButtonSize::Xs,
            .tooltip = tooltip,
            .interactionId = interactionId},
        this);
    button->setObjectName(objectName);
    row_->addWidget(button);
    return button;
}

} // namespace vsp::editing
