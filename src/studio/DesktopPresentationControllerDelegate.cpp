/*
 * Translates presenter requests into writes on StudioState, checking bounds against the compiled
 * slide list before touching the active index. Slide moves and the aspect ratio are set directly,
 * while notes and transition settings go through state_.edit. Starting and ending the presentation
 * are forwarded to the callbacks given at construction.
 */
#include "studio/DesktopPresentationControllerDelegate.h"

#include "studio/StudioState.h"

#include <algorithm>

namespace vsp {

DesktopPresentationControllerDelegate::DesktopPresentationControllerDelegate(StudioState& state,
                                                                             LivePresentationActions live)
    : state_(state)
    , live_(std::move(live))
{
}

int DesktopPresentationControllerDelegate::slideCount() const
{
    // The studio's own compiled slides: a live change of slide compiles nothing again.
    return static_cast<int>(state_.presentationSlides.peek()->size());
}

void DesktopPresentationControllerDelegate::nextSlide()
{
    const int count = slideCount();
    const int index = state_.activeSlideIndex.peek();
    // With 5 slides the last step is from 3 to 4. With none, count - 1 is -1, so index 0 stays
    // put.
    if (index < count - 1) {
        state_.activeSlideIndex.set(index + 1);
    }
}

void DesktopPresentationControllerDelegate::previousSlide()
{
    const int index = state_.activeSlideIndex.peek();
    // Only the lower bound is checked: an index past the end of a shortened list still steps back
    // by one.
    if (index > 0) {
        state_.activeSlideIndex.set(index - 1);
    }
}

void DesktopPresentationControllerDelegate::goToSlide(int index)
{
    if (index >= 0 && index < slideCount()) {
        state_.activeSlideIndex.set(index);
    }
}

void DesktopPresentationControllerDelegate::toggleBlackout() { state_.toggleBlackout(); }

void DesktopPresentationControllerDelegate::toggleWhiteout() { state_.toggleWhiteout(); }

void DesktopPresentationControllerDelegate::updateSpeakerNotes(int slideIndex, const QString& notes)
{
    // Held for the whole call: itemId below refers into this list, and the list must outlive the
    // write to serviceItems even if that write leads to a new compiled list.
    const std::shared_ptr<const CompiledSlideList> compiled = state_.presentationSlides.peek();
    const CompiledSlideList& slides = *compiled;
    if (slideIndex < 0 || slideIndex >= static_cast<int>(slides.size())) {
        return;
    }
    const QString& itemId = slides[static_cast<std::size_t>(slideIndex)].serviceItemId;
    const std::vector<ServiceItem>& items = state_.serviceItems.peek();
    // A slide can carry an id that no item has, such as the closing slide. Leaving before the edit
    // keeps such a request from opening an undo step that changes nothing.
    const bool found = std::any_of(items.begin(), items.end(), [&itemId](const ServiceItem& item) {
        return itemUniqueId(item) == itemId;
    });
    if (!found) {
        return;
    }
    // Items already handed out (undo snapshots, checkpoints, a document being saved) share the
    // old item; it stays as it is and the list gets a changed copy. Notes typed in one go are one
    // undo step.
    std::vector<ServiceItem> next = replaceServiceItem(
        items, itemId, [&notes](const ServiceItem& item) { return withItemNotes(item, notes); });
    // The key joins the item id and the field, so notes of two different items do not share a key.
    // The new list is complete before the edit begins; the lambda only moves it in.
    state_.edit(itemId + QStringLiteral(":notes"), [&] { state_.serviceItems.set(std::move(next)); });
}

void DesktopPresentationControllerDelegate::updateTransition(const PresentationTransitionUpdate& update)
{
    // One edit call covers the whole update. Fields left empty keep their current values: an
    // update with only advanceTimeSec writes that signal and leaves the other four alone.
    state_.edit([&] {
        if (update.transitionType) {
            state_.transitionType.set(*update.transitionType);
        }
        if (update.transitionSpeed) {
            state_.transitionSpeed.set(*update.transitionSpeed);
        }
        if (update.transitionDirection) {
            state_.transitionDirection.set(*update.transitionDirection);
        }
        if (update.advanceOnTime) {
            state_.advanceOnTime.set(*update.advanceOnTime);
        }
        if (update.advanceTimeSec) {
            state_.advanceTimeSec.set(*update.advanceTimeSec);
        }
    });
}

void DesktopPresentationControllerDelegate::setAspectRatio(bool isWidescreen)
{
    state_.isWidescreen.set(isWidescreen);
}

void DesktopPresentationControllerDelegate::startPresentation()
{
    // Calling an empty std::function throws std::bad_function_call, hence the test here and in
    // endPresentation.
    if (live_.startPresentation) {
        live_.startPresentation();
    }
}

void DesktopPresentationControllerDelegate::endPresentation()
{
    if (live_.endPresentation) {
        live_.endPresentation();
    }
}

QString DesktopPresentationControllerDelegate::resolveImageUrl(const QString& url) { return url; }

} // namespace vsp
