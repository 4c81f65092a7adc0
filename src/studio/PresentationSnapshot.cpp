/*
 * Turns compiled slides and studio settings into the records that presentation windows and remote
 * clients show. Values shared by all slides are gathered once into a context; each slide is then
 * combined with it, either as a full record for the active slide or as a list entry. The snapshot
 * builder takes the finished list and context from the studio state and adds only the active
 * slide, the next slide and the settings. Pictures travel as raw bytes, and a separate last step
 * adds their text form for JSON.
 */
#include "studio/PresentationSnapshot.h"

#include "hymns/SlideCompiler.h"
#include "studio/StudioState.h"

#include <algorithm>

namespace vsp {

namespace {

// A slide's own style replaces the service's as a whole; the two are never blended field by field.
// The result refers into `slide` or `context`, so both must outlive it.
const SlideStyle& resolvedStyle(const CompiledSlide& slide, const SnapshotSlideContext& context)
{
    return slide.slideStyle ? *slide.slideStyle : context.serviceStyle;
}

// An unknown item gives no title, which differs from a known item whose label is empty.
std::optional<QString> itemTitle(const CompiledSlide& slide, const SnapshotSlideContext& context)
{
    if (auto it = context.itemTitles.constFind(slide.serviceItemId); it != context.itemTitles.constEnd()) {
        return *it;
    }
    return std::nullopt;
}

// Null and empty bytes both give none, so a record without a picture has its field unset instead
// of holding an empty text.
std::optional<QString> base64Of(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

QString presentationTitleForFile(const std::optional<QString>& file)
{
    if (!file) {
        return untitledPresentationTitle;
    }
    // Files saved on Windows name their folders with "\", the others with "/": either way the
    // title is the file's own name.
    const qsizetype cut = std::max(file->lastIndexOf(QLatin1Char('\\')), file->lastIndexOf(QLatin1Char('/')));
    // Without a separator both searches give -1, so the cut starts at 0 and keeps the whole text.
    // In "C:\Services\Easter.vsp" the last separator is at 11, and the name from 12 on is
    // "Easter.vsp".
    QString name = file->mid(cut + 1);
    // The removal is case-sensitive: "Easter.vsp" becomes "Easter", while "Easter.VSP" stays as it
    // is.
    name.remove(QStringLiteral(".vsp"));
    return name;
}

SnapshotSlideContext snapshotSlideContext(const std::vector<ServiceItem>& items,
                                          const SlideStyle& serviceStyle,
                                          const SheetMusicStyle& sheetMusicStyle)
{
    SnapshotSlideContext context{.serviceStyle = serviceStyle, .sheetMusicStyle = sheetMusicStyle};
    context.itemTitles.reserve(static_cast<qsizetype>(items.size()));
    for (const ServiceItem& item : items) {
        // The key must be the same id that compiled slides carry as serviceItemId, because
        // itemTitle looks the label up by it.
        context.itemTitles.insert(itemUniqueId(item), itemLabel(item));
    }
    return context;
}

QString snapshotImageFit(const CompiledSlide& slide, const SlideStyle& resolvedStyle,
                         const SheetMusicStyle& sheetMusicStyle)
{
    // A null array is "no picture value"; an empty one still counts for a title slide.
    if (slide.viewMode == QLatin1String("images") || (slide.isTitle && !slide.imageBytes.isNull())) {
        // This test is wider than the hasImage of the records: a title slide whose bytes are empty
        // but not null gets the sheet-music fit although hasImage is false.
        return sheetMusicStyle.objectFit;
    }
    return resolvedStyle.bgImageFit.isEmpty() ? QStringLiteral("fill") : resolvedStyle.bgImageFit;
}

// `index` is copied into the record unchecked, so the caller must pass the slide's real place in
// the list.
RemoteSlideData remoteSlideData(const CompiledSlide& slide, int index, const SnapshotSlideContext& context)
{
    const SlideStyle& style = resolvedStyle(slide, context);
    const bool hasImage = !slide.imageBytes.isEmpty();
    QString background;
    // The order sets the priority: a picture beats the slide's own colour, which beats the
    // style's. The own colour is still passed on in customBgColorHex, even behind a picture.
    if (hasImage) {
        background = QStringLiteral("000000");
    } else if (slide.customBgColorHex) {
        background = *slide.customBgColorHex;
    } else {
        background = style.bgHex;
    }
    // Designated initializers must follow the order in which the struct declares its fields, so a
    // new field has to be added at the matching place.
    return RemoteSlideData{
        .index = index,
        .label = slide.label,
        .content = slide.text,
        .notes = slide.notes,
        .footerText = slide.footerText,
        .hasImage = hasImage,
        .imageUrl = std::nullopt,
        .imageFit = snapshotImageFit(slide, style, context.sheetMusicStyle),
        .fontSize = style.fontSize,
        .fontFamily = style.fontFamily,
        .textAlign = style.textAlignment,
        .backgroundColorHex = background,
        .textColorHex = style.textColorHex,
        .imageBytesBase64 = std::nullopt,
        .imageBytes = hasImage ? slide.imageBytes : QByteArray(),
        .serviceItemId = slide.serviceItemId,
        .serviceItemTitle = itemTitle(slide, context),
        .portionName = slide.label,
        .portionUniqueId = slide.portionUniqueId,
        .isTitle = slide.isTitle,
        .slideIdx = slide.slideIdx,
        .totalPortionSlides = slide.totalSlides,
        .hymnNumber = slide.hymnNumber,
        .viewMode = slide.viewMode,
        .customBgColorHex = slide.customBgColorHex,
        .customGradientStartHex = slide.customGradientStartHex,
        .customGradientEndHex = slide.customGradientEndHex,
        .customBgImageUrl = slide.customBgImageUrl,
        .slideStyle = style,
        .sheetMusicStyle = context.sheetMusicStyle,
        .elements = slide.elements,
    };
}

// Shares its style, title and fit rules with remoteSlideData, so a change to one usually belongs
// in the other too. It leaves out the footer and the separate font and colour fields, and adds the
// tone.
RemoteSlideSummary remoteSlideSummary(const CompiledSlide& slide, int index,
                                      const SnapshotSlideContext& context)
{
    const SlideStyle& style = resolvedStyle(slide, context);
    const bool hasImage = !slide.imageBytes.isEmpty();
    // Asked once for both flags below, so at most one of them can be true.
    const SlideTone tone = slide.tone();
    return RemoteSlideSummary{
        .index = index,
        .label = slide.label,
        .hasImage = hasImage,
        .imageUrl = std::nullopt,
        .imageFit = snapshotImageFit(slide, style, context.sheetMusicStyle),
        .previewText = slide.text,
        .imageBytesBase64 = std::nullopt,
        .imageBytes = hasImage ? slide.imageBytes : QByteArray(),
        .notes = slide.notes,
        .serviceItemId = slide.serviceItemId,
        .serviceItemTitle = itemTitle(slide, context),
        .portionName = slide.label,
        .portionUniqueId = slide.portionUniqueId,
        .isTitle = slide.isTitle,
        .slideIdx = slide.slideIdx,
        .totalPortionSlides = slide.totalSlides,
        .hymnNumber = slide.hymnNumber,
        .viewMode = slide.viewMode,
        .customBgColorHex = slide.customBgColorHex,
        .customGradientStartHex = slide.customGradientStartHex,
        .customGradientEndHex = slide.customGradientEndHex,
        .customBgImageUrl = slide.customBgImageUrl,
        .slideStyle = style,
        .sheetMusicStyle = context.sheetMusicStyle,
        .elements = slide.elements,
        .isBlack = tone == SlideTone::black,
        .isWhite = tone == SlideTone::white,
    };
}

RemoteSlideList remoteSlideSummaries(const CompiledSlideList& slides, const SnapshotSlideContext& context)
{
    std::vector<RemoteSlideSummary> summaries;
    summaries.reserve(slides.size());
    for (std::size_t i = 0; i < slides.size(); ++i) {
        // One entry per slide, with none skipped: buildDesktopPresentationState picks the next
        // slide from this list by its slide index.
        summaries.push_back(remoteSlideSummary(slides[i], static_cast<int>(i), context));
    }
    return RemoteSlideList(std::move(summaries));
}

RemotePresentationState buildDesktopPresentationState(const StudioState& state)
{
    // Holding the pointer keeps the list alive until the end of the function, since `slides` below
    // is only a reference into it.
    const std::shared_ptr<const CompiledSlideList> compiled = state.presentationSlides.get();
    const CompiledSlideList& slides = *compiled;
    const int count = static_cast<int>(slides.size());
    // The inner max keeps the upper bound at 0 for an empty service; a bound of -1 would lie below
    // the lower one, which std::clamp does not allow. With 5 slides, 7 becomes 4 and -1 becomes 0.
    const int active = std::clamp(state.activeSlideIndex.get(), 0, std::max(count - 1, 0));
    const std::shared_ptr<const SnapshotSlideContext> context = state.presentationSlideContext.get();
    const DisplayOverrideMode override = state.displayOverrideMode().get();

    RemotePresentationState snapshot{
        .presentationTitle = presentationTitleForFile(state.currentOpenedFile.get()),
        .activeSlideIndex = active,
        .totalSlides = count,
        .isLivePresenting = true,
        .isLiveBlackout = override == DisplayOverrideMode::blackout,
        .isLiveWhiteout = override == DisplayOverrideMode::whiteout,
        .isWidescreen = state.isWidescreen.get(),
        .transitionType = state.transitionType.get(),
        .transitionSpeed = state.transitionSpeed.get(),
        .transitionDirection = state.transitionDirection.get(),
        .transitionOrientation = state.transitionOrientation.get(),
        .transitionInOut = state.transitionInOut.get(),
        .transitionThroughBlack = state.transitionThroughBlack.get(),
        .advanceOnClick = true,
        .advanceOnTime = state.advanceOnTime.get(),
        .advanceTimeSec = state.advanceTimeSec.get(),
        .activeSlide = std::nullopt,
        .nextSlide = std::nullopt,
        .slides = state.presentationSlideSummaries.get(),
        .serverVersion = desktopSnapshotVersion,
        .timestamp = 0,
    };
    // An empty service leaves both slides unset, and the active index of 0 then names no slide.
    if (count > 0) {
        snapshot.activeSlide = remoteSlideData(slides[static_cast<std::size_t>(active)], active, *context);
        // The last slide has no next one: of 5 slides, active 3 takes entry 4, while active 4
        // leaves it unset. The entry is copied from the ready-made summaries, so these must match
        // the compiled slides in number and order.
        if (active + 1 < count) {
            snapshot.nextSlide = snapshot.slides[static_cast<std::size_t>(active + 1)];
        }
    }
    return snapshot;
}

// Each text is made afresh from the record's bytes, so a second call gives the same result. The
// bytes themselves stay in place.
void embedSlidePicturesAsBase64(RemotePresentationState& state)
{
    if (state.activeSlide) {
        state.activeSlide->imageBytesBase64 = base64Of(state.activeSlide->imageBytes);
    }
    if (state.nextSlide) {
        state.nextSlide->imageBytesBase64 = base64Of(state.nextSlide->imageBytes);
    }
    // The list may be shared with other snapshots, so the texts go into a copy that then replaces
    // this snapshot's list; the others keep theirs without the added text.
    std::vector<RemoteSlideSummary> slides = state.slides.items();
    for (RemoteSlideSummary& summary : slides) {
        summary.imageBytesBase64 = base64Of(summary.imageBytes);
    }
    state.slides = RemoteSlideList(std::move(slides));
}

} // namespace vsp
