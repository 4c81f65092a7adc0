#include "hymns/SlideCompiler.h"

#include "accounts/AccountState.h"
#include "diagnostics/TelemetryService.h"
#include "hymns/HymnValidation.h"
#include "hymns/LyricLines.h"
#include "hymns/TextSpace.h"
#include "model/Clock.h"

#include <algorithm>
#include <cstdint>
#include <QHash>
#include <optional>
#include <type_traits>
#include <utility>

#ifndef VSP_PUBLISHER_WEB_URL
#define VSP_PUBLISHER_WEB_URL ""
#endif

namespace vsp {
namespace {

using namespace lyrics;

// Five seconds, in the microseconds that clock::nowMicros counts.
constexpr std::int64_t spanIntervalMicros = 5'000'000;

// lastSpanAt stays empty until the first span, so the first compile is never throttled.
// throttledCount gathers the calls skipped since then and goes out with the next span.
struct SpanThrottle {
    std::optional<std::int64_t> lastSpanAt;
    int throttledCount = 0;
};

/// Per thread: what a test asks about is whether the UI thread compiled.
std::uint64_t& compileCount()
{
    thread_local std::uint64_t count = 0;
    return count;
}

SpanThrottle& spanThrottle()
{
    static SpanThrottle throttle;
    return throttle;
}

// Returns an empty SpanEnd when the call is throttled, which endCompileSpan accepts. With a span
// at 0 s, calls at 1 s and 2 s are only counted, and a call at 6 s opens a span with
// compile.throttled_count 2.
SpanEnd startThrottledSpan(const SlideCompileOptions& options, std::size_t itemCount)
{
    SpanThrottle& throttle = spanThrottle();
    const std::int64_t now = clock::nowMicros();
    if (throttle.lastSpanAt && now - *throttle.lastSpanAt < spanIntervalMicros) {
        ++throttle.throttledCount;
        return {};
    }
    throttle.lastSpanAt = now;
    const int throttled = std::exchange(throttle.throttledCount, 0);
    Json attributes = Json::object();
    attributes["service.item_count"] = itemCount;
    if (throttled > 0) {
        attributes["compile.throttled_count"] = throttled;
    }
    if (options.startSpan) {
        return options.startSpan(QStringLiteral("slide.compile"), attributes);
    }
    // The handle is captured by value, because the returned function ends the span long after this
    // call has returned.
    const TelemetrySpanHandle span =
        telemetryService().startSpan(QStringLiteral("slide.compile"), attributes);
    return [span](const Json& extra) { span.end(extra); };
}

void endCompileSpan(const SpanEnd& endSpan, std::size_t slideCount)
{
    if (endSpan) {
        Json extra = Json::object();
        extra["slide.count"] = slideCount;
        endSpan(extra);
    }
}

/// The display lines of `text` as compileLyricsIntoLines gives them, at most `limit` of them
/// (a negative limit: all), as views into `text`: a slide copies only its own lines, once.
QList<QStringView> lyricLines(QStringView text, qsizetype limit)
{
    QList<QStringView> lines;
    forEachLyricLine(text, [&lines, limit](QStringView line) {
        // Reaching the limit stops the collecting but not the visiting, since the visitor has no
        // way to end the walk. The views kept are valid only while the text behind them lives.
        if (limit < 0 || lines.size() < limit) {
            lines.append(line);
        }
    });
    return lines;
}

int effectiveLinesPerSlide(const SlideStyle& style)
{
    // A stored style may hold 0 or less; chunking must still advance.
    return std::max(1, style.linesPerSlide);
}

// Needs a count of at least 1 and a range inside the list. The reserve covers the text and the
// breaks between lines: lines of 10, 20 and 5 characters need 35 + 2 = 37.
QString joinLines(const QList<QStringView>& lines, qsizetype from, qsizetype count)
{
    QString text;
    qsizetype size = count - 1;
    for (qsizetype i = from; i < from + count; ++i) {
        size += lines[i].size();
    }
    text.reserve(size);
    for (qsizetype i = from; i < from + count; ++i) {
        if (i > from) {
            text += u'\n';
        }
        text += lines[i];
    }
    return text;
}

// Lets an empty footer entry mean "no footer": the callers return this result at once, so an empty
// entry also blocks the rules that come after it.
std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

/// The slide every slide of `item` starts from: its notes, transition and advance settings,
/// and its style.
template <class Item> CompiledSlide baseSlide(const Item& item, const SlideStyle& style)
{
    // Leaves uniqueId unset, so each compile overload has to fill it in before the slide is
    // appended. The view mode "custom" stands for blank, image and text items; the hymn and
    // placeholder overloads replace it.
    return CompiledSlide{
        .serviceItemId = item.uniqueId,
        .label = item.label,
        .slideStyle = style,
        .notes = item.notes,
        .transitionType = item.transitionType,
        .transitionDirection = item.transitionDirection,
        .transitionOrientation = item.transitionOrientation,
        .transitionInOut = item.transitionInOut,
        .transitionThroughBlack = item.transitionThroughBlack,
        .transitionSpeed = item.transitionSpeed,
        .advanceOnClick = item.advanceOnClick,
        .advanceOnTime = item.advanceOnTime,
        .advanceTimeSec = item.advanceTimeSec,
        .viewMode = QStringLiteral("custom"),
    };
}

// A set of ids in the options wins over the account passed there, and that wins over the global
// account state. Compiling and the reuse check in compileSlideList both ask here, so they judge a
// hymn by the same source.
bool purchasedUnder(const SlideCompileOptions& options, const QString& hymnId)
{
    if (options.purchasedIds) {
        return AccountState::isPurchasedIn(*options.purchasedIds, hymnId);
    }
    return (options.accounts != nullptr ? *options.accounts : accountState()).isPurchased(hymnId);
}

// Holds references to the style, the options and the output vector, so all three must outlive it.
// It only appends, which lets one instance run through all the items of a service.
class Compiler {
public:
    /// Stops once `out` holds `limit` slides (a negative limit: never).
    Compiler(const SlideStyle& globalStyle, const SlideCompileOptions& options,
             std::vector<CompiledSlide>& out, qsizetype limit = -1)
        : globalStyle_(globalStyle)
        , options_(options)
        , out_(out)
        , limit_(limit)
    {
    }

