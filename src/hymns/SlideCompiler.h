#pragma once

// The slide compiler: turns the ordered items of a service into the flat list of slides that
// every surface shows (editor, film strip, presenter, audience, exports, LAN snapshots). Hymns
// expand into their enabled parts, text is cut into slides by the style's line count, footers
// and the publisher's notice are attached, and a closing black slide ends a non-empty list.
//
// Pure apart from two outside calls: the purchase test of the account state (a hymn that is not
// purchased shows lyrics, never its typeset pages) and a "slide.compile" telemetry span, started
// at most once per 5 s. No cache of its own: compileSlideList takes the list before an edit and
// reuses what it can of it. Slides
// share the page pictures and PDFs of the hymn parts; nothing is copied byte for byte.
//
// UI thread (the span throttle and the account state are the UI thread's), except a compilation
// with the purchases given and without a span, which runs on any thread: a whole service is
// compiled that way off the UI thread and reported with reportSlideCompilation when the UI thread
// takes its slides. Exceptions of the purchase test reach the caller; the compiler catches
// nothing.

#include "hymns/LyricLines.h"
#include "hymns/SlideCounts.h"
#include "model/CompiledSlide.h"
#include "model/CompiledSlideList.h"
#include "model/HymnMetadata.h"
#include "model/Json.h"
#include "model/ServiceItem.h"
#include "model/SlideStyle.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vsp {

class AccountState;

/// Ends a started span; receives the attributes known only at the end.
using SpanEnd = std::function<void(const Json& extraAttributes)>;
/// Starts a span with its name and start attributes and returns how to end it.
using SpanStarter = std::function<SpanEnd(const QString& name, const Json& attributes)>;

struct SlideCompileOptions {
    /// Decides which hymns may show their typeset pages; accountState() when null.
    const AccountState* accounts = nullptr;
    /// Decides in place of `accounts`: a copy of AccountState::allPurchasedIds().
    std::optional<QSet<QString>> purchasedIds{};
    /// Starts the "slide.compile" span; the process-wide telemetry when empty.
    SpanStarter startSpan = {};
    /// No span: the compilation runs off the UI thread (see reportSlideCompilation).
    bool withoutSpan = false;
};

/// The slides of `items` in item order, each item's slides in part and chunk order, and the
/// closing "End of Presentation" slide when there is at least one slide.
std::vector<CompiledSlide> compilePresentationSlides(const std::vector<ServiceItem>& items,
                                                     const SlideStyle& globalStyle,
                                                     const SlideCompileOptions& options = {});

/// The same slides as compilePresentationSlides, as one run per item: the run of an item that
/// `previous` compiled from an equal item (with the same service style, where the run reads it,
/// and the same purchase answer, for a hymn) is taken from `previous` and shared; only the other
/// items are compiled. The closing slide is one run shared by every list. The span is started
/// only when an item is compiled; the same threads as compilePresentationSlides.
CompiledSlideList compileSlideList(const std::vector<ServiceItem>& items, const SlideStyle& globalStyle,
                                   const SlideCompileOptions& options = {},
                                   const CompiledSlideList* previous = nullptr);

/// The "slide.compile" span of a compilation made off the UI thread (withoutSpan), started and
/// ended at once with the same throttle and attributes as any other: for `itemCount` items that
/// gave `slideCount` slides. UI thread.
void reportSlideCompilation(std::size_t itemCount, std::size_t slideCount,
                            const SlideCompileOptions& options = {});

/// The first slide `item` compiles to, without the rest of its slides: a long text is cut only
/// as far as that slide needs (its totalSlides then counts only that slide). None for an item
/// without slides. No telemetry span.
std::optional<CompiledSlide> compileFirstSlide(const ServiceItem& item, const SlideStyle& globalStyle,
                                               const SlideCompileOptions& options = {});

/// The display lines of a text: with line breaks, its trimmed non-empty lines; without, its
/// sentences (split after ".", "!", "?" and ";"). Lines longer than 58 are wrapped.
QStringList compileLyricsIntoLines(const QString& text);

/// `line` broken at single spaces into lines of at most 58 characters; a longer word stands
/// alone, unbroken.
QStringList wrapSingleLine(const QString& line);

/// Footers of a hymn's enabled parts by their index: "End of Song" on the last part, and
/// "End of <verse>" on the part that ends a verse's block before the next verse.
QMap<int, QString> calculateHymnFooters(const QStringList& labels);

/// Whether a hymn comes from the music publisher or the catalogue service (codes "CNMR",
/// "CNMS", "SoloPick", "TLM") and is not custom: such hymns may need the branding notice.
bool isTlmOrCnmProviderHymn(const HymnMetadata& metadata);

/// The notice printed on typeset pages whose pictures do not carry it themselves.
QString brandingNoticeText();

/// Forgets when the last "slide.compile" span started (tests only).
void resetSlideCompileSpanThrottleForTesting();

/// How many times compilePresentationSlides has run on the calling thread (tests only: they check
/// that a change of slide, or the loading of a service read from outside, compiles nothing on the
/// UI thread).
std::uint64_t slideCompileCountForTesting();

} // namespace vsp
