#pragma once

// The edits of the service-order list as pure functions: each takes the list as it is and gives
// the new list to publish, or none when the edit is refused (so the caller publishes nothing and
// no undo step is made). The end-of-service item (StudioState::isEndOfService) stays last: nothing moves,
// duplicates or displaces it. Any thread.

#include "model/ServiceItem.h"

#include <QString>
#include <optional>
#include <vector>

namespace vsp::editing {

/// The index of the first end-of-service item, or none.
std::optional<int> endOfServiceIndex(const std::vector<ServiceItem>& items);

/// The last index an item may be moved to: the one before the first end-of-service item, else
/// the last index (-1 for an empty list).
int lastMovableIndex(const std::vector<ServiceItem>& items);

/// The item at `from` moved to `to` (clamped above the end-of-service item, which goes back to
/// the end). None for an empty list, an index outside it or the end-of-service item itself.
std::optional<std::vector<ServiceItem>> movedServiceItems(const std::vector<ServiceItem>& items, int from,
                                                          int to);

/// A copy of `item` under the id "<id>_copy_<micros>"; everything else is kept.
ServiceItem duplicateOfServiceItem(const ServiceItem& item, qint64 micros);

struct DuplicatedItems {
    std::vector<ServiceItem> items{};
    ServiceItem copy{};
};
/// The list with a copy of the item at `index` right after it. None for an index outside the
/// list or an end-of-service item.
std::optional<DuplicatedItems> duplicatedServiceItems(const std::vector<ServiceItem>& items, int index,
                                                      qint64 micros);

/// The list without the item at `index`; none for an index outside it.
std::optional<std::vector<ServiceItem>> removedServiceItems(const std::vector<ServiceItem>& items, int index);

/// The list with the item whose uniqueId is `uniqueId` replaced by `replacement`. Items are found
/// by id, never by a position taken earlier: when no item has the id any more (it was removed
/// while a hymn was being fetched), none, and nothing is replaced.
std::optional<std::vector<ServiceItem>> replacedServiceItem(const std::vector<ServiceItem>& items,
                                                            const QString& uniqueId,
                                                            const ServiceItem& replacement);

/// The index of the item with that id, or none.
std::optional<int> indexOfServiceItem(const std::vector<ServiceItem>& items, const QString& uniqueId);

} // namespace vsp::editing