    void compile(const ServiceBlankItem& item)
    {
        CompiledSlide slide =
            baseSlide(item, item.customSlideStyle ? *item.customSlideStyle : blankStyle(item));
        // An item that gives exactly one slide lends it its own id; kinds that can give several
        // add a suffix to keep the slide ids apart.
        slide.uniqueId = item.uniqueId;
        slide.text = item.content;
        out_.push_back(std::move(slide));
    }

    void compile(const ServiceImageItem& item)
    {
        CompiledSlide slide = baseSlide(item, styleOf(item));
        slide.uniqueId = item.uniqueId;
        slide.text = item.caption;
        slide.customBgImageUrl = item.imageUrl;
        out_.push_back(std::move(slide));
    }

    void compile(const ServiceTextItem& item)
    {
        const SlideStyle& style = styleOf(item);
        CompiledSlide base = baseSlide(item, style);
        base.customBgColorHex = item.customBgColorHex;
        base.customGradientStartHex = item.customGradientStartHex;
        base.customGradientEndHex = item.customGradientEndHex;

        // Free-form elements take the place of the text: the item becomes a single slide and its
        // content is not broken into lines.
        if (item.customElements && !item.customElements->empty()) {
            base.uniqueId = item.uniqueId + QLatin1String("_0");
            base.elements = item.customElements;
            out_.push_back(std::move(base));
            return;
        }
        const qsizetype perSlide = effectiveLinesPerSlide(style);
        const QList<QStringView> lines = lyricLines(item.content, lineLimit(perSlide));
        // Content without a visible line still yields one slide, so the item does not vanish from
        // the presentation.
        if (lines.isEmpty()) {
            base.uniqueId = item.uniqueId + QLatin1String("_0");
            base.text = item.content;
            out_.push_back(std::move(base));
            return;
        }
        const int total = static_cast<int>((lines.size() + perSlide - 1) / perSlide);
        for (int n = 0; n < total; ++n) {
            CompiledSlide slide = base;
            slide.uniqueId = item.uniqueId + u'_' + QString::number(n);
            const qsizetype from = n * perSlide;
            slide.text = joinLines(lines, from, std::min(perSlide, lines.size() - from));
            slide.slideIdx = n + 1;
            slide.totalSlides = total;
            out_.push_back(std::move(slide));
        }
    }

