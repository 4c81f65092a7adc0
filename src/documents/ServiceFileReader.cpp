/*
 * Loads a service order from JSON within fixed bounds on bytes, items and slides, and keeps copies
 * of input that was refused. The text reader counts items and slides on the parsed JSON first, so
 * an oversized service is refused before its document is built; then it builds the document, makes
 * the item ids unique and checks the limits once more. Refusals and read errors are thrown,
 * whereas the two functions that keep copies log a failure and return nothing, so they can be
 * called while another error is being handled.
 */
#include "documents/ServiceFileReader.h"

#include "hymns/SlideCounts.h"
#include "model/Clock.h"
#include "model/JsonParse.h"
#include "model/Logger.h"
#include "model/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

namespace vsp {

namespace {

const log::Logger& readerLog()
{
    static const log::Logger instance = log::Logger::get(QStringLiteral("vsp.db"));
    return instance;
}

QString count(std::size_t n) { return limitCount(n); }

// Rounds the size up to whole MiB, so that a file one byte over the limit is not reported as being
// exactly at it: 1048577 bytes reads as 2 MiB.
QString tooLarge(std::int64_t bytes)
{
    return QStringLiteral("The service file is too large (%1 MiB; at most %2 MiB)")
        .arg((bytes + 1024 * 1024 - 1) / (1024 * 1024))
        .arg(kMaxServiceFileBytes / (1024 * 1024));
}

} // namespace

std::size_t slidesOfItemJson(const Json& item, int serviceLinesPerSlide)
{
    // Read with the helpers the item readers use, so that the count sees what they will build.
    int linesPerSlide = serviceLinesPerSlide;
    // An item's own style replaces the service's lines per slide for this item alone.
    if (const Json* style = json::object(item, "customSlideStyle")) {
        linesPerSlide = slideStyleFromJson(*style).linesPerSlide;
    }
    // A missing type counts as text, and so does an unknown one, since it falls through to the
    // last return.
    const QString type = json::strictText(item, "type", QStringLiteral("text"));
    if (type == QLatin1String("hymn")) {
        std::size_t slides = 0;
        if (const Json* portions = json::array(item, "portions")) {
            for (const Json& part : *portions) {
                // Disabled portions add nothing, and a portion without the flag counts as enabled.
                // A title is one slide whatever its length, so a title, a lyric part of three
                // slides and a disabled part give 4. A hymn with no portions gives 0.
                if (!part.is_object() || !json::flag(part, "isEnabled", true)) {
                    continue;
                }
                slides += json::flag(part, "isTitle", false)
                              ? 1
                              : lyricPartSlideCount(json::text(part, "content"), linesPerSlide);
            }
        }
        return slides;
    }
    if (type == QLatin1String("placeholder_hymn") || type == QLatin1String("blank") ||
        type == QLatin1String("image")) {
        return 1;
    }
    // Custom elements share one slide however long the item's text is; an empty list leaves the
    // text to be counted.
    if (const Json* elements = json::array(item, "customElements"); elements != nullptr && !elements->empty()) {
        return 1;
    }
    return textItemSlideCount(json::text(item, "content"), linesPerSlide);
}

int serviceLinesPerSlideOfJson(const Json& document)
{
    if (const Json* style = json::find(document, "slideStyle"); style != nullptr && style->is_object()) {
        return slideStyleFromJson(*style).linesPerSlide;
    }
    return SlideStyle{}.linesPerSlide;
}

// The first item with an id keeps it and only later ones are renamed, so references to that id
// still find the first. With ids A, B, A, A and a clock at 1000, the last two become A_copy_1000
// and A_copy_1001, and the result is 2.
std::size_t giveDuplicateItemsFreshIds(std::vector<ServiceItem>& items)
{
    // Holds the ids of the whole list before any is replaced, so that a fresh id is also checked
    // against items further down. The second set below holds only the ids passed so far, which is
    // what tells a repeat from a first use.
    QSet<QString> ids;
    ids.reserve(qsizetype(items.size()));
    for (const ServiceItem& item : items) {
        ids.insert(itemUniqueId(item));
    }
    if (std::size_t(ids.size()) == items.size()) {
        return 0;
    }
    QSet<QString> seen;
    seen.reserve(ids.size());
    std::size_t replaced = 0;
    QStringList shown; // the first few, for the log
    // Read once and then counted up by each attempt, so duplicates handled within the same
    // microsecond still get different ids.
    std::int64_t micros = clock::nowMicros();
    for (ServiceItem& item : items) {
        const QString id = itemUniqueId(item);
        if (!seen.contains(id)) {
            seen.insert(id);
            continue;
        }
        // The form of a duplicated item's id; the time goes up until the id is unused, so a
        // fresh id never meets another item's.
        QString fresh;
        do {
            fresh = id + QStringLiteral("_copy_") + QString::number(micros++);
        } while (ids.contains(fresh));
        ids.insert(fresh);
        seen.insert(fresh);
        item = withItemUniqueId(item, fresh);
        if (++replaced <= 3) {
            shown.append(QStringLiteral("\"%1\" as \"%2\"").arg(id.left(80), fresh.left(120)));
        }
    }
    readerLog().warning(QStringLiteral("Gave fresh ids to %1 items whose id an earlier item has: %2%3")
                         .arg(count(replaced), shown.join(QStringLiteral(", ")),
                              replaced > 3 ? QStringLiteral(", ...") : QString()));
    return replaced;
}

// Both bounds are inclusive: a service exactly at a limit passes. Items are checked first, so a
// service over both limits is reported for its items.
void checkServiceSize(std::size_t items, std::size_t slides)
{
    if (items > kMaxServiceItems) {
        throw ServiceFileRefused(QStringLiteral("The service has too many items (%1; at most %2)")
                                     .arg(count(items), count(kMaxServiceItems))
                                     .toStdString());
    }
    if (slides > kMaxServiceSlides) {
        throw ServiceFileRefused(QStringLiteral("The service has too many slides (%1; at most %2)")
                                     .arg(count(slides), count(kMaxServiceSlides))
                                     .toStdString());
    }
}

QByteArray readServiceFileBytes(const QString& path)
{
    QFile file(path);
    try {
        openRegularFile(file);
    } catch (const FileOpenError& e) {
        throw std::runtime_error(
            QStringLiteral("Could not read %1: %2").arg(path, QString::fromUtf8(e.what())).toStdString());
    }
    // Checked before reading, so that a file already known to be too large is not loaded into
    // memory.
    if (file.size() > kMaxServiceFileBytes) {
        throw ServiceFileRefused(tooLarge(file.size()).toStdString());
    }
    // A file that grows while it is read is cut at the bound and then refused as too large.
    QByteArray bytes = file.read(kMaxServiceFileBytes + 1);
    if (bytes.size() > kMaxServiceFileBytes) {
        throw ServiceFileRefused(tooLarge(bytes.size()).toStdString());
    }
    // A failed read can return fewer bytes without throwing; without this check the shortened text
    // would go on to the parser and look like a malformed file.
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error(
            QStringLiteral("Could not read %1: %2").arg(path, file.errorString()).toStdString());
    }
    return bytes;
}

