/*
 * Runs the film strip, the add-item dialogs and the service list as real widgets, with simulated
 * clicks and keys, and reads the outcome from studio state, models and geometry. Most tests that
 * need a state take it from an EditingFixture: a change to its service items is compiled into
 * slides, which the strip's model turns into rows, and a click writes the active slide back. The
 * last two tests use the program's own studio state and empty it at the end. Widgets are shown and
 * pending events processed before anything is measured, because layout happens there.
 */
#include "EditingTestSupport.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/AppIconButton.h"
#include "design/PaneShell.h"
#include "design/SegmentedToggle.h"
#include "editing/AddColorBlankDialog.h"
#include "editing/AddCustomTextDialog.h"
#include "editing/AddImageSlideDialog.h"
#include "editing/EditingPanes.h"
#include "editing/ServiceItemRow.h"
#include "editing/ServiceRowCard.h"
#include "editing/ServiceSequencePane.h"
#include "editing/VerticalFilmStripPane.h"
#include "render/SlideThumbnailCache.h"

#include <QLabel>
#include <QLineEdit>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace vsp::editing {
namespace {

using namespace testing;

// Makes items with the ids t0, t1 and so on and the labels "Reading 1", "Reading 2". The content
// equals the label and is short, so an item compiles to a single slide and the row of a slide
// equals the index of its item.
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
    ServiceHymnItem hymn{{.uniqueId = QStringLiteral("h"), .label = QStringLiteral("101 • Amazing Grace")}};
    hymn.metadata = sampleCatalog()[0];
    hymn.viewMode = QStringLiteral("lyrics");
    const HymnPortionData parts = sampleParts();
    hymn.portions = {parts.defaultSequence.begin(), parts.defaultSequence.end()};
    // The hymn has a title, a verse and a chorus and gives three slides. The text item, the blank
    // item and the closing slide add one apiece, which makes the six badges expected below.
    const std::vector<ServiceItem> items{
        hymn, textItem(QStringLiteral("t"), QStringLiteral("Welcome")),
        ServiceBlankItem{{.uniqueId = QStringLiteral("b"), .label = QStringLiteral("Black")}}};
    QStringList badges;
    for (const CompiledSlide& slide : fixture.services().compileSlides(items, SlideStyle{})) {
        badges << filmStripBadge(slide);
    }
    // Title and lyrics slides of the hymn, the text and blank slides, the closing slide.
    EXPECT_EQ(badges, (QStringList{"Lyrics", "Lyrics", "Lyrics", "Custom", "Custom", "Custom"}));
    // Only the hymn number and the view mode are set, which is enough for the badge: a hymn slide
    // reads Score when it shows page images.
    CompiledSlide score;
    score.hymnNumber = QStringLiteral("101");
    score.viewMode = QStringLiteral("images");
    EXPECT_EQ(filmStripBadge(score), QStringLiteral("Score"));
}

