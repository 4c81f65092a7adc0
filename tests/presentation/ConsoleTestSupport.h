/*
 * Builds presentation state bottom up: summaryOf turns a SlideSpec into a list entry, slideDataOf
 * widens the active entry into full slide data, and snapshotOf puts both into one
 * RemotePresentationState. FakePresenterController holds the specs and the active index and
 * derives a new snapshot from them whenever it is asked, so no derived state can go stale. Its
 * commands record themselves first, then alter the specs, index or flags, and then pass a snapshot
 * to onChange if one is set. Tests may also write the public flags directly, but that notifies
 * nobody, so they must then hand out snapshot() themselves.
 */
#pragma once

// Hand-built presentation snapshots and a fake presenter controller for the console tests and the
// console screenshot tool. The fake records every call and, like the studio, answers the moves
// it can make with a fresh snapshot handed to whoever listens.

#include "model/PresentationControllerDelegate.h"
#include "model/RemotePresentationState.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vsp::test {

/// One slide of a hand-built service.
struct SlideSpec {
    // Slides with equal ids form one service item. The fake's updateSpeakerNotes relies on this to
    // find the slides that share their notes.
    QString itemId;
    QString label;
    QString text{};
    QString notes{};
    std::optional<QString> itemTitle{};
    std::optional<QString> hymnNumber{};
    // Unset for slides outside any portion, such as a hymn's title slide.
    std::optional<QString> portionId{};
    // May stay empty: summaryOf then uses the label, so a slide labelled "Verse 1" also gets the
    // portion name "Verse 1".
    QString portionName{};
    bool isTitle = false;
    // Counts from one within the portion, unlike the slide index, which counts from zero. The
    // second slide of a two-slide verse has slideIdx 2 and totalPortionSlides 2.
    int slideIdx = 1;
    int totalPortionSlides = 1;
    // If both flags are set, black decides the background colour, while both flags still reach the
    // summary.
    bool black = false;
    bool white = false;
};

// Colours are written as six hex digits without a leading hash, the same form the custom
// background colours below use. Stop positions run from 0.0 to 1.0.
inline SlideStyle consoleTestStyle()
{
    SlideStyle style;
    style.bgType = BackgroundType::gradient;
    style.gradientStops = {{.colorHex = QStringLiteral("1E1B4B"), .position = 0.0},
                           {.colorHex = QStringLiteral("3B0764"), .position = 1.0}};
    style.gradientAngle = 135.0;
    style.fontSize = 30.0;
    return style;
}

// The index comes from the caller because a spec does not know its place in the service. The
// designated initialisers have to follow the member order of RemoteSlideSummary, and members left
// out, such as sheetMusicStyle, keep their defaults.
inline RemoteSlideSummary summaryOf(const SlideSpec& spec, int index, const SlideStyle& style)
{
    return RemoteSlideSummary{
        .index = index,
        .label = spec.label,
        .imageFit = QStringLiteral("cover"),
        .previewText = spec.text,
        .notes = spec.notes,
        .serviceItemId = spec.itemId,
        .serviceItemTitle = spec.itemTitle,
        .portionName = spec.portionName.isEmpty() ? spec.label : spec.portionName,
        .portionUniqueId = spec.portionId,
        .isTitle = spec.isTitle,
        .slideIdx = spec.slideIdx,
        .totalPortionSlides = spec.totalPortionSlides,
        .hymnNumber = spec.hymnNumber,
        .viewMode = QStringLiteral("lyrics"),
        .customBgColorHex = spec.black   ? std::optional<QString>(QStringLiteral("000000"))
                            : spec.white ? std::optional<QString>(QStringLiteral("FFFFFF"))
                                         : std::nullopt,
        .slideStyle = style,
        .isBlack = spec.black,
        .isWhite = spec.white,
    };
}

