#pragma once

// The sidebar row of every item that is not a hymn: a hymn slot (with "Select Hymn"), a blank, a
// picture or a text slide. An end-of-service item gets a faint, fixed handle, no delete button and
// no context menu. UI thread only.

#include "editing/ServiceRowCard.h"

class QLabel;

namespace vsp::design {
class AppButton;
class AppIconButton;
class IconView;
} // namespace vsp::design

namespace vsp::editing {

class ServiceItemRow : public ServiceRowCard {
    Q_OBJECT
public:
    explicit ServiceItemRow(QWidget* parent = nullptr);

    QMenu* buildContextMenu(QWidget* parent) override;
    QString tapInteractionId() const override;

    QLabel* labelView() const { return label_; }
    /// Null unless the row shows one.
    design::AppIconButton* deleteButton() const { return delete_; }
    design::AppButton* selectHymnButton() const { return selectHymn_; }

protected:
    void refresh() override;

private:
    design::IconView* icon_;
    QLabel* label_;
    design::AppButton* selectHymn_;
    design::AppIconButton* delete_;
};

} // namespace vsp::editing
