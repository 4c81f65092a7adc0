/*
 * Builds one sidebar row whose widgets are created once and then adapted to the current item by
 * refresh(). The constructor makes the icon, label and both buttons for every kind of item, and
 * refresh() decides which of them show and how they look. Clicks and context menu entries run the
 * callbacks held in actions(), so the row itself never changes the service.
 */
#include "editing/ServiceItemRow.h"

#include "design/AppButton.h"
#include "design/AppIconButton.h"
#include "design/DesignTelemetry.h"
#include "design/ElidedLabel.h"
#include "design/Icon.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "studio/StudioState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace vsp::editing {

namespace {

// Each id is shared by a button and the matching menu entry, so both routes are reported as the
// same interaction.
const QString kRemoveId = QStringLiteral("service_sequence_pane.remove_service_item.click");
const QString kFillId = QStringLiteral("service_sequence_pane.show_add_hymn_dialog.click");

struct KindLook {
    design::Icon icon;
    QColor color;
};

// The kinds are tested one by one and whatever remains gets the text look. A hymn slot and a
// picture share the same colour and differ only in their icon.
KindLook lookOf(const ServiceItem& item)
{
    if (std::holds_alternative<ServicePlaceholderHymnItem>(item)) {
        return {design::icons::MusicList, QColor(0xF5, 0x9E, 0x0B)};
    }
    if (std::holds_alternative<ServiceBlankItem>(item)) {
        return {design::icons::Square, QColor(0xA7, 0x8B, 0xFA)};
    }
    if (std::holds_alternative<ServiceImageItem>(item)) {
        return {design::icons::Image, QColor(0xF5, 0x9E, 0x0B)};
    }
    return {design::icons::Type, QColor(0x34, 0xD3, 0x99)};
}

} // namespace

ServiceItemRow::ServiceItemRow(QWidget* parent)
    : ServiceRowCard(parent)
{
    setObjectName(QStringLiteral("serviceItemRow"));
    icon_ = new design::IconView(design::icons::Type, 14, QColor(0x34, 0xD3, 0x99), this);
    contentRow()->addWidget(icon_);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    // The ignored width lets the label become narrower than its text, so a long title cannot widen
    // the row. The stretch factor below gives it the space the icon and buttons leave.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    contentRow()->addWidget(label_, 1);
    selectHymn_ = new design::AppButton(design::AppButtonOptions{.variant = design::AppButtonVariant::Outline,
                                                                 .size = design::AppButtonSize::Xs,
                                                                 .onPressed =
                                                                     [this] {
                                                                         if (actions().fillSlot) {
                                                                             // Calls a local copy because filling the slot can
                                                                             // lead to the row's actions being replaced, which
                                                                             // would destroy the function while it is still
                                                                             // running.
                                                                             const auto fill =
                                                                                 actions().fillSlot;
                                                                             fill();
                                                                         }
                                                                     },
                                                                 .label = QStringLiteral("Select Hymn"),
                                                                 .interactionId = kFillId},
                                        this);
    contentRow()->addWidget(selectHymn_);
    delete_ = addRemoveButton(QStringLiteral("Delete"), kRemoveId, QStringLiteral("deleteButton"));
    // Bound after all the children exist, because refresh() uses the icon, the label and both
    // buttons without null checks.
    design::bindTheme(this, [this](const design::Theme&) { refresh(); });
}

QString ServiceItemRow::tapInteractionId() const
{
    return QStringLiteral("service_sequence_pane.select_service_item.click");
}

// Sets every property that depends on the item, the selection or the theme, in both directions. A
// row that changes from a slot to a text slide therefore hides its "Select Hymn" button again, and
// nothing remains from the previous item.
void ServiceItemRow::refresh()
{
    const design::Theme& t = design::currentTheme();
    const bool end = StudioState::isEndOfService(item());
    const bool slot = std::holds_alternative<ServicePlaceholderHymnItem>(item());
    const KindLook look = lookOf(item());
    handle()->setDraggable(!end);
    icon_->setIcon(look.icon);
    // Selection overrides the kind's colour with the theme's primary colour; the icon shape still
    // tells the kinds apart.
    icon_->setColor(isSelected() ? QColor(t.primary) : look.color);
    QString text = itemLabel(item());
    // A slot shows its placeholder title in place of the general item label.
    if (const auto* placeholder = std::get_if<ServicePlaceholderHymnItem>(&item())) {
        text = placeholder->placeholderTitle;
    }
    // A label from a file may be far longer than a row shows; measuring it all takes seconds.
    text = design::shownLineText(text);
    label_->setText(text);
    // The tooltip gets the shortened text as well, so a huge label is not laid out there either.
    label_->setToolTip(text);
    label_->setFont(design::uiFont(11.5, isSelected() ? 700 : 500));
    design::setTextColor(label_, isSelected() ? t.primary : t.foreground);
    selectHymn_->setVisible(slot);
    // The button always exists, and an end-of-service item merely hides it.
    delete_->setVisible(!end);
}

QMenu* ServiceItemRow::buildContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // An end-of-service item gets a menu without entries, not null, so callers can use the result
    // without a null check.
    if (StudioState::isEndOfService(item())) {
        return menu;
    }
    // The entries capture this copy by value, so they keep working on the actions as they were
    // when the menu was built, even if the row is given others while the menu is open.
    const ServiceRowActions a = actions();
    addMoveEntries(menu, a, QStringLiteral("service_sequence_pane.move_item.click"));
    const bool slot = std::holds_alternative<ServicePlaceholderHymnItem>(item());
    if (slot) {
        // The menu is the connection's context object, so the connection and its captured actions
        // go away with the menu.
        QObject::connect(menu->addAction(QStringLiteral("Select Hymn...")), &QAction::triggered, menu, [a] {
            // Reported before the callback is tested, so the interaction counts even when no
            // action is set.
            design::reportInteraction(kFillId);
            if (a.fillSlot) {
                a.fillSlot();
            }
        });
    }
    QObject::connect(
        menu->addAction(slot ? QStringLiteral("Duplicate Slot") : QStringLiteral("Duplicate Slide")),
        &QAction::triggered, menu, [a] {
            design::reportInteraction(QStringLiteral("service_sequence_pane.duplicate_service_item.click"));
            if (a.duplicate) {
                a.duplicate();
            }
        });
    menu->addSeparator();
    QAction* remove =
        menu->addAction(design::makeQIcon(design::icons::Trash, design::currentTheme().destructiveText),
                        QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("destructive"));
    QObject::connect(remove, &QAction::triggered, menu, [a] {
        design::reportInteraction(kRemoveId);
        if (a.remove) {
            a.remove();
        }
    });
    return menu;
}

} // namespace vsp::editing
