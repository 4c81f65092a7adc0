// The active slide's position is held by the slide it names (studio/LiveSlidePosition.h): the
// rules that decide where it goes when the compiled list changes.

#include "StudioTestSupport.h"
#include "studio/StudioState.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace vsp::test;

/// A text item of `slides` slides (four lines each), its lines "<id> 1", "<id> 2", ….
ServiceTextItem textOf(const QString& id, int slides = 1)
{
    QStringList lines;
    for (int i = 1; i <= slides * 4; ++i) {
        lines << QStringLiteral("%1 %2").arg(id).arg(i);
    }
    return ServiceTextItem{{.uniqueId = id, .label = id}, lines.join(u'\n')};
}

/// The active slide as "<item id>#<slide of the item, from 1>", or "index <n>" past the end.
QString activeOf(const StudioState& state)
{
    const CompiledSlideList& slides = *state.presentationSlides.peek();
    const int index = state.activeSlideIndex.peek();
    if (index < 0 || std::size_t(index) >= slides.size()) {
        return QStringLiteral("index %1").arg(index);
    }
    return slides[std::size_t(index)].serviceItemId + u'#' +
           QString::number(slides[std::size_t(index)].slideIdx);
}

TEST(LiveSlidePosition, FollowsItsSlideThroughChangesOfTheList)
{
    const ServiceItem a = textOf(QStringLiteral("a"));
    const ServiceItem b = textOf(QStringLiteral("b"), 3);
    const ServiceItem c = textOf(QStringLiteral("c"));
    struct Case {
        const char* name;
        std::vector<ServiceItem> before;
        int active;
        std::vector<ServiceItem> after;
        QString expected;
    };
    const Case cases[] = {
        {"the last item goes: the closing slide took its place", {a, b}, 2, {a}, "system_blackout_end#1"},
        {"every item goes", {a, b}, 2, {}, "index 0"},
        {"the first item goes while it is live", {a, b, c}, 0, {b, c}, "b#1"},
        {"the live item and the one after it go at once", {a, b, c}, 2, {a}, "system_blackout_end#1"},
        {"the items around it are reordered: the same slide of it", {a, b, c}, 3, {c, a, b}, "b#3"},
        {"an id given twice: the second stays the live one", {a, b, a, c}, 4, {c, a, b, a}, "a#1"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        StudioState state;
        state.serviceItems.set(t.before);
        state.activeSlideIndex.set(t.active);
        state.serviceItems.set(t.after);
        EXPECT_EQ(activeOf(state), t.expected);
    }
}

TEST(LiveSlidePosition, AnIndexThatNamesNoSlideIsKeptUntilItDoes)
{
    StudioState state;
    state.serviceItems.set({textOf(QStringLiteral("a")), textOf(QStringLiteral("b"))});
    // Readers clamp an index past the end; the value itself stays as it was written.
    state.activeSlideIndex.set(9);
    EXPECT_EQ(state.activeSlideIndex.peek(), 9);

    state.serviceItems.set({});
    state.activeSlideIndex.set(0);
    // The first slide of a service that gets items is live from then on, and is followed.
    state.serviceItems.set({textOf(QStringLiteral("x")), textOf(QStringLiteral("y"))});
    EXPECT_EQ(activeOf(state), QStringLiteral("x#1"));
    state.serviceItems.set(
        {textOf(QStringLiteral("w")), textOf(QStringLiteral("x")), textOf(QStringLiteral("y"))});
    EXPECT_EQ(activeOf(state), QStringLiteral("x#1"));
}

TEST(LiveSlidePosition, AReaderOfTheSlidesAndTheIndexNeverSeesThemDisagree)
{
    StudioState state;
    state.serviceItems.set(
        {textOf(QStringLiteral("a")), textOf(QStringLiteral("b")), textOf(QStringLiteral("c"))});
    state.activeSlideIndex.set(1);
    // A window shows the slide at the index of the list it read in the same run.
    QStringList shown;
    reactive::Effect window = reactive::effect([&] {
        const std::shared_ptr<const CompiledSlideList> slides = state.presentationSlides.get();
        const int index = state.activeSlideIndex.get();
        shown << (*slides)[std::size_t(index)].serviceItemId;
    });
    state.serviceItems.set({textOf(QStringLiteral("b")), textOf(QStringLiteral("c"))});
    reactive::batch([&] {
        state.serviceItems.set(
            {textOf(QStringLiteral("z")), textOf(QStringLiteral("b")), textOf(QStringLiteral("c"))});
        state.slideStyle.update([](SlideStyle& style) { style.linesPerSlide = 2; });
    });
    EXPECT_EQ(shown, (QStringList{"b", "b", "b"}));
    EXPECT_EQ(state.activeSlideIndex.peek(), 2) << "after the two slides \"z\" has at two lines a slide";
}

} // namespace
} // namespace vsp