    void compile(const ServicePlaceholderHymnItem& item)
    {
        CompiledSlide slide = baseSlide(item, styleOf(item));
        slide.uniqueId = item.uniqueId + QLatin1String("_placeholder_0");
        // The label baseSlide copied is empty in this case, so the placeholder's title stands in
        // for it.
        if (item.label.isEmpty()) {
            slide.label = item.placeholderTitle;
        }
        slide.text = item.placeholderTitle + QLatin1String("\n(Select Hymn)");
        slide.isTitle = true;
        slide.viewMode = QStringLiteral("lyrics");
        slide.portionUniqueId = QStringLiteral("placeholder");
        out_.push_back(std::move(slide));
    }

    // Goes through the enabled portions in order. Each becomes one title slide, a slide per page
    // picture, or a slide per chunk of lyrics; a portion with nothing to split still gives one
    // slide.
    void compile(const ServiceHymnItem& item)
    {
        const HymnMetadata& hymn = item.metadata;
        const bool purchased = isPurchased(hymn.id);
        // A hymn that is not purchased is shown as lyrics whatever the item asks for, which keeps
        // it out of the picture branch below. The title branch tests the purchase itself before it
        // attaches a picture.
        const QString viewMode = purchased ? item.viewMode : QStringLiteral("lyrics");

        // Pointers into item.portions, kept in step with labels: index k means the same portion in
        // both and is also the key into the calculated footers. A disabled portion must be left
        // out of both, or footers would land on the wrong part.
        std::vector<const PortionItem*> parts;
        QStringList labels;
        for (const PortionItem& part : item.portions) {
            if (part.isEnabled) {
                parts.push_back(&part);
                labels.append(part.label);
            }
        }
        // Such a hymn adds no slide at all, so a service made only of such hymns has no closing
        // slide either.
        if (parts.empty()) {
            return;
        }
        const QMap<int, QString> footers = calculateHymnFooters(labels);
        const SlideStyle& style = styleOf(item);
        const int perSlide = effectiveLinesPerSlide(style);
        const QString partLabelPrefix = hymn.number + QLatin1String(": ");

        CompiledSlide base = baseSlide(item, style);
        base.hymnNumber = hymn.number;
        base.hymnalTitle = hymn.title;

        // Outside a per-slide entry: the part's own footer, the item's entry for the part, or
        // the calculated footer, only on the part's last slide.
        const auto partFooter = [&](const PortionItem& part, int k,
                                    bool isLastSlide) -> std::optional<QString> {
            if (!isLastSlide) {
                return std::nullopt;
            }
            if (part.customFooter) {
                // An own footer that is present but empty ends the search here with no footer; the
                // item's entry and the calculated footer are not consulted.
                return nonEmpty(*part.customFooter);
            }
            if (item.customFooters) {
                const auto it = item.customFooters->constFind(part.uniqueId);
                if (it != item.customFooters->cend()) {
                    return nonEmpty(*it);
                }
            }
            if (item.showFooters) {
                const auto it = footers.constFind(k);
                if (it != footers.cend()) {
                    return *it;
                }
            }
            return std::nullopt;
        };
        // A per-slide entry of the item overrides every other rule.
        const auto slideFooter = [&](const QString& slideId, std::optional<QString> fallback) {
            // Slide ids and portion ids are keys of the same customFooters map. The suffixes set
            // below, such as "_img_0" or "_lyric_2", are therefore part of the lookup key, and
            // changing them would detach stored footers.
            if (item.customFooters) {
                const auto it = item.customFooters->constFind(slideId);
                if (it != item.customFooters->cend()) {
                    return nonEmpty(*it);
                }
            }
            return fallback;
        };

        // The limit is tested here and again in the slide loops, since one portion can give many
        // slides.
        for (int k = 0; k < static_cast<int>(parts.size()) && !full(); ++k) {
            const PortionItem& part = *parts[static_cast<std::size_t>(k)];
            CompiledSlide partBase = base;
            partBase.portionUniqueId = part.uniqueId;

            if (part.isTitle) {
                CompiledSlide slide = std::move(partBase);
                slide.uniqueId = part.uniqueId + QLatin1String("_title");
                slide.label = hymn.number + QStringLiteral(" \u2022 ") + hymn.title;
                slide.text = part.content;
                slide.isTitle = true;
                slide.viewMode = viewMode;
                if (purchased && !part.assets.isEmpty()) {
                    slide.imageBytes = part.assets.front();
                }
                // A title does not go through partFooter: only a per-slide entry or the part's own
                // footer can apply, never a calculated one.
                slide.footerText = slideFooter(slide.uniqueId, part.customFooter);
                out_.push_back(std::move(slide));
                continue;
            }

            partBase.label = partLabelPrefix + part.label;
            if (viewMode == QLatin1String("images")) {
                const int count = static_cast<int>(part.assets.size());
                // Picture mode without any picture falls back to the lyrics, put whole on one
                // slide rather than split into chunks. As the part's only slide it counts as its
                // last and may carry the part's footer.
                if (count == 0) {
                    CompiledSlide slide = std::move(partBase);
                    slide.uniqueId = part.uniqueId + QLatin1String("_fallback");
                    slide.text = part.content;
                    slide.viewMode = QStringLiteral("lyrics");
                    slide.footerText = slideFooter(slide.uniqueId, partFooter(part, k, true));
                    out_.push_back(std::move(slide));
                    continue;
                }
                // The notice goes on page pictures of the listed hymnals only, and not where the
                // part says its pictures already carry branding.
                const bool branded = !part.embeddedBranding && isTlmOrCnmProviderHymn(hymn);
                partBase.viewMode = QStringLiteral("images");
                if (branded) {
                    partBase.brandingNoticeText = brandingNoticeText();
                }
                const bool hasPdf = !part.pdfBytes.isEmpty();
                for (int n = 0; n < count && !full(); ++n) {
                    CompiledSlide slide = partBase;
                    slide.uniqueId = part.uniqueId + QLatin1String("_img_") + QString::number(n);
                    slide.imageBytes = part.assets[n];
                    slide.slideIdx = n + 1;
                    slide.totalSlides = count;
                    // Picture n is paired with page n of the part's PDF, so both must be in the
                    // same page order. The page index counts from 0 while slideIdx counts from 1:
                    // the first picture has pdfPageIndex 0 and slideIdx 1.
                    if (hasPdf) {
                        slide.pdfBytes = part.pdfBytes;
                        slide.pdfPageIndex = n;
                    }
                    slide.footerText = slideFooter(slide.uniqueId, partFooter(part, k, n == count - 1));
                    out_.push_back(std::move(slide));
                }
                continue;
            }

            // Lyrics: stanza by stanza, so one slide never mixes two stanzas.
            partBase.viewMode = QStringLiteral("lyrics");
            // All chunks are gathered before any slide is made, because totalSlides and the footer
            // on the last slide need the final count. Two stanzas of 3 lines at 2 a slide give 2 +
            // 2 = 4 chunks, where 6 lines run together would give 3.
            std::vector<QString> chunks;
            forEachStanza(part.content, [&](QStringView stanza) {
                // out_ does not grow while the chunks are gathered, so the line limit is the same
                // for every stanza of the part.
                const QList<QStringView> lines = lyricLines(stanza, lineLimit(perSlide));
                for (qsizetype from = 0; from < lines.size(); from += perSlide) {
                    chunks.push_back(
                        joinLines(lines, from, std::min<qsizetype>(perSlide, lines.size() - from)));
                }
            });
            // Lyrics that are blank still give the part one slide, with its label and footer.
            if (chunks.empty()) {
                CompiledSlide slide = std::move(partBase);
                slide.uniqueId = part.uniqueId + QLatin1String("_lyric_0");
                slide.text = part.content;
                slide.footerText = slideFooter(slide.uniqueId, partFooter(part, k, true));
                out_.push_back(std::move(slide));
                continue;
            }
            const int count = static_cast<int>(chunks.size());
            for (int n = 0; n < count && !full(); ++n) {
                CompiledSlide slide = partBase;
                slide.uniqueId = part.uniqueId + QLatin1String("_lyric_") + QString::number(n);
                // Each chunk is used by one slide only, so its text can be moved out.
                slide.text = std::move(chunks[static_cast<std::size_t>(n)]);
                slide.slideIdx = n + 1;
                slide.totalSlides = count;
                slide.footerText = slideFooter(slide.uniqueId, partFooter(part, k, n == count - 1));
                out_.push_back(std::move(slide));
            }
        }
    }

private:
    bool full() const { return limit_ >= 0 && qsizetype(out_.size()) >= limit_; }

