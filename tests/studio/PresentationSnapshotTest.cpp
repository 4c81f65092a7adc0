/*
 * Checks the snapshot of the presentation that is built from the studio's state and written as
 * JSON. buildDesktopPresentationState reads the state and fills in the settings, the active slide
 * in full, and a summary of every slide. Pictures stay raw bytes until embedSlidePicturesAsBase64
 * is called, which has to happen before toJson if they are to appear in the JSON. The summaries
 * are kept and shared between snapshots until the items or styles change.
 */
#include "studio/PresentationSnapshot.h"

#include "StudioTestSupport.h"
#include "hymns/SlideCompiler.h"
#include "studio/StudioState.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace vsp::test;

// Only the address of the scheduler is kept, so the scheduler has to outlive the studio state that
// gets these services.
StudioServices schedulerServices(Scheduler& scheduler)
{
    StudioServices services;
    services.scheduler = &scheduler;
    return services;
}

// Gives the keys in the order the object yields them, so comparing the result checks their order
// as well as their presence.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

class PresentationSnapshotTest : public ::testing::Test {
protected:
    // Declared before the state, which holds a pointer to it: it is built first and destroyed
    // last.
    ManualScheduler scheduler;
    StudioState state{schedulerServices(scheduler)};

    /// `count` one-slide text items; with the closing slide the service has count + 1 slides.
    void setTextItems(int count)
    {
        std::vector<ServiceItem> items;
        for (int i = 0; i < count; ++i) {
            items.emplace_back(textItem(QStringLiteral("text_%1").arg(i), QStringLiteral("Slide %1").arg(i)));
        }
        // Sets the finished list in one go, so an effect that follows the items sees one change
        // and not one for each item.
        state.serviceItems.set(items);
    }
};

TEST_F(PresentationSnapshotTest, AnEmptyServiceHasNoSlidesAndTheConstantFields)
{
    const RemotePresentationState snapshot = buildDesktopPresentationState(state);
    EXPECT_EQ(snapshot.presentationTitle, QStringLiteral("Sunday Vespra Service"));
    EXPECT_EQ(snapshot.activeSlideIndex, 0);
    // The closing slide comes only with items: an empty service has 0 slides, not 1. The active
    // index is still 0, so a reader has to check that there is an active slide before using it.
    EXPECT_EQ(snapshot.totalSlides, 0);
    EXPECT_FALSE(snapshot.activeSlide.has_value());
    EXPECT_FALSE(snapshot.nextSlide.has_value());
    EXPECT_TRUE(snapshot.slides.empty());
    EXPECT_TRUE(snapshot.isLivePresenting);
    EXPECT_TRUE(snapshot.advanceOnClick);
    EXPECT_EQ(snapshot.serverVersion, QStringLiteral("1.0.0"));
    // The builder leaves the time at 0.
    EXPECT_EQ(snapshot.timestamp, 0);
}

