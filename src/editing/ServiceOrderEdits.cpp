/*
 * Computes edits of the service order as new lists and leaves the input untouched. Edits that
 * cannot be made return nullopt, so a caller can tell "nothing to do" from a new list to store.
 * Moving and duplicating treat the end-of-service item specially, while removing and replacing do
 * not.
 */
#include "editing/ServiceOrderEdits.h"

#include "studio/StudioState.h"

#include <algorithm>

namespace vsp::editing {

std::optional<int> endOfServiceIndex(const std::vector<ServiceItem>& items)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (StudioState::isEndOfService(items[i])) {
            return int(i);
        }
    }
    return std::nullopt;
}

// Returns -1 for an empty list and also when the end-of-service item comes first, so callers must
// allow for having no movable item.
int lastMovableIndex(const std::vector<ServiceItem>& items)
{
    if (const std::optional<int> end = endOfServiceIndex(items)) {
        return *end - 1;
    }
    return int(items.size()) - 1;
}

std::optional<std::vector<ServiceItem>> movedServiceItems(const std::vector<ServiceItem>& items, int from,
                                                          int to)
{
    if (items.empty() || from < 0 || from >= int(items.size())) {
        return std::nullopt;
    }
    const std::optional<int> end = endOfServiceIndex(items);
    if (end && *end == from) {
        return std::nullopt;
    }
    int upper = int(items.size()) - 1;
    if (end) {
        // The limit refers to the list after the item has been taken out. In [A, B, C, End],
        // moving A to 9 gives limit 2 and [B, C, A, End]. An item behind the end is limited to the
        // end's own index: in [A, End, B], moving B to 5 gives [A, B, End].
        upper = from < *end ? *end - 1 : *end;
    }
    std::vector<ServiceItem> copy = items;
    ServiceItem moving = copy[std::size_t(from)];
    copy.erase(copy.begin() + from);
    // `to` is the wanted index in the shortened list, not a gap in the original one. The inner max
    // keeps the upper bound from dropping below the lower one, which std::clamp requires.
    const int target = std::clamp(to, 0, std::max(0, upper));
    copy.insert(copy.begin() + std::min<std::size_t>(std::size_t(target), copy.size()), std::move(moving));
    // The first end-of-service item always closes the list.
    if (end) {
        const std::optional<int> nowAt = endOfServiceIndex(copy);
        // Needed when items already stood behind the end: in [A, End, B, C], moving A to 0 changes
        // nothing by itself, but this step yields [A, B, C, End].
        if (nowAt && *nowAt != int(copy.size()) - 1) {
            ServiceItem closing = copy[std::size_t(*nowAt)];
            copy.erase(copy.begin() + *nowAt);
            copy.push_back(std::move(closing));
        }
    }
    // A drop onto the same place returns nullopt, so it does not pass for a change. The comparison
    // comes after the closing step so that a corrected end position still counts as one.
    if (copy == items) {
        return std::nullopt;
    }
    return copy;
}

ServiceItem duplicateOfServiceItem(const ServiceItem& item, qint64 micros)
{
    // An item "a" copied at 5 becomes "a_copy_5". Copies of the same item need different micros
    // values to have different ids.
    const QString id = itemUniqueId(item) + QStringLiteral("_copy_") + QString::number(micros);
    return withItemUniqueId(item, id);
}

std::optional<DuplicatedItems> duplicatedServiceItems(const std::vector<ServiceItem>& items, int index,
                                                      qint64 micros)
{
    if (index < 0 || index >= int(items.size()) || StudioState::isEndOfService(items[std::size_t(index)])) {
        return std::nullopt;
    }
    DuplicatedItems result{.items = items, .copy = duplicateOfServiceItem(items[std::size_t(index)], micros)};
    // The copy goes directly behind its source and is also returned on its own, so the caller can
    // select it without searching the list.
    result.items.insert(result.items.begin() + index + 1, result.copy);
    return result;
}

std::optional<std::vector<ServiceItem>> removedServiceItems(const std::vector<ServiceItem>& items, int index)
{
    // The range is the only check, so an end-of-service item is removed too if its index is given.
    if (index < 0 || index >= int(items.size())) {
        return std::nullopt;
    }
    std::vector<ServiceItem> copy = items;
    copy.erase(copy.begin() + index);
    return copy;
}

std::optional<int> indexOfServiceItem(const std::vector<ServiceItem>& items, const QString& uniqueId)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (itemUniqueId(items[i]) == uniqueId) {
            return int(i);
        }
    }
    return std::nullopt;
}

std::optional<std::vector<ServiceItem>> replacedServiceItem(const std::vector<ServiceItem>& items,
                                                            const QString& uniqueId,
                                                            const ServiceItem& replacement)
{
    const std::optional<int> index = indexOfServiceItem(items, uniqueId);
    if (!index) {
        return std::nullopt;
    }
    std::vector<ServiceItem> copy = items;
    // Replaces the first match in place, so the order is kept. The replacement may carry another
    // id, and later lookups must then use that one.
    copy[std::size_t(*index)] = replacement;
    return copy;
}

} // namespace vsp::editing
