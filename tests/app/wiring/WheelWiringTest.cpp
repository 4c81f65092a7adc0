// The mouse wheel over the side panes of the program's own main window. A volunteer scrolls Slide
// Properties or the Presentation tab with the pointer wherever it happens to be, often on a slider
// that spans the pane: the pane scrolls and the service stays as it was. Only a control the
// volunteer clicked into changes by the wheel, and its notches are one undo step.

#include "WiringSupport.h"
#include "app/MainWindow.h"
#include "design/PaneShell.h"
#include "design/SegmentedToggle.h"
#include "editing/BackgroundSection.h"
#include "editing/CustomSlideElementProperties.h"
#include "editing/InspectorControls.h"
#include "editing/PresentationOptionsPane.h"
#include "editing/PropertiesPane.h"
#include "editing/ServiceSequencePane.h"
#include "editing/TransitionSection.h"
#include "editing/TypographySection.h"
#include "shell/VesperlineHome.h"
#include "studio/StudioState.h"
#include "support/WidgetInput.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp {
namespace {
namespace wheel_wiring {

using namespace wiring;

// The service as the autosave would write it, without the moment it was taken.
ServiceOrderDocument savedService(const StudioState& state)
{
    ServiceOrderDocument document = state.createCurrentDocument();
    document.savedAt = {};
    return document;
}

std::size_t undoSteps(const StudioState& state) { return undoStackOf(state.historyMachine.state()).size(); }

std::string nameOf(const QWidget* w)
{
    const QString name = !w->objectName().isEmpty() ? w->objectName() : w->accessibleName();
    return std::string(w->metaObject()->className()) + " '" + name.toStdString() + "'";
}

// The controls of `pane` that could take the wheel, as shown now.
std::vector<QWidget*> wheelControls(QWidget* pane)
{
    std::vector<QWidget*> found;
    for (QWidget* w : pane->findChildren<QWidget*>()) {
        const bool control =
            (qobject_cast<QAbstractSlider*>(w) != nullptr && qobject_cast<QScrollBar*>(w) == nullptr) ||
            qobject_cast<QAbstractSpinBox*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr ||
            qobject_cast<design::SegmentedToggleBase*>(w) != nullptr;
        if (control && w->isVisible()) {
            found.push_back(w);
        }
    }
    return found;
}

ServiceTextItem gradientItem()
{
    SlideStyle style;
    style.bgType = BackgroundType::gradient;
    style.gradientAngle = 90.0;
    style.gradientStops = {{.colorHex = QStringLiteral("1E1B4B"), .position = 0.0},
                           {.colorHex = QStringLiteral("7C3AED"), .position = 0.5},
                           {.colorHex = QStringLiteral("311042"), .position = 1.0}};
    style.fontSize = 40.0;
    return ServiceTextItem{{.uniqueId = QStringLiteral("one"),
                            .label = QStringLiteral("One"),
                            .transitionType = QStringLiteral("push"),
                            .advanceOnTime = true,
                            .customSlideStyle = style},
                           QStringLiteral("One")};
}

ServiceTextItem customSlide()
{
    ServiceTextItem item{{.uniqueId = QStringLiteral("one"), .label = QStringLiteral("One")}, QString()};
    item.customElements = std::vector<SlideElementData>{TextElementData{.id = QStringLiteral("box"),
                                                                        .x = 10,
                                                                        .y = 10,
                                                                        .width = 60,
                                                                        .height = 20,
                                                                        .text = QStringLiteral("Welcome"),
                                                                        .fontSize = 48}};
    return item;
}

// Counts the wheel events that reach what it watches.
struct WheelCount : QObject {
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        count += event->type() == QEvent::Wheel ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
};

struct WheelScene {
    const char* name;
    RightInspectorTab tab;
    std::function<ServiceItem()> item;
    /// Selected in the canvas once the item is.
    std::optional<QString> element;
    /// Controls that must be among those the wheel goes over (the pane as shown).
    std::function<std::vector<QWidget*>(QWidget* pane)> named;
};

class WheelWiring : public ::testing::TestWithParam<WheelScene> {};

// The pane of the scene's tab and its scroll area.
std::pair<QWidget*, QScrollArea*> paneOf(shell::VesperlineHome* home, RightInspectorTab tab)
{
    if (tab == RightInspectorTab::presentation) {
        auto* pane = home->findChild<editing::PresentationOptionsPane*>();
        return {pane, pane != nullptr ? pane->shell()->scrollArea() : nullptr};
    }
    auto* pane = home->findChild<editing::PropertiesPane*>();
    return {pane, pane != nullptr ? pane->shell()->scrollArea() : nullptr};
}

// A press and release on the slider's handle: the slider takes the focus, the value stays.
void clickHandle(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_SliderHandle;
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, handle.center());
}

TEST_P(WheelWiring, TheWheelScrollsThePaneAndOnlyAClickedControlChanges)
{
    const WheelScene& scene = GetParam();
    StudioState& state = studioState();
    state.workspacePanelsMachine.dispatch(
        SelectLeftTabRequested{.tab = LeftSidebarTab::service, .forceShow = true});
    state.workspacePanelsMachine.dispatch(SelectRightTabRequested{.tab = scene.tab, .forceShow = true});
    ProgramMainWindow window;
    shell::VesperlineHome* home = window.home();
    ASSERT_NE(home, nullptr);
    waitForStudioLoading(state);
    waitForAutosaveRestore(state);
    // Shorter than the panes, so that they scroll.
    home->window()->resize(1280, 420);
    QApplication::setActiveWindow(home->window());
    settle();

    // The service's transition with the most rows in the Presentation tab.
    state.transitionType.set(QStringLiteral("split"));
    state.advanceOnTime.set(true);
    state.serviceItems.set(
        {scene.item(), ServiceTextItem{{.uniqueId = QStringLiteral("two"), .label = QStringLiteral("Two")},
                                       QStringLiteral("Two")}});
    settle();
    auto* sidebar = home->findChild<editing::ServiceSequencePane*>();
    ASSERT_NE(sidebar, nullptr);
    ASSERT_NE(sidebar->rowFor(QStringLiteral("one")), nullptr);
    QTest::mouseClick(sidebar->rowFor(QStringLiteral("one")), Qt::LeftButton);
    if (scene.element) {
        state.selectedElementId.set(scene.element);
    }
    settle();

    const auto [pane, area] = paneOf(home, scene.tab);
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(pane->isVisible());
    QScrollBar* bar = area->verticalScrollBar();
    // The Properties pane is taller than the window; the Presentation tab fits in it (the window
    // is no shorter than 720 px), and there the wheel must still reach its scroll area.
    const bool scrolls = bar->maximum() > 0;
    EXPECT_TRUE(scrolls || scene.tab == RightInspectorTab::presentation) << "the pane does not scroll";
    WheelCount reached;
    area->viewport()->installEventFilter(&reached);

    const std::vector<QWidget*> controls = wheelControls(pane);
    for (QWidget* named : scene.named(pane)) {
        ASSERT_NE(named, nullptr);
        EXPECT_NE(std::find_if(controls.begin(), controls.end(),
                               [&](QWidget* c) {
                                   return c == named || c->isAncestorOf(named) || named->isAncestorOf(c);
                               }),
                  controls.end())
            << nameOf(named) << " is not shown";
    }

    const ServiceOrderDocument before = savedService(state);
    const std::size_t stepsBefore = undoSteps(state);
    for (QWidget* control : controls) {
        // The focus is elsewhere (the sidebar), as it is while a volunteer scrolls.
        sidebar->setFocus(Qt::MouseFocusReason);
        area->ensureWidgetVisible(control, 0, 0);
        settle();
        const int scrolled = bar->value();
        // Up while the pane can go up, else down.
        const int notches = scrolled > bar->minimum() ? 2 : -2;
        reached.count = 0;
        vsp::testing::turnWheel(control, notches);
        settle();
        EXPECT_EQ(reached.count, 2) << "the wheel over " << nameOf(control) << " did not reach the pane";
        if (scrolls) {
            EXPECT_NE(bar->value(), scrolled) << "the pane did not scroll over " << nameOf(control);
        }
        EXPECT_EQ(savedService(state), before)
            << "the wheel over " << nameOf(control) << " changed the service";
        EXPECT_EQ(undoSteps(state), stepsBefore) << nameOf(control);
        EXPECT_FALSE(control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()))
            << nameOf(control) << " took the focus from the wheel";
    }

