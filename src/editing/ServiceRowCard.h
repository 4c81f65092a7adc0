#pragma once

// The frame every row of the service-order sidebar shares: a card at least 32 px high with 4 px
// corners and a 1 px border (primary tint and border when selected), a drag handle at its start,
// a tap that selects the row's item and a context menu on the secondary click. The content and
// the menu entries come from the kind of row (ServiceItemRow, HymnGroupCard). UI thread only.

#include "model/ServiceItem.h"

#include <QWidget>
#include <functional>

class QHBoxLayout;
class QMenu;

namespace vsp::design {
class AppIconButton;
}

namespace vsp::editing {

/// What a row may ask of the sidebar; an empty move action is not offered.
struct ServiceRowActions {
    std::function<void(const ServiceItem&)> select{};
    std::function<void()> remove{};
    std::function<void()> moveUp{};
    std::function<void()> moveDown{};
    std::function<void()> duplicate{};
    /// Hymn slots only: opens the hymn picker for the slot.
    std::function<void()> fillSlot{};
};

/// The grip a row is dragged by. The sidebar watches its mouse events (it installs itself as the
/// grip's event filter); a grip that is not draggable is drawn faint and ignores the pointer.
class ServiceRowHandle : public QWidget {
    Q_OBJECT
public:
    explicit ServiceRowHandle(QWidget* parent = nullptr);
    void setDraggable(bool draggable);
    bool isDraggable() const { return draggable_; }
    QSize sizeHint() const override { return {14, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool draggable_ = true;
};

class ServiceRowCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 32;

    explicit ServiceRowCard(QWidget* parent = nullptr);

    const ServiceItem& item() const { return item_; }
    QString uniqueId() const { return itemUniqueId(item_); }
    int index() const { return index_; }
    bool isSelected() const { return selected_; }
    ServiceRowHandle* handle() const { return handle_; }

    /// Shows the row for `item` at `index`. The sidebar reuses a card for whatever row scrolls
    /// into view, so what a card does is always asked of the item it shows now.
    void setRow(const ServiceItem& item, int index, bool selected, ServiceRowActions actions);

    /// The context menu as it would open now (the caller owns it); empty for rows without one.
    virtual QMenu* buildContextMenu(QWidget* parent) = 0;
    /// The interaction reported by a tap on the row.
    virtual QString tapInteractionId() const = 0;

protected:
    /// Updates the content after setRow; `actions()` and the fields above are already set.
    virtual void refresh() = 0;
    const ServiceRowActions& actions() const { return actions_; }
    QHBoxLayout* contentRow() const { return row_; }
    /// Adds the red trash button at the end of the content row; it runs `actions().remove`.
    design::AppIconButton* addRemoveButton(const QString& tooltip, const QString& interactionId,
                                           const QString& objectName);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ServiceItem item_{};
    int index_ = 0;
    bool selected_ = false;
    ServiceRowActions actions_{};
    QHBoxLayout* row_;
    ServiceRowHandle* handle_;
};

/// Adds "Move Up" / "Move Down" (when offered) and the divider after them, reporting `interactionId`.
void addMoveEntries(QMenu* menu, const ServiceRowActions& actions, const QString& interactionId);

} // namespace vsp::editing
