// Numbers a file may hold in any size (the readers take every JSON number) as the editing panes
// show them: within the range that makes sense for their kind, never through a conversion to an
// integer that cannot hold them, and with the sliders at the nearest end.

#include "InspectorTestSupport.h"
#include "editing/BackgroundSection.h"
#include "editing/ColorPickerWidget.h"
#include "editing/CustomSlideElementProperties.h"
#include "editing/InspectorControls.h"
#include "editing/PresentationOptionsPane.h"
#include "editing/PropertiesPane.h"
#include "editing/SheetMusicSection.h"
#include "editing/TransitionSection.h"
#include "editing/TypographySection.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

namespace vsp::editing {
namespace {
// A namespace of this file's own: in a batch of the unity build, the helpers of other files
// share the anonymous namespace.
namespace pane_numbers {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/// Where a slider stands for a number: at its lower end, at its upper end, or in between.
enum class At { Lowest, Highest, Between };

/// One number put in every field at once, and what each pane shows for it.
struct Shown {
    const char* name;
    double value;
    const char* points;  // a font size: "<whole number> pt"
    At fontSlider;       // the style's font-size slider, 16 to 56
    const char* seconds; // a timed advance: "<one decimal>s"
    const char* degrees; // a gradient's angle: "<whole number>°"
    const char* percent; // a gradient stop at the value: "<value × 100, whole>%"
    const char* factor;  // the sheet-music contrast: "<one decimal>x"
    const char* channel; // a sheet-music page channel, cut and wrapped into two hex digits
};

const Shown kCases[] = {
    {"NaN", kNaN, "0 pt", At::Lowest, "0.0s", "0°", "0%", "0.0x", "00"},
    {"infinity", kInf, "1000 pt", At::Highest, "86400.0s", "360°", "100%", "100.0x", "00"},
    {"minus infinity", -kInf, "0 pt", At::Lowest, "0.0s", "-360°", "0%", "0.0x", "00"},
    {"1e308", 1e308, "1000 pt", At::Highest, "86400.0s", "360°", "100%", "100.0x", "00"},
    {"-5", -5, "0 pt", At::Lowest, "0.0s", "-5°", "0%", "0.0x", "FB"},
    {"0", 0, "0 pt", At::Lowest, "0.0s", "0°", "0%", "0.0x", "00"},
    {"0.375", 0.375, "0 pt", At::Lowest, "0.4s", "0°", "37%", "0.4x", "00"},
    {"36.7", 36.7, "36 pt", At::Between, "36.7s", "36°", "100%", "36.7x", "24"},
};

At whereIs(const QSlider* slider)
{
    if (slider->value() == slider->minimum()) {
        return At::Lowest;
    }
    return slider->value() == slider->maximum() ? At::Highest : At::Between;
}

/// The value badge among `section`'s labels that matches `pattern`.
QString badgeText(const QWidget* section, const QString& pattern)
{
    const QRegularExpression shape(QStringLiteral("^(%1)$").arg(pattern));
    for (const QLabel* label : section->findChildren<QLabel*>()) {
        if (label->isVisible() && shape.match(label->text()).hasMatch()) {
            return label->text();
        }
    }
    return QStringLiteral("(no badge)");
}

class PaneNumbersTest : public ::testing::Test, protected vsp::test::InspectorFixtureState {};

TEST_F(PaneNumbersTest, EveryPaneShowsANumberOfAnySizeWithinItsRange)
{
    PropertiesPane pane(state, PropertiesPaneOptions{});
    pane.resize(370, 900);
    pane.show();
    PresentationOptionsPane options(state);
    options.show();
    InspectorContext context{.editor = &pane.editor()};
    SheetMusicSection sheet(context, nullptr);
    sheet.show();

    for (const Shown& c : kCases) {
        SCOPED_TRACE(c.name);
        const double v = c.value;

        // The service's own style, as an empty service shows it.
        state.serviceItems.set({});
        state.slideStyle.set(
            SlideStyle{.bgType = BackgroundType::gradient,
                       .gradientType = GradientType::linear,
                       .gradientAngle = v,
                       .gradientStops = {{.colorHex = QStringLiteral("000000"), .position = v},
                                         {.colorHex = QStringLiteral("FFFFFF"), .position = 1}},
                       .fontSize = v});
        QCoreApplication::processEvents(); // a rebuilt section's controls show on the next turn
        EXPECT_EQ(pane.typography()->fontSizeBadge()->text(), QString::fromUtf8(c.points));
        EXPECT_EQ(whereIs(pane.typography()->fontSizeSlider()->slider()), c.fontSlider);
        EXPECT_EQ(badgeText(pane.background(), QStringLiteral("-?\\d+°")), QString::fromUtf8(c.degrees));
        ASSERT_NE(pane.background()->stopList(), nullptr);
        EXPECT_EQ(badgeText(pane.background()->stopList()->rowAt(0), QStringLiteral("-?\\d+%")),
                  QString::fromUtf8(c.percent));

        // A text item's element and its timed advance.
        ServiceTextItem item{{.uniqueId = QStringLiteral("t"), .label = QStringLiteral("Text")},
                             QStringLiteral("Hi")};
        item.advanceOnTime = true;
        item.advanceTimeSec = v;
        item.customElements = std::vector<SlideElementData>{
            TextElementData{.id = QStringLiteral("e"), .text = QStringLiteral("Grace"), .fontSize = v}};
        state.serviceItems.set({item});
        state.selectedElementId.set(QStringLiteral("e"));
        ASSERT_NE(pane.elementProperties()->fontSizeBadge(), nullptr);
        EXPECT_EQ(pane.elementProperties()->fontSizeBadge()->text(), QString::fromUtf8(c.points));
        ASSERT_NE(pane.transitions()->advanceBadge(), nullptr);
        EXPECT_EQ(pane.transitions()->advanceBadge()->text(), QString::fromUtf8(c.seconds));
        state.selectedElementId.set(std::nullopt);

        // The service's default advance in the presentation settings.
        state.advanceOnTime.set(true);
        state.advanceTimeSec.set(v);
        ASSERT_NE(options.advanceBadge(), nullptr);
        EXPECT_EQ(options.advanceBadge()->text(), QString::fromUtf8(c.seconds));

        // The sheet-music recolouring.
        PropertiesPaneModel model;
        model.sheetMusicStyle = SheetMusicStyle{.bgRed = v, .contrast = v};
        sheet.setModel(model);
        EXPECT_EQ(sheet.contrastBadge()->text(), QString::fromUtf8(c.factor));
        EXPECT_EQ(sheet.pageColor()->value().left(2), QString::fromUtf8(c.channel));
    }
    state.advanceOnTime.set(false);
    state.advanceTimeSec.set(5.0);
}

} // namespace pane_numbers
} // namespace
} // namespace vsp::editing
