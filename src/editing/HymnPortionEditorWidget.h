#pragma once

// The song-part editor: the parts a hymn offers (each adds itself to the arrangement) and the
// arrangement of one hymn item, reordered by dragging a row's handle or with move up and down,
// enabled and disabled, removed, or reset to the hymn's default order; each enabled entry shows
// the footer that ends it. It keeps no state: every edit gives a changed copy of the item to
// `onChanged`, and the owner shows the new item with setHymnItem. UI thread only.

#include "editing/InspectorControls.h"
#include "model/ServiceItem.h"

#include <QWidget>
#include <functional>

class QCheckBox;

namespace vsp::design {
class AppButton;
class AppIconButton;
class SectionHeader;
} // namespace vsp::design

namespace vsp::editing {

class HymnPortionEditorWidget : public QWidget {
    Q_OBJECT
public:
    HymnPortionEditorWidget(ServiceHymnItem hymnItem, std::function<void(const ServiceHymnItem&)> onChanged,
                            QWidget* parent = nullptr);

    void setHymnItem(const ServiceHymnItem& hymnItem);
    const ServiceHymnItem& hymnItem() const { return item_; }

    // The edits, as the controls make them.
    void reorder(int from, int to);
    void toggle(int index);
    void add(const PortionItem& part);
    void remove(int index);
    void resetToDefault();

    /// Add buttons shown for the parts a hymn offers; the others are in a menu.
    static constexpr int kAddButtonsShown = 32;

    // The controls as shown now (tests). A row's controls are built when asked for.
    design::SectionHeader* sequenceHeader() const { return sequenceHeader_; }
    ReorderColumn* sequence() const { return sequence_; }
    QList<design::AppButton*> addButtons() const { return addButtons_; }
    /// The button that opens the menu of the parts past the add buttons; none when there are none.
    design::AppButton* morePartsButton() const { return moreParts_; }
    /// The badge text of row `index`, empty when it shows none.
    QString badgeText(int index) const;
    design::AppIconButton* moveUpButton(int index) const;
    design::AppIconButton* moveDownButton(int index) const;
    design::AppIconButton* removeButton(int index) const;
    QCheckBox* enabledBox(int index) const;

private:
    struct RowParts;
    void rebuild();
    ReorderColumn::BuiltRow buildRow(int index);
    const RowParts& builtRow(int index) const;
    void openMorePartsMenu();
    void publish(std::vector<PortionItem> portions);

    ServiceHymnItem item_;
    std::function<void(const ServiceHymnItem&)> onChanged_;
    QWidget* content_ = nullptr;
    design::SectionHeader* sequenceHeader_ = nullptr;
    ReorderColumn* sequence_ = nullptr;
    QList<design::AppButton*> addButtons_;
    design::AppButton* moreParts_ = nullptr;
    struct RowParts {
        QCheckBox* enabled = nullptr;
        QString badge{};
        design::AppIconButton* up = nullptr;
        design::AppIconButton* down = nullptr;
        design::AppIconButton* remove = nullptr;
    };
    std::vector<RowParts> rows_;
};

} // namespace vsp::editing
