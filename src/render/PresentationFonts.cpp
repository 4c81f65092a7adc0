/*
 * Turns a requested font name into a text style and a QFont, registering the matching font files
 * with Qt the first time a family is asked for. resolveGoogleFontStyle() maps the name or alias to
 * a family, has ensureLoaded() find its files on disk, and falls back to the plain name when
 * either step fails; TextStyle::font() then builds the QFont. Load results are kept in one
 * registry shared by all threads under a mutex. After a load attempt fontLoadedSignal() is raised,
 * through a zero timer on the application's thread or directly by the preload, so that views can
 * redraw.
 */
#include "render/PresentationFonts.h"

#include "model/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QTimer>
#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace vsp {
namespace {

const log::Logger& fontLog()
{
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.shared.fonts"));
    return logger;
}

// Builds one table entry; the sample text is a fixed prefix plus the phrase, such as "Aa Bb Gg 123
// • Pure & Modern".
FontMeta row(const char* family, const char* category, const char* phrase,
             std::initializer_list<const char*> fallbacks)
{
    FontMeta meta{QString::fromUtf8(family),
                  QString::fromUtf8(category),
                  QStringLiteral("Aa Bb Gg 123 • ") + QString::fromUtf8(phrase),
                  {}};
    for (const char* f : fallbacks) {
        meta.fallbacks.append(QString::fromUtf8(f));
    }
    return meta;
}

/// Normalised names and aliases of the presentation families.
const QHash<QString, QString>& familyByName()
{
    // Keys must be written as normalizeFontName() returns them, or the lookup misses. Values must
    // match a family in presentationFonts() letter for letter, because the value becomes the
    // registry key, the source of the folder name and the name compared with the font file.
    static const QHash<QString, QString> map = {
        {QStringLiteral("inter"), QStringLiteral("Inter")},
        {QStringLiteral("outfit"), QStringLiteral("Outfit")},
        {QStringLiteral("merriweather"), QStringLiteral("Merriweather")},
        {QStringLiteral("playfairdisplay"), QStringLiteral("Playfair Display")},
        {QStringLiteral("playfair"), QStringLiteral("Playfair Display")},
        {QStringLiteral("roboto"), QStringLiteral("Roboto")},
        {QStringLiteral("opensans"), QStringLiteral("Open Sans")},
        {QStringLiteral("lato"), QStringLiteral("Lato")},
        {QStringLiteral("montserrat"), QStringLiteral("Montserrat")},
        {QStringLiteral("lora"), QStringLiteral("Lora")},
        {QStringLiteral("cinzel"), QStringLiteral("Cinzel")},
        {QStringLiteral("poppins"), QStringLiteral("Poppins")},
        {QStringLiteral("oswald"), QStringLiteral("Oswald")},
        {QStringLiteral("caveat"), QStringLiteral("Caveat")},
        {QStringLiteral("firacode"), QStringLiteral("Fira Code")},
        {QStringLiteral("fira"), QStringLiteral("Fira Code")},
        {QStringLiteral("monospace"), QStringLiteral("Fira Code")},
    };
    return map;
}

// A family absent from the state map has not been tried yet; that is the third state.
enum class LoadState { Loaded, Failed };

// Both maps are keyed by the full family name, not by the alias asked for. A Failed state comes
// with its reason in `errors`, which later requests throw again without touching the disk.
struct FontRegistry {
    /// Set by tests; otherwise presentationFontFolders() at the time of each load.
    std::optional<QStringList> folders;
    QHash<QString, LoadState> states;
    QHash<QString, QString> errors;
    // True while a queued timer still has to raise the signal. Setting it to false turns that
    // timer's callback into a no-op.
    bool incrementPending = false;
};

FontRegistry& registry()
{
    static FontRegistry r;
    return r;
}

// Export workers resolve styles on their own threads: the registry is read and written under
// this lock (a family is registered once, by whichever thread asks first).
std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

// Names the family's folder: "Playfair Display" is looked for in "playfair-display".
QString slugOf(const QString& family) { return family.toLower().replace(QLatin1Char(' '), QLatin1Char('-')); }

/// Registers the family's files; throws with a readable reason when none registers.
void loadFamilyFiles(const FontRegistry& r, const QString& family)
{
    const QString slug = slugOf(family);
    const QStringList folders = r.folders.value_or(presentationFontFolders());
    for (const QString& folder : folders) {
        const QDir dir(QDir(folder).filePath(slug));
        if (!dir.exists()) {
            continue;
        }
        // Sorting by name keeps the registration order the same from run to run.
        const QFileInfoList files =
            dir.entryInfoList({QStringLiteral("*.woff"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                              QDir::Files, QDir::Name);
        int registered = 0;
        for (const QFileInfo& file : files) {
            const int id = QFontDatabase::addApplicationFont(file.absoluteFilePath());
            const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
            // Qt may accept a file that holds some other family. Counting it would mark this
            // family as loaded although a QFont could not find it by name, so such a file is
            // unregistered again.
            if (families.contains(family, Qt::CaseInsensitive)) {
                ++registered;
            } else {
                if (id >= 0) {
                    QFontDatabase::removeApplicationFont(id);
                }
                fontLog().fine(
                    QStringLiteral("Font file %1 does not hold \"%2\"").arg(file.fileName(), family));
            }
        }
        // The first folder that yields a font ends the search, so earlier folders override later
        // ones. A folder whose files are all unreadable or hold other families does not stop it.
        if (registered > 0) {
            return;
        }
    }
    throw std::runtime_error(QStringLiteral("no font file of \"%1\" in %2")
                                 .arg(family, folders.join(QStringLiteral(", ")))
                                 .toStdString());
}

/// Called with the registry locked.
void scheduleIncrement()
{
    FontRegistry& r = registry();
    // Several loads before the timer fires share one increment. Without an application object
    // there is no thread to post to, so the load is recorded but not announced.
    if (r.incrementPending || QCoreApplication::instance() == nullptr) {
        return;
    }
    r.incrementPending = true;
    // Runs on the UI thread, whichever thread loaded the font.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        {
            const std::lock_guard lock(registryMutex());
            FontRegistry& reg = registry();
            if (!reg.incrementPending) {
                return; // the preload already reported these loads
            }
            reg.incrementPending = false;
        }
        // Raised after the lock is released: the mutex is not recursive, and code reacting to the
        // signal may resolve a style, which locks it again.
        fontLoadedSignal().set(fontLoadedSignal().peek() + 1);
    });
}

