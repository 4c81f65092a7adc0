/*
 * Drives the properties pane through its real widgets and compares two sides after each action:
 * what the controls show and what the studio's state holds, often with the number of undo steps as
 * well. A fixture test fills the state, calls `open()` to build a pane on it, then clicks, types,
 * pastes or scrolls. Changes made to the state reach the pane within the same call, while letters
 * in the slide text editor travel to the state on a later turn of the event loop, so the tests of
 * that editor wait for them. Sections may rebuild their controls after an edit, which is why many
 * lookups go through the pane again instead of reusing a pointer.
 */
#include "editing/PropertiesPane.h"

#include "InspectorTestSupport.h"
#include "design/AppButton.h"
#include "design/AppIconButton.h"
#include "design/FocusRing.h"
#include "design/PaneShell.h"
#include "design/SectionHeader.h"
#include "design/SegmentedToggle.h"
#include "design/StatusBadge.h"
#include "design/Theme.h"
#include "documents/ServiceLimits.h"
#include "editing/BackgroundSection.h"
#include "editing/FooterSection.h"
#include "editing/HymnPortionEditorWidget.h"
#include "editing/InspectorControls.h"
#include "editing/PictureAddressField.h"
#include "editing/SlideTextField.h"
#include "editing/TransitionSection.h"
#include "editing/TypographySection.h"
#include "hymns/SlideCompiler.h"
#include "render/SlidePainter.h"
#include "render/TextBlock.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