    // A slider clicked into changes by the wheel, both notches one step that Ctrl+Z takes back.
    for (QWidget* control : controls) {
        auto* slider = qobject_cast<QSlider*>(control);
        if (slider == nullptr) {
            continue;
        }
        area->ensureWidgetVisible(slider, 0, 0);
        settle();
        clickHandle(slider);
        settle();
        ASSERT_TRUE(slider->hasFocus()) << nameOf(slider);
        ASSERT_EQ(savedService(state), before)
            << "a click on the handle of " << nameOf(slider) << " changed it";
        const int value = slider->value();
        vsp::testing::turnWheel(slider, value > slider->minimum() ? -2 : 2);
        settle();
        EXPECT_NE(slider->value(), value) << nameOf(slider);
        EXPECT_NE(savedService(state), before) << nameOf(slider);
        EXPECT_EQ(undoSteps(state), stepsBefore + 1) << nameOf(slider);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        settle();
        EXPECT_EQ(savedService(state), before) << "Ctrl+Z did not undo the wheel on " << nameOf(slider);
        ASSERT_EQ(undoSteps(state), stepsBefore);
        // The pane may have been rebuilt by the undo: the rest are checked on the next scene.
        break;
    }

    state.serviceItems.set({});
    state.selectedElementId.set(std::nullopt);
    settle();
}

