/*
 * Reduces an encoded picture to a short list of representative colours. The bytes are decoded,
 * shrunk and counted in coarse colour buckets; the most frequent buckets that differ enough are
 * picked first, and near duplicates fill what room is left. On the main thread a cache keyed by
 * content digest sits in front of this work. That cache has no lock, so the thread test must come
 * before any access to it.
 */
#include "render/Palette.h"

#include "render/ContentHash.h"
#include "render/PictureDecoder.h"

#include <QCache>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QThread>
#include <algorithm>
#include <optional>
#include <vector>

namespace vsp {
namespace {

constexpr int kMaxColors = 7;
constexpr int kMaxSide = 80;
// 32 squared, compared without a square root. (248,0,0) and (216,0,0) are just far enough apart;
// (248,0,0) and (224,0,0), at 576, are not.
constexpr int kMinDistanceSquared = 1024;
constexpr int kCacheEntries = 256;

// The key is a digest of all the bytes, so two different pictures never share an entry because
// they happen to start alike and have the same length.
QCache<QString, QStringList>& paletteCache()
{
    static QCache<QString, QStringList> cache(kCacheEntries);
    return cache;
}

// False when no application object exists, which sends the caller down the path without the cache.
bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

struct Count {
    QRgb rgb = 0;
    int count = 0;
};

// The hash maps a colour to its place in the vector, and the vector keeps first-met order, which
// the later stable sort relies on. The image must have 32-bit pixels, because rows are read as
// QRgb.
std::vector<Count> countColors(const QImage& image, bool firstPass)
{
    QHash<QRgb, int> index;
    std::vector<Count> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const int r = qRed(p);
            const int g = qGreen(p);
            const int b = qBlue(p);
            if (firstPass) {
                if (qAlpha(p) < 128) {
                    continue;
                }
                const bool nearWhite = r > 245 && g > 245 && b > 245;
                const bool nearBlack = r <= 11 && g <= 11 && b <= 11;
                if (nearWhite || nearBlack) {
                    continue;
                }
            } else if (qAlpha(p) < 64) {
                continue;
            }
            // Dropping the low three bits of each channel merges close shades into steps of 8, so
            // pure red is counted and later reported as F80000, and white as F8F8F8.
            const QRgb key = QRgb((r & ~7) << 16 | (g & ~7) << 8 | (b & ~7));
            auto it = index.find(key);
            if (it == index.end()) {
                index.insert(key, int(counts.size()));
                counts.push_back({key, 1});
            } else {
                ++counts[*it].count;
            }
        }
    }
    return counts;
}

int distanceSquared(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

/// Nothing when the bytes do not decode to a picture.
std::optional<QStringList> computePalette(const QByteArray& bytes)
{
    const QImage decoded = decodePicture(bytes);
    if (decoded.isNull() || decoded.width() == 0 || decoded.height() == 0) {
        return std::nullopt;
    }
    // Each side is capped separately, so 4000 x 60 becomes 80 x 60 and at most 6400 pixels are
    // counted. Fast scaling picks existing pixels instead of blending neighbours into colours the
    // picture lacks. ARGB32 is not premultiplied, so translucent pixels keep their own colour.
    const QImage small =
        decoded
            .scaled(std::min(decoded.width(), kMaxSide), std::min(decoded.height(), kMaxSide),
                    Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    std::vector<Count> counts = countColors(small, true);
    // Reached when each pixel was too faint, near white or near black, as in a plain white page.
    // The second count admits white and black and lowers the alpha limit to 64.
    if (counts.empty()) {
        counts = countColors(small, false);
    }
    // Stable, so equal counts keep the order in which the colours were first met.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const Count& a, const Count& b) { return a.count > b.count; });

    std::vector<QRgb> picked;
    for (const Count& c : counts) {
        if (int(picked.size()) == kMaxColors) {
            break;
        }
        const bool distinct = std::all_of(picked.begin(), picked.end(), [&](QRgb p) {
            return distanceSquared(p, c.rgb) >= kMinDistanceSquared;
        });
        if (distinct) {
            picked.push_back(c.rgb);
        }
    }
    // Fills the remaining places with colours too similar to pass the distance test, again by
    // count. They follow the distinct ones even where they are more frequent.
    for (const Count& c : counts) {
        if (int(picked.size()) == kMaxColors) {
            break;
        }
        if (std::find(picked.begin(), picked.end(), c.rgb) == picked.end()) {
            picked.push_back(c.rgb);
        }
    }
    QStringList out;
    for (QRgb rgb : picked) {
        out.append(QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper());
    }
    return out;
}

} // namespace

QStringList extractTopColorsFromImage(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return {};
    }
    if (!onMainThread()) {
        return computePalette(bytes).value_or(QStringList());
    }
    const QString key = hashBytes(bytes);
    // The pointer belongs to the cache and may die at the next insertion, so the list is copied
    // out at once.
    if (const QStringList* hit = paletteCache().object(key)) {
        return *hit;
    }
    // An undecodable picture is not remembered (it may be retried with the same bytes to no
    // harm); the palette of a decodable one is, even when empty.
    std::optional<QStringList> colors = computePalette(bytes);
    if (!colors) {
        return {};
    }
    // The cache takes ownership of the new list. Each entry has the default cost of 1, so the
    // cache's limit is a number of pictures, not of bytes.
    paletteCache().insert(key, new QStringList(*colors));
    return *colors;
}

void clearPaletteCacheForTesting() { paletteCache().clear(); }

} // namespace vsp
