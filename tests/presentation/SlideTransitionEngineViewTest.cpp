/*
 * Checks how the slide transition view reacts to new configurations, judged by its state, its
 * QVariantAnimation and the pixels of a rendered frame. A test hands over a configuration and then
 * moves the animation clock with setCurrentTime, so nothing waits for real time. A slide with a
 * new key starts a transition from the slide shown, while the same key merely swaps the slide
 * object in place. The last test builds views without sizing or rendering them, to see what the
 * constructor has prepared.
 */
#include "presentation/SlideTransitionEngineView.h"

#include "PresentationTestSupport.h"

#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::near;
using test::shareOf;
using test::solidImage;

const QSize viewSize(160, 90);

TransitionSlideRef slide(const char* key, QColor colour)
{
    return std::make_shared<TransitionSlide>(
        TransitionSlide{key, SlidePicture(solidImage(viewSize, colour))});
}

// Without a speed a transition runs at "med", which is 600 ms, so the clock positions 100, 240 and
// 300 used below all fall inside a run.
SlideTransitionEngineConfig config(TransitionSlideRef child, const char* type, const char* speed = "med")
{
    return SlideTransitionEngineConfig{
        .child = std::move(child), .transitionType = type, .transitionSpeed = speed};
}

QImage rendered(SlideTransitionEngineView& view)
{
    QImage image(viewSize, QImage::Format_ARGB32_Premultiplied);
    // A QImage of a given size starts with uninitialised pixels, so it is filled before painting.
    // Pure green equals none of the slide colours used here.
    image.fill(Qt::green);
    view.render(&image);
    return image;
}

class EngineViewTest : public ::testing::Test {
protected:
    TransitionSlideRef red = slide("slide_0", QColor(200, 0, 0));
    TransitionSlideRef blue = slide("slide_1", QColor(0, 0, 200));
    TransitionSlideRef white = slide("slide_2", QColor(255, 255, 255));
    // Declared after the slides because its initialiser reads red; members are built in the order
    // of declaration.
    SlideTransitionEngineView view{config(red, "fade")};

    // The view gets the size of the slides and of the rendered image, so the pixel positions
    // computed from viewSize hold in all three.
    void SetUp() override { view.resize(viewSize); }
    QVariantAnimation& animation() { return view.animationController(); }
};