    /// The lines enough for the slides still wanted; -1 without a limit.
    qsizetype lineLimit(qsizetype perSlide) const
    {
        // With a limit of 1, an empty output and 4 lines a slide, 4 lines are enough. The floor of
        // 0 matters because a negative result would be read as "no limit" by lyricLines.
        return limit_ < 0 ? -1 : perSlide * std::max<qsizetype>(0, limit_ - qsizetype(out_.size()));
    }

    bool isPurchased(const QString& hymnId) const { return purchasedUnder(options_, hymnId); }

    // Returns a reference into the item or to the service's style; the style is copied only when
    // baseSlide builds a slide.
    template <class Item> const SlideStyle& styleOf(const Item& item) const
    {
        return item.customSlideStyle ? *item.customSlideStyle : globalStyle_;
    }

    SlideStyle blankStyle(const ServiceBlankItem& item) const
    {
        // Starts from the service's style so that only background and text colour change. White
        // blanks get black text and the others white, so the item's content stays readable.
        SlideStyle style = globalStyle_;
        style.bgType = BackgroundType::solid;
        style.bgHex = item.isWhite() ? QStringLiteral("FFFFFF") : QStringLiteral("000000");
        style.textColorHex = item.isWhite() ? QStringLiteral("000000") : QStringLiteral("FFFFFF");
        return style;
    }