// Works from the summary and not from the spec, so the active slide agrees with its entry in the
// list. A custom background wins over the style's: a black slide gives "000000", an ordinary one
// falls back to bgHex. The preview text serves as the content because summaryOf copies the whole
// text into it.
inline RemoteSlideData slideDataOf(const RemoteSlideSummary& s)
{
    return RemoteSlideData{
        .index = s.index,
        .label = s.label,
        .content = s.previewText,
        .notes = s.notes,
        .imageFit = s.imageFit,
        .fontSize = s.slideStyle.fontSize,
        .fontFamily = s.slideStyle.fontFamily,
        .textAlign = s.slideStyle.textAlignment,
        .backgroundColorHex = s.customBgColorHex.value_or(s.slideStyle.bgHex),
        .textColorHex = s.slideStyle.textColorHex,
        .serviceItemId = s.serviceItemId,
        .serviceItemTitle = s.serviceItemTitle,
        .portionName = s.portionName,
        .portionUniqueId = s.portionUniqueId,
        .isTitle = s.isTitle,
        .slideIdx = s.slideIdx,
        .totalPortionSlides = s.totalPortionSlides,
        .hymnNumber = s.hymnNumber,
        .viewMode = s.viewMode,
        .customBgColorHex = s.customBgColorHex,
        .slideStyle = s.slideStyle,
        .sheetMusicStyle = s.sheetMusicStyle,
    };
}

/// A snapshot of `slides` with `active` as the active slide (clamped as the studio clamps it).
inline RemotePresentationState snapshotOf(const std::vector<SlideSpec>& slides, int active,
                                          const QString& title = QStringLiteral("Easter Morning Service"))
{
    // One style is built per snapshot and given to each of its slides.
    const SlideStyle style = consoleTestStyle();
    // Live is the starting value here; FakePresenterController::snapshot() overwrites it with its
    // own flag.
    RemotePresentationState state{
        .presentationTitle = title,
        .totalSlides = int(slides.size()),
        .isLivePresenting = true,
        .serverVersion = QStringLiteral("1.0.0"),
    };
    std::vector<RemoteSlideSummary> summaries;
    for (std::size_t i = 0; i < slides.size(); ++i) {
        summaries.push_back(summaryOf(slides[i], int(i), style));
    }
    // The vector is moved from here, so the active and next slides below are read back from
    // state.slides.
    state.slides = RemoteSlideList(std::move(summaries));
    const int n = int(slides.size());
    // With 11 slides, an index of 15 becomes 10 and -1 becomes 0. An empty list has to bypass the
    // clamp, because std::clamp is undefined when the upper bound (-1) lies below the lower one
    // (0).
    state.activeSlideIndex = n == 0 ? 0 : std::clamp(active, 0, n - 1);
    // With no slides at all, both the active and the next slide stay unset.
    if (n > 0) {
        state.activeSlide = slideDataOf(state.slides[std::size_t(state.activeSlideIndex)]);
        // The last slide has no successor, so nextSlide stays unset: of 11 slides, active 9 gives
        // slide 10 as next and active 10 gives none.
        if (state.activeSlideIndex + 1 < n) {
            state.nextSlide = state.slides[std::size_t(state.activeSlideIndex + 1)];
        }
    }
    return state;
}

