#pragma once

// Every edit the slide properties inspector makes to the open service, with its undo rule. Each
// edit builds a changed copy of the item (or style) and publishes a new list; nothing already in
// a list, an undo snapshot, a checkpoint or a template is ever changed in place.
//
// Undo rules: style, content, footer, song-part and hymn edits are one step each (typed text and
// slider moves are grouped, see UndoCoalescer); "Apply to All" is one step; sheet-music colours,
// the view-mode toggle and transition settings record none. UI thread only.

#include "editing/UndoCoalescer.h"
#include "model/CompiledSlide.h"
#include "model/ServiceItem.h"
#include "model/SlideStyle.h"

#include <QString>
#include <functional>
#include <optional>

namespace vsp {
class StudioState;
}

namespace vsp::editing {

/// How an edit counts for undo.
struct EditStep {
    enum class Kind { Step, Change, None };
    Kind kind = Kind::Step;
    /// For Change: the field, with the item it belongs to ("<item id>:fontSize").
    QString key{};

    /// A step of its own (a click).
    static EditStep step() { return {}; }
    /// A change grouped with the changes of the same field before it (typing, sliders).
    static EditStep change(const QString& key) { return {.kind = Kind::Change, .key = key}; }
    static EditStep none() { return {.kind = Kind::None, .key = {}}; }
};

class PropertiesEditor {
public:
    explicit PropertiesEditor(StudioState& state);

    StudioState& state() const { return state_; }
    UndoCoalescer& undo() { return undo_; }

    /// Puts `item` in the place of the item with the same uniqueId, in a new list. Returns false
    /// and records nothing when no item has that id any more.
    bool updateServiceItem(const ServiceItem& item, const EditStep& step = EditStep::step());
    /// Applies `edit` to the current item `itemId` and publishes the copy; false when it is gone.
    bool editServiceItem(const QString& itemId, const std::function<ServiceItem(const ServiceItem&)>& edit,
                         const EditStep& step = EditStep::step());

    /// The style sink: with an item the style becomes that item's own style, without one the
    /// service's style.
    void applyEffectiveStyle(const std::optional<QString>& itemId, const SlideStyle& style,
                             const EditStep& step);
    /// One step: the style becomes the service's style and every item's own style.
    void applyStyleToAll(const SlideStyle& style);
    /// Switches the hymn of the slide between sheet music and lyrics, and makes the new mode the
    /// default of hymns added later. No undo step.
    void toggleHymnViewMode(const std::optional<CompiledSlide>& slide, const std::optional<QString>& itemId);
    /// No undo step.
    void setSheetMusicStyle(const SheetMusicStyle& style);

    /// The item's transition and timed advance, as a changed copy in a new list. No undo step.
    bool setItemTransition(const QString& itemId, const ServiceItemTransition& transition);
    /// Every item takes the selected item's transition settings (advance on click included) and
    /// the service defaults take them for new items. No undo step. False when the item is gone.
    bool applyTransitionsToAll(const QString& itemId);

private:
    void recordFor(const EditStep& step);

    StudioState& state_;
    UndoCoalescer undo_;
};

} // namespace vsp::editing