TEST(FilmStrip, ClicksSelectAndTheStripFollowsTheActiveSlide)
{
    // Declared before the strip so that it is destroyed after it; the strip works on the fixture's
    // studio state through the services.
    EditingFixture fixture;
    fixture.studio.serviceItems.set(manyTextItems(1));
    VerticalFilmStripPane strip(fixture.services());
    strip.resize(360, 500);
    strip.show();
    QCoreApplication::processEvents();
    // One text slide and the closing slide; the pill has no singular.
    EXPECT_EQ(strip.countPill()->text(), QStringLiteral("2 slides"));
    fixture.studio.serviceItems.set({});
    // Without items there is no closing slide either, so the count falls to 0 and not to 1.
    EXPECT_EQ(strip.countPill()->text(), QStringLiteral("0 slides"));
    // isVisibleTo asks about the label relative to the strip, whatever the state of the window
    // around it.
    EXPECT_TRUE(strip.emptyLabel()->isVisibleTo(&strip));

    fixture.studio.serviceItems.set(manyTextItems(40));
    QCoreApplication::processEvents();
    QListView* list = strip.listView();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0) << "showing does not scroll";
    // visualRect gives viewport coordinates. Row 2 can be clicked at its centre because the list
    // has not been scrolled yet.
    const QRect third = list->visualRect(strip.model()->index(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    // The click goes to the studio state and the model's active row follows from there; both have
    // changed by the time the click returns.
    EXPECT_EQ(fixture.studio.activeSlideIndex.peek(), 2);
    EXPECT_EQ(strip.model()->activeIndex(), 2);
    EXPECT_FALSE(strip.scrollTarget().has_value()) << "a visible row does not scroll";

    // Rows of 97.5 px (16:9) from 10 px down: the 31st row's bottom lies at 10 + 31 x 97.5, and
    // the strip stops 10 px below it.
    EXPECT_EQ(VerticalFilmStripPane::rowHeight(true), 97.5);
    EXPECT_EQ(VerticalFilmStripPane::rowHeight(false), 120.0);
    fixture.studio.activeSlideIndex.set(30);
    // The target has a value only while a scroll is under way, so it is read straight after the
    // change and the test then waits until it is gone.
    ASSERT_TRUE(strip.scrollTarget().has_value());
    const int viewport = list->viewport()->height();
    // 31 rows end at 10 + 3022.5 = 3032.5, and the margin makes that 3042.5. With a viewport 400
    // px high, for example, the list would scroll to 2642.5, rounded to 2643.
    EXPECT_EQ(*strip.scrollTarget(), qRound(10 + 31 * 97.5 - viewport + 10))
        << "the active row's bottom 10 px above the bottom edge";
    ASSERT_TRUE(waitFor([&] { return !strip.scrollTarget().has_value(); }));
    // Adding the scroll offset turns viewport coordinates into positions in the whole list, so
    // rows now scrolled out of view can be checked as well.
    const int offset = list->verticalScrollBar()->value();
    for (const int row : {1, 2, 29, 30}) {
        // Rows are 97.5 px high but are drawn at whole pixels. Row 1 starts at 107.5 and is drawn
        // at 107, row 2 at 205, row 29 at 2837.5 and so at 2837. Working from the index keeps the
        // half pixels from adding up; rounding the height itself would put row 30 some 15 px away
        // from where the scroll expects it.
        EXPECT_EQ(list->visualRect(strip.model()->index(row)).top() + offset, int(std::floor(10 + row * 97.5)))
            << "row " << row << " is drawn where the scroll takes it to be";
    }
    // Row 12 starts at 10 + 1170 = 1180, well above the part now in view, so this time its top
    // edge is what counts and the target is 1170.
    fixture.studio.activeSlideIndex.set(12);
    ASSERT_TRUE(strip.scrollTarget().has_value());
    EXPECT_EQ(*strip.scrollTarget(), qRound(10 + 12 * 97.5 - 10)) << "cut off above: 10 px above its top";
    ASSERT_TRUE(waitFor([&] { return !strip.scrollTarget().has_value(); }));
    fixture.studio.activeSlideIndex.set(0);
    ASSERT_TRUE(strip.scrollTarget().has_value());
    EXPECT_EQ(*strip.scrollTarget(), 0);
    ASSERT_TRUE(waitFor([&] { return !strip.scrollTarget().has_value(); }));
    // The first row's rectangle includes the margin above it and starts at 0, not at 10. The
    // position checks in these tests therefore start at row 1.
    EXPECT_EQ(list->visualRect(strip.model()->index(0)).top(), 0) << "the 10 px above the first row scroll with it";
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
    // Connected after the first layout, so only signals caused by the changes below are counted. A
    // signal covers a range with both ends included, hence the + 1.
    QObject::connect(strip.model(), &QAbstractItemModel::dataChanged, &strip,
                     [&](const QModelIndex& from, const QModelIndex& to) { changedRows += to.row() - from.row() + 1; });
    QObject::connect(strip.model(), &QAbstractItemModel::modelReset, &strip, [&] { ++resets; });
    // The counter goes on from earlier compiles, so only the difference from this starting value
    // means anything.
    const std::uint64_t compiles = slideCompileCountForTesting();
    // Starts at 1 because the active slide is 0: each pass is then a real change, and five changes
    // with two rows apiece give the 10 expected below.
    for (int i = 1; i <= 5; ++i) {
        fixture.studio.activeSlideIndex.set(i);
    }
    EXPECT_EQ(slideCompileCountForTesting(), compiles);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changedRows, 10) << "the old and the new active row, at each of five changes";
    EXPECT_EQ(strip.model()->activeIndex(), 5);
}

