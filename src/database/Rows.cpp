// Hash, text and JSON forms of the three row records.

#include "database/HymnsCacheData.h"
#include "database/ServiceItemRow.h"
#include "database/ServiceSequence.h"

#include <QHashFunctions>

namespace vsp {

namespace {

// Only the instant in microseconds is hashed, so two values for the same instant hash alike
// whatever else they carry.
size_t hashOf(const DateTime& t) { return ::qHash(t.microsecondsSinceEpoch()); }

Json millis(const DateTime& t) { return t.millisecondsSinceEpoch(); }

DateTime dateFromJson(const Json& json, std::string_view key)
{
    return DateTime::fromMillisecondsSinceEpoch(json::integer(json, key, 0));
}

} // namespace

size_t qHash(const ServiceSequence& row, size_t seed)
{
    // Equal rows must hash equally, so a field may enter this list only if operator== compares it
    // too.
    return qHashMulti(seed, row.id, row.title, row.settingsJson, hashOf(row.createdAt),
                      hashOf(row.lastModifiedAt));
}

QString toString(const ServiceSequence& row)
{
    // Passing all the texts to one arg call fills the markers in a single pass. With chained
    // calls, a title containing "%3" would itself be substituted.
    return QStringLiteral(
               "ServiceSequence(id: %1, title: %2, settingsJson: %3, createdAt: %4, lastModifiedAt: %5)")
        .arg(row.id, row.title, row.settingsJson, row.createdAt.toIso8601(), row.lastModifiedAt.toIso8601());
}

Json toJson(const ServiceSequence& row)
{
    Json j = Json::object();
    j["id"] = row.id;
    j["title"] = row.title;
    j["settingsJson"] = row.settingsJson;
    // JSON carries milliseconds while the table keeps whole seconds: a stored 1700000000 becomes
    // 1700000000000 here.
    j["createdAt"] = millis(row.createdAt);
    j["lastModifiedAt"] = millis(row.lastModifiedAt);
    return j;
}

ServiceSequence serviceSequenceFromJson(const Json& j)
{
    json::requireObject(j, "ServiceSequence");
    // Initialisers run from top to bottom, so when several fields are bad the first one listed is
    // the one reported.
    return ServiceSequence{
        .id = json::strictText(j, "id"),
        .title = json::strictText(j, "title"),
        .settingsJson = json::strictText(j, "settingsJson"),
        .createdAt = dateFromJson(j, "createdAt"),
        .lastModifiedAt = dateFromJson(j, "lastModifiedAt"),
    };
}

size_t qHash(const ServiceItemRow& row, size_t seed)
{
    return qHashMulti(seed, row.id, row.sequenceId, row.itemType, row.sortOrder, row.metadataJson);
}

QString toString(const ServiceItemRow& row)
{
    // The arg overload with several arguments takes only strings, hence the explicit conversion of
    // the number.
    return QStringLiteral(
               "ServiceItemRow(id: %1, sequenceId: %2, itemType: %3, sortOrder: %4, metadataJson: %5)")
        .arg(row.id, row.sequenceId, row.itemType, QString::number(row.sortOrder), row.metadataJson);
}

Json toJson(const ServiceItemRow& row)
{
    Json j = Json::object();
    j["id"] = row.id;
    j["sequenceId"] = row.sequenceId;
    j["itemType"] = row.itemType;
    j["sortOrder"] = row.sortOrder;
    j["metadataJson"] = row.metadataJson;
    return j;
}

ServiceItemRow serviceItemRowFromJson(const Json& j)
{
    json::requireObject(j, "ServiceItemRow");
    return ServiceItemRow{
        .id = json::strictText(j, "id"),
        .sequenceId = json::strictText(j, "sequenceId"),
        .itemType = json::strictText(j, "itemType"),
        .sortOrder = json::integer(j, "sortOrder", 0),
        .metadataJson = json::strictText(j, "metadataJson"),
    };
}

size_t qHash(const HymnsCacheData& row, size_t seed)
{
    // The whole blob goes into the hash, so the cost grows with the size of the record.
    return qHashMulti(seed, row.id, row.flatbufferBytes, hashOf(row.cachedAt));
}

QString toString(const HymnsCacheData& row)
{
    return QStringLiteral("HymnsCacheData(id: %1, flatbufferBytes: <%2 bytes>, cachedAt: %3)")
        .arg(row.id, QString::number(row.flatbufferBytes.size()), row.cachedAt.toIso8601());
}

Json toJson(const HymnsCacheData& row)
{
    Json bytes = Json::array();
    for (const char c : row.flatbufferBytes) {
        // Plain char may be signed, in which case byte 0xFF would be written as -1. Going through
        // unsigned char gives 255, within the range the reader accepts.
        bytes.push_back(static_cast<int>(static_cast<unsigned char>(c)));
    }
    Json j = Json::object();
    j["id"] = row.id;
    j["flatbufferBytes"] = std::move(bytes);
    j["cachedAt"] = millis(row.cachedAt);
    return j;
}

HymnsCacheData hymnsCacheDataFromJson(const Json& j)
{
    json::requireObject(j, "HymnsCacheData");
    QByteArray bytes;
    // When no list comes back, the bytes stay empty and reading goes on with the other fields.
    if (const Json* list = json::array(j, "flatbufferBytes")) {
        bytes.reserve(static_cast<qsizetype>(list->size()));
        for (const Json& b : *list) {
            // The type test comes first, so get is never called on a string or an object. 7.0 is
            // refused because it is not an integer, and 256 is refused because the cast to char
            // would turn it into 0.
            if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) {
                json::throwTypeError("flatbufferBytes", "a list of bytes", b);
            }
            // Reverses the conversion in toJson: 255 becomes the char with bit pattern 0xFF again.
            bytes.append(static_cast<char>(b.get<int>()));
        }
    }
    return HymnsCacheData{
        .id = json::strictText(j, "id"),
        .flatbufferBytes = bytes,
        .cachedAt = dateFromJson(j, "cachedAt"),
    };
}

} // namespace vsp
