#include "studio/LiveSlidePosition.h"

#include <QHash>
#include <algorithm>

namespace vsp {

namespace {

/// The slides of one item stand together; an id that a broken file gives twice has two runs.
struct Run {
    int start = 0;
    int count = 0;
};

/// Calls `visit(start, count, itemId)` for the slides of `slides` in order, a stretch of one item
/// at a time: an item's compiled run is one stretch, so a list is walked by its items, not by its
/// slides; a run given without its item is taken slide by slide.
template <class Visit> void forEachItemStretch(const CompiledSlideList& slides, Visit visit)
{
    const std::vector<CompiledSlideList::Run>& runs = slides.runs();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::vector<CompiledSlide>& own = runs[r]->slides;
        const int start = static_cast<int>(slides.runStart(r));
        if (own.empty()) {
            continue;
        }
        if (runs[r]->source) {
            visit(start, static_cast<int>(own.size()), own.front().serviceItemId);
            continue;
        }
        for (std::size_t i = 0; i < own.size(); ++i) {
            visit(start + static_cast<int>(i), 1, own[i].serviceItemId);
        }
    }
}

std::vector<Run> runsOf(const CompiledSlideList& slides, const QString& itemId)
{
    std::vector<Run> runs;
    forEachItemStretch(slides, [&](int start, int count, const QString& id) {
        if (id != itemId) {
            return;
        }
        if (!runs.empty() && runs.back().start + runs.back().count == start) {
            runs.back().count += count;
        } else {
            runs.push_back(Run{.start = start, .count = count});
        }
    });
    return runs;
}

/// The run that holds `index`, by its number among the runs of the id.
std::optional<std::size_t> runHolding(const std::vector<Run>& runs, int index)
{
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (index >= runs[r].start && index < runs[r].start + runs[r].count) {
            return r;
        }
    }
    return std::nullopt;
}

/// Where the slides of an item that is gone from `after` began in it: right after the nearest
/// item before it (in `before`) that `after` still has, else at the start.
int placeOfRemovedItem(const CompiledSlideList& before, int itemStart,
                       const CompiledSlideList& after)
{
    QHash<QString, int> lastInAfter;
    forEachItemStretch(after, [&](int start, int count, const QString& id) {
        lastInAfter.insert(id, start + count - 1);
    });
    // The items before the removed one, nearest first.
    std::vector<QString> earlier;
    forEachItemStretch(before, [&](int start, int, const QString& id) {
        if (start < itemStart) {
            earlier.push_back(id);
        }
    });
    for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
        const auto found = lastInAfter.constFind(*it);
        if (found != lastInAfter.constEnd()) {
            return found.value() + 1;
        }
    }
    return 0;
}

} // namespace

LiveSlideAnchor liveSlideAnchorAt(const CompiledSlideList& slides, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= slides.size()) {
        return LiveSlideAnchor{.index = index, .serviceItemId = std::nullopt, .slideOfItem = 0};
    }
    const QString& itemId = slides[static_cast<std::size_t>(index)].serviceItemId;
    int start = index;
    while (start > 0 && slides[static_cast<std::size_t>(start - 1)].serviceItemId == itemId) {
        --start;
    }
    return LiveSlideAnchor{.index = index, .serviceItemId = itemId, .slideOfItem = index - start};
}

LiveSlideAnchor reanchorLiveSlide(const LiveSlideAnchor& anchor, const CompiledSlideList& before,
                                  const CompiledSlideList& after)
{
    if (!anchor.serviceItemId) {
        return liveSlideAnchorAt(after, anchor.index);
    }
    const QString& itemId = *anchor.serviceItemId;
    const std::vector<Run> was = runsOf(before, itemId);
    const std::vector<Run> now = runsOf(after, itemId);
    const std::optional<std::size_t> run = runHolding(was, anchor.index);
    if (!now.empty()) {
        const Run& target = now[std::min(run.value_or(0), now.size() - 1)];
        const int slideOfItem = std::clamp(anchor.slideOfItem, 0, target.count - 1);
        return LiveSlideAnchor{
            .index = target.start + slideOfItem, .serviceItemId = itemId, .slideOfItem = slideOfItem};
    }
    if (after.empty()) {
        return LiveSlideAnchor{.index = 0, .serviceItemId = std::nullopt, .slideOfItem = 0};
    }
    const int itemStart = run ? was[*run].start : anchor.index - anchor.slideOfItem;
    const int place = placeOfRemovedItem(before, itemStart, after);
    return liveSlideAnchorAt(after, std::min(place, static_cast<int>(after.size()) - 1));
}

LiveSlidePosition::LiveSlidePosition(const reactive::Derived<Slides>& slides)
    : slides_(slides)
    , index_([this] { return follow(); })
{
}

void LiveSlidePosition::set(int index)
{
    // Resolved against the list as it is now: inside a batch that has just replaced the items,
    // that is the new list, which the caller's index counts in.
    const Slides slides = slides_.peek();
    anchor_ = liveSlideAnchorAt(*slides, index);
    anchoredIn_ = slides;
    requests_.set(requests_.peek() + 1);
}

int LiveSlidePosition::follow() const
{
    (void)requests_.get();
    const Slides slides = slides_.get();
    if (slides != anchoredIn_) {
        static const CompiledSlideList none;
        anchor_ = reanchorLiveSlide(anchor_, anchoredIn_ ? *anchoredIn_ : none, *slides);
        anchoredIn_ = slides;
    }
    return anchor_.index;
}

} // namespace vsp