    const SlideStyle& globalStyle_;
    const SlideCompileOptions& options_;
    std::vector<CompiledSlide>& out_;
    qsizetype limit_;
};

CompiledSlide closingSlide()
{
    return CompiledSlide{
        .uniqueId = QStringLiteral("presentation_end_blackout"),
        .serviceItemId = QStringLiteral("system_blackout_end"),
        .label = QStringLiteral("End of Presentation"),
        .slideStyle = resolveCompiledSlideStyle(std::nullopt, /*isBlack=*/true),
        .viewMode = QStringLiteral("lyrics"),
    };
}

/// The closing slide is the same in every list: one run serves them all.
const CompiledSlideList::Run& closingRun()
{
    // Built without a source item; compileSlideList relies on that to tell this run from the runs
    // of items.
    static const CompiledSlideList::Run run =
        std::make_shared<const CompiledItemSlides>(CompiledItemSlides{.slides = {closingSlide()}});
    return run;
}

// Compiles one item on its own and records beside the slides what they were made from: the item,
// whether the service's style was read, and the purchase state of a hymn. compileSlideList
// compares these later to decide whether the run can be kept.
CompiledSlideList::Run compileItemRun(const ServiceItem& item, const SlideStyle& globalStyle,
                                      const SlideCompileOptions& options)
{
    CompiledItemSlides run;
    Compiler compiler(globalStyle, options, run.slides);
    std::visit([&](const auto& kind) { compiler.compile(kind); }, item);
    run.readsServiceStyle = std::visit(
        [](const auto& kind) {
            if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, ServiceBlankItem>) {
                return true; // a blank takes the service's font and lines with its own colours
            } else {
                // An item with a style of its own ignores the service's, so its run survives a
                // change of the service style.
                return !kind.customSlideStyle.has_value();
            }
        },
        item);
    if (const auto* hymn = std::get_if<ServiceHymnItem>(&item)) {
        run.purchased = purchasedUnder(options, hymn->metadata.id);
    }
    run.source = item;
    return std::make_shared<const CompiledItemSlides>(std::move(run));
}

} // namespace

std::vector<CompiledSlide> compilePresentationSlides(const std::vector<ServiceItem>& items,
                                                     const SlideStyle& globalStyle,
                                                     const SlideCompileOptions& options)
{
    ++compileCount();
    const SpanEnd endSpan = options.withoutSpan ? SpanEnd() : startThrottledSpan(options, items.size());
    // Room for every slide at once: a slide is a kilobyte, and growing a list of 100,000 of them
    // step by step moves it and touches fresh memory again at every step.
    std::size_t expected = 1;
    for (const ServiceItem& item : items) {
        // The sum only sizes the reservation, and the initial 1 is room for the closing slide. A
        // wrong estimate would cost memory or a reallocation, not slides.
        expected += slidesOfItem(item, globalStyle.linesPerSlide);
    }
    std::vector<CompiledSlide> slides;
    slides.reserve(expected);
    Compiler compiler(globalStyle, options, slides);
    for (const ServiceItem& item : items) {
        std::visit([&](const auto& kind) { compiler.compile(kind); }, item);
    }
    if (!slides.empty()) {
        slides.push_back(closingSlide());
    }
    endCompileSpan(endSpan, slides.size());
    return slides;
}