/// A short service: a welcome slide, a hymn (title, two slides of verse 1, the chorus, two slides
/// of verse 2), a two-slide reading, a black slide and the closing black slide.
inline std::vector<SlideSpec> easterService()
{
    // Shared by the six hymn slides, which makes them one item for notes.
    const QString hymn = QStringLiteral("hymn_205_1");
    // Fills in what the hymn slides have in common. An empty portion becomes an unset portionId,
    // which is how the title slide ends up without one. The lambda refers to the local hymn id, so
    // it must not outlive this function.
    const auto hymnSlide = [&](QString label, QString text, QString portion, bool isTitle, int idx, int total,
                               QString notes = {}) {
        return SlideSpec{.itemId = hymn,
                         .label = std::move(label),
                         .text = std::move(text),
                         .notes = std::move(notes),
                         .itemTitle = QStringLiteral("Christ the Lord Is Risen Today"),
                         .hymnNumber = QStringLiteral("205"),
                         .portionId = portion.isEmpty() ? std::nullopt : std::optional<QString>(portion),
                         .isTitle = isTitle,
                         .slideIdx = idx,
                         .totalPortionSlides = total};
    };
    // Passed to each hymn slide, so the service starts out obeying the rule that slides of one
    // item show the same notes.
    const QString hymnNotes = QStringLiteral(
        "Band drops out after line 2 \u2014 a cappella until the chorus.\n"
        "Watch Pastor Ann for the cue to repeat the last chorus.");
    // Tests address these slides by position: 0 welcome, 1 hymn title, 2 and 3 verse 1, 4 chorus,
    // 5 and 6 verse 2, 7 and 8 reading, 9 black, 10 end. Adding or moving a slide shifts the
    // indexes, the count of 11 and the captions they expect.
    return {
        {.itemId = QStringLiteral("text_welcome"),
         .label = QStringLiteral("Welcome"),
         .text = QStringLiteral("He is risen!\nWelcome to Easter Morning Worship"),
         .notes = QStringLiteral("Greet everyone; mention the baptism after the sermon."),
         .itemTitle = QStringLiteral("Welcome")},
        hymnSlide(QStringLiteral("Christ the Lord Is Risen Today"),
                  QStringLiteral("Christ the Lord Is Risen Today\nHymn 205"), {}, true, 1, 1, hymnNotes),
        hymnSlide(QStringLiteral("Verse 1"),
                  QStringLiteral("Christ the Lord is risen today, Alleluia!\nEarth and heaven in chorus say, Alleluia!"),
                  QStringLiteral("h205_v1"), false, 1, 2, hymnNotes),
        hymnSlide(QStringLiteral("Verse 1"),
                  QStringLiteral("Raise your joys and triumphs high, Alleluia!\nSing, ye heavens, and earth reply, Alleluia!"),
                  QStringLiteral("h205_v1"), false, 2, 2, hymnNotes),
        hymnSlide(QStringLiteral("Chorus"), QStringLiteral("Alleluia! Alleluia!\nChrist is risen, Alleluia!"),
                  QStringLiteral("h205_c"), false, 1, 1, hymnNotes),
        hymnSlide(QStringLiteral("Verse 2"),
                  QStringLiteral("Love's redeeming work is done, Alleluia!\nFought the fight, the battle won, Alleluia!"),
                  QStringLiteral("h205_v2"), false, 1, 2, hymnNotes),
        hymnSlide(QStringLiteral("Verse 2"),
                  QStringLiteral("Death in vain forbids him rise, Alleluia!\nChrist has opened paradise, Alleluia!"),
                  QStringLiteral("h205_v2"), false, 2, 2, hymnNotes),
        {.itemId = QStringLiteral("text_reading"),
         .label = QStringLiteral("Luke 24:1-3"),
         .text = QStringLiteral("On the first day of the week, very early in the morning, the women took the spices "
                                "they had prepared and went to the tomb."),
         .notes = QStringLiteral("Reader: Maria. Pause before verse 5."),
         .itemTitle = QStringLiteral("Reading: Luke 24")},
        {.itemId = QStringLiteral("text_reading"),
         .label = QStringLiteral("Luke 24:4-6"),
         .text = QStringLiteral("\u201cWhy do you look for the living among the dead? He is not here; he has risen!\u201d"),
         .notes = QStringLiteral("Reader: Maria. Pause before verse 5."),
         .itemTitle = QStringLiteral("Reading: Luke 24")},
        {.itemId = QStringLiteral("blank_1"), .label = QStringLiteral("Black Screen"), .black = true},
        {.itemId = QStringLiteral("end_of_presentation"), .label = QStringLiteral("End of Presentation"), .black = true},
    };
}

/// Records every call; moves that the studio would make are answered through `onChange` with a
/// snapshot rebuilt from `slides` (so the console under test sees what a real rebuild gives it).
class FakePresenterController final : public PresentationControllerDelegate {
public:
    // The active index is stored as given. snapshotOf clamps it for the snapshot, but active()
    // returns the stored value, so pass one that lies within the list.
    explicit FakePresenterController(std::vector<SlideSpec> slides = {}, int active = 0)
        : slides_(std::move(slides))
        , active_(active)
    {
    }