// The title is what follows the last separator of either kind, with every ".vsp" taken out and not
// just the last: "a.vsp.b.vsp" becomes "a.b". Other extensions stay, and without a file a fixed
// title is used.
TEST_F(PresentationSnapshotTest, TitleIsTheFileNameWithoutEveryVspExtension)
{
    const struct {
        std::optional<QString> file;
        const char* title;
    } cases[] = {
        {std::nullopt, "Sunday Vespra Service"},
        {QStringLiteral("C:\\Users\\Choir\\Services\\Easter.vsp"), "Easter"},
        {QStringLiteral("Easter.vsp"), "Easter"},
        {QStringLiteral("D:\\a.vsp.b.vsp"), "a.b"},
        // Saved on a system whose folders are separated by "/": still the file's own name.
        {QStringLiteral("/home/choir/services/Easter.vsp"), "Easter"},
        {QStringLiteral("C:\\Services\\Evensong.json"), "Evensong.json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(presentationTitleForFile(c.file), QString::fromUtf8(c.title))
            << (c.file ? c.file->toStdString() : "none");
    }
}

TEST_F(PresentationSnapshotTest, ActiveIndexBeyondTheEndShowsTheLastSlideWithoutNext)
{
    setTextItems(4);
    // Four items and the closing slide make five slides, so the last index is 4 and the snapshot
    // turns 12 into 4.
    state.activeSlideIndex.set(12);
    const RemotePresentationState snapshot = buildDesktopPresentationState(state);
    ASSERT_EQ(snapshot.totalSlides, 5);
    EXPECT_EQ(snapshot.activeSlideIndex, 4);
    ASSERT_TRUE(snapshot.activeSlide.has_value());
    EXPECT_EQ(snapshot.activeSlide->index, 4);
    EXPECT_EQ(snapshot.activeSlide->label, QStringLiteral("End of Presentation"));
    EXPECT_FALSE(snapshot.nextSlide.has_value());
    // Only the snapshot is clamped.
    EXPECT_EQ(state.activeSlideIndex.peek(), 12);
}

// Gives each setting a value of its own, so that a field filled from the wrong setting shows up.
TEST_F(PresentationSnapshotTest, CarriesTheStudioValuesAndEverySlideInOrder)
{
    setTextItems(3);
    state.activeSlideIndex.set(1);
    state.isWidescreen.set(false);
    state.transitionType.set(QStringLiteral("wipe"));
    state.transitionSpeed.set(QStringLiteral("slow"));
    state.transitionDirection.set(QStringLiteral("up"));
    state.transitionOrientation.set(QStringLiteral("horizontal"));
    state.transitionInOut.set(QStringLiteral("in"));
    state.transitionThroughBlack.set(true);
    state.advanceOnTime.set(true);
    state.advanceTimeSec.set(7.5);
    state.currentOpenedFile.set(QStringLiteral("C:\\Services\\Advent.vsp"));
    state.toggleWhiteout();

    const RemotePresentationState snapshot = buildDesktopPresentationState(state);
    EXPECT_EQ(snapshot.presentationTitle, QStringLiteral("Advent"));
    EXPECT_EQ(snapshot.activeSlideIndex, 1);
    EXPECT_FALSE(snapshot.isWidescreen);
    EXPECT_FALSE(snapshot.isLiveBlackout);
    EXPECT_TRUE(snapshot.isLiveWhiteout);
    EXPECT_EQ(snapshot.transitionType, QStringLiteral("wipe"));
    EXPECT_EQ(snapshot.transitionSpeed, QStringLiteral("slow"));
    EXPECT_EQ(snapshot.transitionDirection, QStringLiteral("up"));
    EXPECT_EQ(snapshot.transitionOrientation, QStringLiteral("horizontal"));
    EXPECT_EQ(snapshot.transitionInOut, QStringLiteral("in"));
    EXPECT_TRUE(snapshot.transitionThroughBlack);
    EXPECT_TRUE(snapshot.advanceOnTime);
    EXPECT_EQ(snapshot.advanceTimeSec, 7.5);

    ASSERT_EQ(snapshot.slides.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(snapshot.slides[static_cast<std::size_t>(i)].index, i);
    }
    // The closing slide belongs to no service item, so it has an id of its own and no item title.
    EXPECT_EQ(snapshot.slides[3].serviceItemId, QStringLiteral("system_blackout_end"));
    EXPECT_TRUE(snapshot.slides[3].isBlack);
    EXPECT_FALSE(snapshot.slides[3].serviceItemTitle.has_value());
    ASSERT_TRUE(snapshot.activeSlide && snapshot.nextSlide);
    // Each item has one slide, so index 1 is the second item, "Slide 1", and the next slide is the
    // third.
    EXPECT_EQ(snapshot.activeSlide->content, QStringLiteral("Slide 1"));
    EXPECT_EQ(snapshot.activeSlide->serviceItemTitle, QStringLiteral("Slide 1"));
    EXPECT_EQ(snapshot.nextSlide->index, 2);
    EXPECT_EQ(snapshot.nextSlide->previewText, QStringLiteral("Slide 2"));

    // Whiteout is still on at this point. Turning on blackout has to turn it off, since the screen
    // cannot be both.
    state.toggleBlackout();
    const RemotePresentationState blackout = buildDesktopPresentationState(state);
    EXPECT_TRUE(blackout.isLiveBlackout);
    EXPECT_FALSE(blackout.isLiveWhiteout);
}

TEST_F(PresentationSnapshotTest, ServiceItemTitleComesFromTheLaterOfTwoItemsWithOneId)
{
    const std::vector<ServiceItem> items{textItem(QStringLiteral("same"), QStringLiteral("First")),
                                         textItem(QStringLiteral("same"), QStringLiteral("Second"))};
    // The context is made once from the items and styles and then serves any number of slides, so
    // titles are looked up in it and not in the item list.
    const SnapshotSlideContext context = snapshotSlideContext(items, SlideStyle{}, SheetMusicStyle{});
    const CompiledSlide slide{.serviceItemId = QStringLiteral("same"), .label = QStringLiteral("x")};
    EXPECT_EQ(remoteSlideData(slide, 0, context).serviceItemTitle, QStringLiteral("Second"));
    // A slide whose item is not in the list gets no title; the lookup does not fail.
    const CompiledSlide orphan{.serviceItemId = QStringLiteral("gone")};
    EXPECT_FALSE(remoteSlideSummary(orphan, 0, context).serviceItemTitle.has_value());
}

TEST_F(PresentationSnapshotTest, PictureSlidesReportBlackBehindThePictureAndTheRightFit)
{
    // The service style and the sheet-music style have different fits, so each result shows which
    // of them it was taken from.
    SlideStyle service;
    service.bgHex = QStringLiteral("123456");
    service.bgImageFit = QStringLiteral("contain");
    SheetMusicStyle sheet;
    sheet.objectFit = QStringLiteral("fitWidth");
    const SnapshotSlideContext context = snapshotSlideContext({}, service, sheet);
    // The length is given explicitly: 15 bytes, without the zero that ends the literal.
    const QByteArray png("\x89PNG fake bytes", 15);

    const CompiledSlide sheetPage{
        .label = QStringLiteral("Verse 1"), .imageBytes = png, .viewMode = QStringLiteral("images")};
    const RemoteSlideData page = remoteSlideData(sheetPage, 3, context);
    // Behind a picture the background is black, not the service's 123456, and the fit comes from
    // the sheet-music style.
    EXPECT_TRUE(page.hasImage);
    EXPECT_EQ(page.backgroundColorHex, QStringLiteral("000000"));
    EXPECT_EQ(page.imageFit, QStringLiteral("fitWidth"));
    EXPECT_EQ(page.imageBytes, png);
    EXPECT_FALSE(page.imageBytesBase64.has_value());
    EXPECT_EQ(page.portionName, QStringLiteral("Verse 1"));

    const struct {
        const char* name;
        CompiledSlide slide;
        const char* fit;
        const char* background;
    } cases[] = {
        {"lyrics slide",
         {.text = QStringLiteral("Words"), .viewMode = QStringLiteral("lyrics")},
         "contain",
         "123456"},
        {"custom colour",
         {.customBgColorHex = QStringLiteral("ABCDEF"), .viewMode = QStringLiteral("custom")},
         "contain",
         "ABCDEF"},
        {"title with a picture",
         {.imageBytes = png, .isTitle = true, .viewMode = QStringLiteral("lyrics")},
         "fitWidth",
         "000000"},
        {"own style without a fit",
         {.slideStyle = SlideStyle{.bgHex = QStringLiteral("FFFFFF"), .bgImageFit = QString()},
          .viewMode = QStringLiteral("custom")},
         "fill",
         "FFFFFF"},
    };
    // The full data and the summary of a slide have to agree on the fit, so both are checked
    // against the same value. A slide with a style of its own that names no fit gets "fill", not
    // the service's "contain".
    for (const auto& c : cases) {
        const RemoteSlideData data = remoteSlideData(c.slide, 0, context);
        EXPECT_EQ(data.imageFit, QString::fromUtf8(c.fit)) << c.name;
        EXPECT_EQ(data.backgroundColorHex, QString::fromUtf8(c.background)) << c.name;
        EXPECT_EQ(remoteSlideSummary(c.slide, 0, context).imageFit, QString::fromUtf8(c.fit)) << c.name;
    }
}

TEST_F(PresentationSnapshotTest, PicturesBecomeBase64OnlyWhenAskedFor)
{
    const QByteArray png("picture bytes");
    RemotePresentationState snapshot;
    snapshot.activeSlide = RemoteSlideData{.hasImage = true, .imageBytes = png};
    snapshot.nextSlide = RemoteSlideSummary{};
    snapshot.slides = {RemoteSlideSummary{.hasImage = true, .imageBytes = png}, RemoteSlideSummary{}};
    // Before the call the key is missing altogether; it is not written as null.
    EXPECT_FALSE(toJson(snapshot)["activeSlide"].contains("imageBytesBase64"));

    // Changes the snapshot in place: the active slide, the next one and the list each get the text
    // for their pictures, and slides without a picture stay without the field.
    embedSlidePicturesAsBase64(snapshot);
    const QString base64 = QString::fromLatin1(png.toBase64());
    EXPECT_EQ(snapshot.activeSlide->imageBytesBase64, base64);
    EXPECT_FALSE(snapshot.nextSlide->imageBytesBase64.has_value());
    EXPECT_EQ(snapshot.slides[0].imageBytesBase64, base64);
    EXPECT_FALSE(snapshot.slides[1].imageBytesBase64.has_value());
    const Json json = toJson(snapshot);
    EXPECT_EQ(json["activeSlide"]["imageBytesBase64"], base64.toStdString());
    EXPECT_FALSE(json["slides"][1].contains("imageBytesBase64"));
}

TEST_F(PresentationSnapshotTest, JsonKeysComeInTheFormatsOrder)
{
    setTextItems(2);
    // Text slides have no pictures, so the picture key is rightly absent from the lists below.
    const Json json = toJson(buildDesktopPresentationState(state));
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"presentationTitle",
                                                      "activeSlideIndex",
                                                      "totalSlides",
                                                      "isLivePresenting",
                                                      "isLiveBlackout",
                                                      "isLiveWhiteout",
                                                      "isWidescreen",
                                                      "transitionType",
                                                      "transitionSpeed",
                                                      "transitionDirection",
                                                      "transitionOrientation",
                                                      "transitionInOut",
                                                      "transitionThroughBlack",
                                                      "advanceOnClick",
                                                      "advanceOnTime",
                                                      "advanceTimeSec",
                                                      "activeSlide",
                                                      "nextSlide",
                                                      "slides",
                                                      "serverVersion",
                                                      "timestamp"}));
    // Only the active slide carries the full content, the font and the colours.
    EXPECT_EQ(keysOf(json["activeSlide"]), (std::vector<std::string>{"index",
                                                                     "label",
                                                                     "content",
                                                                     "notes",
                                                                     "isBlack",
                                                                     "isWhite",
                                                                     "hasImage",
                                                                     "imageFit",
                                                                     "fontSize",
                                                                     "fontFamily",
                                                                     "textAlign",
                                                                     "backgroundColorHex",
                                                                     "textColorHex",
                                                                     "serviceItemId",
                                                                     "serviceItemTitle",
                                                                     "portionName",
                                                                     "isTitle",
                                                                     "slideIdx",
                                                                     "totalPortionSlides",
                                                                     "viewMode",
                                                                     "slideStyle",
                                                                     "sheetMusicStyle"}));
    // A summary has previewText in place of the content and leaves out font and colours, which
    // keeps the list of all slides small.
    EXPECT_EQ(keysOf(json["slides"][0]),
              (std::vector<std::string>{"index", "label", "isBlack", "isWhite", "hasImage", "imageFit",
                                        "previewText", "notes", "serviceItemId", "serviceItemTitle",
                                        "portionName", "isTitle", "slideIdx", "totalPortionSlides",
                                        "viewMode", "slideStyle", "sheetMusicStyle"}));
}

