#pragma once

// The bounds of a service: how many items, slides, parts, stops and elements it may hold and how
// long each of its texts may be, one by one and all together. The readers of service files and
// autosaves refuse a service beyond them, and the studio refuses an edit that would pass them, so
// that the studio never writes a service it would then refuse to read. The bounds are generous
// for real services and keep what the windows show of a service within what they can lay out at
// once. The bounds of single lists multiply (10,000 items of 500 elements each), so the service
// as a whole has bounds of its own: every service they admit loads, compiles and is copied by
// an edit in a time and memory the studio can afford. The bounds of one-line texts, slide texts
// and hymn parts are model/RecordLimits', which hymn records share.

#include "hymns/SlideCounts.h"
#include "model/RecordLimits.h"
#include "model/ServiceOrderDocument.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vsp {

inline constexpr std::size_t kMaxServiceItems = 10'000;
inline constexpr std::size_t kMaxServiceSlides = 100'000;
/// Gradient stops of one style; the gradient editor adds none beyond it.
inline constexpr std::size_t kMaxGradientStops = 32;
/// Elements on one custom slide.
inline constexpr std::size_t kMaxSlideElements = 500;
/// Lines on one slide; the style editor offers 2 to 6.
inline constexpr int kMaxLinesPerSlide = 64;
/// Picture addresses, which may carry a picture of 64 MiB as a data URL (86 MiB as base64).
inline constexpr qsizetype kMaxPictureAddressChars = qsizetype(90) * 1024 * 1024;

// The service as a whole. A real service holds a few dozen items: some custom slides of a few
// elements, a dozen hymns of a dozen parts, a handful of styles of a few stops; the bounds leave
// a hundredfold margin and more.

/// Elements of all custom slides together (20 slides at the bound of one slide).
inline constexpr std::size_t kMaxServiceElements = 10'000;
/// Parts of all hymns together, offered and arranged (ten hymns at the bound of one hymn).
inline constexpr std::size_t kMaxServiceHymnParts = 20'000;
/// Footers of all hymns together.
inline constexpr std::size_t kMaxServiceFooters = 20'000;
/// Gradient stops of the service's style and of all item styles together: every one of 10,000
/// items may carry a style of the five stops a gradient rarely passes, beside the service's own
/// style at its bound (50,032).
inline constexpr std::size_t kMaxServiceGradientStops = 5 * kMaxServiceItems + kMaxGradientStops;
/// Characters of all texts together, one-line and slide texts, picture addresses aside (those
/// are bounded by the file's size): as many as one slide text may hold.
inline constexpr std::size_t kMaxServiceChars = std::size_t(kMaxServiceTextChars);

/// The first bound that `document` passes, as a phrase that completes "The service has …" and
/// names the bound ("too many items (10,001; at most 10,000)", "an item label too long
/// (1,048,576 characters; at most 1,000)", "too many custom slide elements altogether (500,000; at
/// most 10,000)"); none when it is within every bound. The bounds of single lists and texts come
/// first, then those of the service as a whole, slides last. Slides are counted as the readers
/// count them (slidesOfItem). Any thread.
std::optional<QString> serviceLimitBreach(const ServiceOrderDocument& document);
/// The same for the service of `settings` (its title, settings and styles) with `items` in place
/// of its own items, without building that document (the studio's check of every edit).
std::optional<QString> serviceLimitBreach(const ServiceOrderDocument& settings,
                                          const std::vector<ServiceItem>& items);

/// What one item counts towards the totals of its service, with the first bound of its own (a
/// list or a text of the item) that it passes; its slides are counted only within those bounds.
struct ServiceItemTally {
    std::optional<QString> breach{};
    std::size_t elements = 0;
    std::size_t parts = 0;
    std::size_t footers = 0;
    std::size_t stops = 0;
    std::size_t chars = 0;
    std::size_t slides = 0;
};
/// The tally of `item` in a service of `linesPerSlide` lines to a slide. Any thread.
ServiceItemTally tallyServiceItem(const ServiceItem& item, int linesPerSlide);
/// serviceLimitBreach of the service of `settings` with `itemCount` items whose tallies, in
/// order, are `tallies` (a list that stops at the first item with a breach of its own is enough).
std::optional<QString> breachOfTallies(const ServiceOrderDocument& settings, std::size_t itemCount,
                                       const std::vector<ServiceItemTally>& tallies);

/// The tallies of the items of the list last checked, so that the check of an edit walks only
/// the items it changed (matched by place, then by id) and adds up the kept counts of the rest.
/// Its answers are serviceLimitBreach's for the same service. One owner; any one thread.
class ServiceLimitTally {
public:
    /// serviceLimitBreach(settings, items); `items` becomes the list the next check starts from.
    std::optional<QString> breach(const ServiceOrderDocument& settings, const std::vector<ServiceItem>& items);

private:
    struct Counted {
        ServiceItem item;
        ServiceItemTally tally;
    };
    using Entry = std::shared_ptr<const Counted>;
    std::vector<Entry> entries_;
    /// The slide counts of entries_ are for this many lines to a slide.
    int linesPerSlide_ = 0;
};

/// Throws ServiceFileRefused ("The service has …") when `document` passes a bound. Any thread.
void checkServiceLimits(const ServiceOrderDocument& document);

} // namespace vsp