/// Loads the family on first use; throws when it cannot be served.
void ensureLoaded(const QString& family)
{
    // Held during the disk work too, so a second thread asking for the same family waits and then
    // finds the finished state instead of registering the files twice.
    const std::lock_guard lock(registryMutex());
    FontRegistry& r = registry();
    const auto it = r.states.constFind(family);
    if (it == r.states.constEnd()) {
        try {
            loadFamilyFiles(r, family);
            r.states.insert(family, LoadState::Loaded);
        } catch (const std::exception& e) {
            r.states.insert(family, LoadState::Failed);
            r.errors.insert(family, QString::fromStdString(e.what()));
        }
        // A load was started (and, the files being local, has finished): views redraw once.
        scheduleIncrement();
    }
    // Looked up afresh, since the inserts above may have invalidated `it`. A failure lasts until
    // the registry is reset; the files are not tried again.
    if (r.states.value(family) == LoadState::Failed) {
        throw std::runtime_error(r.errors.value(family).toStdString());
    }
}

// AnyStyle doubles as the answer "not a generic name", by which TextStyle::font() tells real
// families from generic ones.
QFont::StyleHint genericHint(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("sans-serif")) {
        return QFont::SansSerif;
    }
    if (n == QLatin1String("serif")) {
        return QFont::Serif;
    }
    if (n == QLatin1String("monospace")) {
        return QFont::Monospace;
    }
    if (n == QLatin1String("cursive")) {
        return QFont::Cursive;
    }
    if (n == QLatin1String("fantasy")) {
        return QFont::Fantasy;
    }
    return QFont::AnyStyle;
}

} // namespace

