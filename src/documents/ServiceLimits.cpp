/*
 * Measures a service against the bounds on its lists, its texts and its totals, and phrases the
 * first one it passes. A LimitCheck walks either one item or the service's own settings, and its
 * counts leave as a ServiceItemTally. breachOfTallies checks the settings, adds the tallies up and
 * compares the sums, so the one-time check and the incremental check end in the same comparison.
 * The incremental check keeps each tally beside a copy of the item it was counted from, and counts
 * an item again only when no kept copy equals it or the lines per slide have changed.
 */
#include "documents/ServiceLimits.h"

#include "documents/ServiceFileReader.h"
#include "hymns/SlideCounts.h"
#include "model/Overloaded.h"

#include <QHash>
#include <initializer_list>
#include <tuple>
#include <utility>

namespace vsp {

namespace {

/// Walks a document and keeps the first bound it passes.
class LimitCheck {
public:
    bool failed() const { return breach_.has_value(); }
    std::optional<QString> take() { return std::move(breach_); }

    // A breach already held is never overwritten, so the order of the calls along the walk decides
    // which bound is named.
    void count(const char* what, std::size_t n, std::size_t most)
    {
        if (!failed()) {
            breach_ = countLimitBreach(what, n, most);
        }
    }

    /// A text of the service; it counts towards the service's characters.
    void text(const char* what, const QString& value, qsizetype most)
    {
        // Added even after a breach. The sums of such a tally are not used, because
        // breachOfTallies returns its breach before adding anything.
        chars_ += std::size_t(value.size());
        bounded(what, value, most);
    }
    /// A picture address: its own bound only (the file's size bounds them all together).
    void picture(const char* what, const QString& value) { bounded(what, value, kMaxPictureAddressChars); }
    void line(const char* what, const QString& value) { text(what, value, kMaxServiceLineChars); }
    // Takes pointers because an initializer list of QString would hold copies. The strings must
    // outlive the call, as the members of the walked item do.
    void lines(const char* what, std::initializer_list<const QString*> values)
    {
        for (const QString* value : values) {
            line(what, *value);
        }
    }

    void linesPerSlide(int value)
    {
        // The cast below runs only for values above the bound, so a negative number never reaches
        // it.
        if (!failed() && value > kMaxLinesPerSlide) {
            breach_ = QStringLiteral("too many lines per slide (%1; at most %2)")
                          .arg(limitCount(std::uint64_t(value)), limitCount(kMaxLinesPerSlide));
        }
    }

    // Used for the service's own style and for an item's custom style alike, so both feed the same
    // count of stops. The background picture address has its own bound but adds nothing to the
    // characters.
    void style(const SlideStyle& s)
    {
        lines("a style colour", {&s.bgHex, &s.gradientStartHex, &s.gradientEndHex, &s.textColorHex});
        lines("a style setting", {&s.gradientRadialAlignment, &s.bgImageFit, &s.textAlignment});
        line("a font name", s.fontFamily);
        if (s.footerTextColorHex) {
            line("a style colour", *s.footerTextColorHex);
        }
        picture("a background picture address", s.bgImageUrl);
        count("gradient stops in one style", s.gradientStops.size(), kMaxGradientStops);
        stops_ += s.gradientStops.size();
        for (const GradientStopData& stop : s.gradientStops) {
            line("a gradient stop colour", stop.colorHex);
        }
        linesPerSlide(s.linesPerSlide);
    }

    // Works on any item struct that has these fields. Each branch of item() calls it first, so an
    // id, label or style beyond its bound is named ahead of the fields of that kind of item.
    template <class Common> void common(const Common& item)
    {
        line("an item id", item.uniqueId);
        line("an item label", item.label);
        text("an item's notes", item.notes, kMaxServiceTextChars);
        lines("a transition setting",
              {&item.transitionType, &item.transitionDirection, &item.transitionOrientation,
               &item.transitionInOut, &item.transitionSpeed});
        if (item.customSlideStyle) {
            style(*item.customSlideStyle);
        }
    }