TEST_F(PresentationSnapshotTest, TheSlideListIsBuiltOncePerServiceAndSharedByEverySnapshot)
{
    setTextItems(50);
    const RemotePresentationState first = buildDesktopPresentationState(state);
    ASSERT_EQ(first.slides.size(), 51u);
    // Moving through the slides, blacking out: the same list, not a fresh summary of every slide.
    state.activeSlideIndex.set(7);
    state.toggleBlackout();
    const RemotePresentationState moved = buildDesktopPresentationState(state);
    EXPECT_EQ(moved.activeSlideIndex, 7);
    // The next slide is the entry after the active one in the same list: 7 + 1 = 8.
    EXPECT_EQ(moved.nextSlide, moved.slides[8]);
    // Equal addresses mean that both snapshots share one list; equal contents alone would not show
    // that nothing was rebuilt.
    EXPECT_EQ(moved.slides.items().data(), first.slides.items().data());

    // What the summaries show changes them: the items, the styles.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"items", [&] { setTextItems(40); }},
        {"style", [&] { state.slideStyle.set(SlideStyle{.fontSize = 40}); }},
        {"sheet style", [&] { state.sheetMusicStyle.set(SheetMusicStyle{.invertColors = true}); }},
    };
    for (const auto& c : changes) {
        // The earlier snapshot stays alive through the comparison, so its memory cannot be reused
        // and a different address does prove a new list.
        const RemotePresentationState before = buildDesktopPresentationState(state);
        c.change();
        const RemotePresentationState after = buildDesktopPresentationState(state);
        EXPECT_NE(after.slides.items().data(), before.slides.items().data()) << c.name;
        // The summary and the active slide both have to show the new style; a list kept too long
        // would still hold the old one.
        EXPECT_EQ(after.slides[0].slideStyle, after.activeSlide->slideStyle) << c.name;
    }
    // The changes add up: the first row left 40 items, and the closing slide makes 41.
    EXPECT_EQ(buildDesktopPresentationState(state).slides.size(), 41u);
}