TEST(FilmStrip, AnEditRebuildsOnlyTheRowsOfTheItemsItChanged)
{
    EditingFixture fixture;
    fixture.studio.serviceItems.set(manyTextItems(50));
    VerticalFilmStripPane strip(fixture.services());
    strip.resize(360, 500);
    strip.show();
    QCoreApplication::processEvents();

    int changedRows = 0;
    int resets = 0;
    QObject::connect(strip.model(), &QAbstractItemModel::dataChanged, &strip,
                     [&](const QModelIndex& from, const QModelIndex& to) { changedRows += to.row() - from.row() + 1; });
    QObject::connect(strip.model(), &QAbstractItemModel::modelReset, &strip, [&] { ++resets; });
    // Compares the row count first, because the loop uses the row as an index into the slides and
    // would read past the end if the model had more rows.
    const auto rowsMatchTheSlides = [&] {
        const CompiledSlideList& slides = *fixture.studio.presentationSlides.peek();
        if (strip.model()->rowCount() != int(slides.size())) {
            return false;
        }
        for (int row = 0; row < strip.model()->rowCount(); ++row) {
            if (!(strip.model()->rowAt(row).slide == slides[std::size_t(row)])) {
                return false;
            }
        }
        return true;
    };
    // A changed row is only painted again; rows that come or go lay the list out again. Either
    // way each row stays where its index puts it, and the last one keeps the 10 px below it.
    QListView* list = strip.listView();
    // Checks the geometry for both ends of the list. With 50 items and the closing slide the last
    // row is 50: it starts at 10 + 4875 = 4885, and its rectangle must end at 4982.5, rounded up
    // to 4983, plus the 10 px margin, so 4993. QRect::bottom() is the last pixel inside the
    // rectangle, which is why 1 is added.
    const auto rowsWhereTheyBelong = [&] {
        QCoreApplication::processEvents();
        const int offset = list->verticalScrollBar()->value();
        const int last = strip.model()->rowCount() - 1;
        for (const int row : {1, 2, last}) {
            if (list->visualRect(strip.model()->index(row)).top() + offset != int(std::floor(10 + row * 97.5))) {
                return false;
            }
        }
        const QRect lastRect = list->visualRect(strip.model()->index(last));
        return lastRect.bottom() + 1 + offset == int(std::ceil(10 + (last + 1) * 97.5)) + 10;
    };
    ASSERT_TRUE(rowsWhereTheyBelong());
    struct Edit {
        const char* name;
        std::function<void(std::vector<ServiceItem>&)> change;
        // Counts the rows reported through dataChanged only. Rows that come or go are announced by
        // other signals, so an edit that inserts or removes rows can expect 0 here.
        int changedRows;
    };
    // The edits build on one another: each starts from the service the previous one left, so their
    // order matters. The first two both change item 7, which has the same index until the third
    // removes item 3.
    const Edit edits[] = {
        {"a key in one item", [](auto& items) { std::get<ServiceTextItem>(items[7]).content += u'!'; }, 1},
        {"an item grows a slide",
         [](auto& items) { std::get<ServiceTextItem>(items[7]).content += QStringLiteral("\n2\n3\n4\n5"); }, 0},
        {"an item removed", [](auto& items) { items.erase(items.begin() + 3); }, 0},
        // The active slide moves down a row with its item: its old and its new row repaint.
        {"an item added before the active one",
         [](auto& items) { items.insert(items.begin(), textItem(QStringLiteral("new"), "New")); }, 2},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        changedRows = 0;
        // peek gives the current items, and the edit is made on a copy. Setting the copy is what
        // starts the compile and the model update, as an edit in the program would.
        std::vector<ServiceItem> items = fixture.studio.serviceItems.peek();
        edit.change(items);
        fixture.studio.serviceItems.set(std::move(items));
        EXPECT_TRUE(rowsMatchTheSlides());
        EXPECT_EQ(changedRows, edit.changedRows) << "rows of items the edit left alone are not touched";
        EXPECT_EQ(resets, 0);
        EXPECT_TRUE(rowsWhereTheyBelong());
    }
}

