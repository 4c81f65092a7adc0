/*
 * Checks the table of presentation fonts, the lookup of written font names and the loading of font
 * files. A name is first normalised, then matched to a family or alias, and the family's files are
 * registered on first use; if that fails the name stays as written and a fallback list takes over.
 * Registered fonts and the load counter belong to the whole process, so tests that depend on a
 * fresh state reset it first, and the one that points the loader at an empty folder restores the
 * real folders at the end.
 */
#include "render/PresentationFonts.h"

#include "LogCapture.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vsp {
namespace {

// The order is part of what is checked, since the lists are compared as a whole. Every family is
// also the first entry of its own fallbacks, so a fallback list can be used alone. The last
// lookup, "fira_code", shows that the table is searched by normalised name.
TEST(PresentationFonts, TableHasTheFourteenFamiliesInOrder)
{
    const QStringList expected = {
        "Inter",      "Outfit", "Merriweather", "Playfair Display", "Roboto", "Open Sans", "Lato",
        "Montserrat", "Lora",   "Cinzel",       "Poppins",          "Oswald", "Caveat",    "Fira Code"};
    QStringList families;
    for (const FontMeta& meta : presentationFonts()) {
        families.append(meta.family);
        EXPECT_TRUE(meta.sample.startsWith(QStringLiteral("Aa Bb Gg 123 • "))) << meta.family.toStdString();
        EXPECT_EQ(meta.fallbacks.first(), meta.family);
    }
    EXPECT_EQ(families, expected);
    EXPECT_EQ(getFontMeta(QStringLiteral("Caveat")).fallbacks,
              (QStringList{"Caveat", "Comic Sans MS", "cursive"}));
    EXPECT_EQ(getFontMeta(QStringLiteral("fira_code")).sample,
              QStringLiteral("Aa Bb Gg 123 • Technical & Distinct"));
}

// A name outside the table still gets a usable entry: the name as written, then sans-serif.
// "monospace" is here for the same reason as "Playfair": the resolver maps it to Fira Code, but
// the table search does not know aliases.
TEST(PresentationFonts, MetaOfOtherNamesIsTheGenericEntry)
{
    // "Playfair" is served as Playfair Display by the resolver, but is not a table name.
    for (const char* name : {"Playfair", "Comic Sans MS", "monospace"}) {
        const FontMeta meta = getFontMeta(QString::fromLatin1(name));
        EXPECT_EQ(meta.family, QString::fromLatin1(name));
        EXPECT_EQ(meta.category, QStringLiteral("Font"));
        EXPECT_EQ(meta.sample, QStringLiteral("Aa Bb Gg 123 • Sample Text"));
        EXPECT_EQ(meta.fallbacks, (QStringList{QString::fromLatin1(name), QStringLiteral("sans-serif")}));
    }
}

// Letter case, spaces, tabs, hyphens and underscores all disappear, so these four forms become one
// lookup key.
TEST(PresentationFonts, NormalisesWrittenForms)
{
    for (const char* name : {"Open Sans", "open-sans", "OPEN_SANS", " open sans\t"}) {
        EXPECT_EQ(normalizeFontName(QString::fromLatin1(name)), QStringLiteral("opensans")) << name;
    }
}

TEST(PresentationFonts, PreloadRegistersEveryFamilyAndBumpsTheCounterOnce)
{
    // Forgets what earlier tests loaded; otherwise the preload might find nothing to do and the
    // counter would not move.
    resetPresentationFontsForTesting(presentationFontFolders());
    const int before = fontLoadedSignal().peek();
    preloadPresentationFonts();
    // One step for all fourteen families together, so whoever watches the counter refreshes once
    // and not fourteen times.
    EXPECT_EQ(fontLoadedSignal().peek(), before + 1);
    for (const FontMeta& meta : presentationFonts()) {
        const QFont font = resolveGoogleFontStyle(meta.family, 400, 40).font();
        // QFontInfo names the font that was really matched, while the QFont itself would just
        // repeat the family asked for.
        EXPECT_EQ(QFontInfo(font).family(), meta.family)
            << meta.family.toStdString() << ": run scripts/setup to fetch the presentation fonts";
    }
    // The loads were reported by the preload itself; no further increment follows.
    QCoreApplication::processEvents();
    EXPECT_EQ(fontLoadedSignal().peek(), before + 1);
    // Resolving families that are already loaded starts no load, so views reading the counter
    // and resolving fonts in one build do not rebuild without end.
    resolveGoogleFontStyle(QStringLiteral("Lora"), 700, 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(fontLoadedSignal().peek(), before + 1);
}

TEST(PresentationFonts, ResolvesAliasesToTheirFamily)
{
    struct Case {
        const char* name;
        const char* family;
    };
    const Case cases[] = {{"Playfair", "Playfair Display"},
                          {"playfair display", "Playfair Display"},
                          {"Playfair-Display", "Playfair Display"},
                          {"fira", "Fira Code"},
                          {"Fira Code", "Fira Code"},
                          {"monospace", "Fira Code"},
                          {"OPEN_SANS", "Open Sans"},
                          {"inter", "Inter"}};
    for (const Case& c : cases) {
        const TextStyle style = resolveGoogleFontStyle(QString::fromLatin1(c.name), 400, 28);
        EXPECT_EQ(style.family, QString::fromLatin1(c.family)) << c.name;
        // The fallbacks come from the family that was found and not from the name given:
        // "monospace" gets the list of Fira Code.
        EXPECT_EQ(style.fallbacks, getFontMeta(QString::fromLatin1(c.family)).fallbacks) << c.name;
    }
}

// Settings must arrive in the style untouched, and font() then turns pixels into points for a
// given resolution. At 96 dots per inch a point is 4/3 pixel, so 50.4 pixels are 37.8 points; at
// 72 the two units are equal.
TEST(PresentationFonts, PassesTheSettingsOnAndBuildsTheQFont)
{
    const TextShadow shadow{QColor::fromRgba(0xCC000000u), QPointF(2, 2), 8};
    const TextStyle style = resolveGoogleFontStyle(
        QStringLiteral("Merriweather"), 700, 50.4,
        {.color = QColor(Qt::white), .fontStyle = FontStyle::Italic, .height = 1.55, .shadows = {shadow}});
    EXPECT_EQ(style.weight, 700);
    EXPECT_DOUBLE_EQ(style.fontSize, 50.4);
    EXPECT_EQ(style.color, QColor(Qt::white));
    EXPECT_EQ(style.fontStyle, FontStyle::Italic);
    EXPECT_EQ(style.height, 1.55);
    EXPECT_EQ(style.shadows, QList<TextShadow>{shadow});

    const QFont font = style.font(96.0);
    EXPECT_EQ(font.families(), (QStringList{"Merriweather", "Georgia"}));
    // A generic name is no real family for QFont, so it is expressed as the style hint and left
    // out of the families.
    EXPECT_EQ(font.styleHint(), QFont::Serif);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 50.4 * 0.75);
    EXPECT_DOUBLE_EQ(style.font(72.0).pointSizeF(), 50.4);
}

// An unknown name is kept, and the generic "sans-serif" from its fallbacks shows up only as the
// style hint of the QFont, not among its families. One lookup writes one line.
TEST(PresentationFonts, UnknownNamesFallBackToTheSystemFontWithALogLine)
{
    test::LogCapture capture(QStringLiteral("vsp.shared.fonts"));
    const TextStyle style = resolveGoogleFontStyle(QStringLiteral("My Local Font"), 400, 20);
    EXPECT_EQ(style.family, QStringLiteral("My Local Font"));
    EXPECT_EQ(style.fallbacks, (QStringList{"My Local Font", "sans-serif"}));
    EXPECT_EQ(style.font().families(), QStringList{"My Local Font"});
    EXPECT_EQ(style.font().styleHint(), QFont::SansSerif);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].level, log::Level::Fine);
    EXPECT_EQ(capture.records()[0].message,
              QStringLiteral("Falling back to system font for \"My Local Font\""));
}

