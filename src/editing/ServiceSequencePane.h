#pragma once

// The "Service" tab of the left sidebar: the items of the open service order, one card per item
// (hymns as HymnGroupCard, everything else as ServiceItemRow), with selection, reordering by
// dragging a row's handle (a line shows where it will land) or from the row's menu, duplicate,
// remove, the arrow keys (Alt+arrow moves the current item) and Delete, hymn slots filled through the hymn
// picker, and the "Add Item" menu.
//
// The pane owns no data: it follows StudioState's items, active slide and selection, and every
// change publishes a new item list, one undo step each (moves, duplicates, removals, additions and
// filled hymn slots alike). The end-of-service item stays last: it cannot
// be moved, duplicated or deleted from here.
//
// The list is virtual: every row has the same height, and cards exist only for the rows in view
// (a service may hold thousands of items). Cards are kept for reuse when they scroll out; a card
// keeps its item while that item stays in view. Every action of a card or of its menu names its
// item by id, so a list that changes while a menu is open never hits the neighbouring item.
//
// UI thread only.

#include "editing/ServiceEditingServices.h"
#include "editing/ServiceRowCard.h"
#include "model/Reactive.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

class QAbstractScrollArea;
class QMenu;

namespace vsp::design {
class AppButton;
class PaneShell;
} // namespace vsp::design

namespace vsp::editing {

class HymnGroupCard;
class ServiceItemRow;
class ServiceRowCard;

class ServiceSequencePane : public QWidget {
    Q_OBJECT
public:
    /// Pointer travel before a press on a handle becomes a drag.
    static constexpr int kDragThreshold = 4;

    explicit ServiceSequencePane(ServiceEditingServices services, QWidget* parent = nullptr);
    ~ServiceSequencePane() override;

    // Operations (each publishes one new list; refused ones change nothing and record no step).

    void moveItem(int from, int to);
    void duplicateServiceItem(int index);
    void removeServiceItem(int index);
    /// StudioState::addServiceItem (one step, before the end-of-service item, selected), then
    /// the item's first slide becomes active.
    void addServiceItem(const ServiceItem& item);
    /// Opens the hymn picker for the slot; the hymn it returns takes the slot's place, found by
    /// the slot's id when the hymn arrives (nothing happens when the slot is gone by then).
    void fillHymnSlot(const ServicePlaceholderHymnItem& slot);
    /// Puts `hymn` in the place of the item whose id is `slotId` and selects it, one undo step;
    /// false when no item has that id any more or the service refused it.
    bool fillSlotWith(const QString& slotId, const ServiceItem& hymn);

    /// The "Add Item" menu (the caller owns it).
    QMenu* buildAddItemMenu(QWidget* parent);

    // State and parts, for tests and the gallery.

    /// The active slide's item, else the selected item.
    std::optional<QString> currentItemId() const { return currentId_; }
    /// The cards of the rows in view, in list order.
    QList<ServiceRowCard*> rows() const;
    /// The card of the item while its row is in view, else null.
    ServiceRowCard* rowFor(const QString& uniqueId) const;
    /// The line that shows where a dragged row will land (hidden when nothing is dragged).
    QWidget* dropIndicator() const { return indicator_; }
    /// The gap (0 = before the first row) a dragged row would land in, or none.
    std::optional<int> dropGap() const { return dropGap_; }
    design::PaneShell* shell() const { return shell_; }
    /// The scrolling list the cards live in (their parent is its viewport).
    QAbstractScrollArea* listArea() const;
    design::AppButton* addItemButton() const { return addButton_; }
    QWidget* emptyView() const { return empty_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int kRowSpacing = 2;

    void followItems();
    void followSelection();
    /// Places cards on the rows in view; `refreshAll` shows every card's item again (purchases
    /// or the list changed), otherwise only cards whose row changed are refreshed.
    void layoutRows(bool refreshAll = false);
    ServiceRowCard* takeCard(bool hymn);
    void ensureRowVisible(int index);
    // By value: selecting rebuilds the rows and the list the argument may come from.
    void selectItem(ServiceItem item);
    void showAddItemMenu();
    ServiceRowActions actionsFor(const ServiceItem& item, int index);
    // The row's actions: the item is looked up by id when the action runs.
    void moveItemById(const QString& uniqueId, int delta);
    void duplicateItemById(const QString& uniqueId);
    void removeItemById(const QString& uniqueId);
    int rowPitch() const { return rowHeight_ + kRowSpacing; }
    int gapAt(int yInList) const;
    void updateDrag(int yInList);
    void endDrag(bool drop);

    ServiceEditingServices services_;
    design::PaneShell* shell_;
    design::AppButton* addButton_;
    QWidget* body_;
    QAbstractScrollArea* list_;
    QWidget* empty_;
    QWidget* indicator_;
    // Every row has this height (the tallest card's), kRowSpacing apart.
    int rowHeight_ = 0;
    // Cards in view, by item id, and in list order.
    std::map<QString, ServiceRowCard*> rowsById_;
    std::vector<ServiceRowCard*> order_;
    // Cards out of view, kept for the rows that scroll in.
    std::vector<HymnGroupCard*> spareHymnCards_;
    std::vector<ServiceItemRow*> spareItemRows_;
    bool layingOut_ = false;
    std::vector<ServiceItem> items_;
    // The first row of each id, so a key press costs the same at any service size.
    QHash<QString, int> indexById_;
    int lastMovable_ = -1;
    std::optional<QString> currentId_;
    QSet<QString> purchases_;

    // Dragging: the item is held by id, so a list change under the pointer moves the right one.
    QPointer<ServiceRowCard> dragRow_;
    QString dragId_;
    QPoint pressPos_;
    bool dragging_ = false;
    std::optional<int> dropGap_;

    reactive::Effect itemsEffect_;
    reactive::Effect selectionEffect_;
};

} // namespace vsp::editing