TEST(FilmStrip, ThumbnailsComeFromTheCacheOnRepaint)
{
    EditingFixture fixture;
    fixture.studio.serviceItems.set(manyTextItems(3));
    VerticalFilmStripPane strip(fixture.services());
    strip.resize(360, 600);
    strip.show();
    QCoreApplication::processEvents();
    // Showing the strip may have filled the cache already. After clearing it, the first repaint
    // has to draw the visible slides and the second has to find them.
    slideThumbnailCache().clear();
    // repaint() paints at once, whereas update() would only queue it, so the count can be read on
    // the next line.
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
        // y and height are fractions of the slide, the font size is not. The order of the three
        // numbers matches the indexes used in the loop below.
        std::vector<std::array<double, 3>> boxes; // y, height, font size
    };
    // A title alone fills the slide in large type, and content alone fills it at 48 under the
    // stock label. With both, the title takes 0.1 to 0.25 and the content 0.3 to 0.9, so they do
    // not overlap. Spaces count as empty: the last case still gives an item, with a list of no
    // elements.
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
        // Fatal, because the loop below uses the expected count to index the item's elements.
        ASSERT_EQ(item.customElements->size(), c.boxes.size()) << c.title;
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            const auto& element = std::get<TextElementData>((*item.customElements)[i]);
            EXPECT_DOUBLE_EQ(element.y, c.boxes[i][0]);
            EXPECT_DOUBLE_EQ(element.height, c.boxes[i][1]);
            EXPECT_DOUBLE_EQ(element.fontSize, c.boxes[i][2]);
            // The boxes share a margin of 0.05 on both sides: 0.05 + 0.9 leaves 0.05 on the right.
            EXPECT_DOUBLE_EQ(element.x, 0.05);
            EXPECT_DOUBLE_EQ(element.width, 0.9);
        }
    }
}

TEST(AddItemDialogs, PictureAndBlankItems)
{
    // An address made of spaces gives no item at all, unlike the text slide, which is built even
    // when both its fields are blank.
    EXPECT_FALSE(buildImageSlideItem(QStringLiteral("   "), QString(), {}).has_value());
    const auto image =
        buildImageSlideItem(QStringLiteral(" https://example.com/a.jpg "), QStringLiteral(" Hi "), {});
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->imageUrl, QStringLiteral("https://example.com/a.jpg"));
    EXPECT_EQ(image->caption, QStringLiteral("Hi"));
    EXPECT_EQ(image->label, QStringLiteral("Image Wallpaper"));

    // An empty label is replaced by one that suits the tone.
    const ServiceBlankItem white = buildColorBlankItem(SlideTone::white, QString(), {});
    EXPECT_EQ(white.label, QStringLiteral("Whiteout Slide"));
    EXPECT_TRUE(white.isWhite());
    // Black text on the white slide, so that anything written on it later can be read.
    EXPECT_EQ(white.customSlideStyle->textColorHex, QStringLiteral("000000"));
    EXPECT_EQ(white.content, QString());
    EXPECT_EQ(white.transitionType, QStringLiteral("none"))
        << "the service default, not the blank item's own";
    EXPECT_TRUE(buildColorBlankItem(SlideTone::black, QString(), {}).isBlack());
}