ServiceOrderDocument readServiceFileText(const QByteArray& bytes)
{
    // Repeats the bound because the bytes may come from somewhere other than the file reader
    // above.
    if (bytes.size() > kMaxServiceFileBytes) {
        throw ServiceFileRefused(tooLarge(bytes.size()).toStdString());
    }
    // nlohmann checks the UTF-8 of every string, so malformed text is refused here too.
    const Json json = json::parse(bytes);
    json::requireObject(json, "service order document");
    if (const Json* items = json::array(json, "items")) {
        // Zero slides leaves only the item bound to fail here, before any item is examined.
        checkServiceSize(items->size(), 0);
        const int linesPerSlide = serviceLinesPerSlideOfJson(json);
        std::size_t slides = 0;
        for (const Json& item : *items) {
            slides += slidesOfItemJson(item, linesPerSlide);
            // Checked after each item, so counting stops at the first one that takes the total
            // over the limit.
            checkServiceSize(items->size(), slides);
        }
    }
    ServiceOrderDocument document = serviceOrderDocumentFromJson(json);
    giveDuplicateItemsFreshIds(document.items);
    // With the fresh ids: the studio holds the service to the same bounds at every edit.
    checkServiceLimits(document);
    return document;
}

// The copy is named after the first 12 hex digits of the content's SHA-256. The same file refused
// again maps to the same name and is kept once, while changed content gets a copy of its own. The
// original stays in place.
std::optional<QString> keepRefusedFileCopy(const QString& path)
{
    try {
        QFile file(path);
        if (!file.exists()) {
            return std::nullopt;
        }
        openRegularFile(file);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Hashes from the open file in pieces, so a file refused for its size is not loaded whole.
        if (!hash.addData(&file)) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        file.close();
        const QString copy =
            path + QStringLiteral(".refused-") + QString::fromLatin1(hash.result().toHex().left(12));
        if (QFileInfo::exists(copy)) {
            return copy;
        }
        if (!QFile::copy(path, copy)) {
            throw std::runtime_error(QStringLiteral("could not copy %1 to %2").arg(path, copy).toStdString());
        }
        readerLog().warning(QStringLiteral("Kept a copy of the unreadable file %1 as %2").arg(path, copy));
        return copy;
    } catch (const std::exception& e) {
        readerLog().warning(QStringLiteral("Could not keep a copy of the unreadable file %1").arg(path),
                         log::ErrorInfo::from(e));
        return std::nullopt;
    }
}

std::optional<QString> keepRefusedRowsCopy(const AutosaveRows& rows, const QString& folder)
{
    try {
        // Every text as stored, as text: the rows may be refused for what is in them, so
        // nothing here parses them.
        Json items = Json::array();
        for (const AutosaveItemRow& row : rows.items) {
            items.push_back(Json{{"id", row.id},
                                 {"itemType", row.itemType},
                                 {"sortOrder", row.sortOrder},
                                 {"metadataJson", row.metadataJson}});
        }
        const Json copy{{"title", rows.title},
                        {"settingsJson", rows.settingsJson},
                        {"lastModifiedAt", rows.lastModifiedAt.microsecondsSinceEpoch()},
                        {"items", std::move(items)}};
        // By default dump throws on invalid UTF-8; replacing the bad bytes lets rows with damaged
        // text still be written out.
        const QByteArray bytes =
            QByteArray::fromStdString(copy.dump(2, ' ', false, Json::error_handler_t::replace));
        // The name comes from the written bytes, which include the modification time, so the same
        // rows saved at another time give a second copy.
        const QString path = QDir(folder).filePath(
            QStringLiteral("autosave_rows.refused-%1.json")
                .arg(QString::fromLatin1(
                    QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(12))));
        if (QFileInfo::exists(path)) {
            return path;
        }
        // Written atomically because an existing file of this name is taken as a complete copy; a
        // partial one would be returned as good on the next call.
        writeFileAtomically(path, bytes);
        readerLog().warning(QStringLiteral("Kept a copy of the unreadable autosave rows as %1").arg(path));
        return path;
    } catch (const std::exception& e) {
        readerLog().warning(QStringLiteral("Could not keep a copy of the unreadable autosave rows"),
                         log::ErrorInfo::from(e));
        return std::nullopt;
    }
}

} // namespace vsp