// Gives one run per item, in item order, and then the closing run. Runs of the previous list are
// shared rather than copied wherever holds accepts them; without a previous list every item is
// compiled.
CompiledSlideList compileSlideList(const std::vector<ServiceItem>& items, const SlideStyle& globalStyle,
                                   const SlideCompileOptions& options, const CompiledSlideList* previous)
{
    std::vector<CompiledSlideList::Run> before;
    if (previous != nullptr) {
        for (const CompiledSlideList::Run& run : previous->runs()) {
            // Drops the closing run, which has no source, so that before lines up with the old
            // items and holds can dereference source.
            if (run->source) {
                before.push_back(run);
            }
        }
    }
    const bool sameServiceStyle = previous != nullptr && previous->serviceStyle() == globalStyle;
    // A run is reusable when the service style it read is unchanged, its item is equal and the
    // purchase state is the same. The purchase is compared apart because it comes from the
    // account, not from the item: buying a hymn must recompile it although the item did not
    // change.
    const auto holds = [&](const CompiledSlideList::Run& run, const ServiceItem& item) {
        if (run->readsServiceStyle && !sameServiceStyle) {
            return false;
        }
        if (!(*run->source == item)) {
            return false;
        }
        const auto* hymn = std::get_if<ServiceHymnItem>(&item);
        return hymn == nullptr || purchasedUnder(options, hymn->metadata.id) == run->purchased;
    };

    std::vector<CompiledSlideList::Run> runs(items.size());
    const std::size_t n = items.size();
    const std::size_t m = before.size();
    // An edit changes one item, or moves, adds or removes a few: the unchanged items before and
    // after the change are matched in place, and only the stretch between is looked up by id.
    std::size_t head = 0;
    // From A B C D to A X C D, head stops at 1 and the tail loop below matches D and C, leaving
    // only X to look up.
    while (head < n && head < m && holds(before[head], items[head])) {
        runs[head] = before[head];
        ++head;
    }
    std::size_t tail = 0;
    // The bounds subtract head so that no run is matched from both ends. From A A to A, head takes
    // the one item and n - head is 0, so tail stays 0.
    while (tail < n - head && tail < m - head && holds(before[m - 1 - tail], items[n - 1 - tail])) {
        runs[n - 1 - tail] = before[m - 1 - tail];
        ++tail;
    }
    QHash<QString, std::size_t> beforeById;
    for (std::size_t j = head; j < m - tail; ++j) {
        // Stores positions in before; if two old items share an id, the later one replaces the
        // earlier.
        beforeById.insert(itemUniqueId(*before[j]->source), j);
    }

    std::size_t compiled = 0;
    SpanEnd endSpan;
    for (std::size_t i = head; i < n - tail; ++i) {
        const ServiceItem& item = items[i];
        const auto found = beforeById.constFind(itemUniqueId(item));
        // Finding the id is not enough, as an edited item keeps its id: holds still has to confirm
        // the content. Items that were only moved are picked up here.
        if (found != beforeById.cend() && holds(before[*found], item)) {
            runs[i] = before[*found];
            continue;
        }
        // The count and the span start with the first item that really needs compiling. When every
        // run is reused, nothing is counted and endSpan stays empty.
        if (compiled++ == 0) {
            ++compileCount();
            if (!options.withoutSpan) {
                endSpan = startThrottledSpan(options, n);
            }
        }
        runs[i] = compileItemRun(item, globalStyle, options);
    }

    std::size_t slideCount = 0;
    for (const CompiledSlideList::Run& run : runs) {
        // Each entry has been set by the head, middle or tail step by now, so no run is null here.
        slideCount += run->slides.size();
    }
    if (slideCount > 0) {
        runs.push_back(closingRun());
    }
    // The style is stored with the list so that the next call can compare it through
    // serviceStyle().
    CompiledSlideList list(std::move(runs), globalStyle);
    endCompileSpan(endSpan, list.size());
    return list;
}

