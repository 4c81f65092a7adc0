#include "EditingTestSupport.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/SegmentedToggle.h"
#include "editing/AddColorBlankDialog.h"
#include "editing/AddCustomTextDialog.h"
#include "editing/AddImageSlideDialog.h"
#include "editing/EditingPanes.h"
#include "editing/ServiceSequencePane.h"
#include "editing/VerticalFilmStripPane.h"
#include "render/SlideThumbnailCache.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp::editing {
namespace {

using namespace testing;

std::vector<ServiceItem> manyTextItems(int count)
{
    std::vector<ServiceItem> items;
    for (int i = 0; i < count; ++i) {
        items.push_back(textItem(QStringLiteral("t%1").arg(i), QStringLiteral("Reading %1").arg(i + 1)));
    }
    return items;
}

TEST(FilmStrip, BadgesFollowTheSlideKind)
{
    EditingFixture fixture;
    ServiceHymnItem hymn{.uniqueId = QStringLiteral("h"),
                         .label = QStringLiteral("101 • Amazing Grace"),
                         .metadata = sampleCatalog()[0],
                         .viewMode = QStringLiteral("lyrics")};
    const HymnPortionData parts = sampleParts();
    hymn.portions = {parts.defaultSequence.begin(), parts.defaultSequence.end()};
    const std::vector<ServiceItem> items{
        hymn, textItem(QStringLiteral("t"), QStringLiteral("Welcome")),
        ServiceBlankItem{.uniqueId = QStringLiteral("b"), .label = QStringLiteral("Black")}};
    QStringList badges;
    for (const CompiledSlide& slide : fixture.services().compileSlides(items, SlideStyle{})) {
        badges << filmStripBadge(slide);
    }
    // Title and lyrics slides of the hymn, the text and blank slides, the closing slide.
    EXPECT_EQ(badges, (QStringList{"Lyrics", "Lyrics", "Lyrics", "Custom", "Custom", "Custom"}));
    CompiledSlide score;
    score.hymnNumber = QStringLiteral("101");
    score.viewMode = QStringLiteral("images");
    EXPECT_EQ(filmStripBadge(score), QStringLiteral("Score"));
}

TEST(FilmStrip, ClicksSelectAndTheStripFollowsTheActiveSlide)
{
    EditingFixture fixture;
    fixture.studio.serviceItems.set(manyTextItems(1));
    VerticalFilmStripPane strip(fixture.services());
    strip.resize(360, 500);
    strip.show();
    QCoreApplication::processEvents();
    // One text slide and the closing slide; the pill has no singular.
    EXPECT_EQ(strip.countPill()->text(), QStringLiteral("2 slides"));
    fixture.studio.serviceItems.set({});
    EXPECT_EQ(strip.countPill()->text(), QStringLiteral("0 slides"));
    EXPECT_TRUE(strip.emptyLabel()->isVisibleTo(&strip));

    fixture.studio.serviceItems.set(manyTextItems(40));
    QCoreApplication::processEvents();
    QListView* list = strip.listView();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0) << "showing does not scroll";
    const QRect third = list->visualRect(strip.model()->index(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    EXPECT_EQ(fixture.studio.activeSlideIndex.peek(), 2);
    EXPECT_EQ(strip.model()->activeIndex(), 2);
    EXPECT_FALSE(strip.scrollTarget().has_value()) << "a visible row does not scroll";

    const int rowH = VerticalFilmStripPane::rowHeight(true);
    fixture.studio.activeSlideIndex.set(30);
    ASSERT_TRUE(strip.scrollTarget().has_value());
    const int viewport = list->viewport()->height();
    EXPECT_EQ(*strip.scrollTarget(), 31 * rowH - viewport) << "the active row's bottom at the bottom edge";
    ASSERT_TRUE(waitFor([&] { return !strip.scrollTarget().has_value(); }));
    fixture.studio.activeSlideIndex.set(0);
    ASSERT_TRUE(strip.scrollTarget().has_value());
    EXPECT_EQ(*strip.scrollTarget(), 0);
}

TEST(FilmStrip, AChangeOfSlideCompilesNothingAndTouchesTwoRows)
{
    EditingFixture fixture;
    fixture.studio.serviceItems.set(manyTextItems(200));
    VerticalFilmStripPane strip(fixture.services());
    strip.resize(360, 500);
    strip.show();
    QCoreApplication::processEvents();
    (void)fixture.studio.presentationSlides.peek();

    int changedRows = 0;
    int resets = 0;
    QObject::connect(strip.model(), &QAbstractItemModel::dataChanged, &strip,
                     [&](const QModelIndex& from, const QModelIndex& to) { changedRows += to.row() - from.row() + 1; });
    QObject::connect(strip.model(), &QAbstractItemModel::modelReset, &strip, [&] { ++resets; });
    const std::uint64_t compiles = slideCompileCountForTesting();
    for (int i = 1; i <= 5; ++i) {
        fixture.studio.activeSlideIndex.set(i);
    }
    EXPECT_EQ(slideCompileCountForTesting(), compiles);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changedRows, 10) << "the old and the new active row, at each of five changes";
    EXPECT_EQ(strip.model()->activeIndex(), 5);
}

TEST(FilmStrip, ThumbnailsComeFromTheCacheOnRepaint)
{
    EditingFixture fixture;
    fixture.studio.serviceItems.set(manyTextItems(3));
    VerticalFilmStripPane strip(fixture.services());
    strip.resize(360, 600);
    strip.show();
    QCoreApplication::processEvents();
    slideThumbnailCache().clear();
    strip.listView()->viewport()->repaint();
    const int first = slideThumbnailCache().drawCount();
    strip.listView()->viewport()->repaint();
    EXPECT_EQ(slideThumbnailCache().drawCount(), first) << "no slide is drawn twice";
    EXPECT_GE(slideThumbnailCache().count(), 3);
}

TEST(AddItemDialogs, TextSlideLaysOutTitleAndContent)
{
    const ServiceItemTransition transition{.transitionType = QStringLiteral("fade")};
    struct Case {
        const char* title;
        const char* content;
        QString label;
        std::vector<std::array<double, 3>> boxes; // y, height, font size
    };
    const Case cases[] = {
        {"  Welcome ", "", QStringLiteral("Welcome"), {{0.0, 1.0, 96.0}}},
        {"", " Psalm 23 ", QStringLiteral("Text Slide"), {{0.0, 1.0, 48.0}}},
        {"Reading", "Psalm 23", QStringLiteral("Reading"), {{0.1, 0.15, 48.0}, {0.3, 0.6, 48.0}}},
        {"  ", "", QStringLiteral("Text Slide"), {}},
    };
    for (const Case& c : cases) {
        const ServiceTextItem item =
            buildCustomTextItem(QString::fromUtf8(c.title), QString::fromUtf8(c.content), transition);
        EXPECT_EQ(item.label, c.label);
        EXPECT_TRUE(item.uniqueId.startsWith(QStringLiteral("text_")));
        EXPECT_EQ(item.transitionType, QStringLiteral("fade"));
        ASSERT_TRUE(item.customElements.has_value());
        ASSERT_EQ(item.customElements->size(), c.boxes.size()) << c.title;
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            const auto& element = std::get<TextElementData>((*item.customElements)[i]);
            EXPECT_DOUBLE_EQ(element.y, c.boxes[i][0]);
            EXPECT_DOUBLE_EQ(element.height, c.boxes[i][1]);
            EXPECT_DOUBLE_EQ(element.fontSize, c.boxes[i][2]);
            EXPECT_DOUBLE_EQ(element.x, 0.05);
            EXPECT_DOUBLE_EQ(element.width, 0.9);
        }
    }
}