TEST_F(EngineViewTest, StartsIdleOnItsSlideWithoutAnimating)
{
    EXPECT_FALSE(view.isTransitionRunning());
    EXPECT_EQ(animation().state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(shareOf(rendered(view), QColor(200, 0, 0)), 1.0);
}

TEST_F(EngineViewTest, NewKeyPlaysOverTheSpeedsDurationThenShowsTheNewSlide)
{
    struct Case {
        const char* speed;
        int milliseconds;
    };
    // The two slides change places after each pass, since each pass needs a key other than the one
    // shown. The first goes from red to blue, the second from blue to red.
    TransitionSlideRef from = red;
    TransitionSlideRef to = blue;
    // Upper case and surrounding spaces do not matter, and an unknown word falls back to 600 ms.
    for (const Case c : {Case{"fast", 300}, Case{"MED", 600}, Case{" slow ", 1200}, Case{"glacial", 600}}) {
        SCOPED_TRACE(c.speed);
        view.setConfiguration(config(to, "wipe", c.speed));
        EXPECT_TRUE(view.isTransitionRunning());
        EXPECT_EQ(animation().state(), QAbstractAnimation::Running);
        EXPECT_EQ(animation().duration(), c.milliseconds);
        EXPECT_EQ(view.linearProgress(), 0.0);
        // Reaching the end of the duration stops a Qt animation within this call, so the view is
        // already idle on the next line.
        animation().setCurrentTime(c.milliseconds);
        EXPECT_FALSE(view.isTransitionRunning());
        EXPECT_EQ(std::get<SlideTransitionIdle>(view.transitionState()).child, to);
        std::swap(from, to);
    }
}

TEST_F(EngineViewTest, MiddleFrameIsTheEasedTransitionFrame)
{
    view.setConfiguration(config(blue, "push", "fast"));
    // 150 of the 300 ms of "fast" gives a linear progress of 0.5; the easing is applied on top of
    // that.
    animation().setCurrentTime(150);
    EXPECT_DOUBLE_EQ(view.linearProgress(), 0.5);
    const QImage image = rendered(view);
    // Half way along the eased curve the old slide has moved out to the left by ease(0.5).
    const int edge = static_cast<int>(viewSize.width() * (1.0 - easeTransitionProgress(0.5)));
    // Three pixels to either side of the edge leave room for the cast to int, which drops the
    // fraction.
    EXPECT_TRUE(near(image.pixelColor(edge - 3, 45), QColor(200, 0, 0)));
    EXPECT_TRUE(near(image.pixelColor(edge + 3, 45), QColor(0, 0, 200)));
}

TEST_F(EngineViewTest, NoneSwapsAtOnceAndStopsARunningAnimation)
{
    view.setConfiguration(config(blue, "fade"));
    animation().setCurrentTime(100);
    // This arrives 100 ms into a 600 ms fade. White must replace both the outgoing red and the
    // half-shown blue.
    view.setConfiguration(config(white, "None"));
    EXPECT_FALSE(view.isTransitionRunning());
    EXPECT_EQ(animation().state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(shareOf(rendered(view), Qt::white), 1.0);
}

TEST_F(EngineViewTest, SameKeyReplacesTheSlideWithoutRestarting)
{
    // While idle the new object is simply shown.
    const TransitionSlideRef redAgain = slide("slide_0", QColor(0, 200, 0));
    view.setConfiguration(config(redAgain, "fade"));
    EXPECT_FALSE(view.isTransitionRunning());
    EXPECT_EQ(shareOf(rendered(view), QColor(0, 200, 0)), 1.0);

    // While running it replaces the incoming slide; the animation goes on where it was.
    view.setConfiguration(config(blue, "fade"));
    animation().setCurrentTime(240);
    const TransitionSlideRef blueAgain = slide("slide_1", QColor(255, 255, 0));
    view.setConfiguration(config(blueAgain, "fade"));
    ASSERT_TRUE(view.isTransitionRunning());
    // The clock is still at 240 of 600 ms; a restart would have put it back to 0.
    EXPECT_EQ(animation().currentTime(), 240);
    EXPECT_EQ(std::get<SlideTransitionRunning>(view.transitionState()).nextChild, blueAgain);
    EXPECT_EQ(std::get<SlideTransitionRunning>(view.transitionState()).previousChild, redAgain);
}

TEST_F(EngineViewTest, SecondKeyChangeStartsOverFromTheSlideComingIn)
{
    view.setConfiguration(config(blue, "circle"));
    animation().setCurrentTime(300);
    view.setConfiguration(config(white, "circle"));
    ASSERT_TRUE(view.isTransitionRunning());
    const auto& running = std::get<SlideTransitionRunning>(view.transitionState());
    EXPECT_EQ(running.previousChild, blue);
    EXPECT_EQ(running.nextChild, white);
    // The new run begins at 0 and does not inherit the 300 ms already played.
    EXPECT_EQ(animation().currentTime(), 0);
    // The slide that was going out is gone at once: the first frame shows only the blue slide.
    EXPECT_EQ(shareOf(rendered(view), QColor(0, 0, 200)), 1.0);
}

TEST_F(EngineViewTest, CutShowsTheNewSlideButRunsTheWholeDuration)
{
    view.setConfiguration(config(blue, "cut", "slow"));
    EXPECT_EQ(shareOf(rendered(view), QColor(0, 0, 200)), 1.0);
    // The picture has been final since the first frame, yet the state stays running until the last
    // of the 1200 ms.
    animation().setCurrentTime(1199);
    EXPECT_TRUE(view.isTransitionRunning());
    animation().setCurrentTime(1200);
    EXPECT_FALSE(view.isTransitionRunning());
}

TEST_F(EngineViewTest, SpeedChangeAloneWaitsForTheNextTransition)
{
    view.setConfiguration(config(blue, "fade", "fast"));
    // Blue is already the incoming slide, so this is an update of the current run, which keeps its
    // 300 ms.
    view.setConfiguration(config(blue, "fade", "slow"));
    EXPECT_EQ(animation().duration(), 300);
    animation().setCurrentTime(300);
    view.setConfiguration(config(white, "fade", "slow"));
    EXPECT_EQ(animation().duration(), 1200);
}

} // namespace
} // namespace vsp

namespace vsp {
namespace {

TEST(EngineViewPreparation, ARevealShapeAndItsLayerAreReadyBeforeTheFirstFrame)
{
    const TransitionSlideRef red = std::make_shared<TransitionSlide>(
        TransitionSlide{"slide_0", SlidePicture(test::solidImage(QSize(160, 90), QColor(200, 0, 0)))});
    // No transition has started here: one shape has been computed and its layer allocated at the
    // size of the slide from the configuration alone.
    SlideTransitionEngineView circle(SlideTransitionEngineConfig{.child = red, .transitionType = "circle"});
    EXPECT_EQ(circle.clipCache().computeCount(), 1);
    EXPECT_EQ(circle.clipCache().scratchLayer().size(), QSize(160, 90));

    SlideTransitionEngineView blinds(SlideTransitionEngineConfig{.child = red, .transitionType = "blinds"});
    EXPECT_EQ(blinds.clipCache().computeCount(), 1);
    EXPECT_TRUE(blinds.clipCache().scratchLayer().isNull()) << "rectangles need no layer";

    // A fade needs no clip shape, so nothing is computed for it.
    SlideTransitionEngineView fade(SlideTransitionEngineConfig{.child = red, .transitionType = "fade"});
    EXPECT_EQ(fade.clipCache().computeCount(), 0);
}

} // namespace
} // namespace vsp