    // One entry per command in order of arrival, with the argument where it matters, as in "goTo
    // 3" or "notes 7". The entry is added before anything changes, so a listener in onChange
    // already finds the call here. Commands that move nothing are listed too.
    QStringList calls;
    // Slide index and text of each save, including saves whose index is out of range.
    std::vector<std::pair<int, QString>> savedNotes;
    std::vector<PresentationTransitionUpdate> transitionUpdates;
    /// Receives the rebuilt snapshot after every change the fake makes.
    std::function<void(const RemotePresentationState&)> onChange;
    // The toggles keep at most one of blackout and whiteout on. Writing the flags directly
    // bypasses that and does not call onChange.
    bool blackout = false;
    bool whiteout = false;
    bool widescreen = true;
    bool live = true;

    // snapshotOf knows nothing of the flags and presets live to true, so all four are laid over
    // its result here.
    RemotePresentationState snapshot() const
    {
        RemotePresentationState state = snapshotOf(slides_, active_);
        state.isLiveBlackout = blackout;
        state.isLiveWhiteout = whiteout;
        state.isWidescreen = widescreen;
        state.isLivePresenting = live;
        return state;
    }
    int active() const { return active_; }
    const std::vector<SlideSpec>& slides() const { return slides_; }

    void nextSlide() override
    {
        calls << QStringLiteral("next");
        // The size is cast to int before the subtraction, so an empty list gives -1 and the test
        // fails; in unsigned arithmetic it would wrap to a huge number.
        if (active_ < int(slides_.size()) - 1) {
            ++active_;
            changed();
        }
    }
    void previousSlide() override
    {
        calls << QStringLiteral("previous");
        if (active_ > 0) {
            --active_;
            changed();
        }
    }
    // An index outside the list is recorded but neither moves nor notifies. Jumping to the slide
    // that is already active does notify.
    void goToSlide(int index) override
    {
        calls << QStringLiteral("goTo %1").arg(index);
        if (index >= 0 && index < int(slides_.size())) {
            active_ = index;
            changed();
        }
    }
    // Switching one cover on clears the other: with whiteout on, this leaves just blackout, and a
    // second call leaves neither.
    void toggleBlackout() override
    {
        calls << QStringLiteral("blackout");
        blackout = !blackout;
        whiteout = false;
        changed();
    }
    void toggleWhiteout() override
    {
        calls << QStringLiteral("whiteout");
        whiteout = !whiteout;
        blackout = false;
        changed();
    }
    void updateSpeakerNotes(int slideIndex, const QString& notes) override
    {
        calls << QStringLiteral("notes %1").arg(slideIndex);
        // Stored before the range check, so a test can see a save that changes no slide.
        savedNotes.emplace_back(slideIndex, notes);
        if (slideIndex >= 0 && slideIndex < int(slides_.size())) {
            // Notes belong to the item: every slide of it shows them.
            const QString item = slides_[std::size_t(slideIndex)].itemId;
            // Saving on slide 7 of easterService therefore changes slide 8 as well, since both
            // carry "text_reading".
            for (SlideSpec& slide : slides_) {
                if (slide.itemId == item) {
                    slide.notes = notes;
                }
            }
            changed();
        }
    }
    // Only records. Snapshots from this fake carry no transition settings, so there is nothing to
    // rebuild and onChange stays silent.
    void updateTransition(const PresentationTransitionUpdate& update) override
    {
        calls << QStringLiteral("transition");
        transitionUpdates.push_back(update);
    }
    void setAspectRatio(bool isWidescreen) override
    {
        calls << QStringLiteral("aspect %1").arg(isWidescreen ? "16:9" : "4:3");
        widescreen = isWidescreen;
        changed();
    }
    // Starting and ending leave the live flag alone. A test that needs the other state sets the
    // flag and passes on a snapshot itself.
    void startPresentation() override { calls << QStringLiteral("start"); }
    void endPresentation() override { calls << QStringLiteral("end"); }
    QString resolveImageUrl(const QString& url) override { return url; }

private:
    // Call this after the fields are updated, since the snapshot is taken at this moment. Without
    // a listener it does nothing.
    void changed()
    {
        if (onChange) {
            onChange(snapshot());
        }
    }

    std::vector<SlideSpec> slides_;
    int active_ = 0;
};

} // namespace vsp::test
