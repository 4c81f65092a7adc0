// The Slide Properties pane of the program's own main window, by the keyboard: a volunteer
// selects an item in the sidebar, clicks into Slide Content and presses Tab. Every control of the
// pane below comes in the order it stands, with its focus ring whole in view; Tab then leaves the
// pane, goes round the window and comes back in at the pane's first control.

#include "app/MainWindow.h"
#include "design/AppButton.h"
#include "design/FocusRing.h"
#include "design/PaneShell.h"
#include "design/SegmentedToggle.h"
#include "editing/BackgroundSection.h"
#include "editing/ColorPickerWidget.h"
#include "editing/PropertiesPane.h"
#include "editing/ServiceSequencePane.h"
#include "editing/TransitionSection.h"
#include "editing/TypographySection.h"
#include "presentation/StudioPresentation.h"
#include "shell/ProgramStudio.h"
#include "shell/VesperlineHome.h"
#include "studio/StudioState.h"

#include "WiringSupport.h"
#include "support/ReadingOrder.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp {
namespace {
// A namespace of this file's own: in a batch of the unity build, the helpers of other files
// share the anonymous namespace.
namespace properties_keyboard_wiring {

using namespace wiring;

std::string nameOf(const QWidget* w)
{
    if (w == nullptr) {
        return "(nothing)";
    }
    const QString name = !w->objectName().isEmpty() ? w->objectName() : w->toolTip();
    return std::string(w->metaObject()->className()) + " '" + name.toStdString() + "'";
}

using vsp::testing::standsAfter;

QRect placeOf(const QWidget* pane, const QWidget* w) { return vsp::testing::placeInPane(pane, w); }

/// Tab (or Shift+Tab) into the focused widget; the widget that has the focus after it.
QWidget* press(bool forward)
{
    QWidget* from = QApplication::focusWidget();
    if (from == nullptr) {
        return nullptr;
    }
    QTest::keyClick(from, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    settle();
    return QApplication::focusWidget();
}

/// The ring of a control the keyboard reached is whole; a text field, which shows the focus in
/// its border, is all in view.
void expectRingInView(const editing::PropertiesPane* pane, const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)) {
        const QWidget* viewport = pane->shell()->scrollArea()->viewport();
        EXPECT_TRUE(viewport->rect().contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size())))
            << nameOf(w) << " is not all in view";
    } else {
        EXPECT_TRUE(design::focusRingWhole(w)) << nameOf(w) << " shows no whole ring";
    }
}

TEST(PropertiesKeyboardWiring, TabFromSlideContentReachesEveryControlBelowAndComesBackInAtTheTop)
{
    StudioState& state = studioState();
    state.workspacePanelsMachine.dispatch(
        SelectLeftTabRequested{.tab = LeftSidebarTab::service, .forceShow = true});
    ProgramMainWindow window;
    shell::VesperlineHome* home = window.home();
    waitForStudioLoading(state);
    ASSERT_NE(home, nullptr);
    home->window()->resize(1280, 760);
    QApplication::setActiveWindow(home->window());
    settle();

    state.serviceItems.set(
        {ServiceTextItem{{.uniqueId = QStringLiteral("welcome"), .label = QStringLiteral("Welcome")},
                         QStringLiteral("Welcome, all")},
         ServiceTextItem{{.uniqueId = QStringLiteral("notices"), .label = QStringLiteral("Notices")},
                         QStringLiteral("Coffee after the service")}});
    settle();
    auto* sidebar = home->findChild<editing::ServiceSequencePane*>();
    ASSERT_NE(sidebar, nullptr);
    ASSERT_EQ(sidebar->rows().size(), 2);
    // The second item: its sections are built after the first one's, the order Tab once followed.
    QTest::mouseClick(sidebar->rows().at(1), Qt::LeftButton);
    settle();
    auto* pane = home->findChild<editing::PropertiesPane*>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->isVisible());
    ASSERT_EQ(pane->model().itemId(), std::optional<QString>(QStringLiteral("notices")));

    QTest::mouseClick(pane->contentField()->viewport(), Qt::LeftButton);
    settle();
    QWidget* content = pane->contentField();
    ASSERT_EQ(QApplication::focusWidget(), content);

    // Down the pane from Slide Content.
    std::vector<QWidget*> down{content};
    QWidget* now = press(true);
    for (int i = 0; i < 300 && now != nullptr && pane->isAncestorOf(now); ++i) {
        expectRingInView(pane, now);
        EXPECT_TRUE(standsAfter(placeOf(pane, down.back()), placeOf(pane, now)))
            << nameOf(down.back()) << " -> " << nameOf(now);
        down.push_back(now);
        now = press(true);
    }
    ASSERT_NE(now, nullptr);
    EXPECT_FALSE(pane->isAncestorOf(now)) << "Tab never left the pane";
    const QSet<QWidget*> reached(down.begin(), down.end());
    const std::vector<QWidget*> all = vsp::testing::keyboardControls(pane);
    for (QWidget* w : all) {
        if (standsAfter(placeOf(pane, content), placeOf(pane, w))) {
            EXPECT_TRUE(reached.contains(w)) << nameOf(w) << " below Slide Content was never reached";
        }
    }
    // What Tab once never reached: the lower half of the pane.
    const std::pair<const char*, QWidget*> lowerHalf[] = {
        {"Text Color", pane->typography()->textColor()},
        {"Apply to All", pane->background()->applyToAllButton()},
        {"the background kinds", pane->background()->kindToggle()},
        {"Apply Transitions to All Slides", pane->transitions()->applyToAllButton()},
        {"Auto-advance after duration", pane->transitions()->autoAdvance()},
    };
    for (const auto& [label, control] : lowerHalf) {
        ASSERT_NE(control, nullptr) << label;
        EXPECT_TRUE(std::any_of(down.begin(), down.end(),
                                [&](const QWidget* w) { return w == control || control->isAncestorOf(w); }))
            << label << " was never reached";
    }

    // Round the window and back into the pane, at its first control.
    for (int i = 0; i < 500 && now != nullptr && !pane->isAncestorOf(now); ++i) {
        now = press(true);
    }
    ASSERT_NE(now, nullptr);
    ASSERT_TRUE(pane->isAncestorOf(now)) << "Tab never came back to the pane";
    for (QWidget* w : all) {
        EXPECT_FALSE(w != now && standsAfter(placeOf(pane, w), placeOf(pane, now)))
            << "Tab came back in at " << nameOf(now) << ", below " << nameOf(w);
    }

    // Shift+Tab from the top leaves the pane and comes back in at its last control.
    now = press(false);
    ASSERT_NE(now, nullptr);
    EXPECT_FALSE(pane->isAncestorOf(now)) << "Shift+Tab from the first control stayed in the pane";
    now = press(true);
    EXPECT_TRUE(pane->isAncestorOf(now)) << "Tab after Shift+Tab did not return into the pane";

    state.serviceItems.set({});
    settle();
}

} // namespace properties_keyboard_wiring
} // namespace
} // namespace vsp