std::optional<CompiledSlide> compileFirstSlide(const ServiceItem& item, const SlideStyle& globalStyle,
                                               const SlideCompileOptions& options)
{
    std::vector<CompiledSlide> slides;
    // A limit of 1 cuts short the loops over portions and slides and the number of lines
    // collected. No closing slide is added, and an item that gives no slide returns none.
    Compiler compiler(globalStyle, options, slides, 1);
    std::visit([&](const auto& kind) { compiler.compile(kind); }, item);
    if (slides.empty()) {
        return std::nullopt;
    }
    return std::move(slides.front());
}

void reportSlideCompilation(std::size_t itemCount, std::size_t slideCount, const SlideCompileOptions& options)
{
    // Opens and ends the span at once, under the same throttle as the compilers, and leaves
    // compileCount untouched.
    endCompileSpan(startThrottledSpan(options, itemCount), slideCount);
}

QStringList compileLyricsIntoLines(const QString& text)
{
    QStringList lines;
    // The views point into text, so each is copied to a string that can outlive it.
    for (QStringView line : lyricLines(text, -1)) {
        lines.append(line.toString());
    }
    return lines;
}

QStringList wrapSingleLine(const QString& line)
{
    QStringList lines;
    forEachWrappedLine(line, [&lines](QStringView piece) { lines.append(piece.toString()); });
    return lines;
}

// For Verse 1, Chorus, Verse 2, Chorus the result is 1: "End of Verse 1" and 3: "End of Song". A
// verse's footer is held back and placed on the last part before the next verse, so it appears
// after the chorus has been sung.
QMap<int, QString> calculateHymnFooters(const QStringList& labels)
{
    QMap<int, QString> footers;
    std::optional<QString> pendingVerseFooter;
    const auto isVerse = [](const QString& label) {
        return label.trimmed().toLower().contains(QLatin1String("verse"));
    };
    for (int i = 0; i < labels.size(); ++i) {
        const QString& label = labels[i];
        const QString lower = label.trimmed().toLower();
        // Tested before the last-part rule, so a title gets no footer even at the end of the list.
        if (lower.contains(QLatin1String("title"))) {
            continue;
        }
        if (i == labels.size() - 1) {
            footers.insert(i, QStringLiteral("End of Song"));
            continue;
        }
        if (lower.contains(QLatin1String("verse"))) {
            pendingVerseFooter = QStringLiteral("End of ") + label;
        } else if (!pendingVerseFooter) {
            footers.insert(i, QStringLiteral("End of ") + label);
            continue;
        }
        // Reading i + 1 is in range because the last label was dealt with above.
        if (isVerse(labels[i + 1])) {
            footers.insert(i, *pendingVerseFooter);
        }
    }
    return footers;
}

bool isTlmOrCnmProviderHymn(const HymnMetadata& metadata)
{
    // Custom hymns are ruled out by flag or by id before the code is read, so one filed under a
    // listed hymnal code still gets no notice.
    if (metadata.isCustom || isCustomHymnId(metadata.id)) {
        return false;
    }
    const QString code = metadata.hymnalCode();
    return code == QLatin1String("CNMR") || code == QLatin1String("CNMS") ||
           code == QLatin1String("SoloPick") || code == QLatin1String("TLM");
}

QString brandingNoticeText()
{
    static const QString notice = [] {
        const QString address = QStringLiteral(VSP_PUBLISHER_WEB_URL).trimmed();
        // Without a configured address the sentence ends at the publisher's name rather than
        // at a dangling dash.
        return address.isEmpty() ? QStringLiteral("Typeset for presentation by Tessaline Music")
                                 : QStringLiteral("Typeset for presentation by Tessaline Music - ") + address;
    }();
    return notice;
}

// Clears the time as well as the count, so the next compile opens a span at once.
void resetSlideCompileSpanThrottleForTesting() { spanThrottle() = SpanThrottle{}; }

// Counts for the calling thread only. compileFirstSlide is not included, nor is a compileSlideList
// call that reused every run.
std::uint64_t slideCompileCountForTesting() { return compileCount(); }

} // namespace vsp
