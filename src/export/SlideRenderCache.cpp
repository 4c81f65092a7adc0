/*
 * Keeps rendered PNGs within a byte budget and builds the digest keys they are stored under. A
 * list holds the entries from least to most recently used, and a hash finds an entry's place in
 * that list by its key; both change together with the running byte total, under one mutex. The key
 * functions touch none of this state.
 */
#include "export/SlideRenderCache.h"

#include "model/Json.h"
#include "render/ContentHash.h"

#include <QMutexLocker>

namespace vsp {

SlideRenderCache::SlideRenderCache(qint64 budgetBytes)
    : budget_(budgetBytes)
{
}

std::optional<CachedSlidePicture> SlideRenderCache::get(const QString& key)
{
    const QMutexLocker lock(&mutex_);
    const auto found = index_.constFind(key);
    if (found == index_.constEnd()) {
        return std::nullopt;
    }
    // Moves the node to the end without copying it; its iterator stays valid, so the index needs
    // no update.
    entries_.splice(entries_.end(), entries_, found.value());
    return entries_.back().second;
}

void SlideRenderCache::put(const QString& key, const CachedSlidePicture& picture)
{
    const QMutexLocker lock(&mutex_);
    const qint64 size = picture.png.size();
    // Checked first: otherwise the loop below would empty the cache for a picture that still does
    // not fit.
    if (size > budget_) {
        return;
    }
    // The old picture's bytes leave the total before room is made. With a budget of 100, 90 in use
    // and 40 of them under this key, a new 45 makes 95 and evicts nothing.
    if (const auto found = index_.find(key); found != index_.end()) {
        current_ -= found.value()->second.png.size();
        entries_.erase(found.value());
        index_.erase(found);
    }
    while (!entries_.empty() && current_ + size > budget_) {
        current_ -= entries_.front().second.png.size();
        // Reads the key held in the front node, so it must come before the pop.
        index_.remove(entries_.front().first);
        entries_.pop_front();
    }
    entries_.emplace_back(key, picture);
    index_.insert(key, std::prev(entries_.end()));
    current_ += size;
}

qint64 SlideRenderCache::currentBytes() const
{
    const QMutexLocker lock(&mutex_);
    return current_;
}

int SlideRenderCache::size() const
{
    const QMutexLocker lock(&mutex_);
    return static_cast<int>(entries_.size());
}

QStringList SlideRenderCache::keys() const
{
    const QMutexLocker lock(&mutex_);
    QStringList out;
    for (const auto& entry : entries_) {
        out << entry.first;
    }
    return out;
}

SlideRenderCache& slideRenderCache()
{
    static SlideRenderCache cache;
    return cache;
}

QString computeSlideRenderKey(const SheetMusicStyle& sheetMusicStyle, const CompiledSlide& slide,
                              const SlideStyle& slideStyle, bool pdfEnabled, bool isWidescreen)
{
    // The slide's own JSON less what is never drawn; pictures and PDFs enter by their digest.
    Json drawn = toJson(slide);
    // A field not listed here enters the key, so a new one costs at most a needless redraw, while
    // listing one that is drawn would bring back an outdated picture. The slide's own style is
    // dropped because the effective style enters below.
    for (const char* key :
         {"uniqueId", "serviceItemId", "label", "notes", "transitionType", "transitionDirection",
          "transitionOrientation", "transitionInOut", "transitionThroughBlack", "transitionSpeed",
          "advanceOnClick", "advanceOnTime", "advanceTimeSec", "portionUniqueId", "slideStyle"}) {
        drawn.erase(key);
    }
    Json style = toJson(slide.slideStyle.value_or(slideStyle));
    style.erase("linesPerSlide");
    const Json key = {
        {"v", 2},
        {"ws", isWidescreen},
        {"pdf", pdfEnabled},
        {"slide", drawn},
        {"img", slide.imageBytes.isEmpty() ? Json() : Json(hashBytes(slide.imageBytes).toStdString())},
        {"pdfSrc", slide.pdfBytes.isEmpty() ? Json() : Json(hashBytes(slide.pdfBytes).toStdString())},
        {"sheet", toJson(sheetMusicStyle)},
        {"style", style},
    };
    return QStringLiteral("slide:") + hashBytes(QByteArray::fromStdString(key.dump()));
}

QString computeRecolorKey(const QByteArray& imageBytes, const SheetMusicStyle& sheet,
                          const QByteArray& pdfBytes, std::optional<int> pdfPageIndex,
                          std::optional<int> targetWidth, std::optional<int> targetHeight)
{
    // Page and size count only with PDF bytes, and an absent value reads as 0: page 2 at width 800
    // without a height ends in ":2:800x0".
    QString pdfPart;
    if (!pdfBytes.isEmpty()) {
        pdfPart = QStringLiteral("|pdf:%1:%2:%3x%4")
                      .arg(hashBytes(pdfBytes))
                      .arg(pdfPageIndex.value_or(0))
                      .arg(targetWidth.value_or(0))
                      .arg(targetHeight.value_or(0));
    }
    // Values equal after rounding share a key: colours 0.501 and 0.504 both read 0.50.
    const auto fixed = [](double value, int decimals) { return QString::number(value, 'f', decimals); };
    const QString text = QStringLiteral("r1|") + hashBytes(imageBytes) + pdfPart + u'|' +
                         fixed(sheet.bgRed, 2) + u',' + fixed(sheet.bgGreen, 2) + u',' +
                         fixed(sheet.bgBlue, 2) + u'|' + fixed(sheet.inkRed, 2) + u',' +
                         fixed(sheet.inkGreen, 2) + u',' + fixed(sheet.inkBlue, 2) + u'|' +
                         fixed(sheet.contrast, 4) + u'|' + (sheet.invertColors ? u'1' : u'0');
    return QStringLiteral("recolor:") + hashBytes(text.toUtf8());
}

} // namespace vsp
