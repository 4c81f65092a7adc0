#include "editing/PropertiesEditor.h"

namespace vsp::editing {

namespace {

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
    if (findItem(state_.serviceItems.peek(), id) == nullptr) {
        return false;
    }
    bool taken = false;
    state_.edit(step.key, [&] {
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

void PropertiesEditor::applyStyleToAll(const SlideStyle& style)
{
    std::vector<ServiceItem> items = state_.serviceItems.peek();
    for (ServiceItem& item : items) {
        item = withItemCustomSlideStyle(item, style);
    }
    state_.edit([&] {
        state_.slideStyle.set(style);
        state_.serviceItems.set(std::move(items));
    });
}

void PropertiesEditor::toggleHymnViewMode(const std::optional<CompiledSlide>& slide,
                                          const std::optional<QString>& itemId)
{
    if (!slide) {
        return;
    }
    const std::vector<ServiceItem>& items = state_.serviceItems.peek();
    const ServiceItem* found = itemId ? findItem(items, *itemId) : nullptr;
    if (found == nullptr && !slide->serviceItemId.isEmpty()) {
        found = findItem(items, slide->serviceItemId);
    }
    const auto* hymn = found ? std::get_if<ServiceHymnItem>(found) : nullptr;
    if (hymn == nullptr) {
        return;
    }
    const QString mode =
        hymn->viewMode == QLatin1String("images") ? QStringLiteral("lyrics") : QStringLiteral("images");
    ServiceHymnItem copy = hymn->copyWith({.viewMode = mode});
    std::vector<ServiceItem> next =
        replaceServiceItem(items, copy.uniqueId, [&](const ServiceItem&) { return ServiceItem(copy); });
    state_.edit([&] {
        state_.globalDefaultViewMode.set(mode);
        state_.serviceItems.set(std::move(next));
    });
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
    const ServiceItemTransition t = itemTransition(*selected);
    std::vector<ServiceItem> items = state_.serviceItems.peek();
    for (ServiceItem& item : items) {
        item = withItemTransition(item, t);
    }
    state_.edit([&] {
        state_.serviceItems.set(std::move(items));
        state_.transitionType.set(t.transitionType);
        state_.transitionDirection.set(t.transitionDirection);
        state_.transitionOrientation.set(t.transitionOrientation);
        state_.transitionInOut.set(t.transitionInOut);
        state_.transitionThroughBlack.set(t.transitionThroughBlack);
        state_.transitionSpeed.set(t.transitionSpeed);
        state_.advanceOnTime.set(t.advanceOnTime);
        state_.advanceTimeSec.set(t.advanceTimeSec);
    });
    return true;
}

} // namespace vsp::editing
