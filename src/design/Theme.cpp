/*
 * Builds the light and dark colour tables, resolves roles to colours and switches the application
 * between the two tables. A switch runs from setMode to apply, which stores the new theme, then
 * sets the application palette and finally emits themeChanged, so that listeners find both already
 * updated. Widgets join in through bindTheme, while painting code reads the stored theme directly.
 * The manager comes into being on the first call to instance() and installs the application style
 * and font at that moment.
 */
#include "design/Theme.h"

#include "design/StudioStyle.h"
#include "design/Typography.h"

#include <QApplication>
#include <algorithm>
#include <QPalette>
#include <QWidget>
#include <QPointer>

namespace vsp::design {

QColor hexColor(const char* hex)
{
    QString text = QString::fromLatin1(hex);
    // Without the leading '#', QColor would take the text for a colour name and come out invalid.
    if (!text.startsWith(QLatin1Char('#'))) {
        text.prepend(QLatin1Char('#'));
    }
    return QColor(text);
}

QColor withOpacity(QColor color, qreal opacity)
{
    // Scales the alpha the colour already has: half-transparent at opacity 0.5 ends at 0.25.
    // Opacities outside 0 to 1 are clamped.
    color.setAlphaF(color.alphaF() * std::clamp(opacity, 0.0, 1.0));
    return color;
}

Theme Theme::light()
{
    Theme t;
    // Must agree with the colours below, since isDark and pick decide by this field alone.
    t.brightness = Brightness::Light;
    t.background = hexColor("FFFFFF");
    t.foreground = hexColor("09090B");
    t.card = hexColor("FFFFFF");
    t.cardForeground = hexColor("09090B");
    t.popover = hexColor("FFFFFF");
    t.popoverForeground = hexColor("09090B");
    t.primary = hexColor("18181B");
    t.primaryForeground = hexColor("FAFAFA");
    t.secondary = hexColor("F4F4F5");
    t.secondaryForeground = hexColor("18181B");
    t.muted = hexColor("F4F4F5");
    t.mutedForeground = hexColor("71717A");
    t.accent = hexColor("F4F4F5");
    t.accentForeground = hexColor("18181B");
    t.destructive = hexColor("EF4444");
    t.destructiveForeground = hexColor("FAFAFA");
    t.destructiveText = hexColor("EF4444");
    t.border = hexColor("E4E4E7");
    t.input = hexColor("E4E4E7");
    t.ring = hexColor("18181B");
    t.selection = hexColor("BFDBFE");
    return t;
}

// Background, card and popover share one colour here, so only the border sets such boxes apart.
// Border and input in turn equal the secondary, muted and accent fills and do not stand out
// against them.
Theme Theme::dark()
{
    Theme t;
    t.brightness = Brightness::Dark;
    t.background = hexColor("09090B");
    t.foreground = hexColor("FAFAFA");
    t.card = hexColor("09090B");
    t.cardForeground = hexColor("FAFAFA");
    t.popover = hexColor("09090B");
    t.popoverForeground = hexColor("FAFAFA");
    t.primary = hexColor("FAFAFA");
    t.primaryForeground = hexColor("18181B");
    t.secondary = hexColor("27272A");
    t.secondaryForeground = hexColor("FAFAFA");
    t.muted = hexColor("27272A");
    t.mutedForeground = hexColor("A1A1AA");
    t.accent = hexColor("27272A");
    t.accentForeground = hexColor("FAFAFA");
    t.destructive = hexColor("7F1D1D");
    t.destructiveForeground = hexColor("FAFAFA");
    t.destructiveText = hexColor("F87171");
    t.border = hexColor("27272A");
    t.input = hexColor("27272A");
    t.ring = hexColor("D4D4D8");
    t.selection = hexColor("1E40AF");
    return t;
}

QColor roleColor(const Theme& t, ColorRole role)
{
    // There is no default case, so a compiler can warn when a new role is not handled; the return
    // at the end covers values outside the enum.
    switch (role) {
    case ColorRole::Background: return t.background;
    case ColorRole::Foreground: return t.foreground;
    case ColorRole::Card: return t.card;
    case ColorRole::CardForeground: return t.cardForeground;
    case ColorRole::Popover: return t.popover;
    case ColorRole::PopoverForeground: return t.popoverForeground;
    case ColorRole::Primary: return t.primary;
    case ColorRole::PrimaryForeground: return t.primaryForeground;
    case ColorRole::Secondary: return t.secondary;
    case ColorRole::SecondaryForeground: return t.secondaryForeground;
    case ColorRole::Muted: return t.muted;
    case ColorRole::MutedForeground: return t.mutedForeground;
    case ColorRole::Accent: return t.accent;
    case ColorRole::AccentForeground: return t.accentForeground;
    case ColorRole::Destructive: return t.destructive;
    case ColorRole::DestructiveForeground: return t.destructiveForeground;
    case ColorRole::DestructiveText: return t.destructiveText;
    case ColorRole::Border: return t.border;
    case ColorRole::Input: return t.input;
    case ColorRole::Ring: return t.ring;
    }
    return t.foreground;
}

// An invalid QColor counts as "not given", so orElse still picks its fallback.
ThemeColor::ThemeColor(const QColor& fixed) : kind_(fixed.isValid() ? Kind::Fixed : Kind::Unset), fixed_(fixed) {}

ThemeColor::ThemeColor(ColorRole role, qreal opacity) : kind_(Kind::Role), role_(role), opacity_(opacity) {}

QColor ThemeColor::resolve(const Theme& theme) const
{
    switch (kind_) {
    case Kind::Fixed: return fixed_;
    // The opacity belongs to roles only; a fixed colour is returned with the alpha it came with.
    case Kind::Role: return withOpacity(roleColor(theme, role_), opacity_);
    case Kind::Unset: break;
    }
    // An unset colour resolves to the foreground, so callers wanting another default must apply
    // orElse first.
    return theme.foreground;
}

namespace {

QPalette paletteFor(const Theme& t)
{
    QPalette p;
    const QColor link = t.pick(hexColor("60A5FA"), hexColor("2563EB"));
    // Active and Inactive get the same colours, so nothing changes when a window loses focus;
    // Disabled differs only in its dimmed text.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? t.mutedForeground : t.foreground;
        p.setColor(group, QPalette::Window, t.background);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, t.background);
        p.setColor(group, QPalette::AlternateBase, t.muted);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, t.mutedForeground);
        p.setColor(group, QPalette::Button, t.secondary);
        p.setColor(group, QPalette::ButtonText, disabled ? t.mutedForeground : t.secondaryForeground);
        p.setColor(group, QPalette::BrightText, t.destructiveForeground);
        p.setColor(group, QPalette::ToolTipBase, t.primary);
        p.setColor(group, QPalette::ToolTipText, t.primaryForeground);
        // Selected text keeps the normal foreground, so the selection colour has to contrast with
        // it in both themes.
        p.setColor(group, QPalette::Highlight, t.selection);
        p.setColor(group, QPalette::HighlightedText, t.foreground);
        p.setColor(group, QPalette::Link, link);
        p.setColor(group, QPalette::LinkVisited, link);
        p.setColor(group, QPalette::Light, t.card.lighter(110));
        p.setColor(group, QPalette::Midlight, t.border);
        p.setColor(group, QPalette::Mid, t.border);
        p.setColor(group, QPalette::Dark, t.input);
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 90));
    }
    return p;
}

} // namespace

