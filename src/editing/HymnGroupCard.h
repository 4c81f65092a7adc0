#pragma once

// The sidebar row of a hymn item: the hymn's label, whether it shows sheet music or lyrics (and
// whether its sheet music is purchased), a mode switch, "Change Hymn..." and "Remove from
// Service". The mode switch and the hymn change are the card's own edits: they replace the item
// by its uniqueId in the service, one undo step each; moves and removal are the sidebar's actions.
// UI thread only.

#include "editing/ServiceEditingServices.h"
#include "editing/ServiceRowCard.h"

class QLabel;

namespace vsp::design {
class AppIconButton;
class IconView;
} // namespace vsp::design

namespace vsp::editing {

class HymnGroupCard : public ServiceRowCard {
    Q_OBJECT
public:
    explicit HymnGroupCard(ServiceEditingServices services, QWidget* parent = nullptr);

    QMenu* buildContextMenu(QWidget* parent) override;
    QString tapInteractionId() const override;

    const ServiceHymnItem& hymnItem() const { return std::get<ServiceHymnItem>(item()); }
    QLabel* labelView() const { return label_; }
    design::AppIconButton* modeButton() const { return mode_; }
    design::AppIconButton* changeButton() const { return change_; }
    design::AppIconButton* removeButton() const { return remove_; }

    /// "lyrics" for a hymn in "images", else "images"; the studio's default mode follows.
    void toggleHymnViewMode();
    /// Opens the hymn picker to replace this hymn; the new hymn keeps the card's id and place.
    void changeHymn();
    /// The mode switch of the hymn with `uniqueId` as it is in the service now; nothing when it
    /// is gone or no longer a hymn.
    static void toggleViewModeOf(const ServiceEditingServices& services, const QString& uniqueId);
    /// Opens the hymn picker for the hymn with `uniqueId`; nothing when it is gone.
    static void changeHymnOf(QWidget* context, const ServiceEditingServices& services, const QString& uniqueId);

protected:
    void refresh() override;

private:
    ServiceEditingServices services_;
    design::IconView* icon_;
    QLabel* label_;
    design::AppIconButton* mode_;
    design::IconView* modeGlyph_;
    design::AppIconButton* change_;
    design::AppIconButton* remove_;
};

} // namespace vsp::editing
