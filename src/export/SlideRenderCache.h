#pragma once

// The rendered slide pictures of the exports, kept for the life of the process under keys that
// digest everything that changes the pixels, so an unchanged slide is drawn once however often
// it is exported. Bounded by the bytes stored; the least recently used picture goes first.

#include "model/CompiledSlide.h"
#include "model/SlideStyle.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <functional>
#include <list>
#include <optional>

namespace vsp {

/// A slide's PNG picture with the number of its pictures that could not be loaded (drawn as
/// the painter's fallback).
struct CachedSlidePicture {
    QByteArray png{};
    int missingPictures = 0;

    friend bool operator==(const CachedSlidePicture&, const CachedSlidePicture&) = default;
};

class SlideRenderCache {
public:
    static constexpr qint64 kDefaultBudgetBytes = 64ll * 1024 * 1024;

    explicit SlideRenderCache(qint64 budgetBytes = kDefaultBudgetBytes);

    /// The picture of `key`, which becomes the most recently used; none when absent.
    std::optional<CachedSlidePicture> get(const QString& key);
    /// Stores the picture as the most recently used, evicting the least recently used ones
    /// until it fits. A picture larger than the whole budget is not stored (and an entry of
    /// the key stays as it was).
    void put(const QString& key, const CachedSlidePicture& picture);

    qint64 budgetBytes() const { return budget_; }
    qint64 currentBytes() const;
    int size() const;
    /// Keys from the least to the most recently used (tests).
    QStringList keys() const;

private:
    using Entry = std::pair<QString, CachedSlidePicture>;
    mutable QMutex mutex_;
    qint64 budget_ = kDefaultBudgetBytes;
    qint64 current_ = 0;
    std::list<Entry> entries_;
    QHash<QString, std::list<Entry>::iterator> index_;
};

/// The process-wide cache shared by the ZIP, PDF and PowerPoint exports.
SlideRenderCache& slideRenderCache();

/// "slide:" + a digest of the slide's drawn content (text, tone, colours, pictures and PDF page
/// by content digest, elements, footer and branding), its effective style, the sheet-music
/// style, the aspect and whether sheet music is drawn from PDF pages. Names, notes and
/// transitions do not enter it.
QString computeSlideRenderKey(const SheetMusicStyle& sheetMusicStyle, const CompiledSlide& slide,
                              const SlideStyle& slideStyle, bool pdfEnabled, bool isWidescreen);

/// The key of a recoloured sheet-music picture (the PowerPoint export stores them here too):
/// "recolor:" + a digest of the picture, the sheet-music colours, contrast and inversion, and
/// (when given) the PDF page and the size it was rendered at. The picture's fit is not in it.
QString computeRecolorKey(const QByteArray& imageBytes, const SheetMusicStyle& sheet,
                          const QByteArray& pdfBytes = {}, std::optional<int> pdfPageIndex = std::nullopt,
                          std::optional<int> targetWidth = std::nullopt,
                          std::optional<int> targetHeight = std::nullopt);

} // namespace vsp
