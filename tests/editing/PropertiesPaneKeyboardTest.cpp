// The inspector by the keyboard alone: from a click into a field, Tab goes through every control
// of the pane in the order they stand on screen, each with its focus ring whole and in view, and
// Shift+Tab comes back the same way, also after sections were rebuilt.

#include "InspectorTestSupport.h"
#include "design/AppButton.h"
#include "design/FocusRing.h"
#include "design/PaneShell.h"
#include "design/SegmentedToggle.h"
#include "editing/BackgroundSection.h"
#include "editing/FooterSection.h"
#include "editing/PropertiesPane.h"
#include "support/ImageBytes.h"
#include "support/ReadingOrder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace vsp::editing {
namespace {
// A namespace of this file's own: in a batch of the unity build, the helpers of other files
// share the anonymous namespace.
namespace properties_keyboard {

std::string describe(const QWidget* w)
{
    if (w == nullptr) {
        return "(nothing)";
    }
    QString name = w->objectName();
    if (const auto* segment = qobject_cast<const design::SegmentButton*>(w)) {
        name = segment->label();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && name.isEmpty()) {
        name = button->text();
    }
    if (const auto* button = qobject_cast<const design::AppButton*>(w); button && name.isEmpty()) {
        name = button->label();
    }
    if (name.isEmpty()) {
        name = w->toolTip();
    }
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    return std::string(w->metaObject()->className()) + " '" + name.toStdString() + "' at " +
           std::to_string(at.x()) + "," + std::to_string(at.y());
}

using vsp::testing::standsAfter;

QRect placeOf(const PropertiesPane& pane, const QWidget* w) { return vsp::testing::placeInPane(&pane, w); }

class PropertiesPaneKeyboardTest : public ::testing::Test,
                                   protected vsp::test::InspectorFixtureState,
                                   protected vsp::test::InspectorSlideCompiler {
protected:
    std::unique_ptr<PropertiesPane> pane;

    void open(int height = 620)
    {
        pane = std::make_unique<PropertiesPane>(state, PropertiesPaneOptions{});
        pane->resize(370, height);
        pane->show();
        QApplication::setActiveWindow(pane.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
    }

    /// The slide of the item `id` (its first one that is not a title).
    void showItem(const QString& id)
    {
        const std::vector<CompiledSlide> slides = compile(state.serviceItems.peek(), state.slideStyle.peek());
        for (std::size_t i = 0; i < slides.size(); ++i) {
            if (slides[i].serviceItemId == id && !slides[i].isTitle) {
                state.activeSlideIndex.set(int(i));
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no slide of " << id.toStdString();
    }

    /// One press of Tab (or Shift+Tab) into the focused widget, as the keyboard sends it; checks
    /// that the control it reaches shows its ring whole, or, for a text field (whose border shows
    /// the focus), that all of it is in view.
    QWidget* press(bool forward)
    {
        QWidget* from = QApplication::focusWidget();
        if (from == nullptr) {
            ADD_FAILURE() << "nothing has the focus";
            return nullptr;
        }
        QTest::keyClick(from, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        settle();
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || !pane->isAncestorOf(now)) {
            return now;
        }
        if (qobject_cast<QLineEdit*>(now) || qobject_cast<QPlainTextEdit*>(now)) {
            const QWidget* viewport = pane->shell()->scrollArea()->viewport();
            const QRect box(now->mapTo(viewport, QPoint(0, 0)), now->size());
            EXPECT_TRUE(viewport->rect().contains(box)) << describe(now) << " is not all in view";
        } else {
            EXPECT_TRUE(design::focusRingWhole(now)) << describe(now) << " shows no whole ring";
        }
        return now;
    }

    /// Presses Tab (or Shift+Tab) until the focus comes back to where it started (the pane is a
    /// window of its own, so the walk goes round); the controls in the order they were reached.
    std::vector<QWidget*> goRound(bool forward)
    {
        QWidget* start = QApplication::focusWidget();
        std::vector<QWidget*> reached{start};
        for (int i = 0; i < 400; ++i) {
            QWidget* now = press(forward);
            if (now == start || now == nullptr) {
                return reached;
            }
            reached.push_back(now);
        }
        ADD_FAILURE() << "Tab never came back to " << describe(start);
        return reached;
    }

    /// Checks one round of Tab from the focused control: it reaches every control of the pane
    /// once, in reading order but for the one step that wraps from the last control to the first,
    /// and Shift+Tab from the first goes the same way back. The controls in reading order.
    std::vector<QWidget*> checkRounds(const char* label)
    {
        SCOPED_TRACE(label);
        std::vector<QWidget*> reached = goRound(true);
        const std::vector<QWidget*> expected = vsp::testing::keyboardControls(pane.get());
        const QSet<QWidget*> seen(reached.begin(), reached.end());
        EXPECT_EQ(seen.size(), reached.size()) << "a control was reached twice";
        for (QWidget* w : expected) {
            EXPECT_TRUE(seen.contains(w)) << describe(w) << " was never reached";
        }
        // Where the round wraps: the only step that goes back up the pane.
        std::vector<std::size_t> wraps;
        for (std::size_t i = 0; i < reached.size(); ++i) {
            const QWidget* a = reached[i];
            const QWidget* b = reached[(i + 1) % reached.size()];
            if (!standsAfter(placeOf(*pane, a), placeOf(*pane, b))) {
                wraps.push_back(i);
            }
        }
        EXPECT_EQ(wraps.size(), 1u) << [&] {
            std::string steps;
            for (const std::size_t i : wraps) {
                steps += "\n  " + describe(reached[i]) + " -> " + describe(reached[(i + 1) % reached.size()]);
            }
            return "steps against the reading order:" + steps;
        }();
        if (wraps.empty()) {
            return reached;
        }
        std::rotate(reached.begin(), reached.begin() + std::ptrdiff_t(wraps.front() + 1), reached.end());

        reached.front()->setFocus(Qt::TabFocusReason);
        settle();
        std::vector<QWidget*> back = goRound(false);
        std::reverse(back.begin() + 1, back.end());
        EXPECT_EQ(back, reached) << "Shift+Tab does not retrace Tab" << [&] {
            std::string steps;
            for (std::size_t i = 0; i < std::max(back.size(), reached.size()); ++i) {
                steps += "\n  " + (i < reached.size() ? describe(reached[i]) : std::string("-")) +
                         "   <- back: " + (i < back.size() ? describe(back[i]) : std::string("-"));
            }
            return steps;
        }();
        return reached;
    }
};

ServiceTextItem textWithStyle(const QString& id, std::optional<SlideStyle> style)
{
    ServiceTextItem item{{.uniqueId = id, .label = QStringLiteral("Text")}, QStringLiteral("Welcome")};
    item.customSlideStyle = std::move(style);
    return item;
}

TEST_F(PropertiesPaneKeyboardTest, TabGoesThroughEveryControlInReadingOrderWithItsRingInView)
{
    ServiceHymnItem lyrics = vsp::test::hymnItem(QStringLiteral("h"));
    lyrics.viewMode = QStringLiteral("lyrics");
    QImage artwork(64, 64, QImage::Format_RGB32);
    artwork.fill(QColor(0xFE, 0xF9, 0xC3));
    artwork.setPixelColor(3, 3, QColor(0x1E, 0x1B, 0x4B));
    PortionItem title{.uniqueId = QStringLiteral("h_t"), .label = QStringLiteral("Title"), .isTitle = true};
    title.assets = {vsp::testing::encodedImage(artwork, "PNG")};
    lyrics.portions.insert(lyrics.portions.begin(), title);

    struct Case {
        const char* label;
        QString item;
        std::function<QWidget*(PropertiesPane&)> clickInto;
    };
    auto content = [](PropertiesPane& p) -> QWidget* { return p.contentField()->viewport(); };
    const Case cases[] = {
        {"solid background, quick colours and transitions", QStringLiteral("solid"), content},
        {"gradient background, its stops and presets", QStringLiteral("gradient"), content},
        {"picture background, its fits and wallpapers", QStringLiteral("picture"), content},
        {"hymn shown as lyrics, with the title's palette", QStringLiteral("h"),
         [](PropertiesPane& p) -> QWidget* { return p.footers()->footerField(); }},
    };
    state.serviceItems.set({
        textWithStyle(QStringLiteral("solid"), std::nullopt),
        textWithStyle(QStringLiteral("gradient"), SlideStyle{.bgType = BackgroundType::gradient}),
        textWithStyle(QStringLiteral("picture"), SlideStyle{.bgType = BackgroundType::image}),
        lyrics,
    });
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case's sections are built after the pane showed the one before: their controls
        // were made last in the window, after the sections below them.
        showItem(c.item);
        QWidget* field = c.clickInto(*pane);
        ASSERT_NE(field, nullptr);
        QTest::mouseClick(field, Qt::LeftButton);
        settle();
        ASSERT_TRUE(pane->isAncestorOf(QApplication::focusWidget()));
        checkRounds(c.label);
    }
    ASSERT_FALSE(pane->background()->paletteCandidates().isEmpty()) << "the hymn case had no palette";
}

TEST_F(PropertiesPaneKeyboardTest, ASectionRebuiltFromTheKeyboardKeepsTheRingAndTheOrder)
{
    state.serviceItems.set({textWithStyle(QStringLiteral("t"), std::nullopt)});
    open();
    QTest::mouseClick(pane->contentField()->viewport(), Qt::LeftButton);
    settle();
    design::SegmentButton* gradient = nullptr;
    for (int i = 0; i < 100 && gradient == nullptr; ++i) {
        auto* segment = qobject_cast<design::SegmentButton*>(press(true));
        if (segment != nullptr && segment->label() == QStringLiteral("Gradient")) {
            gradient = segment;
        }
    }
    ASSERT_NE(gradient, nullptr) << "Tab never reached the background's Gradient";

    QTest::keyClick(gradient, Qt::Key_Space);
    settle();
    ASSERT_EQ(pane->model().effectiveStyle.bgType, BackgroundType::gradient);
    auto* twin = qobject_cast<design::SegmentButton*>(QApplication::focusWidget());
    ASSERT_NE(twin, nullptr) << describe(QApplication::focusWidget());
    EXPECT_EQ(twin->label(), QStringLiteral("Gradient"));
    EXPECT_TRUE(pane->background()->kindToggle()->isAncestorOf(twin)) << "not the rebuilt toggle";
    EXPECT_TRUE(design::focusRingWhole(twin)) << "the ring went with the old control";

    // From there on, down to the gradient's controls and round again.
    QWidget* next = press(true);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(standsAfter(placeOf(*pane, twin), placeOf(*pane, next))) << describe(next);
    checkRounds("after the rebuild");
}

} // namespace properties_keyboard
} // namespace
} // namespace vsp::editing