// Each row's fallbacks start with the family itself and end with a generic name. TextStyle::font()
// drops the repeat and turns the generic name into a style hint.
const std::vector<FontMeta>& presentationFonts()
{
    static const std::vector<FontMeta> table = {
        row("Inter", "Sans", "Pure & Modern", {"Inter", "SF Pro Display", "Helvetica Neue", "sans-serif"}),
        row("Outfit", "Geometric", "Warm & Balanced", {"Outfit", "Century Gothic", "sans-serif"}),
        row("Merriweather", "Serif", "Traditional Hymnal", {"Merriweather", "Georgia", "serif"}),
        row("Playfair Display", "Display Serif", "Elegant & High Contrast",
            {"Playfair Display", "Didot", "Bodoni MT", "serif"}),
        row("Roboto", "Grotesque", "Clear & Neutral", {"Roboto", "Arial", "sans-serif"}),
        row("Open Sans", "Humanist", "Highly Legible", {"Open Sans", "Segoe UI", "sans-serif"}),
        row("Lato", "Sans", "Clean & Friendly", {"Lato", "Trebuchet MS", "sans-serif"}),
        row("Montserrat", "Geometric", "Bold & Contemporary",
            {"Montserrat", "Franklin Gothic", "sans-serif"}),
        row("Lora", "Serif", "Literary & Classic", {"Lora", "Baskerville", "serif"}),
        row("Cinzel", "Roman Serif", "Regal & Reverent", {"Cinzel", "Trajan Pro", "serif"}),
        row("Poppins", "Geometric", "Crisp & Rounded", {"Poppins", "Avenir", "sans-serif"}),
        row("Oswald", "Condensed", "Compact Header", {"Oswald", "Impact", "sans-serif"}),
        row("Caveat", "Handwriting", "Casual Script", {"Caveat", "Comic Sans MS", "cursive"}),
        row("Fira Code", "Monospace", "Technical & Distinct", {"Fira Code", "Courier New", "monospace"}),
    };
    return table;
}

// "Open Sans", "open-sans" and "OPEN_SANS" all become "opensans". The final trim removes other
// white space at the ends, such as tabs.
QString normalizeFontName(const QString& name)
{
    QString n = name.toLower();
    n.remove(QLatin1Char(' '));
    n.remove(QLatin1Char('-'));
    n.remove(QLatin1Char('_'));
    return n.trimmed();
}

// Compares with full family names and knows no aliases: "fira" gets the generic entry, "Fira Code"
// its table row. An unknown name is thus described by itself with "sans-serif" as fallback.
FontMeta getFontMeta(const QString& name)
{
    const QString key = normalizeFontName(name);
    for (const FontMeta& meta : presentationFonts()) {
        if (normalizeFontName(meta.family) == key) {
            return meta;
        }
    }
    return {name,
            QStringLiteral("Font"),
            QStringLiteral("Aa Bb Gg 123 • Sample Text"),
            {name, QStringLiteral("sans-serif")}};
}

