// The wheel over the value controls of a scrolling pane or dialog: each kind Qt offers changes
// only once it holds the keyboard focus, and none takes the focus from the wheel (a spin box and
// a combo box are made to by Qt itself).

#include "design/WheelFocusRule.h"

#include "design/SegmentedToggle.h"
#include "support/WidgetInput.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace vsp::design {
namespace {

// Lets one test body drive unrelated widget classes. Both functions deal in plain QWidget, and
// value casts back to the concrete class, so the make and value of one case must agree on that
// class.
struct ControlCase {
    const char* name;
    std::function<QWidget*(QWidget* parent)> make;
    std::function<int(QWidget*)> value;
};

class WheelFocusRuleTest : public ::testing::TestWithParam<ControlCase> {};

// Runs in two phases on the same control: first unfocused, where the pane must move and the value
// stay, then focused, where the value must move and the pane stay.
TEST_P(WheelFocusRuleTest, TheWheelScrollsUntilTheControlIsClickedInto)
{
    // The second call is deliberate: the rule is looked up below by object name among the direct
    // children of the application, and two calls must leave a single one.
    installWheelFocusRule(*qApp);
    installWheelFocusRule(*qApp);
    ASSERT_EQ(
        qApp->findChildren<QObject*>(QStringLiteral("wheelFocusRule"), Qt::FindDirectChildrenOnly).size(), 1)
        << "installed twice";

    QScrollArea area;
    area.setWidgetResizable(true);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // The 600 px above and below a 300 px pane leave room to scroll both ways, so a wheel turn
    // over the control can move the bar.
    column->addSpacing(600);
    QWidget* control = GetParam().make(body);
    column->addWidget(control);
    column->addSpacing(600);
    // The scroll area takes ownership of body, and with it the control and the layout.
    area.setWidget(body);
    area.resize(300, 300);
    area.show();
    QApplication::setActiveWindow(&area);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    area.ensureWidgetVisible(control);
    // The window's activation hands the focus to its first control: the pane takes it back.
    area.setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    ASSERT_FALSE(control->hasFocus());
    // Qt gives focus to a widget with this policy before it delivers the wheel event, so a check
    // for focus made on that event would come too late.
    EXPECT_NE(control->focusPolicy(), Qt::WheelFocus);

    QScrollBar* bar = area.verticalScrollBar();
    const int scrolled = bar->value();
    const int value = GetParam().value(control);
    // This turn goes upwards: the bar value is expected to fall.
    vsp::testing::turnWheel(control, 2);
    QApplication::processEvents();
    EXPECT_EQ(GetParam().value(control), value) << "the wheel changed the control";
    EXPECT_LT(bar->value(), scrolled) << "the pane did not scroll";
    EXPECT_FALSE(control->hasFocus()) << "the control took the focus from the wheel";

    control->setFocus(Qt::MouseFocusReason);
    // The first turn moved the pane, so the control is brought back into view before the new
    // reference position is read.
    area.ensureWidgetVisible(control);
    QApplication::processEvents();
    const int shown = bar->value();
    vsp::testing::turnWheel(control, 2);
    QApplication::processEvents();
    EXPECT_NE(GetParam().value(control), value) << "the focused control did not take the wheel";
    EXPECT_EQ(bar->value(), shown) << "the pane scrolled as well";
}

// Start values leave room for an upward turn. The slider and the spin box sit at 50 of 0 to 100.
const ControlCase kControls[] = {
    {.name = "Slider",
     .make =
         [](QWidget* parent) {
             auto* slider = new QSlider(Qt::Horizontal, parent);
             slider->setRange(0, 100);
             slider->setValue(50);
             return static_cast<QWidget*>(slider);
         },
     .value = [](QWidget* w) { return static_cast<QSlider*>(w)->value(); }},
    {.name = "SpinBox",
     .make =
         [](QWidget* parent) {
             auto* box = new QSpinBox(parent);
             box->setRange(0, 100);
             box->setValue(50);
             return static_cast<QWidget*>(box);
         },
     .value = [](QWidget* w) { return static_cast<QSpinBox*>(w)->value(); }},
    {.name = "ComboBox",
     .make =
         [](QWidget* parent) {
             auto* combo = new QComboBox(parent);
             combo->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
             // An upward turn lowers the index of a combo box. From 2 it can fall, while from 0
             // nothing would change and the focused phase would fail.
             combo->setCurrentIndex(2);
             return static_cast<QWidget*>(combo);
         },
     .value = [](QWidget* w) { return static_cast<QComboBox*>(w)->currentIndex(); }},
};

INSTANTIATE_TEST_SUITE_P(Controls, WheelFocusRuleTest, ::testing::ValuesIn(kControls),
                         [](const ::testing::TestParamInfo<ControlCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the names must be unique within the suite.
                             return std::string(info.param.name);
                         });

// A segmented toggle (a chip group) never changes by the wheel; over it the pane scrolls.
TEST(WheelFocusRule, TheWheelOverASegmentedToggleScrollsThePane)
{
    // Installed here too, so the test also works when it is run on its own.
    installWheelFocusRule(*qApp);
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addSpacing(600);
    // 0 is not the value of either option, so it stays 0 only if the callback never reports a
    // pick.
    int picked = 0;
    auto* toggle = new SegmentedToggle<int>(
        1, {{.value = 1, .label = QStringLiteral("One")}, {.value = 2, .label = QStringLiteral("Two")}},
        [&](const int& v) { picked = v; }, 28, body);
    column->addWidget(toggle);
    column->addSpacing(600);
    area.setWidget(body);
    area.resize(300, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    area.ensureWidgetVisible(toggle);
    QApplication::processEvents();
    const int scrolled = area.verticalScrollBar()->value();
    // The wheel is turned over a segment inside the toggle, so the event has to get from that
    // inner widget up to the pane.
    vsp::testing::turnWheel(toggle->segmentAt(1), 2);
    QApplication::processEvents();
    EXPECT_LT(area.verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(picked, 0);
    EXPECT_EQ(toggle->value(), 1);
}

} // namespace
} // namespace vsp::design
