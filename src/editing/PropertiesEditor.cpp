/*
 * Turns the inspector's changes into new service values, along two paths. A change to one item or
 * one style goes through state_.edit with the step's key; item changes funnel through
 * editServiceItem into updateServiceItem. Changes that touch items and service-wide defaults
 * together are made on a document from createCurrentDocument and handed to changeDocument as a
 * unit, so a refusal drops all of them. Item ids are looked up in the current list at the moment
 * of the edit, and an id that is gone changes nothing.
 */
#include "editing/PropertiesEditor.h"

namespace vsp::editing {

namespace {

// The result points into `items`, so it must not be used once that list is replaced; null when no
// item matches.
const ServiceItem* findItem(const std::vector<ServiceItem>& items, const QString& id)
{
    for (const ServiceItem& item : items) {
        if (itemUniqueId(item) == id) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace

PropertiesEditor::PropertiesEditor(StudioState& state)
    : state_(state)
{
}

bool PropertiesEditor::updateServiceItem(const ServiceItem& item, const EditStep& step)
{
    const QString& id = itemUniqueId(item);
    // Checked before state_.edit, so a vanished item opens no undo step.
    if (findItem(state_.serviceItems.peek(), id) == nullptr) {
        return false;
    }
    bool taken = false;
    state_.edit(step.key, [&] {
        // The stored item is replaced whole, not merged: `item` must be built from its current
        // version, or newer changes to its other fields are lost.
        taken = state_.serviceItems.set(
            replaceServiceItem(state_.serviceItems.peek(), id, [&](const ServiceItem&) { return item; }));
    });
    return taken;
}

bool PropertiesEditor::editServiceItem(const QString& itemId,
                                       const std::function<ServiceItem(const ServiceItem&)>& edit,
                                       const EditStep& step)
{
    const ServiceItem* current = findItem(state_.serviceItems.peek(), itemId);
    if (current == nullptr) {
        return false;
    }
    // `edit` must keep the uniqueId, because updateServiceItem looks the result up by its own id
    // and not by `itemId`.
    return updateServiceItem(edit(*current), step);
}

void PropertiesEditor::applyEffectiveStyle(const std::optional<QString>& itemId, const SlideStyle& style,
                                           const EditStep& step)
{
    if (!itemId) {
        state_.edit(step.key, [&] { state_.slideStyle.set(style); });
        return;
    }
    editServiceItem(
        *itemId, [&](const ServiceItem& item) { return withItemCustomSlideStyle(item, style); }, step);
}

bool PropertiesEditor::applyStyleToAll(const SlideStyle& style)
{
    ServiceOrderDocument next = state_.createCurrentDocument();
    next.slideStyle = style;
    // Items can carry a style of their own, which setting next.slideStyle alone would leave in
    // place.
    for (ServiceItem& item : next.items) {
        item = withItemCustomSlideStyle(item, style);
    }
    return state_.changeDocument(std::move(next));
}

void PropertiesEditor::toggleHymnViewMode(const std::optional<CompiledSlide>& slide,
                                          const std::optional<QString>& itemId)
{
    if (!slide) {
        return;
    }
    const std::vector<ServiceItem>& items = state_.serviceItems.peek();
    // The given id wins; the slide's own item is tried when that id is absent or not in the list.
    // An id that finds something other than a hymn ends the call without trying the slide.
    const ServiceItem* found = itemId ? findItem(items, *itemId) : nullptr;
    if (found == nullptr && !slide->serviceItemId.isEmpty()) {
        found = findItem(items, slide->serviceItemId);
    }
    const auto* hymn = found ? std::get_if<ServiceHymnItem>(found) : nullptr;
    if (hymn == nullptr) {
        return;
    }
    // Any mode other than "images", an empty one included, counts as lyrics and switches to
    // "images".
    const QString mode =
        hymn->viewMode == QLatin1String("images") ? QStringLiteral("lyrics") : QStringLiteral("images");
    ServiceHymnItem copy = hymn->copyWith({.viewMode = mode});
    // The default of hymns added later follows the toggle: both change, or neither.
    ServiceOrderDocument next = state_.createCurrentDocument();
    next.globalDefaultViewMode = mode;
    next.items = replaceServiceItem(std::move(next.items), copy.uniqueId,
                                    [&](const ServiceItem&) { return ServiceItem(copy); });
    state_.changeDocument(std::move(next));
}

void PropertiesEditor::setSheetMusicStyle(const SheetMusicStyle& style, const EditStep& step)
{
    state_.edit(step.key, [&] { state_.sheetMusicStyle.set(style); });
}

bool PropertiesEditor::setItemTransition(const QString& itemId, const ServiceItemTransition& transition,
                                         const EditStep& step)
{
    return editServiceItem(
        itemId, [&](const ServiceItem& item) { return withItemTransition(item, transition); }, step);
}

bool PropertiesEditor::applyTransitionsToAll(const QString& itemId)
{
    const ServiceItem* selected = findItem(state_.serviceItems.peek(), itemId);
    if (selected == nullptr) {
        return false;
    }
    // Taken by value before the loop, so each item, the selected one included, gets the same
    // settings.
    const ServiceItemTransition t = itemTransition(*selected);
    ServiceOrderDocument next = state_.createCurrentDocument();
    for (ServiceItem& item : next.items) {
        item = withItemTransition(item, t);
    }
    next.globalDefaultTransitionType = t.transitionType;
    next.globalDefaultTransitionDirection = t.transitionDirection;
    next.globalDefaultTransitionOrientation = t.transitionOrientation;
    next.globalDefaultTransitionInOut = t.transitionInOut;
    next.globalDefaultTransitionThroughBlack = t.transitionThroughBlack;
    next.globalDefaultTransitionSpeed = t.transitionSpeed;
    next.globalDefaultAdvanceOnTime = t.advanceOnTime;
    next.globalDefaultAdvanceTimeSec = t.advanceTimeSec;
    return state_.changeDocument(std::move(next));
}

} // namespace vsp::editing