// With no font files, both names of one family lead to a single attempted load, yet each lookup
// logs its own fallback. The style keeps "playfair" as written, because the alias is only replaced
// once the family is available.
TEST(PresentationFonts, MissingFilesDegradeToTheFallbacksAndReportOneLoad)
{
    QTemporaryDir empty;
    resetPresentationFontsForTesting({empty.path()});
    test::LogCapture capture(QStringLiteral("vsp.shared.fonts"));
    const int before = fontLoadedSignal().peek();

    const TextStyle style = resolveGoogleFontStyle(QStringLiteral("playfair"), 400, 20);
    resolveGoogleFontStyle(QStringLiteral("Playfair Display"), 700, 20);
    EXPECT_EQ(style.family, QStringLiteral("playfair"));
    EXPECT_EQ(style.fallbacks, getFontMeta(QStringLiteral("playfair")).fallbacks);
    EXPECT_EQ(capture.count(log::Level::Fine), 2);

    // The attempted load is reported once, after the current event loop turn.
    EXPECT_EQ(fontLoadedSignal().peek(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(fontLoadedSignal().peek(), before + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(fontLoadedSignal().peek(), before + 1);

    // Later tests in this process need the real fonts. The checks above are all EXPECT, so a
    // failure does not skip this line.
    resetPresentationFontsForTesting(presentationFontFolders());
}

} // namespace
} // namespace vsp
