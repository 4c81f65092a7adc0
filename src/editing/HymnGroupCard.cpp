/*
 * Shows a hymn's row and carries out its two own edits, the mode switch and the hymn change.
 * refresh derives the label, tooltip and glyph from the current item and changes nothing in the
 * service. The buttons and the context menu both end in the static functions, which take an id and
 * look the item up in the studio's list when they run. They therefore do not depend on the card
 * still existing or still showing the same hymn.
 */
#include "editing/HymnGroupCard.h"

#include "design/AppIconButton.h"
#include "design/DesignTelemetry.h"
#include "design/ElidedLabel.h"
#include "design/Icon.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "editing/AddHymnModal.h"
#include "editing/ServiceOrderEdits.h"
#include "studio/StudioState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>

namespace vsp::editing {

namespace {

const QString kModeId = QStringLiteral("hymn_group_card.ghost_button.click");
const QString kChangeId = QStringLiteral("hymn_group_card.show_add_hymn_dialog.click");

} // namespace

HymnGroupCard::HymnGroupCard(ServiceEditingServices services, QWidget* parent)
    : ServiceRowCard(parent)
    , services_(std::move(services))
{
    setObjectName(QStringLiteral("hymnGroupCard"));
    icon_ = new design::IconView(design::icons::Music, 14, design::ColorRole::Primary, this);
    contentRow()->addWidget(icon_);
    label_ = new QLabel(this);
    // Markup characters in a hymn's label are shown as typed.
    label_->setTextFormat(Qt::PlainText);
    // The text's width is ignored, so a long label cannot widen the row; the stretch below gives
    // it the space the icon and buttons leave.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    contentRow()->addWidget(label_, 1);

    // Kept as a member so that refresh can change the glyph and colour without rebuilding the
    // button.
    modeGlyph_ = new design::IconView(design::icons::FileMusic, 13, design::ColorRole::Primary);
    mode_ =
        new design::AppIconButton(design::AppIconButtonOptions{.iconWidget = modeGlyph_,
                                                               .onPressed = [this] { toggleHymnViewMode(); },
                                                               .variant = design::AppButtonVariant::Ghost,
                                                               .size = design::AppButtonSize::Xs,
                                                               .interactionId = kModeId},
                                  this);
    mode_->setObjectName(QStringLiteral("modeButton"));
    contentRow()->addWidget(mode_);
    change_ =
        new design::AppIconButton(design::AppIconButtonOptions{.icon = design::icons::Refresh,
                                                               .iconPx = 13,
                                                               .onPressed = [this] { changeHymn(); },
                                                               .variant = design::AppButtonVariant::Ghost,
                                                               .size = design::AppButtonSize::Xs,
                                                               .tooltip = QStringLiteral("Change Hymn..."),
                                                               .interactionId = kChangeId},
                                  this);
    change_->setObjectName(QStringLiteral("changeButton"));
    contentRow()->addWidget(change_);
    remove_ = addRemoveButton(QStringLiteral("Remove from Service"), kModeId, QStringLiteral("removeButton"));
    design::bindTheme(this, [this](const design::Theme&) {
        // The card can be without a hymn when the theme changes, and hymnItem() throws for any
        // other kind of item.
        if (std::holds_alternative<ServiceHymnItem>(item())) {
            refresh();
        }
    });
}

QString HymnGroupCard::tapInteractionId() const
{
    return QStringLiteral("hymn_group_card.select_hymn.click");
}

// Needs a hymn as the current item, since hymnItem() throws otherwise.
void HymnGroupCard::refresh()
{
    const design::Theme& t = design::currentTheme();
    const ServiceHymnItem& hymn = hymnItem();
    icon_->setColor(design::ThemeColor(design::ColorRole::Primary, isSelected() ? 1.0 : 0.8));
    // Cut as the service rows cut theirs: measuring a long label takes seconds.
    const QString label = design::shownLineText(hymn.label);
    label_->setText(label);
    label_->setToolTip(label);
    label_->setFont(design::uiFont(11.5, isSelected() ? 700 : 500));
    design::setTextColor(label_, isSelected() ? t.primary : t.foreground);

    const bool images = hymn.viewMode == QStringLiteral("images");
    // The purchase check is optional; without one the hymn counts as not purchased.
    const bool purchased = services_.isPurchased && services_.isPurchased(hymn.metadata.id);
    // The lock appears only for a hymn set to sheet music that is not purchased. Its viewMode
    // stays "images", so the sheet music glyph appears at the next refresh that finds it
    // purchased. A hymn in lyrics mode gets the lyrics glyph whether purchased or not.
    if (images && !purchased) {
        mode_->setToolTip(QStringLiteral("Sheet music access required • Showing lyrics"));
        modeGlyph_->setIcon(design::icons::Lock);
        modeGlyph_->setColor(QColor(0xFB, 0xBF, 0x24));
    } else if (!images) {
        mode_->setToolTip(QStringLiteral("Mode: Lyrics (Click to switch to Sheet Music)"));
        modeGlyph_->setIcon(design::icons::Type);
        modeGlyph_->setColor(QColor(0x10, 0xB9, 0x81));
    } else {
        mode_->setToolTip(QStringLiteral("Mode: Sheet Music (Click to switch to Lyrics)"));
        modeGlyph_->setIcon(design::icons::FileMusic);
        modeGlyph_->setColor(design::ColorRole::Primary);
    }
}

void HymnGroupCard::toggleHymnViewMode() { toggleViewModeOf(services_, uniqueId()); }

void HymnGroupCard::changeHymn() { changeHymnOf(this, services_, uniqueId()); }

void HymnGroupCard::toggleViewModeOf(const ServiceEditingServices& services, const QString& uniqueId)
{
    StudioState& studio = *services.studio;
    const std::vector<ServiceItem>& items = studio.serviceItems.peek();
    const std::optional<int> at = indexOfServiceItem(items, uniqueId);
    // A missing id and an item of another kind both end as null here, so one test covers them.
    const auto* hymn = at ? std::get_if<ServiceHymnItem>(&items[std::size_t(*at)]) : nullptr;
    if (!hymn) {
        return;
    }
    const QString mode =
        hymn->viewMode == QStringLiteral("images") ? QStringLiteral("lyrics") : QStringLiteral("images");
    // Copied out before the document changes, because the pointer refers into the studio's own
    // list.
    const ServiceHymnItem updated = hymn->copyWith({.viewMode = mode});
    // The default of hymns added later follows the toggle: both change, or neither.
    ServiceOrderDocument next = studio.createCurrentDocument();
    next.globalDefaultViewMode = mode;
    next.items = replaceServiceItem(std::move(next.items), uniqueId,
                                    [&](const ServiceItem&) { return ServiceItem(updated); });
    // One call carries the new default and the changed hymn together, so a single undo takes back
    // both.
    studio.changeDocument(std::move(next));
}

void HymnGroupCard::changeHymnOf(QWidget* context, const ServiceEditingServices& services,
                                 const QString& uniqueId)
{
    const std::vector<ServiceItem>& items = services.studio->serviceItems.peek();
    const std::optional<int> at = indexOfServiceItem(items, uniqueId);
    if (!at) {
        return;
    }
    showAddHymnDialog(
        context, services,
        [services, uniqueId](const ServiceItem& picked) {
            // Found again by id: the list may have changed while the hymn was fetched.
            StudioState& studio = *services.studio;
            std::optional<std::vector<ServiceItem>> next =
                replacedServiceItem(studio.serviceItems.peek(), uniqueId, picked);
            // Without a replaced list the result is false and the service stays as it is;
            // otherwise the studio's own answer is passed on.
            return next && studio.setServiceItemsSelecting(std::move(*next), itemUniqueId(picked));
        },
        QStringLiteral("Change Hymn"), items[std::size_t(*at)]);
}

QMenu* HymnGroupCard::buildContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // A copy, so the menu's entries keep the actions that belonged to this item when the menu was
    // built.
    const ServiceRowActions a = actions();
    addMoveEntries(menu, a, QStringLiteral("hymn_group_card.menu_button.click"));
    // Fixes only the wording of the entry; the switch itself reads the hymn's mode again when
    // chosen.
    const bool images = hymnItem().viewMode == QStringLiteral("images");
    // The entries name the hymn by id: the card may show another item by the time one is chosen.
    QPointer<HymnGroupCard> self(this);
    const ServiceEditingServices services = services_;
    const QString id = uniqueId();
    // The menu is the receiver here and below, so the handlers are disconnected when it is
    // destroyed.
    QObject::connect(menu->addAction(images ? QStringLiteral("Switch to Lyrics Mode")
                                            : QStringLiteral("Switch to Score Mode")),
                     &QAction::triggered, menu, [services, id] {
                         design::reportInteraction(
                             QStringLiteral("hymn_group_card.toggle_hymn_view_mode.click"));
                         toggleViewModeOf(services, id);
                     });
    QObject::connect(menu->addAction(QStringLiteral("Change Hymn...")), &QAction::triggered, menu,
                     [self, parent, services, id] {
                         design::reportInteraction(kChangeId);
                         // With the card gone, the menu's parent serves as the dialog's context
                         // instead.
                         changeHymnOf(self ? static_cast<QWidget*>(self) : parent, services, id);
                     });
    menu->addSeparator();
    QAction* remove =
        menu->addAction(design::makeQIcon(design::icons::Trash, design::currentTheme().destructiveText),
                        QStringLiteral("Remove from Service"));
    QObject::connect(remove, &QAction::triggered, menu, [a] {
        design::reportInteraction(QStringLiteral("hymn_group_card.delete_hymn.click"));
        // The action may be unset, and calling an empty std::function would throw.
        if (a.remove) {
            a.remove();
        }
    });
    return menu;
}

} // namespace vsp::editing