namespace vsp::editing {
namespace {
// A namespace of this file's own: in a batch of the unity build, the helpers of other files
// share the anonymous namespace.
namespace properties_pane {

using namespace vsp::test;

// The pane is a member of the derived class, so C++ destroys it before the bases. A test that
// wants the pane gone earlier calls `pane.reset()` itself.
class PropertiesPaneTest : public ::testing::Test,
                           protected InspectorFixtureState,
                           protected InspectorSlideCompiler {
protected:
    std::unique_ptr<PropertiesPane> pane;

    // Called after the state is prepared, so the pane's first build already sees the test's items.
    // The pane has to be shown: focus, visible regions and `isVisible()` checks mean nothing on a
    // hidden window. The height of 900 gives the tests a fixed view, which the limits on built
    // rows further down depend on.
    void open()
    {
        pane = std::make_unique<PropertiesPane>(state, PropertiesPaneOptions{});
        pane->resize(370, 900);
        pane->show();
    }

    // Takes a position in the list of items, not a slide index: one hymn is a single item with
    // several slides. The index is not checked. Edits may change the list, so call it again after
    // each one, as the waiting lambdas do on every round.
    const ServiceItem& item(int index) const { return state.serviceItems.peek()[std::size_t(index)]; }
};

// With no item to edit, the pane falls back to the style of the whole service. There is then no
// item badge and no Apply to All button, and a click in Typography lands in `state.slideStyle`.
TEST_F(PropertiesPaneTest, AnEmptyServiceEditsTheServiceStyle)
{
    open();
    EXPECT_EQ(pane->shownSections(), (QStringList{QStringLiteral("Typography & Formatting"),
                                                  QStringLiteral("Slide Background & Wallpaper")}));
    EXPECT_TRUE(pane->headerBadge()->isHidden());
    EXPECT_EQ(pane->background()->applyToAllButton(), nullptr);

    // The style starts out bold, so this click turns bold off; the undo step below proves that the
    // value really changed.
    pane->typography()->boldButton()->click();
    EXPECT_FALSE(state.slideStyle.peek().isBold);
    EXPECT_EQ(undoSteps(), 1u);
}

// One pane is kept open while the active slide walks over five kinds of item, so this checks the
// swapping of sections in place as well as the list for each kind, including its order.
TEST_F(PropertiesPaneTest, SectionsPerKindOfSlide)
{
    ServiceHymnItem lyrics = hymnItem(QStringLiteral("h"));
    lyrics.viewMode = QStringLiteral("lyrics");
    ServicePlaceholderHymnItem slot{{.uniqueId = QStringLiteral("p"), .label = QStringLiteral("Invitation")},
                                    QStringLiteral("Invitation Hymn")};
    ServiceImageItem picture{{.uniqueId = QStringLiteral("i")}, QStringLiteral("/tmp/none.png")};
    startWith({textItem(QStringLiteral("t")), lyrics, blankItem(QStringLiteral("b")), slot, picture});
    open();
    // The state is addressed by slide index over the whole service, while the cases name items.
    // This compile of the test's own is only there to translate one into the other.
    const std::vector<CompiledSlide> slides = compile(state.serviceItems.peek(), state.slideStyle.peek());
    // Returns the first slide of the item that is not a title, or its first title slide if it has
    // nothing else, or -1 if it has no slide. With a title at 1 and verses at 2 and 3 the result
    // is 2; with only a title at 1, `any` stays 1 and is returned after the loop.
    auto firstOf = [&](const QString& id) {
        int any = -1;
        for (std::size_t i = 0; i < slides.size(); ++i) {
            if (slides[i].serviceItemId == id) {
                if (!slides[i].isTitle) {
                    return int(i);
                }
                any = any < 0 ? int(i) : any;
            }
        }
        return any;
    };
    struct Case {
        const char* item;
        QStringList sections;
    };
    const QString typo = QStringLiteral("Typography & Formatting");
    const QString bg = QStringLiteral("Slide Background & Wallpaper");
    const QString tr = QStringLiteral("Transitions & Timing");
    const Case cases[] = {
        {"t", {QStringLiteral("Slide Content"), typo, bg, tr}},
        {"h", {QStringLiteral("Stanzas & Portions"), QStringLiteral("Slide Footers"), typo, bg, tr}},
        {"b", {QStringLiteral("Slide Content"), typo, bg, tr}},
        {"p", {QStringLiteral("Hymn Slot"), bg, tr}},
        {"i", {typo, bg, tr}},
    };
    for (const Case& c : cases) {
        const int index = firstOf(QString::fromLatin1(c.item));
        // Stops the test before a -1 could be set as the active slide.
        ASSERT_GE(index, 0) << c.item;
        state.activeSlideIndex.set(index);
        // Read straight after the index is set, with no turn of the event loop: the pane must have
        // followed within the call.
        EXPECT_EQ(pane->shownSections(), c.sections) << c.item;
    }
    // A blank item without a style of its own shows white text on black.
    state.activeSlideIndex.set(firstOf(QStringLiteral("b")));
    EXPECT_EQ(pane->model().effectiveStyle.bgHex, QStringLiteral("000000"));
    EXPECT_EQ(pane->model().effectiveStyle.textColorHex, QStringLiteral("FFFFFF"));
}

TEST_F(PropertiesPaneTest, MovingToAnotherSlideDoesNotCompileTheServiceAgain)
{
    startWith({textItem(QStringLiteral("a"), QStringLiteral("One")),
               textItem(QStringLiteral("b"), QStringLiteral("Two"))});
    // The counter runs on across tests, so only differences count. It is read after the items are
    // in place and before the pane opens, which makes the 1 expected below the compile that
    // opening brings about.
    const std::uint64_t before = slideCompileCountForTesting();
    open();
    // The pane reads the studio's compiled slides: it compiles nothing of its own.
    const auto compiles = [&] { return slideCompileCountForTesting() - before; };
    ASSERT_EQ(compiles(), 1u);

    // Neither a move to another slide nor a change of the sheet music style touches what the
    // slides are compiled from, so the count must still be 1 after both, although the model has
    // taken up both changes.
    state.activeSlideIndex.set(1);
    EXPECT_EQ(pane->model().itemId(), QStringLiteral("b"));
    state.sheetMusicStyle.set(state.sheetMusicStyle.peek().copyWith({.contrast = 1.5}));
    EXPECT_EQ(pane->model().sheetMusicStyle.contrast, 1.5);
    EXPECT_EQ(compiles(), 1u);

    // An edit of the items compiles them again, once.
    pane->contentField()->setPlainText(QStringLiteral("Two, edited"));
    // The field reports its text on a later turn, so the new content has to be waited for.
    // Counting compiles before that would still give 1.
    ASSERT_TRUE(waitFor(
        [&] { return std::get<ServiceTextItem>(item(1)).content == QStringLiteral("Two, edited"); }));
    EXPECT_EQ(compiles(), 2u);
    pane.reset();
}

TEST_F(PropertiesPaneTest, TypingKeepsTheFieldItsFocusAndCaretWithOneUndoStep)
{
    startWith({textItem(QStringLiteral("t"), QStringLiteral("Hi")), textItem(QStringLiteral("u"), QStringLiteral("Other"))});
    open();
    // Kept for the comparison below: the same widget must still be in place after the edit, since
    // a replaced field would lose its focus and caret.
    QPlainTextEdit* field = pane->contentField();
    ASSERT_FALSE(field->isHidden());
    pane->activateWindow();
    // Qt reports keyboard focus only for widgets of the active window. Without this, `hasFocus()`
    // could be false further down even though the field kept its place.
    QApplication::setActiveWindow(pane.get());
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    const std::uint64_t compiledBefore = slideCompileCountForTesting();
    // The keys are delivered as direct calls, without a return to the event loop in between. That
    // is what lets the next checks look at the moment when the field has the letters and the state
    // has not.
    QTest::keyClicks(field, QStringLiteral(" there, friends"));
    // The letters show in the field before the studio hears of them: no compile, no view, no
    // save stands between a key and its echo.
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Hi there, friends"));
    EXPECT_EQ(std::get<ServiceTextItem>(item(0)).content, QStringLiteral("Hi"));
    EXPECT_EQ(slideCompileCountForTesting(), compiledBefore);
    ASSERT_TRUE(waitFor(
        [&] { return std::get<ServiceTextItem>(item(0)).content == QStringLiteral("Hi there, friends"); }));
    EXPECT_EQ(slideCompileCountForTesting(), compiledBefore + 1) << "the keys of one turn, compiled once";
    EXPECT_EQ(pane->contentField(), field);
    EXPECT_TRUE(field->hasFocus());
    // The caret belongs after the last typed letter, at 17. A field that was refilled with the
    // reported text would typically have it back at 0.
    EXPECT_EQ(field->textCursor().position(), QStringLiteral("Hi there, friends").size());
    // Fifteen keys were typed, and they make one step, so a single undo below takes all of them
    // back.
    EXPECT_EQ(undoSteps(), 1u);

    // An undo puts the old text back into the field.
    state.undo();
    // No wait here: text flows from the state to the field within the call, unlike the way from
    // the field to the state.
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Hi"));

    // Keys the studio has not heard of yet belong to the item they were typed into, even when
    // the pane moves to another item's slide before their report.
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, QStringLiteral("!"));
    // The change of slide has to hand over the waiting "!" first, and to the first item. The
    // checks that follow run without a turn of the event loop, so a report that was merely
    // postponed would fail them, and one that went by the slide shown now would put the text into
    // "Other".
    state.activeSlideIndex.set(1);
    EXPECT_EQ(std::get<ServiceTextItem>(item(0)).content, QStringLiteral("Hi!"));
    EXPECT_EQ(std::get<ServiceTextItem>(item(1)).content, QStringLiteral("Other"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Other"));
}

// A service a few hundred characters short of its total: the notes of a third item hold the rest.
std::vector<ServiceItem> nearTheCharacterTotal()
{
    ServiceTextItem notes = textItem(QStringLiteral("c"), QStringLiteral("Three"));
    // Leaves 500 characters below the bound for everything else that counts. The short texts and a
    // pasted "!" or "?" fit into that, while a paste of 1,000 letters cannot, however much of the
    // room is already used.
    notes.notes = QString(qsizetype(kMaxServiceChars) - 500, u'n');
    return {textItem(QStringLiteral("a"), QStringLiteral("One")),
            textItem(QStringLiteral("b"), QStringLiteral("Two")), notes};
}

/// Serves the event loop until `done` holds (at most 30 s).
bool serveUntil(const std::function<bool()>& done)
{
    // A deadline instead of an endless loop, so a condition that never comes true fails the test
    // and does not hang the run.
    QDeadlineTimer guard(30'000);
    while (!done() && !guard.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Asks once more instead of reporting a timeout, so a condition met during the very last round
    // still counts.
    return done();
}

// Ctrl+V of a text the service refuses (it would pass the characters of the whole service): the
// editor shows the service's text again, as the preview and the autosave do, instead of keeping
// the refused letters for good.
TEST_F(PropertiesPaneTest, ARefusedPasteLeavesTheEditorShowingWhatTheServiceHolds)
{
    startWith(nearTheCharacterTotal());
    open();
    state.activeSlideIndex.set(1);
    ASSERT_EQ(pane->model().itemId(), QStringLiteral("b"));
    QPlainTextEdit* field = pane->contentField();
    QApplication::setActiveWindow(pane.get());
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    // Twice the room that the service has left, so the refusal comes from the total of the whole
    // service.
    QGuiApplication::clipboard()->setText(QString(1000, u'x'));

    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // The field hands its letters to the studio on the next turn of the event loop.
    EXPECT_TRUE(serveUntil(
        [&] { return state.refusedEdit.peek().contains(QStringLiteral("characters of text altogether")); }))
        << state.refusedEdit.peek().toStdString();
    // The refusal is for the paste as a whole: no part of the thousand letters is taken up to the
    // bound.
    EXPECT_EQ(std::get<ServiceTextItem>(item(1)).content, QStringLiteral("Two"));
    // Waited for separately, because the editor may be set back on a later turn than the one in
    // which the refusal is recorded.
    EXPECT_TRUE(serveUntil([&] { return field->toPlainText() == QStringLiteral("Two"); }))
        << "the editor kept " << field->toPlainText().size() << " characters";
    // An edit that was refused must not leave an undo step that would undo nothing.
    EXPECT_EQ(undoSteps(), 0u);

    // The editor goes on from the service's text.
    QGuiApplication::clipboard()->setText(QStringLiteral("!"));
    // Setting the editor's text back also moves its caret, so it is placed at the end again;
    // otherwise the result would not be "Two!".
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(serveUntil([&] { return std::get<ServiceTextItem>(item(1)).content == QStringLiteral("Two!"); }));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Two!"));
    pane.reset();
}

// Pastes while the pane is still to show the service again after a refusal, and moves to another
// item in between: each lands in the item the editor shows at the time, and the editor ends with
// what the service holds for the item shown last. (Run in the sanitizer build: the editor must
// be whole through all of it.)
TEST_F(PropertiesPaneTest, PastesWhileThePaneIsStillToShowTheServiceAgain)
{
    startWith(nearTheCharacterTotal());
    open();
    state.activeSlideIndex.set(1);
    QPlainTextEdit* field = pane->contentField();
    QApplication::setActiveWindow(pane.get());
    field->setFocus();
    QGuiApplication::clipboard()->setText(QString(1000, u'x'));

    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // Within the same turn of the event loop: another item, and a paste there too.
    state.activeSlideIndex.set(0);
    // The pane has already moved, while the first paste was made into the other item. Its letters
    // must not turn up in this one.
    ASSERT_EQ(pane->model().itemId(), QStringLiteral("a"));
    // Both items are shown in the same editor widget, so whatever is still pending from the first
    // item could strike the text of the second.
    ASSERT_EQ(pane->contentField(), field);
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // The "?" joins the thousand letters that are still waiting in the same editor. The text is
    // judged as a whole, so both are refused together, and the editor is expected to end at "One"
    // and not at "One?".
    QGuiApplication::clipboard()->setText(QStringLiteral("?"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);

    EXPECT_TRUE(serveUntil([&] { return field->toPlainText() == QStringLiteral("One"); }))
        << "the editor shows " << field->toPlainText().left(20).toStdString() << "...";
    EXPECT_EQ(std::get<ServiceTextItem>(item(0)).content, QStringLiteral("One"));
    EXPECT_EQ(std::get<ServiceTextItem>(item(1)).content, QStringLiteral("Two"));
    field->moveCursor(QTextCursor::End);
    // The clipboard still holds "?". On its own it fits, which shows that the editor reports again
    // after the refusals.
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(serveUntil([&] { return std::get<ServiceTextItem>(item(0)).content == QStringLiteral("One?"); }));
    pane.reset();
}

// A control whose handler runs an event loop of its own (a drag, a menu): a rebuild of its section
// that something inside that loop brings about leaves the control whole until the handler has
// returned, and lets it go once the program is back in its main loop. (Sanitizer build: a control
// taken down under its own handler is a use after free there.)
TEST_F(PropertiesPaneTest, ARebuildInsideAControlsOwnEventLoopLeavesTheControlUntilItReturns)
{
    open();
    BackgroundSection* background = pane->background();
    // A QPointer becomes null when its object is destroyed, so it can tell later whether the
    // control still exists without touching freed memory.
    QPointer<design::SegmentButton> solid = background->kindToggle()->segmentAt(0);
    ASSERT_FALSE(solid.isNull());
    bool aliveAfterItsLoop = false;
    bool rebuilt = false;
    // The lambda works on locals of this test by reference. The control is also the context
    // object, so the connection ends together with it.
    QObject::connect(solid, &design::SegmentButton::tapped, solid, [&] {
        QEventLoop own;
        // Inside the control's own loop: the service's background becomes a gradient, which the
        // section shows with other controls.
        QTimer::singleShot(0, &own, [&] {
            // Written to the state directly, as a change from elsewhere would be, while the
            // control's handler is still on the stack below this call.
            SlideStyle style = state.slideStyle.peek();
            style.bgType = BackgroundType::gradient;
            state.slideStyle.set(style);
            // Another control at the same place means that the section was rebuilt within the
            // `set` call, at the very moment when the old control is in use.
            rebuilt = background->kindToggle()->segmentAt(0) != solid;
        });
        // 100 ms leave the zero timer above time to fire before the loop ends. The timers have
        // `own` as their context, so neither can fire after it is gone.
        QTimer::singleShot(100, &own, &QEventLoop::quit);
        own.exec();
        // The moment that matters: the loop has ended, but the handler has not yet returned to the
        // control that called it.
        aliveAfterItsLoop = !solid.isNull();
    });

    // The program's main loop, around the click.
    QEventLoop main;
    // The click is made from within a running loop, so the handler's loop is nested as it would be
    // in the program. `mouseClick` comes back only after the handler's loop has ended, and then
    // the outer loop is left too.
    QTimer::singleShot(0, &main, [&] {
        QTest::mouseClick(solid, Qt::LeftButton);
        main.quit();
    });
    main.exec();
    EXPECT_TRUE(rebuilt) << "the section was not rebuilt";
    EXPECT_TRUE(aliveAfterItsLoop) << "the control went while its own handler ran";
    QDeadlineTimer guard(30'000);
    // Each round runs a whole event loop for 20 ms, so that work put off until the outer loop gets
    // its turn. The deadline turns a control that is never released into a failure.
    while (!solid.isNull() && !guard.hasExpired()) {
        QEventLoop turn;
        QTimer::singleShot(20, &turn, &QEventLoop::quit);
        turn.exec();
    }
    EXPECT_TRUE(solid.isNull()) << "the old control was never let go";
    pane.reset();
}

TEST_F(PropertiesPaneTest, ATextLongerThanASlideIsKeptWholeAndShownOnlyInPart)
{
    // One word of a million characters, as a service file (File > Open, the autosave file or
    // its rows) brings it: all of them reach the pane as a loaded document.
    const QString word(1'000'000, u'w');
    state.loadFromDocument(
        ServiceOrderDocument{.title = QStringLiteral("Long"),
                             .items = {ServiceTextItem{
                                 {.uniqueId = QStringLiteral("t"), .label = QStringLiteral("Long")}, word}}});
    open();
    QPlainTextEdit* field = pane->contentField();
    // Only the first `kMaxSlideTextChars` characters go into the editor. It is read-only for as
    // long as it shows a part, because an edit reported from there would replace the whole text
    // with the cut one.
    EXPECT_EQ(field->toPlainText().size(), kMaxSlideTextChars);
    EXPECT_TRUE(field->isReadOnly());
    QTest::keyClicks(field, QStringLiteral("typed"));
    EXPECT_EQ(std::get<ServiceTextItem>(item(0)).content, word) << "the document keeps the whole text";

    SlideTextField* text = pane->contentText();
    ASSERT_TRUE(text->isCut());
    EXPECT_TRUE(text->note()->isVisibleTo(pane.get()));
    EXPECT_TRUE(text->note()->text().contains(QStringLiteral("1,000,000")));
    // The wrapper still answers with the whole text, so code that reads it does not mistake the
    // visible part for the content.
    EXPECT_EQ(text->text(), word);

    // The explicit choice: the shown part becomes the text, one undoable step.
    text->keepButton()->click();
    // The click on the keep button is the one way in this test in which the text gets shorter.
    // After it nothing is hidden any more, so the note goes and the editor takes keys again.
    EXPECT_EQ(std::get<ServiceTextItem>(item(0)).content, word.first(kMaxSlideTextChars));
    EXPECT_FALSE(field->isReadOnly());
    EXPECT_FALSE(text->note()->isVisibleTo(pane.get()));
    // The undo brings back the long text and with it the cut view: read-only, with the same number
    // of characters shown as at the start.
    state.undo();
    EXPECT_EQ(std::get<ServiceTextItem>(item(0)).content, word);
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->toPlainText().size(), kMaxSlideTextChars);
}

TEST(PictureAddressDescription, DataUrlsAndOverlongAddressesAreDescribed)
{
    // Base64 holds 3 bytes in 4 characters: 5,452,596 / 4 * 3 = 4,089,447 bytes. Divided by
    // 1,048,576 that is 3.9, so the sizes count in steps of 1,024; in steps of 1,000 it would read
    // 4.1 MB.
    const QString png = QStringLiteral("data:image/png;base64,") + QString(5'452'596, u'A');
    struct Case {
        QString address;
        // Empty when the address needs no description and can be shown as it is, which holds for a
        // short web address and for an empty one.
        std::optional<QString> described;
    };
    // The SVG case has a leading space, an upper-case scheme and no base64, so its six characters
    // count as six bytes. Without a media type the format is left out, and without a comma there
    // is no data, hence 0 bytes. The long web address has 20 + 5,000 characters, and 5,020 / 1,024
    // gives 4.9 kB.
    const Case cases[] = {
        {png, QStringLiteral("Embedded PNG picture, 3.9 MB")},
        {QStringLiteral(" DATA:image/svg+xml,<svg/>"), QStringLiteral("Embedded SVG picture, 6 bytes")},
        {QStringLiteral("data:,x"), QStringLiteral("Embedded picture, 1 bytes")},
        {QStringLiteral("data:image/jpeg;base64"), QStringLiteral("Embedded JPEG picture, 0 bytes")},
        {QStringLiteral("https://example.org/") + QString(5'000, u'a'),
         QStringLiteral("Picture address of 4.9 kB, too long to show")},
        {QStringLiteral("https://example.org/p.png"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters, because one of the addresses has more than five million and would
        // flood the output of a failure.
        SCOPED_TRACE(c.address.left(40).toStdString());
        EXPECT_EQ(describedPictureAddress(c.address), c.described);
    }
}

TEST_F(PropertiesPaneTest, AnEmbeddedBackgroundPictureIsDescribedAndCanBeClearedOrReplaced)
{
    const QString png = QStringLiteral("data:image/png;base64,") + QString(5'452'596, u'A');
    // Set on the state before the pane exists, so the pane meets the picture on its first build
    // and not as an edit.
    state.slideStyle.set(SlideStyle{.bgType = BackgroundType::image, .bgImageUrl = png});
    open();
    BackgroundSection* background = pane->background();
    ASSERT_NE(background->addressField(), nullptr);
    EXPECT_TRUE(background->addressField()->text().isEmpty()) << "the address never enters the line edit";
    PictureAddressField* address = background->pictureAddress();
    ASSERT_TRUE(address->isDescribed());
    EXPECT_EQ(address->description()->text(), QStringLiteral("Embedded PNG picture, 3.9 MB"));
    EXPECT_FALSE(background->addressField()->isVisibleTo(pane.get()));
    // The line edit is empty, but the field object still carries the whole address, so an empty
    // line edit must not be read as "no picture".
    EXPECT_EQ(address->address(), png);

    // Replace: an empty field, the picture kept until a new address is typed.
    address->replaceButton()->click();
    EXPECT_TRUE(background->addressField()->isVisibleTo(pane.get()));
    // Replace alone edits nothing. The picture in the state goes only when the first new character
    // arrives.
    EXPECT_EQ(state.slideStyle.peek().bgImageUrl, png);
    QTest::keyClicks(background->addressField(), QStringLiteral("https://example.org/new.png"));
    // Read without waiting: this field reports its keys at once, unlike the slide text editor.
    EXPECT_EQ(state.slideStyle.peek().bgImageUrl, QStringLiteral("https://example.org/new.png"));
    // Fetched through the pane again, as the edit may have rebuilt the section's controls.
    EXPECT_FALSE(pane->background()->pictureAddress()->isDescribed());

    // Back to the picture (an undo), then Clear.
    state.undo();
    // One undo leads from the typed address back to the picture, so the 27 keys of the address
    // were recorded as a single step.
    ASSERT_EQ(state.slideStyle.peek().bgImageUrl, png);
    ASSERT_TRUE(pane->background()->pictureAddress()->isDescribed());
    pane->background()->pictureAddress()->clearButton()->click();
    EXPECT_EQ(state.slideStyle.peek().bgImageUrl, QString());
    EXPECT_FALSE(pane->background()->pictureAddress()->isDescribed());
}

TEST_F(PropertiesPaneTest, FooterFieldKeepsItsCaretAndTheCardFollowsTheOverride)
{
    ServiceHymnItem hymn = hymnItem(QStringLiteral("h"));
    hymn.viewMode = QStringLiteral("lyrics");
    startWith({hymn});
    state.activeSlideIndex.set(1);
    open();
    FooterSection* footers = pane->footers();
    QLineEdit* field = footers->footerField();
    field->setFocus();
    // With everything selected, the first key replaces the footer that is there, so the result is
    // exactly "Sing".
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Sing"));
    // The state changed with these keys, yet the field must be the same widget, with its caret
    // behind the fourth letter. A field rebuilt on the way would have lost both focus and caret.
    EXPECT_EQ(footers->footerField(), field);
    EXPECT_EQ(field->text(), QStringLiteral("Sing"));
    EXPECT_EQ(field->cursorPosition(), 4);
    EXPECT_EQ(footers->badge()->label(), QStringLiteral("Override"));
    EXPECT_EQ(undoSteps(), 1u);

    // `clear()` is a change by program, for which QLineEdit sends no `textEdited`. The space and
    // the backspace empty the field through keys, as a user would.
    field->clear();
    QTest::keyClick(field, Qt::Key_Space);
    QTest::keyClick(field, Qt::Key_Backspace);
    // An emptied footer is a choice of its own and counts as hidden; it does not fall back to the
    // default text. Only Reset does away with the choice, and then no override is left in the
    // item.
    EXPECT_EQ(footers->badge()->label(), QStringLiteral("Hidden"));
    footers->resetButton()->click();
    EXPECT_TRUE(std::get<ServiceHymnItem>(item(0)).customFooters->isEmpty());
    footers->tapPreset(QStringLiteral("End of Song"));
    // A preset is applied from outside the field, so here the field has to take its text from the
    // state.
    EXPECT_EQ(field->text(), QStringLiteral("End of Song"));
}

TEST_F(PropertiesPaneTest, ValuesOutsideARangeAreShownAndNeverWrittenBack)
{
    ServiceTextItem big = textItem(QStringLiteral("t"));
    // Both values lie outside what the controls offer: 80 is beyond the end of the slider, and no
    // segment stands for 9 lines.
    big.customSlideStyle = SlideStyle{.fontSize = 80, .linesPerSlide = 9};
    startWith({big});
    open();
    TypographySection* typography = pane->typography();
    EXPECT_EQ(typography->fontSizeBadge()->text(), QStringLiteral("80 pt"));
    // The slider can only rest at its maximum, while the badge beside it tells the true value. The
    // toggle answers with -1, meaning that no segment is chosen.
    EXPECT_EQ(typography->fontSizeSlider()->slider()->value(),
              typography->fontSizeSlider()->slider()->maximum());
    EXPECT_EQ(typography->linesToggle()->selectedIndex(), -1);
    // Changing one property stores the style anew. The size and the lines must come from the old
    // style and not from the controls, or this click would quietly turn 80 into the slider's
    // maximum.
    typography->boldButton()->click();
    const SlideStyle stored = *itemCustomSlideStyle(item(0));
    EXPECT_EQ(stored.fontSize, 80);
    EXPECT_EQ(stored.linesPerSlide, 9);
    EXPECT_FALSE(stored.isBold);
}

TEST_F(PropertiesPaneTest, ASliderDragIsOneStepAndKeepsItsSlider)
{
    startWith({textItem(QStringLiteral("t"))});
    open();
    InspectorSlider* slider = pane->typography()->fontSizeSlider();
    // `setValue` alone says nothing about a drag. The pressed and released signals mark its start
    // and end, so that the changes between them can be gathered into one undo step.
    emit slider->slider()->sliderPressed();
    // Fifteen values, from 50 to 190, each of them a change of the style.
    for (int v = 50; v < 200; v += 10) {
        slider->slider()->setValue(v);
    }
    emit slider->slider()->sliderReleased();
    EXPECT_EQ(pane->typography()->fontSizeSlider(), slider);
    // The last value is 190. The slider counts tenths of a point from 16, so 190 stands for 16 +
    // 19.0 = 35 points.
    EXPECT_NEAR(itemCustomSlideStyle(item(0))->fontSize, 16 + 19.0, 1e-9);
    EXPECT_EQ(undoSteps(), 1u);
}

TEST_F(PropertiesPaneTest, TransitionControlsFollowTheEffect)
{
    startWith({textItem(QStringLiteral("t")), textItem(QStringLiteral("u"))});
    open();
    // The section itself stays through all the clicks below, while its controls come and go with
    // the effect. `control()` gives null for one that the current effect does not have.
    TransitionSection* section = pane->transitions();
    section->effectButton(QStringLiteral("fade"))->click();
    EXPECT_NE(section->control(QStringLiteral("Transition Speed")), nullptr);
    auto* through = qobject_cast<QCheckBox*>(section->control(QStringLiteral("Through Black")));
    ASSERT_NE(through, nullptr);
    through->click();
    EXPECT_TRUE(itemTransition(item(0)).transitionThroughBlack);

    section->effectButton(QStringLiteral("push"))->click();
    EXPECT_EQ(section->control(QStringLiteral("Through Black")), nullptr);
    EXPECT_NE(section->control(QStringLiteral("Direction")), nullptr);
    // Push has no such control, but the item keeps the value, so a look at another effect does not
    // lose the setting.
    EXPECT_TRUE(itemTransition(item(0)).transitionThroughBlack);

    section->effectButton(QStringLiteral("none"))->click();
    EXPECT_EQ(section->control(QStringLiteral("Transition Speed")), nullptr);
    section->autoAdvance()->click();
    ASSERT_NE(section->advanceSlider(), nullptr);
    EXPECT_EQ(section->advanceBadge()->text(), QStringLiteral("5.0s"));
    // Fade, Through Black, push, none and auto-advance: five clicks.
    EXPECT_EQ(undoSteps(), 5u) << "every click is a step";

    section->applyToAllButton()->click();
    // Apply to All writes to the other items and also to the setting of the service itself.
    EXPECT_TRUE(itemTransition(item(1)).advanceOnTime);
    EXPECT_TRUE(state.advanceOnTime.peek());
    // However many places it writes to, it is one step, the sixth.
    EXPECT_EQ(undoSteps(), 6u);
    state.undo();
    EXPECT_FALSE(itemTransition(item(1)).advanceOnTime);
    EXPECT_FALSE(state.advanceOnTime.peek());
    // The undo takes back only what Apply to All spread. This item had its auto-advance from the
    // fifth step, so it keeps it.
    EXPECT_TRUE(itemTransition(item(0)).advanceOnTime);
}

TEST_F(PropertiesPaneTest, ChoosingATransitionKeepsTheFocusOnItsRebuiltChip)
{
    startWith({textItem(QStringLiteral("t")), textItem(QStringLiteral("u"))});
    open();
    QApplication::setActiveWindow(pane.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    // Copies, taken before the first click, so that a change by mistake to the other item or to
    // the service's style shows up below.
    const ServiceItem other = item(1);
    const SlideStyle serviceStyle = state.slideStyle.peek();
    TransitionSection* section = pane->transitions();
    for (const char* id : {"push", "fade", "wipe"}) {
        SCOPED_TRACE(id);
        const QString effect = QString::fromUtf8(id);
        // Found anew in each round. After the click this pointer may belong to a deleted widget,
        // so it is only compared further down and not used.
        QWidget* chip = section->effectButton(effect);
        ASSERT_NE(chip, nullptr);
        QTest::mouseClick(chip, Qt::LeftButton);
        // Gives the rebuild and the move of the focus a turn before they are checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(itemTransition(item(0)).transitionType, effect);
        EXPECT_NE(section->effectButton(effect), chip) << "the chips were rebuilt";
        QWidget* focus = QApplication::focusWidget();
        // The focus must sit on the new chip. If Qt had passed it on when the old chip went, it
        // could be on any neighbour, and the Space below would press that one.
        EXPECT_EQ(focus, section->effectButton(effect))
            << "focus on " << (focus ? focus->metaObject()->className() : "nothing") << " "
            << (focus ? focus->objectName().toStdString() : std::string());

        // Space presses the focused control: the chip again, never a control for the whole service.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCoreApplication::processEvents();
        EXPECT_EQ(itemTransition(item(0)).transitionType, effect);
        // Equality with the copies shows that neither the click nor the Space reached beyond the
        // first item.
        EXPECT_EQ(item(1), other);
        EXPECT_EQ(state.slideStyle.peek(), serviceStyle);
    }
}

TEST_F(PropertiesPaneTest, AHymnOfAThousandPartsShowsTheRowsInViewAndEveryPartStaysWithinReach)
{
    // As many parts as one hymn may offer, one fewer arranged (room for one more).
    ServiceHymnItem hymn = hymnItem(QStringLiteral("h"));
    hymn.supportedPortions.clear();
    hymn.portions.clear();
    for (int i = 0; i < 1'000; ++i) {
        const PortionItem part{.uniqueId = QStringLiteral("p%1").arg(i),
                               .label = QStringLiteral("Verse %1").arg(i)};
        hymn.supportedPortions.push_back(part);
        if (i < 999) {
            // The arranged part has an id of its own ("a7" for the offered "p7"), so the checks
            // below can tell the two lists apart. Part 999 is offered but not arranged.
            hymn.portions.push_back(part.copyWith({.uniqueId = QStringLiteral("a%1").arg(i)}));
        }
    }
    startWith({hymn});
    state.activeSlideIndex.set(1);
    open();
    QCoreApplication::processEvents();
    HymnPortionEditorWidget* editor = pane->portionEditor();
    ASSERT_TRUE(editor->isVisible());
    ASSERT_EQ(editor->sequence()->rowCount(), 999);
    EXPECT_EQ(editor->sequenceHeader()->displayedTitle(), QStringLiteral("SERVICE ORDER (999)"));

    // A pane shows a screenful of rows: only those (and a few beyond) are built.
    const auto builtRows = [&] {
        int built = 0;
        for (int i = 0; i < editor->sequence()->rowCount(); ++i) {
            // `rowAt` gives null for a row that counts but has no widget yet, so this adds up the
            // widgets and not the rows.
            built += editor->sequence()->rowAt(i) != nullptr ? 1 : 0;
        }
        return built;
    };
    // Far below 999, with some room for different row heights and for the rows built ahead of the
    // view.
    EXPECT_LE(builtRows(), 64);
    EXPECT_LE(editor->findChildren<QCheckBox*>().size(), 64);
    EXPECT_EQ(editor->addButtons().size(), HymnPortionEditorWidget::kAddButtonsShown);
    ASSERT_NE(editor->morePartsButton(), nullptr);
    // All 1,000 offered parts stay on offer, whether arranged or not: 32 as buttons of their own
    // and the other 968 behind this one.
    EXPECT_EQ(editor->morePartsButton()->label(), QStringLiteral("968 More Parts"));

    // Scrolled to its end, the pane shows the last rows, and they work as any row does.
    QScrollBar* scroll = pane->findChild<design::PaneShell*>()->scrollArea()->verticalScrollBar();
    // The scroll range must be that of all 999 rows, about 25 pixels a row at the least, although
    // few are built. Otherwise the last ones could not be scrolled to. The layout may need some
    // turns to get there.
    ASSERT_TRUE(waitFor([&] { return scroll->maximum() > 25'000; }))
        << "the pane's height: " << scroll->maximum();
    scroll->setValue(scroll->maximum());
    ASSERT_TRUE(waitFor([&] { return editor->sequence()->rowAt(998) != nullptr; }))
        << "the row scrolled into view was not built";
    QWidget* last = editor->sequence()->rowAt(998);
    EXPECT_TRUE(last->isVisible());
    EXPECT_FALSE(last->visibleRegion().isEmpty());
    // Looser than before scrolling, since rows built for the earlier view may still be there, but
    // still a small part of 999.
    EXPECT_LE(builtRows(), 160);
    QTest::mouseClick(editor->moveUpButton(998), Qt::LeftButton);
    QCoreApplication::processEvents();
    const std::vector<PortionItem>& moved = std::get<ServiceHymnItem>(item(0)).portions;
    // The last two rows have changed places: "a998" went up to 997 and "a997" down to 998.
    EXPECT_EQ(moved[997].uniqueId, QStringLiteral("a998"));
    EXPECT_EQ(moved[998].uniqueId, QStringLiteral("a997"));
    EXPECT_EQ(undoSteps(), 1u);

    // A part past the add buttons is added from the menu of the others.
    QTest::mouseClick(pane->portionEditor()->morePartsButton(), Qt::LeftButton);
    // The click has returned while the menu is still open, so the test can go on and steer it by
    // keys. A menu that held the click until it was closed would block the test here.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 968);
    QTest::keyClick(menu, Qt::Key_Up); // from no choice up to the last
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->text(), QStringLiteral("Verse 999"));
    QTest::keyClick(menu, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Taken from the state again, since the list has been edited since `moved` was read.
    const std::vector<PortionItem>& added = std::get<ServiceHymnItem>(item(0)).portions;
    ASSERT_EQ(added.size(), 1'000u);
    EXPECT_EQ(added.back().label, QStringLiteral("Verse 999"));
    // The new id starts with that of the offered part and goes on with a suffix that is not
    // checked. The same part may be arranged more than once, and each use needs an id of its own.
    EXPECT_TRUE(added.back().uniqueId.startsWith(QStringLiteral("p999_add_")));
}

TEST_F(PropertiesPaneTest, PartEditorEditsTheHymn)
{
    startWith({hymnItem(QStringLiteral("h"))});
    state.activeSlideIndex.set(1);
    open();
    HymnPortionEditorWidget* editor = pane->portionEditor();
    ASSERT_EQ(editor->sequence()->rowCount(), 3);
    // The first row has no button to go up and the last of the three none to go down: null, and
    // not a disabled button.
    EXPECT_EQ(editor->moveUpButton(0), nullptr);
    EXPECT_EQ(editor->moveDownButton(2), nullptr);
    // Moves "Verse 1" from row 0 to row 1, which is where the checks below look for it.
    editor->moveDownButton(0)->click();
    EXPECT_EQ(std::get<ServiceHymnItem>(item(0)).portions[1].label, QStringLiteral("Verse 1"));
    EXPECT_EQ(undoSteps(), 1u);
    // A row dropped where it was changes nothing and records no step.
    pane->portionEditor()->sequence()->dropAt(0, -1000);
    // The drop position of -1000 lies far above the first row, so row 0 would land on row 0 again.
    EXPECT_EQ(std::get<ServiceHymnItem>(item(0)).portions[1].label, QStringLiteral("Verse 1"));
    EXPECT_EQ(undoSteps(), 1u);
    editor->addButtons().at(1)->click();
    // The arrangement grows from three parts to four, which is the number that the reset below
    // must leave alone.
    EXPECT_EQ(std::get<ServiceHymnItem>(item(0)).portions.size(), 4u);

    // Reset on a hymn that offers no parts leaves the arrangement alone.
    ServiceHymnItem bare = std::get<ServiceHymnItem>(item(0));
    bare.supportedPortions.clear();
    startWith({bare});
    // Counted after the new items are in place, so only a step recorded by the reset itself could
    // make a difference.
    const std::size_t steps = undoSteps();
    // There is nothing to build a default from. Taking the empty list of offered parts as the
    // default would wipe out all four arranged ones.
    pane->portionEditor()->resetToDefault();
    EXPECT_EQ(std::get<ServiceHymnItem>(item(0)).portions.size(), 4u);
    EXPECT_EQ(undoSteps(), steps);
}

TEST_F(PropertiesPaneTest, GradientStopsAndPresets)
{
    state.slideStyle.set(SlideStyle{.bgType = BackgroundType::gradient});
    open();
    BackgroundSection* background = pane->background();
    ASSERT_NE(background->stopList(), nullptr);
    // Two stops come with the style although the test sets none.
    EXPECT_EQ(background->stopList()->rowCount(), 2);
    background->addStop();
    EXPECT_EQ(state.slideStyle.peek().gradientStops.size(), 3u);
    EXPECT_EQ(pane->background()->stopList()->rowCount(), 3);
    // With stops at 0 to 2, the target 3 lies past the last one, so the first stop moves to the
    // end. The positions stay in order along the gradient: whichever stop is now in the middle has
    // 0.5.
    background->reorderStops(0, 3);
    EXPECT_DOUBLE_EQ(state.slideStyle.peek().gradientStops[1].position, 0.5);
}

TEST_F(PropertiesPaneTest, AngleButtonsPointTheWayThePainterRunsTheColours)
{
    // Red at the start of the gradient, blue at its end: the arrow on each angle button must
    // point from the red side of the painted slide to the blue side.
    SlideStyle style{.bgType = BackgroundType::gradient};
    style.gradientType = GradientType::linear;
    style.gradientStops = {{.colorHex = QStringLiteral("FF0000"), .position = 0.0},
                           {.colorHex = QStringLiteral("0000FF"), .position = 1.0}};
    state.slideStyle.set(style);
    open();
    // Directions in the coordinates of the image, where y grows downwards: an arrow up is
    // therefore (0, -1).
    const std::map<QString, QPoint> arrows{
        {QStringLiteral("↑"), {0, -1}}, {QStringLiteral("↗"), {1, -1}},  {QStringLiteral("→"), {1, 0}},
        {QStringLiteral("↘"), {1, 1}},  {QStringLiteral("↓"), {0, 1}},   {QStringLiteral("↙"), {-1, 1}},
        {QStringLiteral("←"), {-1, 0}}, {QStringLiteral("↖"), {-1, -1}},
    };
    // The chosen preset shows its text in a bold label of its own.
    auto textOf = [](const design::AppButton* button) {
        // An empty label means that the text is in a child label. A button with neither gives an
        // empty string, which the search for the degree sign then passes over.
        if (!button->label().isEmpty()) {
            return button->label();
        }
        const QLabel* own = button->findChild<QLabel*>();
        return own ? own->text() : QString();
    };
    auto angleButtons = [&] {
        QList<design::AppButton*> found;
        for (design::AppButton* button : pane->background()->findChildren<design::AppButton*>()) {
            // U+00B0 is the degree sign. It picks the angle presets out of all the buttons in the
            // section, and hidden ones do not count.
            if (button->isVisible() && textOf(button).contains(QChar(0x00B0))) {
                found.append(button);
            }
        }
        return found;
    };
    // The texts are collected first and the buttons looked up again by text in each round, since a
    // click may replace the buttons.
    QStringList labels;
    for (const design::AppButton* button : angleButtons()) {
        labels.append(textOf(button));
    }
    ASSERT_EQ(labels.size(), 6) << labels.join(QLatin1Char(' ')).toStdString();

    // Loads within the call, so the image is complete when `renderSlideImage` returns.
    SlideResources resources({.loading = SlideResources::Loading::Synchronous});
    for (const QString& label : labels) {
        design::AppButton* button = nullptr;
        for (design::AppButton* each : angleButtons()) {
            button = textOf(each) == label ? each : button;
        }
        ASSERT_NE(button, nullptr) << label.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        // The part after the last space: a label that ends in " ↗" gives "↗". An arrow missing
        // from the table stops the test before `at()` could throw.
        const QString arrow = label.section(QLatin1Char(' '), -1);
        ASSERT_TRUE(arrows.count(arrow)) << label.toStdString();
        const QPoint d = arrows.at(arrow);

        const SlideComposition slide{.slideId = QStringLiteral("s"),
                                     .viewMode = QStringLiteral("lyrics"),
                                     .slideStyle = state.slideStyle.peek()};
        const QImage image = renderSlideImage(slide, QSize(192, 108), resources).image;
        const QPoint centre(96, 54);
        // For "↗", with d = (1, -1), the tail is (6, 104) and the head (186, 4). Both are near
        // opposite corners and still inside the 192 by 108 image, as 90 and 50 stay below half its
        // width and height.
        const QPoint tail = centre - QPoint(d.x() * 90, d.y() * 50);
        const QPoint head = centre + QPoint(d.x() * 90, d.y() * 50);
        const QColor from = image.pixelColor(tail);
        const QColor to = image.pixelColor(head);
        // From tail to head, red has to fall and blue to rise by more than half of the range of
        // 255. An arrow across the gradient would give a difference near 0, and one the wrong way
        // round a negative one.
        EXPECT_GT(from.red() - to.red(), 128) << label.toStdString() << ": tail " << from.name().toStdString()
                                              << ", head " << to.name().toStdString();
        EXPECT_GT(to.blue() - from.blue(), 128)
            << label.toStdString() << ": tail " << from.name().toStdString() << ", head "
            << to.name().toStdString();
    }
}

TEST_F(PropertiesPaneTest, ApplyToAllShowsAWholeFocusRingWithAndWithoutTheScrollBar)
{
    startWith({textItem(QStringLiteral("t")), textItem(QStringLiteral("u"))});
    open();
    QApplication::setActiveWindow(pane.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    auto* scroll = pane->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    for (const design::ThemeMode mode : {design::ThemeMode::Dark, design::ThemeMode::Light}) {
        design::themeManager().setMode(mode);
        // At 480 the sections do not fit and the scroll bar takes some of the width; at 4000
        // everything fits and it is gone. The button's room at the side differs between the two.
        for (const int height : {480, 4000}) {
            pane->resize(370, height);
            QCoreApplication::processEvents();
            EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), height < 1000);
            for (design::AppButton* apply :
                 {pane->background()->applyToAllButton(), pane->transitions()->applyToAllButton()}) {
                ASSERT_NE(apply, nullptr);
                // Scrolls the button into view with 40 pixels to spare above and below, so that
                // the edge of the view is not what cuts the ring.
                scroll->ensureWidgetVisible(apply, 0, 40);
                // Focus left from an earlier round would make `setFocus` do nothing. Cleared
                // first, it arrives as a new focus by the Tab key each time.
                apply->clearFocus();
                apply->setFocus(Qt::TabFocusReason);
                QCoreApplication::processEvents();
                ASSERT_TRUE(design::focusRingVisible(apply));
                EXPECT_TRUE(design::focusRingWhole(apply))
                    << "the ring is cut off, " << (height < 1000 ? "with" : "without") << " the scroll bar";
                // Only with this variable set does the test also save pictures: one for each
                // theme, both at the low height and with the button of the background section
                // focused.
                if (const QString look = qEnvironmentVariable("VSP_LOOK_DIR");
                    !look.isEmpty() && height < 1000 && apply == pane->background()->applyToAllButton()) {
                    pane->grab().save(look + (mode == design::ThemeMode::Dark
                                                  ? "/apply_to_all_ring_dark.png"
                                                  : "/apply_to_all_ring_light.png"));
                }
            }
        }
    }
    // The theme manager is shared with the tests that run after this one, so the mode is set back.
    design::themeManager().setMode(design::ThemeMode::Dark);
}

TEST_F(PropertiesPaneTest, AddStopAtTheMostStopsAStyleMayHoldIsRefusedAndNamesTheBound)
{
    // Filled up to the bound, so the style is still allowed and one more stop is the first to be
    // too many.
    std::vector<GradientStopData> stops(kMaxGradientStops);
    for (std::size_t i = 0; i < stops.size(); ++i) {
        // Spread evenly from 0 to 1: with 32 stops the second is at 1/31 and the last at exactly
        // 1.
        stops[i].position = double(i) / double(stops.size() - 1);
    }
    state.slideStyle.set(SlideStyle{.bgType = BackgroundType::gradient, .gradientStops = stops});
    open();
    ASSERT_EQ(pane->background()->stopList()->rowCount(), int(kMaxGradientStops));
    // Found by its text among all the buttons of the pane, since the section is asked for no such
    // button here.
    design::AppButton* add = nullptr;
    for (design::AppButton* button : pane->findChildren<design::AppButton*>()) {
        if (button->label() == QStringLiteral("Add Stop") && button->isVisible()) {
            add = button;
        }
    }
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    // The whole list is compared, so a stop added and another dropped, or positions spread anew,
    // would be noticed too.
    EXPECT_EQ(state.slideStyle.peek().gradientStops, stops) << "the service would not be read again";
    // 33 is the count the edit would have led to and 32 the bound. The text is written out in
    // full, so a change of `kMaxGradientStops` needs a change here as well.
    EXPECT_EQ(state.refusedEdit.peek(),
              QStringLiteral("too many gradient stops in one style (33; at most 32)"));
    // The list on screen must not have grown either: a row without a stop behind it would be one
    // that no edit can reach.
    EXPECT_EQ(pane->background()->stopList()->rowCount(), int(kMaxGradientStops));
}

} // namespace properties_pane
} // namespace
} // namespace vsp::editing