TEST_F(PresentationSnapshotTest, BuildingInsideAnEffectFollowsEveryValueItShows)
{
    setTextItems(3);
    int runs = 0;
    RemotePresentationState last;
    // The effect runs again when a value it read changes, so the builder has to read the state in
    // a way that is tracked; a value read with peek() would not trigger a new run.
    reactive::Effect rebuild = reactive::effect([&] {
        last = buildDesktopPresentationState(state);
        ++runs;
    });
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"active slide", [&] { state.activeSlideIndex.set(2); }},
        {"blackout", [&] { state.toggleBlackout(); }},
        {"aspect", [&] { state.isWidescreen.set(false); }},
        {"transition", [&] { state.transitionType.set(QStringLiteral("fade")); }},
        {"file", [&] { state.currentOpenedFile.set(QStringLiteral("Lent.vsp")); }},
        {"items", [&] { setTextItems(5); }},
        {"style", [&] { state.slideStyle.set(SlideStyle{.fontSize = 40}); }},
        {"sheet style", [&] { state.sheetMusicStyle.set(SheetMusicStyle{.invertColors = true}); }},
        {"seconds", [&] { state.advanceTimeSec.set(9.0); }},
    };
    for (const auto& c : changes) {
        const int before = runs;
        c.change();
        // Exactly one more run is wanted: none would mean that the value is not followed, and two
        // that a single change was announced twice. The items row is the strictest, since the
        // slide list changes along with the items.
        EXPECT_EQ(runs, before + 1) << c.name;
    }
    // Five items and the closing slide. This and the next two checks show that the last run saw
    // the results of earlier changes together.
    EXPECT_EQ(last.totalSlides, 6);
    EXPECT_EQ(last.presentationTitle, QStringLiteral("Lent"));
    EXPECT_EQ(last.activeSlide->fontSize, 40);
}

} // namespace
} // namespace vsp