const WheelScene kScenes[] = {
    {.name = "GradientTypographyAndTransitions",
     .tab = RightInspectorTab::properties,
     .item = [] { return ServiceItem(gradientItem()); },
     .element = std::nullopt,
     .named =
         [](QWidget* pane) {
             auto* p = static_cast<editing::PropertiesPane*>(pane);
             return std::vector<QWidget*>{
                 p->background()->angleSlider(),
                 p->background()->stopSlider(0),
                 p->background()->stopSlider(1),
                 p->background()->stopSlider(2),
                 p->background()->kindToggle(),
                 p->typography()->fontSizeSlider(),
                 p->typography()->linesToggle(),
                 p->transitions()->advanceSlider(),
                 p->transitions()->control(QStringLiteral("Direction")),
             };
         }},
    {.name = "ElementInspector",
     .tab = RightInspectorTab::properties,
     .item = [] { return ServiceItem(customSlide()); },
     .element = QStringLiteral("box"),
     .named =
         [](QWidget* pane) {
             auto* p = static_cast<editing::PropertiesPane*>(pane);
             return std::vector<QWidget*>{p->elementProperties()->fontSizeSlider()};
         }},
    {.name = "PresentationTab",
     .tab = RightInspectorTab::presentation,
     .item = [] { return ServiceItem(gradientItem()); },
     .element = std::nullopt,
     .named =
         [](QWidget* pane) {
             auto* p = static_cast<editing::PresentationOptionsPane*>(pane);
             return std::vector<QWidget*>{p->advanceSlider()};
         }},
};

INSTANTIATE_TEST_SUITE_P(Panes, WheelWiring, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<WheelScene>& info) {
                             return std::string(info.param.name);
                         });

} // namespace wheel_wiring
} // namespace
} // namespace vsp
