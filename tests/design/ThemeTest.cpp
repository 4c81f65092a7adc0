/*
 * Checks the colours of both themes, how a theme switch spreads, how icons are drawn and how
 * interactions are reported. Theme::light() and Theme::dark() are plain values to compare with,
 * whereas themeManager() is shared by the whole process and keeps its mode from one test to the
 * next. A test that counts changes must therefore set a starting mode first.
 */
#include "DesignTestSupport.h"

#include "design/DesignTelemetry.h"
#include "design/Icon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QStyle>

using namespace vsp::design;

TEST(ThemeTest, RolesOfBothThemes)
{
    const Theme light = Theme::light();
    const Theme dark = Theme::dark();
    EXPECT_EQ(light.foreground, QColor("#09090B"));
    EXPECT_EQ(dark.foreground, QColor("#FAFAFA"));
    EXPECT_EQ(light.card, QColor("#FFFFFF"));
    EXPECT_EQ(dark.card, QColor("#09090B"));
    EXPECT_EQ(light.primary, QColor("#18181B"));
    EXPECT_EQ(dark.secondary, QColor("#27272A"));
    EXPECT_EQ(dark.muted, QColor("#27272A"));
    EXPECT_EQ(light.mutedForeground, QColor("#71717A"));
    EXPECT_EQ(dark.mutedForeground, QColor("#A1A1AA"));
    EXPECT_EQ(light.destructive, QColor("#EF4444"));
    EXPECT_EQ(dark.destructive, QColor("#7F1D1D"));
    EXPECT_EQ(light.border, QColor("#E4E4E7"));
    EXPECT_EQ(light.radiusMd, 6);
}

TEST(ThemeTest, SwitchingNotifiesOnceAndReachesTheApplicationPalette)
{
    ThemeManager& manager = themeManager();
    // Makes the switch to Light below a real change whatever mode was left before. The second
    // setMode(Light) changes nothing and must not signal, so the spy counts 1.
    manager.setMode(ThemeMode::Dark);
    QSignalSpy changes(&manager, &ThemeManager::themeChanged);
    manager.setMode(ThemeMode::Light);
    manager.setMode(ThemeMode::Light);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_FALSE(currentTheme().isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::light().background);

    int effectRuns = 0;
    bool sawDark = false;
    // The effect runs once when created and thereby subscribes through tracked(). The switch to
    // Dark runs it again, which makes 2.
    auto watcher = vsp::reactive::effect([&] {
        ++effectRuns;
        sawDark = manager.tracked().isDark();
    });
    manager.setMode(ThemeMode::Dark);
    EXPECT_EQ(effectRuns, 2);
    EXPECT_TRUE(sawDark);
}

TEST(ThemeTest, TooltipsWakeAfterHalfASecond)
{
    // Called for its side effect: the delay is expected once the manager exists.
    themeManager();
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
}

// A role gets its colour only when resolved against a theme, with an optional opacity; a fixed
// colour ignores the theme. A default ThemeColor is unset, and orElse supplies the role to use
// instead.
TEST(ThemeTest, ThemeColorResolvesRolesAndFixedColours)
{
    const Theme dark = Theme::dark();
    EXPECT_EQ(ThemeColor(ColorRole::Primary).resolve(dark), dark.primary);
    EXPECT_EQ(ThemeColor(ColorRole::Primary, 0.15).resolve(dark), withOpacity(dark.primary, 0.15));
    EXPECT_EQ(ThemeColor(QColor("#60A5FA")).resolve(dark), QColor("#60A5FA"));
    EXPECT_FALSE(ThemeColor().isSet());
    EXPECT_EQ(ThemeColor().orElse(ColorRole::Border).resolve(dark), dark.border);
}

TEST(IconTest, GlyphsRenderInTheGivenColour)
{
    for (Icon icon : {icons::Search, icons::Close, icons::Warning, icons::Music, icons::Gear}) {
        ASSERT_TRUE(iconExists(icon)) << icon.name;
        // 16 logical pixels at a ratio of 2.0 give an image of 32 by 32.
        const QImage image = renderIcon(icon, 16, QColor("#10B981"), 2.0).toImage();
        ASSERT_EQ(image.size(), QSize(32, 32));
        bool painted = false;
        for (int y = 0; y < image.height() && !painted; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Glyph edges are smoothed and partly transparent, so only a fully opaque pixel
                // must match the colour exactly. One is enough: break leaves the inner loop and
                // painted ends the outer one.
                if (c.alpha() == 255) {
                    EXPECT_EQ(c.rgb(), QColor("#10B981").rgb());
                    painted = true;
                    break;
                }
            }
        }
        EXPECT_TRUE(painted) << icon.name;
    }
    // An unknown name gives a null result instead of an error.
    EXPECT_TRUE(renderIcon(Icon{"no-such-icon"}, 16, Qt::black).isNull());
}

TEST(DesignTelemetryTest, ReportsReachTheHookWithTheirKind)
{
    vsp::design::test::InteractionRecorder recorder;
    reportInteraction("main.left_rail.slides.click");
    reportDebouncedInteraction("properties.slider.change");
    // The function's own result is passed through, here 7.
    const int value = reportAndRun("a.b.click", [] { return 7; });
    EXPECT_EQ(value, 7);
    // With an empty id nothing is reported, so the lists below hold no entry for this call.
    reportAndRun(QString(), [] {});
    EXPECT_EQ(recorder.ids, (QStringList{"main.left_rail.slides.click", "a.b.click"}));
    EXPECT_EQ(recorder.debouncedIds, QStringList{"properties.slider.change"});
}