TEST(AddItemDialogs, DialogsHandTheirItemToTheCaller)
{
    EditingFixture fixture;
    // Set before a dialog is opened. The fixture's value must arrive in the added item, which
    // shows that the dialog reads the service's transition and not a fixed one.
    fixture.studio.transitionType.set(QStringLiteral("wipe"));
    QWidget host;
    host.resize(900, 700);
    host.show();
    std::vector<ServiceItem> added;
    auto sink = [&](const ServiceItem& item) { added.push_back(item); };
    // Finds the button by its object name, so one helper serves the different dialogs; renaming
    // the button breaks this lookup.
    auto clickAdd = [&](design::AppDialog* dialog) {
        QTest::mouseClick(dialog->shell()->findChild<QWidget*>(QStringLiteral("addToServiceButton")),
                          Qt::LeftButton);
    };

    design::AppDialog* blank = showAddColorBlankDialog(&host, fixture.studio, sink);
    ASSERT_NE(blank, nullptr);
    auto* blankBody = blank->shell()->findChild<AddColorBlankDialog*>();
    // Segment 1 is the white tone, as the added item shows below.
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
    // The spaces stay in the field when the dialog refuses them, so the address typed next follows
    // three blanks. Both the preview and the added item must come out trimmed.
    QTest::keyClicks(pictureBody->addressField(), QStringLiteral("   "));
    clickAdd(picture);
    EXPECT_EQ(added.size(), 1u) << "an empty address keeps the dialog open";
    EXPECT_FALSE(picture->isFinished());
    // Typing does not load each half-typed address: the preview waits for a pause.
    QTest::keyClicks(pictureBody->addressField(), QStringLiteral("file:///tmp/x.png"));
    // Holds only because it is read right after the typing; the preview takes the new address
    // later, while waitFor runs the event loop.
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
    // No services are passed in, so the panes can only follow the program's own studio state,
    // which is set further down.
    std::unique_ptr<QWidget> service(buildEditingPane(QStringLiteral("service")));
    std::unique_ptr<QWidget> slides(buildEditingPane(QStringLiteral("slides")));
    auto* pane = qobject_cast<ServiceSequencePane*>(service.get());
    auto* strip = qobject_cast<VerticalFilmStripPane*>(slides.get());
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(strip, nullptr);
    // Cards are made for the rows in view, so the pane is laid out first.
    service->resize(360, 600);
    service->show();
    // The panes follow the program's own studio state.
    studioState().serviceItems.set({textItem(QStringLiteral("w"), QStringLiteral("Welcome")), endItem()});
    QCoreApplication::processEvents();
    // The list has a row per service item, two here, while the strip counts slides: one for each
    // item and the closing slide, three together.
    ASSERT_EQ(pane->rows().size(), 2);
    EXPECT_EQ(pane->rows().at(0)->uniqueId(), QStringLiteral("w"));
    EXPECT_EQ(strip->countPill()->text(), QStringLiteral("3 slides"));
    // The state outlives this test, so it is emptied for the next one.
    studioState().serviceItems.set({});
}