    // The part's page pictures are not measured here; the slides they bring are counted by
    // slidesOfItem.
    void portion(const PortionItem& part)
    {
        line("a hymn part id", part.uniqueId);
        line("a hymn part label", part.label);
        text("a hymn part's lyrics", part.content, kMaxServiceTextChars);
        if (part.customFooter) {
            line("a footer", *part.customFooter);
        }
    }

    void element(const SlideElementData& element)
    {
        // There is no catch-all branch, so a new kind of element does not compile until its texts
        // are bounded here.
        std::visit(overloaded{
                       [&](const TextElementData& e) {
                           line("an element id", e.id);
                           text("an element's text", e.text, kMaxServiceTextChars);
                           lines("an element setting", {&e.textColorHex, &e.textAlignment});
                           if (e.fontFamily) {
                               line("a font name", *e.fontFamily);
                           }
                       },
                       [&](const ImageElementData& e) {
                           line("an element id", e.id);
                           picture("an element's picture address", e.imagePath);
                           line("an element setting", e.borderColorHex);
                       },
                   },
                   element);
    }

    // Adds to whatever was counted before, so a tally of one item alone needs a fresh LimitCheck,
    // as tallyServiceItem makes.
    void item(const ServiceItem& item)
    {
        std::visit(
            overloaded{
                [&](const ServiceHymnItem& hymn) {
                    common(hymn);
                    line("a hymn id", hymn.metadata.id);
                    line("a hymn number", hymn.metadata.number);
                    line("a hymnal id", hymn.metadata.hymnalId);
                    line("a hymn title", hymn.metadata.title);
                    line("a hymn view mode", hymn.viewMode);
                    // Offered and arranged parts are each held to the bound of one hymn, but both
                    // count towards the service: 600 offered and 900 arranged parts add 1,500 to
                    // the total.
                    count("parts in one hymn", hymn.supportedPortions.size(), kMaxHymnParts);
                    count("parts in one hymn", hymn.portions.size(), kMaxHymnParts);
                    parts_ += hymn.supportedPortions.size() + hymn.portions.size();
                    for (const PortionItem& part : hymn.supportedPortions) {
                        portion(part);
                    }
                    for (const PortionItem& part : hymn.portions) {
                        portion(part);
                    }
                    if (hymn.customFooters) {
                        count("footers in one hymn", std::size_t(hymn.customFooters->size()), kMaxHymnParts);
                        footers_ += std::size_t(hymn.customFooters->size());
                        // Iterators rather than a range-for, which over a Qt map yields only the
                        // values; the keys are texts of the service too.
                        for (auto it = hymn.customFooters->cbegin(); it != hymn.customFooters->cend(); ++it) {
                            line("a hymn part id", it.key());
                            line("a footer", it.value());
                        }
                    }
                },
                [&](const ServicePlaceholderHymnItem& placeholder) {
                    common(placeholder);
                    line("a placeholder title", placeholder.placeholderTitle);
                    line("a hymn view mode", placeholder.defaultViewMode);
                },
                [&](const ServiceTextItem& text) {
                    common(text);
                    // The lambda's parameter hides the member function of the same name, hence the
                    // explicit this.
                    this->text("a slide text", text.content, kMaxServiceTextChars);
                    for (const std::optional<QString>* colour :
                         {&text.customBgColorHex, &text.customGradientStartHex, &text.customGradientEndHex}) {
                        if (*colour) {
                            line("a slide colour", **colour);
                        }
                    }
                    if (text.customElements) {
                        count("elements on one slide", text.customElements->size(), kMaxSlideElements);
                        elements_ += text.customElements->size();
                        for (const SlideElementData& e : *text.customElements) {
                            element(e);
                        }
                    }
                },
                [&](const ServiceBlankItem& blank) {
                    common(blank);
                    this->text("a slide text", blank.content, kMaxServiceTextChars);
                },
                [&](const ServiceImageItem& image) {
                    common(image);
                    picture("a picture address", image.imageUrl);
                    this->text("a picture caption", image.caption, kMaxServiceTextChars);
                },
            },
            item);
    }

