#pragma once

// The fourteen presentation font families: their metadata, the text style of a stored family
// name, preloading at start-up, and the counter that tells views a font has finished loading.
//
// The font files ship with the studio (the "fonts" folder beside the executable, or the
// development build's fetched copy) and are registered with QFontDatabase; nothing is fetched
// from the web. resolveGoogleFontStyle may be called from any thread (export workers draw
// slides off the UI thread); the rest, fontLoadedSignal above all, is UI thread only.

#include "model/Reactive.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vsp {

/// Metadata of one presentation family.
struct FontMeta {
    QString family{};
    QString category{};
    /// "Aa Bb Gg 123 • " and a phrase.
    QString sample{};
    /// The family itself, then similar families to try in order, ending with a generic family
    /// ("sans-serif", "serif", "monospace" or "cursive").
    QStringList fallbacks{};
    friend bool operator==(const FontMeta&, const FontMeta&) = default;
};

/// The fourteen families in table (and preload) order.
const std::vector<FontMeta>& presentationFonts();

/// Lower case with every blank, "-" and "_" removed, then trimmed: "Open Sans", "open-sans"
/// and "OPEN_SANS" all give "opensans".
QString normalizeFontName(const QString& name);

/// The table row whose normalised family equals the normalised name, else the generic entry:
/// the name itself, category "Font", sample "Aa Bb Gg 123 • Sample Text", fallbacks the name
/// and "sans-serif".
FontMeta getFontMeta(const QString& name);

struct TextShadow {
    QColor color{};
    QPointF offset{};
    double blurRadius = 0.0;
    friend bool operator==(const TextShadow&, const TextShadow&) = default;
};

enum class FontStyle { Normal, Italic };

/// The optional settings of resolveGoogleFontStyle, passed on unchanged.
struct TextStyleOptions {
    std::optional<QColor> color{};
    FontStyle fontStyle = FontStyle::Normal;
    /// Line height as a multiple of the font size.
    std::optional<double> height{};
    QList<TextShadow> shadows{};
};

/// A resolved text style: the family to ask the font database for, the families to fall back
/// to, and the drawing settings.
struct TextStyle {
    QString family{};
    QStringList fallbacks{};
    int weight = 400;
    /// Logical pixels.
    double fontSize = 14.0;
    std::optional<QColor> color{};
    FontStyle fontStyle = FontStyle::Normal;
    std::optional<double> height{};
    QList<TextShadow> shadows{};
    friend bool operator==(const TextStyle&, const TextStyle&) = default;

    /// The QFont of this style for a device of `logicalDpi` (QPaintDevice::logicalDpiY()), sized
    /// so that it measures fontSize logical pixels there. Generic fallback names become the
    /// font's style hint.
    QFont font(double logicalDpi = 96.0) const;
};

/// The text style of a stored family name at `weight` (400 regular, 700 bold) and `fontSize`
/// logical pixels. Known names and their aliases ("playfair", "fira", "monospace", ...) give the
/// presentation family, loading its files on first use; any other name, or a family whose files
/// cannot be loaded, gives a plain style of the given name with getFontMeta(name).fallbacks and a
/// FINE line "Falling back to system font for "<name>"" on "vsp.shared.fonts". Never throws.
TextStyle resolveGoogleFontStyle(const QString& name, int weight, double fontSize,
                                 const TextStyleOptions& options = {});

/// Loads the fourteen families (regular and bold, upright and italic where they exist), then
/// increments fontLoadedSignal once. Called by the start-up sequence; never throws.
void preloadPresentationFonts();

/// Incremented by 1 whenever font loads that a resolution started have finished (after the
/// event loop turn in which they started), and once at the end of the preload. Views that draw
/// slide text read it so they redraw with the real font.
reactive::Value<int>& fontLoadedSignal();

/// The folders searched for "<family slug>/<files>", in order.
QStringList presentationFontFolders();

/// Forgets which families were loaded and searches `folders` from now on (tests only; fonts
/// already registered with the font database stay registered).
void resetPresentationFontsForTesting(const QStringList& folders);

} // namespace vsp
