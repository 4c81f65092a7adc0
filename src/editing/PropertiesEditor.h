#pragma once

// Every edit the slide properties inspector makes to the open service, each one undo step of the
// studio (StudioState::edit). Each edit builds a changed copy of the item (or style) and publishes
// a new list; nothing already in a list, an undo snapshot, a checkpoint or a template is ever
// changed in place.
//
// Clicks are a step each; typed text and slider keys are merged per field (EditStep::change), a
// slider drag is one step from press to release (holdUndoStepWhileDragged), and a field that
// loses the focus ends its step (StudioState::endUndoStep). UI thread only.

#include "model/CompiledSlide.h"
#include "model/ServiceItem.h"
#include "model/SlideStyle.h"
#include "studio/StudioState.h"

#include <QString>
#include <functional>
#include <optional>

namespace vsp::editing {

/// How an edit counts for undo.
struct EditStep {
    /// The field, with the item it belongs to ("<item id>:fontSize"): the changes of one field
    /// that follow each other closely are one step. Empty: a step of its own.
    QString key{};

    /// A step of its own (a click).
    static EditStep step() { return {}; }
    /// A change grouped with the changes of the same field before it (typing, sliders).
    static EditStep change(const QString& key) { return {.key = key}; }
};

class PropertiesEditor {
public:
    explicit PropertiesEditor(StudioState& state);

    StudioState& state() const { return state_; }

    /// Puts `item` in the place of the item with the same uniqueId, in a new list. Returns false
    /// and records nothing when no item has that id any more or the service refused the change.
    bool updateServiceItem(const ServiceItem& item, const EditStep& step = EditStep::step());
    /// Applies `edit` to the current item `itemId` and publishes the copy; false when it is gone
    /// or the change was refused.
    bool editServiceItem(const QString& itemId, const std::function<ServiceItem(const ServiceItem&)>& edit,
                         const EditStep& step = EditStep::step());

    /// The style sink: with an item the style becomes that item's own style, without one the
    /// service's style.
    void applyEffectiveStyle(const std::optional<QString>& itemId, const SlideStyle& style,
                             const EditStep& step);
    /// One step: the style becomes the service's style and every item's own style. False, with
    /// neither changed, when the service refused it.
    bool applyStyleToAll(const SlideStyle& style);
    /// One step: switches the hymn of the slide between sheet music and lyrics, and makes the new
    /// mode the default of hymns added later.
    void toggleHymnViewMode(const std::optional<CompiledSlide>& slide, const std::optional<QString>& itemId);
    void setSheetMusicStyle(const SheetMusicStyle& style, const EditStep& step = EditStep::step());

    /// The item's transition and timed advance, as a changed copy in a new list.
    bool setItemTransition(const QString& itemId, const ServiceItemTransition& transition,
                           const EditStep& step = EditStep::step());
    /// One step: every item takes the selected item's transition settings (advance on click
    /// included) and the service defaults take them for new items. False when the item is gone
    /// or the service refused the change (then nothing of it is made).
    bool applyTransitionsToAll(const QString& itemId);

private:
    StudioState& state_;
};

} // namespace vsp::editing