ThemeManager& ThemeManager::instance()
{
    // The manager is a child of the application and is deleted with it. QPointer then turns null,
    // so a later call creates a new manager instead of returning a dangling one.
    static QPointer<ThemeManager> manager;
    if (!manager) {
        manager = new ThemeManager();
    }
    return *manager;
}

ThemeManager::ThemeManager() : QObject(qApp), theme_(Theme::dark())
{
    // The palette before ours is the platform's; its window colour tells a dark preference.
    platformPrefersDark_ = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    // Style and font need a widget application; with any other kind this step is skipped. The
    // application takes ownership of the style.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setStyle(new StudioStyle());
        app->setFont(uiFont(13));
    }
    // The theme is already dark and so is the default mode, so this first call sets the palette
    // without emitting a signal.
    apply();
}

void ThemeManager::setMode(ThemeMode mode)
{
    if (mode == mode_) {
        return;
    }
    // Stored before apply(), which reads it to choose the theme.
    mode_ = mode;
    apply();
}

// Uses theme_ directly. During construction currentTheme() would go through instance() while its
// pointer is still null and begin a second manager.
void ThemeManager::apply()
{
    const bool dark = mode_ == ThemeMode::Dark || (mode_ == ThemeMode::System && platformPrefersDark_);
    Theme next = dark ? Theme::dark() : Theme::light();
    // A new mode need not mean a new theme: going from Dark to System on a platform that prefers
    // dark sets the palette again but emits nothing.
    const bool changed = !(next == theme_.peek());
    if (changed) {
        theme_.set(next);
    }
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // The style reads the theme when it draws; the palette carries it to plain Qt widgets.
        app->setPalette(paletteFor(theme_.peek()));
    }
    if (changed) {
        emit themeChanged(theme_.peek());
    }
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Starting from the widget's present palette leaves its other roles as they are. The colour is
    // a fixed value, so text that should follow the theme needs this call repeated on each change,
    // for instance from bindTheme.
    QPalette p = widget->palette();
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
        p.setColor(QPalette::Disabled, role, color);
    }
    widget->setPalette(p);
}

void bindTheme(QObject* owner, std::function<void(const Theme&)> apply)
{
    ThemeManager& manager = ThemeManager::instance();
    // The first call comes before the function is moved into the connection below, after which
    // `apply` must not be used.
    apply(manager.current());
    // With `owner` as the context object, Qt drops the connection when the owner is destroyed, so
    // the function may capture it. Binding the same owner again adds a second callback and does
    // not replace the first.
    QObject::connect(&manager, &ThemeManager::themeChanged, owner,
                     [apply = std::move(apply)](const Theme& theme) { apply(theme); });
}

} // namespace vsp::design