TEST(EditingPanes, TheLargestServiceOrderMakesCardsOnlyForTheRowsInView)
{
    // 9999 readings, t0 to t9998, and the end-of-service item make the 10000 shown in the badge.
    std::vector<ServiceItem> items = manyTextItems(9999);
    items.push_back(endItem());
    std::unique_ptr<QWidget> service(buildEditingPane(QStringLiteral("service")));
    auto* pane = qobject_cast<ServiceSequencePane*>(service.get());
    ASSERT_NE(pane, nullptr);
    service->resize(360, 800);
    service->show();
    studioState().serviceItems.set(items);
    QCoreApplication::processEvents();

    EXPECT_EQ(pane->shell()->badge(), QStringLiteral("10000"));
    // Counts the card widgets that exist under the pane, whether in view or not, so cards piling
    // up during a scroll would show here even if rows() stayed short.
    const auto cardCount = [&] { return pane->findChildren<ServiceRowCard*>().size(); };
    EXPECT_GT(cardCount(), 10);
    EXPECT_LT(cardCount(), 60) << "one card per row in view, not one per item";
    ASSERT_FALSE(pane->rows().isEmpty());
    EXPECT_EQ(pane->rows().first()->uniqueId(), QStringLiteral("t0"));

    // At the bottom the end-of-service row is the last card, and no more cards exist than before.
    QScrollBar* bar = pane->listArea()->verticalScrollBar();
    // The cards follow the scroll once events have been processed; rows() is read after that.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    ASSERT_FALSE(pane->rows().isEmpty());
    EXPECT_EQ(pane->rows().last()->uniqueId(), QStringLiteral("end_service_1"));
    EXPECT_LT(cardCount(), 60);

    // A row picked near the end, then the arrow keys: the current row is brought into view.
    ServiceRowCard* picked = pane->rowFor(QStringLiteral("t9990"));
    // rowFor finds a card only while its row is in view. Row t9990 lies nine rows above the end,
    // close enough to have one at this scroll position.
    ASSERT_NE(picked, nullptr);
    QTest::mouseClick(picked, Qt::LeftButton, Qt::NoModifier, QPoint(120, 10));
    EXPECT_EQ(pane->currentItemId(), QStringLiteral("t9990"));
    // Scrolling away takes the card but not the selection, which is kept by item id. The Down key
    // further on still starts from t9990.
    bar->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->rowFor(QStringLiteral("t9990")), nullptr) << "scrolled out of view";
    // Tab goes through the cards in the order their rows stand, however the cards were reused.
    const QList<ServiceRowCard*> inView = pane->rows();
    // The comparison below takes the rows 1 to 5, so at least six cards are needed; the check asks
    // for one more.
    ASSERT_GT(inView.size(), 6);
    // Starts at a control of the first row, so that the walk comes to the second card next.
    QWidget* control = qobject_cast<ServiceItemRow*>(inView.at(0))->deleteButton();
    QList<ServiceRowCard*> tabbed;
    // The focus chain is a ring, so without a limit on the steps a wrong order could keep the loop
    // going for ever.
    for (int step = 0; step < 500 && tabbed.size() < 5; ++step) {
        control = control->nextInFocusChain();
        auto* card = qobject_cast<ServiceRowCard*>(control->parentWidget());
        // Takes only visible controls that Tab can reach and whose parent is a card. A card has
        // several such controls in a row, so it is noted once until another card follows.
        if (card && control->isVisibleTo(pane) && (control->focusPolicy() & Qt::TabFocus) &&
            (tabbed.isEmpty() || tabbed.last() != card)) {
            tabbed << card;
        }
    }
    EXPECT_EQ(tabbed, inView.mid(1, 5));
    QTest::keyClick(pane, Qt::Key_Down);
    EXPECT_EQ(pane->currentItemId(), QStringLiteral("t9991"));
    ServiceRowCard* current = pane->rowFor(QStringLiteral("t9991"));
    ASSERT_NE(current, nullptr) << "the key scrolled the current row into view";
    EXPECT_TRUE(current->isSelected());
    // The whole card must lie inside the viewport; one cut off at the edge would not pass.
    EXPECT_TRUE(pane->listArea()->viewport()->rect().contains(current->geometry()));

    // Both values belong to the process-wide state. The active slide is set back as well, since it
    // could otherwise point far past the end of a shorter service.
    studioState().serviceItems.set({});
    studioState().activeSlideIndex.set(0);
}

} // namespace
} // namespace vsp::editing
