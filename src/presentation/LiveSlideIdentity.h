#pragma once

// Which slide a snapshot's live slide is, apart from where the list puts it. An edit of the
// service while it is presented (an earlier item removed, an item moved or inserted before) keeps
// the audience on its slide but gives it another index; the presentation windows compare slides
// by this so that such an edit neither replays a transition nor refills the notes being typed.

#include "model/RemotePresentationState.h"

#include <QString>
#include <optional>

namespace vsp {

/// The item, the part and the slide's place in the part.
struct LiveSlideIdentity {
    QString serviceItemId;
    std::optional<QString> portionUniqueId;
    QString portionName;
    int slideIdx = 1;
    friend bool operator==(const LiveSlideIdentity&, const LiveSlideIdentity&) = default;
};

/// None for a slide without an item id (a snapshot that does not carry one): only its index
/// names it then.
inline std::optional<LiveSlideIdentity> liveSlideIdentity(const std::optional<RemoteSlideData>& slide)
{
    if (!slide || slide->serviceItemId.isEmpty()) {
        return std::nullopt;
    }
    return LiveSlideIdentity{.serviceItemId = slide->serviceItemId,
                             .portionUniqueId = slide->portionUniqueId,
                             .portionName = slide->portionName,
                             .slideIdx = slide->slideIdx};
}

/// True when both are the same slide of the same item, wherever each list put it.
inline bool isSameLiveSlide(const std::optional<RemoteSlideData>& a, const std::optional<RemoteSlideData>& b)
{
    const std::optional<LiveSlideIdentity> identity = liveSlideIdentity(a);
    return identity.has_value() && identity == liveSlideIdentity(b);
}

} // namespace vsp