QFont TextStyle::font(double logicalDpi) const
{
    QStringList families{family};
    QFont::StyleHint hint = genericHint(family);
    for (const QString& f : fallbacks) {
        const QFont::StyleHint h = genericHint(f);
        if (h != QFont::AnyStyle) {
            // The last generic name wins. Merriweather with its table fallbacks gives the families
            // Merriweather and Georgia and the hint Serif.
            hint = h;
        } else if (!families.contains(f, Qt::CaseInsensitive)) {
            families.append(f);
        }
    }
    QFont f;
    f.setFamilies(families);
    f.setStyleHint(hint);
    // Qt accepts weights from 1 to 1000.
    f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    f.setItalic(fontStyle == FontStyle::Italic);
    const double dpi = logicalDpi > 0.0 ? logicalDpi : 96.0;
    // Converts pixels to points: at 96 dpi a size of 48 becomes 36 pt. The lower bound keeps the
    // size positive, as Qt requires, when `fontSize` is zero or negative.
    f.setPointSizeF(std::max(fontSize, 0.01) * 72.0 / dpi);
    // Slides are drawn on a fixed canvas and scaled; unhinted outlines keep line breaks and
    // widths the same at every scale.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// An unknown or unloadable family does not reach the caller as an exception; both cases end in the
// handler below, which changes just the family and its fallbacks. Weight, size, colour and the
// other options are kept either way.
TextStyle resolveGoogleFontStyle(const QString& name, int weight, double fontSize,
                                 const TextStyleOptions& options)
{
    TextStyle style{.family = name,
                    .fallbacks = {},
                    .weight = weight,
                    .fontSize = fontSize,
                    .color = options.color,
                    .fontStyle = options.fontStyle,
                    .height = options.height,
                    .shadows = options.shadows};
    try {
        const auto known = familyByName().constFind(normalizeFontName(name));
        if (known == familyByName().constEnd()) {
            throw std::runtime_error("not a presentation font family");
        }
        ensureLoaded(*known);
        style.family = *known;
        style.fallbacks = getFontMeta(*known).fallbacks;
    } catch (const std::exception& e) {
        if (fontLog().isLoggable(log::Level::Fine)) {
            fontLog().log(log::Level::Fine,
                          QStringLiteral("Falling back to system font for \"%1\"").arg(name),
                          log::ErrorInfo::from(e));
        }
        style.family = name;
        style.fallbacks = getFontMeta(name).fallbacks;
    }
    return style;
}

void preloadPresentationFonts()
{
    for (const FontMeta& meta : presentationFonts()) {
        try {
            resolveGoogleFontStyle(meta.family, 400, 16);
            resolveGoogleFontStyle(meta.family, 700, 16);
        } catch (const std::exception& e) {
            fontLog().log(log::Level::Fine, QStringLiteral("Failed preloading font \"%1\"").arg(meta.family),
                          log::ErrorInfo::from(e));
        }
    }
    // Every load above has finished (the files are local): report them once, now.
    {
        // Disarms the timer queued by the loads above; otherwise views would be told twice.
        const std::lock_guard lock(registryMutex());
        registry().incrementPending = false;
    }
    // Raised on the calling thread, unlike the timer path, and even when no family could be
    // loaded.
    fontLoadedSignal().set(fontLoadedSignal().peek() + 1);
}

// Counts announcements, not families: a change of the value is the message.
reactive::Value<int>& fontLoadedSignal()
{
    static reactive::Value<int> counter(0);
    return counter;
}

// Order matters, as loadFamilyFiles() takes the first folder that works: fonts beside the
// executable come before the folder fixed at build time. The executable's path is known to Qt once
// the application object exists.
QStringList presentationFontFolders()
{
    QStringList folders;
    if (QCoreApplication::instance() != nullptr) {
        folders.append(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts")));
    }
    folders.append(QStringLiteral(VSP_FONTS_DIR));
    return folders;
}

// An empty list still counts as set, so every later load fails instead of using the default
// folders. Fonts already registered with Qt stay registered; what is forgotten is the record of
// them, and a timer still queued will announce nothing.
void resetPresentationFontsForTesting(const QStringList& folders)
{
    const std::lock_guard lock(registryMutex());
    FontRegistry& r = registry();
    r.folders = folders;
    r.states.clear();
    r.errors.clear();
    r.incrementPending = false;
}

} // namespace vsp
