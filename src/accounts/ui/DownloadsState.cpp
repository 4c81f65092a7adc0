/*
 * Computes the next downloads state from the current one and an event, as plain values with
 * nothing stored between calls. transitionDownloadsState picks a handler by event type. Filter and
 * single-download events go through copyWithBase into withBase, which decides the resulting kind,
 * while batch events build their state directly and carry the old base along. Single downloads and
 * a batch can therefore overlap, and neither loses the other's data.
 */
#include "accounts/ui/DownloadsState.h"
#include "model/Overloaded.h"

#include <algorithm>

namespace vsp::accounts_ui {

namespace {

// Puts the new base into the state and settles its kind. When the item-downloading state holds one
// id and that id finishes, the set is empty and the result is idle with the filter kept. A
// completed batch given the same empty set stays completed.
DownloadsState withBase(const DownloadsState& state, DownloadsBase base)
{
    return std::visit(
        [&](const auto& s) -> DownloadsState {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, DownloadsIdle> || std::is_same_v<S, DownloadsItemDownloading>) {
                if (base.activeHymnIds.isEmpty()) {
                    return DownloadsIdle{.base = {.filter = base.filter}};
                }
                return DownloadsItemDownloading{.base = std::move(base)};
            } else {
                // Copying the whole alternative first keeps its own fields, such as message,
                // completed and total, while just the base is replaced.
                S next = s;
                next.base = std::move(base);
                return next;
            }
        },
        state);
}

} // namespace

QString downloadsFilterText(DownloadsFilter filter)
{
    switch (filter) {
    case DownloadsFilter::all:
        return QStringLiteral("DownloadsFilter.all");
    case DownloadsFilter::cached:
        return QStringLiteral("DownloadsFilter.cached");
    case DownloadsFilter::purchased:
        return QStringLiteral("DownloadsFilter.purchased");
    case DownloadsFilter::custom:
        return QStringLiteral("DownloadsFilter.custom");
    case DownloadsFilter::available:
        break;
    }
    // Standing after the switch, this also answers for a value outside the enum, so every path
    // returns a string.
    return QStringLiteral("DownloadsFilter.available");
}

const DownloadsBase& baseOf(const DownloadsState& state)
{
    return std::visit([](const auto& s) -> const DownloadsBase& { return s.base; }, state);
}

DownloadsState copyWithBase(const DownloadsState& state, std::optional<DownloadsFilter> filter,
                            std::optional<QSet<QString>> activeHymnIds)
{
    // Works on a copy, so an argument left as nullopt keeps the current value.
    DownloadsBase base = baseOf(state);
    if (filter) {
        base.filter = *filter;
    }
    if (activeHymnIds) {
        base.activeHymnIds = std::move(*activeHymnIds);
    }
    return withBase(state, std::move(base));
}

DownloadsState transitionDownloadsState(const DownloadsState& state, const DownloadsEvent& event)
{
    // base and running refer into state, so each handler copies what it needs into its result.
    // running is null unless a batch is under way, and the batch handlers use it as their guard.
    const DownloadsBase& base = baseOf(state);
    const auto* running = std::get_if<DownloadsBatchDownloading>(&state);
    return std::visit(
        overloaded{
            [&](const DownloadsFilterChanged& e) -> DownloadsState {
                return e.filter == base.filter ? state : copyWithBase(state, e.filter);
            },
            [&](const SingleHymnDownloadStarted& e) -> DownloadsState {
                // An id already in the set is not added again, so after two starts of the same
                // hymn a single finish removes it.
                if (base.activeHymnIds.contains(e.hymnId)) {
                    return state;
                }
                QSet<QString> ids = base.activeHymnIds;
                ids.insert(e.hymnId);
                return copyWithBase(state, std::nullopt, std::move(ids));
            },
            [&](const SingleHymnDownloadFinished& e) -> DownloadsState {
                if (!base.activeHymnIds.contains(e.hymnId)) {
                    return state;
                }
                QSet<QString> ids = base.activeHymnIds;
                ids.remove(e.hymnId);
                return copyWithBase(state, std::nullopt, std::move(ids));
            },
            [&](const DownloadsBatchStarted& e) -> DownloadsState {
                // A total of 1 or more keeps the bounds of the later clamp in order. A batch may
                // start again from the completed or failed state, with its progress back at 0.
                if (e.total < 1 || running) {
                    return state;
                }
                return DownloadsBatchDownloading{.base = base, .completed = 0, .total = e.total};
            },
            [&](const DownloadsBatchProgressed& e) -> DownloadsState {
                if (!running) {
                    return state;
                }
                // The total stays the one given at the start, and progress is held within it: with
                // a total of 5, a report of 7 becomes 5 and -1 becomes 0.
                return DownloadsBatchDownloading{.base = base,
                                                 .completed = std::clamp(e.completed, 0, running->total),
                                                 .total = running->total};
            },
            [&](const DownloadsBatchSucceeded&) -> DownloadsState {
                if (!running) {
                    return state;
                }
                return DownloadsBatchCompleted{.base = base, .total = running->total};
            },
            [&](const DownloadsBatchErrored& e) -> DownloadsState {
                if (!running) {
                    return state;
                }
                // The error event carries no progress, so the last reported position is kept, for
                // example 3 of 5.
                return DownloadsBatchFailed{.base = base,
                                            .message = e.message,
                                            .completed = running->completed,
                                            .total = running->total};
            },
        },
        event);
}

bool isHymnDownloading(const DownloadsState& state, const QString& hymnId)
{
    return baseOf(state).activeHymnIds.contains(hymnId);
}

} // namespace vsp::accounts_ui