TEST(AddItemDialogs, PictureAndBlankItems)
{
    EXPECT_FALSE(buildImageSlideItem(QStringLiteral("   "), QString(), {}).has_value());
    const auto image =
        buildImageSlideItem(QStringLiteral(" https://example.com/a.jpg "), QStringLiteral(" Hi "), {});
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->imageUrl, QStringLiteral("https://example.com/a.jpg"));
    EXPECT_EQ(image->caption, QStringLiteral("Hi"));
    EXPECT_EQ(image->label, QStringLiteral("Image Wallpaper"));

    const ServiceBlankItem white = buildColorBlankItem(SlideTone::white, QString(), {});
    EXPECT_EQ(white.label, QStringLiteral("Whiteout Slide"));
    EXPECT_TRUE(white.isWhite());
    EXPECT_EQ(white.customSlideStyle->textColorHex, QStringLiteral("000000"));
    EXPECT_EQ(white.content, QString());
    EXPECT_EQ(white.transitionType, QStringLiteral("none"))
        << "the service default, not the blank item's own";
    EXPECT_TRUE(buildColorBlankItem(SlideTone::black, QString(), {}).isBlack());
}

TEST(AddItemDialogs, DialogsHandTheirItemToTheCaller)
{
    EditingFixture fixture;
    fixture.studio.transitionType.set(QStringLiteral("wipe"));
    QWidget host;
    host.resize(900, 700);
    host.show();
    std::vector<ServiceItem> added;
    auto sink = [&](const ServiceItem& item) { added.push_back(item); };
    auto clickAdd = [&](design::AppDialog* dialog) {
        QTest::mouseClick(dialog->shell()->findChild<QWidget*>(QStringLiteral("addToServiceButton")),
                          Qt::LeftButton);
    };

    design::AppDialog* blank = showAddColorBlankDialog(&host, fixture.studio, sink);
    ASSERT_NE(blank, nullptr);
    auto* blankBody = blank->shell()->findChild<AddColorBlankDialog*>();
    blankBody->toneToggle()->tapSegment(1);
    clickAdd(blank);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(std::get<ServiceBlankItem>(added[0]).isWhite());
    EXPECT_EQ(std::get<ServiceBlankItem>(added[0]).transitionType, QStringLiteral("wipe"));
    EXPECT_TRUE(blank->isFinished());

    design::AppDialog* picture = showAddImageSlideDialog(&host, fixture.services(), sink);
    auto* pictureBody = picture->shell()->findChild<AddImageSlideDialog*>();
    const QString before = pictureBody->previewAddress();
    EXPECT_EQ(before, defaultBackgroundImageUrl().trimmed());
    pictureBody->addressField()->clear();
    QTest::keyClicks(pictureBody->addressField(), QStringLiteral("   "));
    clickAdd(picture);
    EXPECT_EQ(added.size(), 1u) << "an empty address keeps the dialog open";
    EXPECT_FALSE(picture->isFinished());
    // Typing does not load each half-typed address: the preview waits for a pause.
    QTest::keyClicks(pictureBody->addressField(), QStringLiteral("file:///tmp/x.png"));
    EXPECT_EQ(pictureBody->previewAddress(), before);
    ASSERT_TRUE(
        waitFor([&] { return pictureBody->previewAddress() == QStringLiteral("file:///tmp/x.png"); }));
    clickAdd(picture);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(std::get<ServiceImageItem>(added[1]).imageUrl, QStringLiteral("file:///tmp/x.png"));

    design::AppDialog* text = showAddCustomTextDialog(&host, fixture.studio, sink);
    QTest::mouseClick(text->shell()->findChild<QWidget*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    EXPECT_EQ(added.size(), 2u) << "cancel adds nothing";
}

TEST(EditingPanes, ServiceAndSlidesTabsAreTheEditingPanes)
{
    std::unique_ptr<QWidget> service(buildEditingPane(QStringLiteral("service")));
    std::unique_ptr<QWidget> slides(buildEditingPane(QStringLiteral("slides")));
    auto* pane = qobject_cast<ServiceSequencePane*>(service.get());
    auto* strip = qobject_cast<VerticalFilmStripPane*>(slides.get());
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(strip, nullptr);
    // The panes follow the program's own studio state.
    studioState().serviceItems.set({textItem(QStringLiteral("w"), QStringLiteral("Welcome")), endItem()});
    ASSERT_EQ(pane->rows().size(), 2);
    EXPECT_EQ(pane->rows().at(0)->uniqueId(), QStringLiteral("w"));
    EXPECT_EQ(strip->countPill()->text(), QStringLiteral("3 slides"));
    studioState().serviceItems.set({});
}

} // namespace
} // namespace vsp::editing
