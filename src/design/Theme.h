#pragma once

// The studio's two colour themes and the one object that switches between them.
//
// Colours are named by role (foreground, card, primary, ...), the neutral grey ("zinc") schemes
// in a light and a dark variant. ThemeManager applies the current theme to the whole process in
// one place: the application palette and style (so plain Qt widgets match) and the theme signal
// that every design-system widget listens to. UI thread only.

#include "model/Reactive.h"

#include <QColor>
#include <QObject>

#include <functional>

class QWidget;

namespace vsp::design {

enum class Brightness { Light, Dark };

/// What the user chose; System follows the platform's light or dark preference.
enum class ThemeMode { System, Light, Dark };

struct Theme {
    Brightness brightness = Brightness::Dark;
    QColor background{};
    QColor foreground{};
    QColor card{};
    QColor cardForeground{};
    QColor popover{};
    QColor popoverForeground{};
    QColor primary{};
    QColor primaryForeground{};
    QColor secondary{};
    QColor secondaryForeground{};
    QColor muted{};
    QColor mutedForeground{};
    QColor accent{};
    QColor accentForeground{};
    QColor destructive{};
    QColor destructiveForeground{};
    /// Destructive text and glyphs on the page: the destructive colour itself where it reads on
    /// the background, a lighter red in the dark theme, whose destructive colour is a fill.
    QColor destructiveText{};
    QColor border{};
    QColor input{};
    /// Keyboard-focus ring.
    QColor ring{};
    /// Text selection in fields.
    QColor selection{};
    /// Corner radii in logical pixels; `radiusMd` is the theme's medium radius.
    int radiusSm = 4;
    int radiusMd = 6;
    int radiusLg = 8;

    bool isDark() const { return brightness == Brightness::Dark; }
    /// The first colour in a dark theme, the second in a light one.
    QColor pick(const QColor& dark, const QColor& light) const { return isDark() ? dark : light; }

    static Theme light();
    static Theme dark();

    friend bool operator==(const Theme&, const Theme&) = default;
};

/// `color` at `opacity` (0..1) of its own alpha.
QColor withOpacity(QColor color, qreal opacity);
/// A colour from "#RRGGBB" or "RRGGBB".
QColor hexColor(const char* hex);

/// The roles of Theme, for colours that must follow a theme change.
enum class ColorRole {
    Background,
    Foreground,
    Card,
    CardForeground,
    Popover,
    PopoverForeground,
    Primary,
    PrimaryForeground,
    Secondary,
    SecondaryForeground,
    Muted,
    MutedForeground,
    Accent,
    AccentForeground,
    Destructive,
    DestructiveForeground,
    DestructiveText,
    Border,
    Input,
    Ring,
};

/// A colour given either as a fixed value or as a theme role (with an opacity), resolved against
/// the current theme when drawn. A default-constructed ThemeColor is "not given".
class ThemeColor {
public:
    ThemeColor() = default;
    ThemeColor(const QColor& fixed); // NOLINT: a fixed colour converts implicitly
    ThemeColor(ColorRole role, qreal opacity = 1.0); // NOLINT: so does a role

    bool isSet() const { return kind_ != Kind::Unset; }
    QColor resolve(const Theme& theme) const;
    /// This colour when set, else `fallback`.
    ThemeColor orElse(const ThemeColor& fallback) const { return isSet() ? *this : fallback; }

    friend bool operator==(const ThemeColor&, const ThemeColor&) = default;

private:
    enum class Kind { Unset, Fixed, Role };
    Kind kind_ = Kind::Unset;
    QColor fixed_;
    ColorRole role_ = ColorRole::Foreground;
    qreal opacity_ = 1.0;
};

QColor roleColor(const Theme& theme, ColorRole role);

class ThemeManager : public QObject {
    Q_OBJECT
public:
    /// The process-wide manager, created on first use (a QApplication must exist). Creating it
    /// applies the dark theme, the studio's default.
    static ThemeManager& instance();

    ThemeMode mode() const { return mode_; }
    /// Applies the theme of `mode` to the whole process; a change emits themeChanged.
    void setMode(ThemeMode mode);

    /// The current theme, read without subscribing.
    const Theme& current() const { return theme_.peek(); }
    /// The current theme as a reactive read: a derived value or effect that calls it re-runs when
    /// the theme changes.
    const Theme& tracked() const { return theme_.get(); }

signals:
    void themeChanged(const vsp::design::Theme& theme);

private:
    ThemeManager();
    void apply();

    ThemeMode mode_ = ThemeMode::Dark;
    bool platformPrefersDark_ = false;
    reactive::Value<Theme> theme_;
};

inline ThemeManager& themeManager() { return ThemeManager::instance(); }
inline const Theme& currentTheme() { return ThemeManager::instance().current(); }

/// Gives the text of `widget` (a label, usually) the colour `color` in every state, whatever
/// foreground role the widget inherits from its parent (a label inside a button draws with
/// ButtonText, elsewhere with WindowText).
void setTextColor(QWidget* widget, const QColor& color);

/// Calls `apply` with the current theme now and again after every theme change, for as long as
/// `owner` lives. The usual way for a widget to keep its children's colours in step.
void bindTheme(QObject* owner, std::function<void(const Theme&)> apply);

} // namespace vsp::design