    /// The service's own texts and style, with the count of its items.
    void settings(const ServiceOrderDocument& d, std::size_t itemCount)
    {
        // The count comes from the caller and not from d.items, because d may lend only its
        // settings while another list stands in for its items.
        count("items", itemCount, kMaxServiceItems);
        line("a service title", d.title);
        lines("a service setting",
              {&d.globalDefaultViewMode, &d.globalDefaultTransitionType, &d.globalDefaultTransitionDirection,
               &d.globalDefaultTransitionOrientation, &d.globalDefaultTransitionInOut,
               &d.globalDefaultTransitionSpeed});
        line("a service setting", d.sheetMusicStyle.objectFit);
        style(d.slideStyle);
    }

    /// What the walk has counted so far, as one item's share of the totals.
    ServiceItemTally tally() const
    {
        // The slides stay at zero here; tallyServiceItem fills them in once the item has passed
        // its own bounds.
        return ServiceItemTally{.breach = breach_,
                                .elements = elements_,
                                .parts = parts_,
                                .footers = footers_,
                                .stops = stops_,
                                .chars = chars_};
    }

private:
    void bounded(const char* what, const QString& value, qsizetype most)
    {
        if (!failed()) {
            breach_ = textLimitBreach(what, value, most);
        }
    }

    // Empty as long as every bound checked so far holds.
    std::optional<QString> breach_;
    // The service's totals, counted along the walk.
    std::size_t elements_ = 0;
    std::size_t parts_ = 0;
    std::size_t footers_ = 0;
    std::size_t stops_ = 0;
    std::size_t chars_ = 0;
};

} // namespace

// Names a breach in a fixed order: the settings, then the items in their order, then the totals.
// The item count is passed separately because the list of tallies may be shorter than the list of
// items.
std::optional<QString> breachOfTallies(const ServiceOrderDocument& settings, std::size_t itemCount,
                                       const std::vector<ServiceItemTally>& tallies)
{
    LimitCheck check;
    check.settings(settings, itemCount);
    const ServiceItemTally own = check.tally();
    if (own.breach) {
        return own.breach;
    }
    // Starting from the settings' own tally makes the title and the stops of the service's style
    // count too: 10,000 items of 5 stops and a service style of 32 give 50,032, just within the
    // bound.
    ServiceItemTally total = own;
    for (const ServiceItemTally& tally : tallies) {
        // A list cut short at its first breach returns here, so incomplete sums are never compared
        // with the totals below.
        if (tally.breach) {
            return tally.breach;
        }
        total.elements += tally.elements;
        total.parts += tally.parts;
        total.footers += tally.footers;
        total.stops += tally.stops;
        total.chars += tally.chars;
        total.slides += tally.slides;
    }
    // Catches what the single bounds let through: 21 custom slides of 500 elements each pass one
    // by one, but their 10,500 elements exceed 10,000. The tuples must all have the same type, so
    // each bound here has to be a std::size_t.
    for (const auto& [what, n, most] : {
             std::tuple("custom slide elements altogether", total.elements, kMaxServiceElements),
             std::tuple("hymn parts altogether", total.parts, kMaxServiceHymnParts),
             std::tuple("hymn footers altogether", total.footers, kMaxServiceFooters),
             std::tuple("gradient stops altogether", total.stops, kMaxServiceGradientStops),
             std::tuple("characters of text altogether", total.chars, kMaxServiceChars),
             std::tuple("slides", total.slides, kMaxServiceSlides),
         }) {
        if (std::optional<QString> breach = countLimitBreach(what, n, most)) {
            return breach;
        }
    }
    return std::nullopt;
}

std::optional<QString> serviceLimitBreach(const ServiceOrderDocument& document)
{
    return serviceLimitBreach(document, document.items);
}

std::optional<QString> serviceLimitBreach(const ServiceOrderDocument& settings,
                                          const std::vector<ServiceItem>& items)
{
    std::vector<ServiceItemTally> tallies;
    tallies.reserve(items.size());
    for (const ServiceItem& item : items) {
        tallies.push_back(tallyServiceItem(item, settings.slideStyle.linesPerSlide));
        if (tallies.back().breach) {
            break; // the first breach in the service's order is the one named
        }
    }
    // The items were tallied first, yet a breach in the settings is still the one named, because
    // breachOfTallies looks at them before any tally.
    return breachOfTallies(settings, items.size(), tallies);
}

ServiceItemTally tallyServiceItem(const ServiceItem& item, int linesPerSlide)
{
    LimitCheck check;
    check.item(item);
    ServiceItemTally tally = check.tally();
    // Counting slides goes through the item's texts again, so it is left out for an item that is
    // refused anyway.
    if (!tally.breach) {
        tally.slides = slidesOfItem(item, linesPerSlide);
    }
    return tally;
}

std::optional<QString> ServiceLimitTally::breach(const ServiceOrderDocument& settings,
                                                 const std::vector<ServiceItem>& items)
{
    const int linesPerSlide = settings.slideStyle.linesPerSlide;
    std::vector<Entry> before;
    // Slide counts depend on the lines per slide, so after a change of that setting nothing is
    // reused and every item is counted again.
    if (linesPerSlide == linesPerSlide_) {
        before = std::move(entries_);
    }
    linesPerSlide_ = linesPerSlide;
    // Compares the whole item and not just its id, since an edit changes the content and keeps the
    // id.
    const auto holds = [](const Entry& entry, const ServiceItem& item) { return entry->item == item; };

    std::vector<Entry> entries(items.size());
    const std::size_t n = items.size();
    const std::size_t m = before.size();
    // An edit changes one item, or moves, adds or removes a few: the items before and after the
    // change are matched in place, and only the stretch between is looked up by id.
    std::size_t head = 0;
    // With A B C D before and A X C D now, the head matches A and the tail matches C and D, so
    // only X is left to look up and count.
    while (head < n && head < m && holds(before[head], items[head])) {
        entries[head] = before[head];
        ++head;
    }
    std::size_t tail = 0;
    // Measuring against n - head and m - head keeps the tail from claiming an entry the head
    // already matched: for A A before and A now, the head takes one and the tail stops at zero.
    while (tail < n - head && tail < m - head && holds(before[m - 1 - tail], items[n - 1 - tail])) {
        entries[n - 1 - tail] = before[m - 1 - tail];
        ++tail;
    }
    QHash<QString, std::size_t> beforeById;
    // If two items share an id, the later one replaces the earlier in the hash. That costs at most
    // a recount, because a hit is used only when the whole item is equal.
    for (std::size_t j = head; j < m - tail; ++j) {
        beforeById.insert(itemUniqueId(before[j]->item), j);
    }
    for (std::size_t i = head; i < n - tail; ++i) {
        const auto found = beforeById.constFind(itemUniqueId(items[i]));
        // Finds items that moved: from A B C D to A C B D, both B and C are found by id and keep
        // their tallies.
        if (found != beforeById.cend() && holds(before[*found], items[i])) {
            entries[i] = before[*found];
        } else {
            entries[i] = std::make_shared<const Counted>(
                Counted{.item = items[i], .tally = tallyServiceItem(items[i], linesPerSlide)});
        }
    }
    // Kept whatever the answer will be, so after a refused edit the next check starts from the
    // refused list and recounts just what differs from it.
    entries_ = std::move(entries);

    std::vector<ServiceItemTally> tallies;
    tallies.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        tallies.push_back(entry->tally);
    }
    return breachOfTallies(settings, items.size(), tallies);
}

void checkServiceLimits(const ServiceOrderDocument& document)
{
    if (const std::optional<QString> breach = serviceLimitBreach(document)) {
        // The message is stored as UTF-8, which the callers that show it decode with
        // QString::fromUtf8.
        throw ServiceFileRefused((QStringLiteral("The service has ") + *breach).toStdString());
    }
}

} // namespace vsp
