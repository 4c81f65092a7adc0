#pragma once

// The position of the active slide, held by the slide it shows. An edit of the service compiles
// a new slide list in which the same index may be another slide; the audience, the console, the
// remote's phones and the editor's current item must stay on what they show. So the position
// remembers the item of its slide and the slide's place among that item's slides, and its index
// is worked out again from those whenever the compiled list changes.

#include "model/CompiledSlide.h"
#include "model/CompiledSlideList.h"
#include "model/Reactive.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vsp {

/// A slide of a compiled list by what it shows.
struct LiveSlideAnchor {
    /// Its position in the list it was found in.
    int index = 0;
    /// uniqueId of the slide's service item; none when `index` named no slide of the list (an
    /// empty service, an index past the end), and then the index is kept as it was given.
    std::optional<QString> serviceItemId{};
    /// 0-based position of the slide among the slides of its item.
    int slideOfItem = 0;
    friend bool operator==(const LiveSlideAnchor&, const LiveSlideAnchor&) = default;
};

/// The slide at `index` of `slides`.
LiveSlideAnchor liveSlideAnchorAt(const CompiledSlideList& slides, int index);

/// Where the slide `anchor` names (found in `before`) is in `after`, a newer compiled list of the
/// service:
/// - its item is still there: the same place among that item's slides, clamped to their new count
///   (an edit of the item's own parts keeps the slide number when it can);
/// - its item is gone: the slide that took its place, the first after the nearest earlier item
///   that is still there (the next item's first slide; the last slide when nothing follows);
/// - it named no slide: the same index, now with the slide it names, if any.
LiveSlideAnchor reanchorLiveSlide(const LiveSlideAnchor& anchor, const CompiledSlideList& before,
                                  const CompiledSlideList& after);

/// The active slide's index, read and written like a reactive integer: set() names a slide of
/// the compiled list as it is now; get() gives where that slide is in the list as it is when read.
/// Readers that read the slides and the index in one run always see the two agree.
///
/// UI thread only, like every reactive value.
class LiveSlidePosition {
public:
    using Slides = std::shared_ptr<const CompiledSlideList>;

    /// `slides` is the studio's compiled list; it must outlive the position. Nothing is read
    /// from it here: it may be built after the position.
    explicit LiveSlidePosition(const reactive::Derived<Slides>& slides);
    LiveSlidePosition(const LiveSlidePosition&) = delete;
    LiveSlidePosition& operator=(const LiveSlidePosition&) = delete;

    /// Tracked read of the index. The reference stays valid until the next change.
    const int& get() const { return index_.get(); }
    const int& operator()() const { return get(); }
    /// Untracked read.
    const int& peek() const { return index_.peek(); }
    /// Makes the slide at `index` of the compiled list the active one. An index that names no
    /// slide (negative, past the end) is kept as it is, as readers clamp it.
    void set(int index);

private:
    int follow() const;

    const reactive::Derived<Slides>& slides_;
    /// Bumped by set(): wakes the index's readers.
    reactive::Value<std::uint64_t> requests_{0};
    // What the index was last worked out from. Written only by set() and by the index's own
    // computation, which runs once per change of the slides or of a request.
    mutable LiveSlideAnchor anchor_{};
    mutable Slides anchoredIn_{};
    reactive::Derived<int> index_;
};

} // namespace vsp
