// The custom-slide canvas and the element inspector over one studio state: the canvas publishes
// every change of the item as the main window does, the inspector edits the selected element.

#include "InspectorTestSupport.h"
#include "design/AppButton.h"
#include "design/AppIconButton.h"
#include "editing/CustomSlideCanvasEditor.h"
#include "editing/CustomSlideElementProperties.h"
#include "editing/InspectorControls.h"
#include "editing/PictureAddressField.h"
#include "editing/SlideTextField.h"
#include "editing/PropertiesPane.h"
#include "hymns/SlideCompiler.h"
#include "render/SlidePainter.h"
#include "render/TextBlock.h"
#include "render/SlideResources.h"
#include "studio/PresentationSnapshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp::editing {
namespace {

using namespace vsp::test;

TextElementData box(const QString& id, double x, double y, double w, double h)
{
    return TextElementData{
        .id = id, .x = x, .y = y, .width = w, .height = h, .text = QStringLiteral("Grace")};
}

// Canvas and pane know each other only through the studio state, and most checks read that state
// back. The state sits in a base class, so it outlives the two widgets that refer to it.
class CustomSlideEditingTest : public ::testing::Test,
                               protected InspectorFixtureState,
                               protected InspectorSlideCompiler {
protected:
    std::unique_ptr<CustomSlideCanvasEditor> canvas;
    std::unique_ptr<PropertiesPane> pane;
    // Goes up by one at each reading, so ids made from it are predictable and differ from each
    // other.
    qint64 clockMs = 1741511103000;

    // Puts a single custom item into the service and opens the canvas on it. The lambda is called
    // on the spot because the elements have to be set on the item after it is built.
    void openWith(std::vector<SlideElementData> elements)
    {
        startWith({[&] {
            ServiceTextItem item{{.uniqueId = QStringLiteral("custom"), .label = QStringLiteral("Custom")}};
            item.customElements = std::move(elements);
            return item;
        }()});
        state.activeSlideIndex.set(0);
        reopenCanvas();
    }

    // Needs a ServiceTextItem at the front of the service; std::get throws for any other kind.
    void reopenCanvas()
    {
        const auto& item = std::get<ServiceTextItem>(state.serviceItems.peek().front());
        canvas = std::make_unique<CustomSlideCanvasEditor>(
            state, item,
            [this](const ServiceTextItem& edited) {
                // As the main window does: replace the item of that id, one undo step.
                std::vector<ServiceItem> items = state.serviceItems.peek();
                // Works on a copy of the list and matches by id, so other items stay as they are;
                // an edit of an item no longer in the service changes nothing.
                for (ServiceItem& existing : items) {
                    if (itemUniqueId(existing) == edited.uniqueId) {
                        existing = edited;
                    }
                }
                // The list is replaced in one call, which is what makes one edit one undo step.
                state.serviceItems.set(std::move(items));
            },
            true,
            CustomSlideCanvasOptions{.nowMillis = [this] { return clockMs++; },
                                     .compose =
                                         [this](const ServiceTextItem& shown, const SlideStyle& style, bool) {
                                             // Composes from the first compiled slide, so the item
                                             // must compile to at least one.
                                             return compositionFromCompiledSlide(
                                                 compile({shown}, style).front(), style, SheetMusicStyle{});
                                         }});
        // A slide rectangle of 960 x 540 under the 56 px toolbar.
        canvas->resize(992, 56 + 540 + 16);
        canvas->show();
    }

    // Separate from openWith(), since several tests need the canvas alone.
    void openPane()
    {
        pane = std::make_unique<PropertiesPane>(state, PropertiesPaneOptions{});
        pane->resize(370, 1000);
        pane->show();
    }

    // Reads the studio state and not the editor's copy, so an edit the canvas did not publish
    // shows up as a failure. The reference is into the stored list: use it before the next change.
    // An image at that index makes std::get throw.
    const TextElementData& stored(int index = 0) const
    {
        const auto& item = std::get<ServiceTextItem>(state.serviceItems.peek().front());
        return std::get<TextElementData>(item.customElements->at(std::size_t(index)));
    }

    // Goes from press to release in equal steps, so that a test can tell a drag that publishes
    // every move from one that counts as a single change. A way of 96 px in ten steps moves 9.6 px
    // at a time.
    void drag(QPointF from, QPointF to, int steps = 10)
    {
        QWidget* w = canvas->canvas();
        QTest::mousePress(w, Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= steps; ++i) {
            const QPointF at = from + (to - from) * (double(i) / steps);
            // Built by hand to state that the left button is held: a move changes no button
            // itself, hence NoButton first and LeftButton as the pressed state.
            QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, to.toPoint());
    }
};

TEST_F(CustomSlideEditingTest, DraggingMovesAndResizesWithinTheSlide)
{
    openWith({box(QStringLiteral("a"), 0.1, 0.3, 0.4, 0.2)});
    const QRectF slide = canvas->slideRect();
    ASSERT_NEAR(slide.width(), 960, 1);
    const QPointF inside = canvas->canvas()->elementRect(canvas->elements().front()).center();

    // Pressing selects; a drag far to the right stops with the right edge on the slide's.
    drag(inside, inside + QPointF(2000, 0));
    EXPECT_EQ(state.selectedElementId.peek(), QStringLiteral("a"));
    // The box is 0.4 wide, so x can be 1 - 0.4 = 0.6 at most. The vertical position is not touched
    // by a level drag.
    EXPECT_NEAR(stored().x, 0.6, 1e-9);
    EXPECT_NEAR(stored().y, 0.3, 1e-9);

    // A drag of 96 x 54 px is a tenth of the slide each way.
    const QPointF now = canvas->canvas()->elementRect(canvas->elements().front()).center();
    drag(now, now + QPointF(-96, -54));
    EXPECT_NEAR(stored().x, 0.5, 1e-9);
    EXPECT_NEAR(stored().y, 0.2, 1e-9);

    // The handle dragged far left and up stops at 5 % of the slide; the corner stays.
    const QPointF handle = canvas->canvas()->handleRect().center();
    // The handle changes the size only. The rectangle is asked for anew before each drag, because
    // the previous one moved the handle.
    drag(handle, handle - QPointF(3000, 3000));
    EXPECT_NEAR(stored().width, 0.05, 1e-9);
    EXPECT_NEAR(stored().height, 0.05, 1e-9);
    EXPECT_NEAR(stored().x, 0.5, 1e-9);
    // And far right stops at the slide's edge.
    const QPointF grown = canvas->canvas()->handleRect().center();
    drag(grown, grown + QPointF(3000, 3000));
    // From x 0.5 and y 0.2 there is room for 1 - 0.5 = 0.5 in width and 1 - 0.2 = 0.8 in height.
    EXPECT_NEAR(stored().width, 0.5, 1e-9);
    EXPECT_NEAR(stored().height, 0.8, 1e-9);
    EXPECT_EQ(undoSteps(), 4u) << "each drag of ten moves is one step";
    // One undo takes back the whole last drag, which returns the box to the 5 % it had before.
    state.undo();
    EXPECT_NEAR(stored().width, 0.05, 1e-9);
    EXPECT_NEAR(stored().height, 0.05, 1e-9);
}

TEST_F(CustomSlideEditingTest, KeysNudgeTheSelectionAndStoredGeometryIsShownClamped)
{
    openWith(
        {box(QStringLiteral("edge"), 0.99, 0.5, 0.6, 0.2), box(QStringLiteral("b"), 0.0, 0.0, 0.3, 0.3)});
    // At least 5 % of the slide is kept for an element, so x 0.99 is shown at 0.95, and the width
    // of 0.6 is cut to the 0.05 left. The stored values stay until an edit.
    const QRectF shown = shownElementGeometry(canvas->elements().front());
    EXPECT_NEAR(shown.x(), 0.95, 1e-9);
    EXPECT_NEAR(shown.width(), 0.05, 1e-9);
    EXPECT_NEAR(stored(0).x, 0.99, 1e-9);

    // Nothing selected: keys do nothing.
    QTest::keyClick(canvas->canvas(), Qt::Key_Right);
    EXPECT_NEAR(stored(1).x, 0.0, 1e-9);

    state.selectedElementId.set(QStringLiteral("b"));
    QTest::keyClick(canvas->canvas(), Qt::Key_Right);
    // A plain arrow key moves by 0.01 of the slide, with Shift by 0.1.
    QTest::keyClick(canvas->canvas(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NEAR(stored(1).x, 0.01, 1e-9);
    EXPECT_NEAR(stored(1).y, 0.1, 1e-9);
    // The first press brings x from 0.01 to 0, and the second would make it negative; it stops at
    // the edge.
    QTest::keyClick(canvas->canvas(), Qt::Key_Left);
    QTest::keyClick(canvas->canvas(), Qt::Key_Left);
    EXPECT_NEAR(stored(1).x, 0.0, 1e-9);

    // Moving the element stored off the edge rewrites it within the slide.
    state.selectedElementId.set(QStringLiteral("edge"));
    // The key changes only y, from 0.5 to 0.49, yet x is written as well, as the 0.95 the canvas
    // was showing.
    QTest::keyClick(canvas->canvas(), Qt::Key_Up);
    EXPECT_NEAR(stored(0).x, 0.95, 1e-9);
    EXPECT_NEAR(stored(0).y, 0.49, 1e-9);
}

TEST_F(CustomSlideEditingTest, AddingSelectsAndTheInspectorShowsItDeleteClears)
{
    openWith({});
    openPane();
    canvas->addTextButton()->click();
    ASSERT_EQ(canvas->elements().size(), 1u);
    // The id is made from the first reading of the test's clock.
    EXPECT_EQ(state.selectedElementId.peek(), QStringLiteral("txt_1741511103000"));
    EXPECT_EQ(stored().text, QStringLiteral("New Text Box"));
    EXPECT_NEAR(stored().width, 0.8, 1e-9);

    EXPECT_TRUE(pane->shownSections().contains(QStringLiteral("Edit Element")));
    // This inspector is used for the rest of the test: a new selection swaps the fields inside it,
    // so the fields must be asked for again each time.
    CustomSlideElementProperties* inspector = pane->elementProperties();
    ASSERT_NE(inspector->textField(), nullptr);
    EXPECT_EQ(inspector->textField()->toPlainText(), QStringLiteral("New Text Box"));
    EXPECT_EQ(inspector->kindLabel()->text(), QStringLiteral("Text Box"));
    EXPECT_TRUE(std::holds_alternative<InspectorEditing>(inspector->inspectorState()));
    // Selecting the new box adds no undo step of its own.
    EXPECT_EQ(undoSteps(), 1u);

    canvas->addImageButton()->click();
    EXPECT_EQ(inspector->kindLabel()->text(), QStringLiteral("Image"));
    ASSERT_NE(inspector->addressField(), nullptr);
    EXPECT_EQ(inspector->textField(), nullptr);

    // The image was added last and is therefore selected, so it is the one removed. The selection
    // does not pass on to the text box that remains.
    canvas->deleteButton()->click();
    EXPECT_EQ(canvas->elements().size(), 1u);
    EXPECT_FALSE(state.selectedElementId.peek().has_value());
    EXPECT_TRUE(std::holds_alternative<InspectorEmpty>(inspector->inspectorState()));
    EXPECT_FALSE(canvas->deleteButton()->isEnabled());
}

TEST_F(CustomSlideEditingTest, InspectorEditsAreOneUndoStepPerField)
{
    openWith({box(QStringLiteral("a"), 0.1, 0.1, 0.5, 0.2), box(QStringLiteral("b"), 0.1, 0.5, 0.5, 0.2)});
    openPane();
    state.selectedElementId.set(QStringLiteral("a"));
    CustomSlideElementProperties* inspector = pane->elementProperties();
    QPlainTextEdit* field = inspector->textField();
    ASSERT_NE(field, nullptr);
    // Neither opening the pane nor selecting an element counts as an edit.
    EXPECT_EQ(undoSteps(), 0u);

    field->setFocus();
    // The typed letters are to follow "Grace", so the cursor must not stay at the start.
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, QStringLiteral(" abc"));
    // The field shows the keys at once; the slide takes them after the repaint.
    EXPECT_TRUE(waitFor([&] { return stored(0).text == QStringLiteral("Grace abc"); }));
    EXPECT_EQ(undoSteps(), 1u);
    // The text comes back to the inspector through the state. The field must survive that, since a
    // new one would lose focus and cursor in the middle of typing.
    EXPECT_EQ(inspector->textField(), field);

    // Another element replaces the text; coming back shows its stored text.
    state.selectedElementId.set(QStringLiteral("b"));
    EXPECT_EQ(inspector->textField()->toPlainText(), QStringLiteral("Grace"));
    EXPECT_EQ(stored(0).text, QStringLiteral("Grace abc"));
    // Leaving the element does not write its text a second time.
    EXPECT_EQ(undoSteps(), 1u);

    inspector->alignButton(QStringLiteral("right"))->click();
    EXPECT_EQ(stored(1).textAlignment, QStringLiteral("right"));
    // The button of the alignment in force is disabled, so it cannot produce an edit without
    // effect.
    EXPECT_FALSE(inspector->alignButton(QStringLiteral("right"))->isEnabled());
    EXPECT_TRUE(inspector->alignButton(QStringLiteral("left"))->isEnabled());
    inspector->italicButton()->click();
    EXPECT_TRUE(stored(1).isItalic);
    // The typed text, the alignment and the italic switch make one step each.
    EXPECT_EQ(undoSteps(), 3u);

    InspectorSlider* size = inspector->fontSizeSlider();
    // setValue() does not press the slider, so the signals around a real drag are sent by hand.
    // The nine values from 0 to 296 between them must count as one edit.
    emit size->slider()->sliderPressed();
    for (int v = 0; v < 300; v += 37) {
        size->slider()->setValue(v);
    }
    emit size->slider()->sliderReleased();
    EXPECT_EQ(undoSteps(), 4u);
    // The badge drops the fraction, as the cast does here.
    EXPECT_EQ(inspector->fontSizeBadge()->text(),
              QStringLiteral("%1 pt").arg(static_cast<long long>(stored(1).fontSize)));

    state.undo();
    // The single undo goes back past all nine values, to the size from before the drag.
    EXPECT_NEAR(stored(1).fontSize, 32.0, 1e-9);
    // Clears the selection and leaves the element on the slide.
    inspector->clearButton()->click();
    EXPECT_FALSE(state.selectedElementId.peek().has_value());
    EXPECT_EQ(inspector->textField(), nullptr);
}

TEST_F(CustomSlideEditingTest, LongElementTextsAndEmbeddedPicturesStayOutOfTheFields)
{
    const QString word(1'000'000, u'w');
    // The length is chosen for the description below: 5,452,596 Base64 characters stand for three
    // quarters as many bytes, 4,089,447, and divided by 1,048,576 that is 3.9 MB.
    const QString png = QStringLiteral("data:image/png;base64,") + QString(5'452'596, u'A');
    TextElementData longBox = box(QStringLiteral("a"), 0.1, 0.1, 0.5, 0.2);
    longBox.text = word;
    openWith({longBox, ImageElementData{.id = QStringLiteral("p"), .width = 0.3, .height = 0.3, .imagePath = png}});
    openPane();
    CustomSlideElementProperties* inspector = pane->elementProperties();

    state.selectedElementId.set(QStringLiteral("a"));
    ASSERT_NE(inspector->textField(), nullptr);
    // The field holds only the first part of the text. It is read-only for that reason: writing
    // the cut text back would lose the rest.
    EXPECT_EQ(inspector->textField()->toPlainText().size(), kMaxSlideTextChars);
    EXPECT_TRUE(inspector->textField()->isReadOnly());
    EXPECT_TRUE(inspector->slideText()->isCut());
    // Showing the element must leave the stored text complete.
    EXPECT_EQ(stored(0).text, word);

    state.selectedElementId.set(QStringLiteral("p"));
    ASSERT_NE(inspector->addressField(), nullptr);
    // The data does not go into the address field; a label describes the picture instead.
    EXPECT_TRUE(inspector->addressField()->text().isEmpty());
    ASSERT_TRUE(inspector->pictureAddress()->isDescribed());
    EXPECT_EQ(inspector->pictureAddress()->description()->text(), QStringLiteral("Embedded PNG picture, 3.9 MB"));
    // Empties the picture's address only; the image element itself stays on the slide as the
    // second one.
    inspector->pictureAddress()->clearButton()->click();
    const auto& item = std::get<ServiceTextItem>(state.serviceItems.peek().front());
    EXPECT_EQ(std::get<ImageElementData>(item.customElements->at(1)).imagePath, QString());
    EXPECT_EQ(stored(0).text, word);
}

TEST_F(CustomSlideEditingTest, TheCanvasOfAHugeTextCompilesOnlyItsFirstSlide)
{
    QStringList lines;
    for (int i = 0; i < 200'000; ++i) {
        lines << QStringLiteral("Line %1").arg(i);
    }
    const ServiceTextItem item{{.uniqueId = QStringLiteral("huge")}, lines.join(u'\n')};
    // The canvas as the program builds it: its own default composition.
    CustomSlideCanvasEditor editor(state, item, {}, true);
    // Composed by the editor itself, as this test passes no options with a compose function of its
    // own.
    const SlideComposition shown = editor.composition();
    // The optional is empty when there is no slide, so it is checked before use.
    const std::optional<CompiledSlide> first = compileFirstSlide(ServiceItem(item), state.slideStyle.peek());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(shown, compositionFromCompiledSlide(*first, state.slideStyle.peek(), SheetMusicStyle{}));
    // Makes sure the comparison above was about real text and not two empty slides.
    EXPECT_TRUE(first->text.startsWith(QStringLiteral("Line 0\nLine 1")));
}

TEST_F(CustomSlideEditingTest, TheCanvasPaintsTheSlideTheAudienceSees)
{
    openWith({box(QStringLiteral("a"), 0.1, 0.3, 0.4, 0.2)});
    canvas->addTextButton()->click();
    const QPointF handle = canvas->canvas()->handleRect().center();
    drag(handle, handle + QPointF(-200, 60));
    // Deselected so that the marks of a selection, such as the handle, are not part of the grabbed
    // pixels.
    state.selectedElementId.set(std::nullopt);

    // The second way to the same picture: compiled slide, snapshot context, slide data,
    // composition. The canvas gets there through its own compose function, so a difference in
    // either shows.
    const std::vector<CompiledSlide> slides = compile(state.serviceItems.peek(), state.slideStyle.peek());
    const SnapshotSlideContext context = snapshotSlideContext(
        state.serviceItems.peek(), state.slideStyle.peek(), state.sheetMusicStyle.peek());
    const SlideComposition audience = compositionFromSlideData(remoteSlideData(slides.front(), 0, context));

    // Loading is synchronous so that both pictures are complete when rendering returns.
    SlideResources resources(SlideResources::Settings{.loading = SlideResources::Loading::Synchronous});
    const QImage stage = renderSlideImage(canvas->composition(), QSize(960, 540), resources).image;
    const QImage shown = renderSlideImage(audience, QSize(960, 540), resources).image;
    ASSERT_FALSE(stage.isNull());
    // Both come from the same painter at the same size, so they must match exactly.
    EXPECT_EQ(stage, shown);

    // And the canvas widget itself shows those pixels inside its slide rectangle.
    const QImage grabbed =
        canvas->canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect r = canvas->slideRect().toRect();
    // Scaled back to 960 x 540 because the slide rectangle is rounded to whole pixels and the grab
    // may have another resolution.
    const QImage inWidget = grabbed.copy(r).scaled(960, 540);
    // Scaling may shift edges slightly, so this comparison counts clear differences. Every ninth
    // pixel both ways, some 6,400 points, is looked at.
    int differing = 0;
    for (int y = 0; y < 540; y += 9) {
        for (int x = 0; x < 960; x += 9) {
            const QColor a = inWidget.pixelColor(x, y);
            const QColor b = stage.pixelColor(x, y);
            // The three channel differences are added up: 8 in each makes 24 and still passes.
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                    std::abs(a.blue() - b.blue()) >
                24) {
                ++differing;
            }
        }
    }
    // Allows less than one in a hundred of the points to differ, enough for softened letter edges
    // but not for a box in the wrong place.
    EXPECT_LT(differing, 60) << "of " << (540 / 9) * (960 / 9);
}

} // namespace
} // namespace vsp::editing
