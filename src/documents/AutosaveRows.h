#pragma once

// The database form of the autosave: one row of "service_sequences" with the id "autosave"
// (title, the twelve service settings as compact JSON, the save time in whole seconds) and one
// row of "service_items" per item, in service order. AutosaveRowStore writes and reads them;
// the functions here turn a document into rows and back.

#include "model/DateTime.h"
#include "model/ServiceOrderDocument.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace vsp {

inline const QString autosaveSequenceId = QStringLiteral("autosave");

struct AutosaveItemRow {
    QString id;
    /// "hymn", "text" or "blank" (every other kind): for readers of the database only; the
    /// item's real kind is in the "type" key of metadataJson.
    QString itemType;
    std::int64_t sortOrder = 0;
    /// Compact JSON of the item.
    QString metadataJson;
    friend bool operator==(const AutosaveItemRow&, const AutosaveItemRow&) = default;
};

struct AutosaveRows {
    QString title;
    /// Compact JSON object of the service settings.
    QString settingsJson;
    /// The save time, whole seconds, local.
    DateTime lastModifiedAt;
    std::vector<AutosaveItemRow> items;
    friend bool operator==(const AutosaveRows&, const AutosaveRows&) = default;
};

/// What the start-up restore of the autosave found.
struct AutosaveRestore {
    /// The newer of the readable sources; none when there is none.
    std::optional<ServiceOrderDocument> document{};
    /// Paths of the copies kept of sources that were read but refused (the file, the rows), in
    /// that order, so that the user can be told where their service went.
    QStringList refusedCopies{};
    friend bool operator==(const AutosaveRestore&, const AutosaveRestore&) = default;
};

/// "hymn", "text" or "blank".
QString autosaveItemType(const ServiceItem& item);

/// The twelve settings keys of the document's JSON, in its order, as a compact object.
QString autosaveSettingsJson(const ServiceOrderDocument& document);

/// The rows of `document`; its savedAt, cut to whole seconds, is the row's save time, so the
/// rows and the autosave file of one save carry the same time.
AutosaveRows autosaveRowsFromDocument(const ServiceOrderDocument& document);

/// The document the rows describe: version 1, the row's title, the settings with the defaults
/// of a document for missing keys, the items by sortOrder, savedAt = lastModifiedAt. Throws
/// (JsonTypeError, JsonTooDeepError, nlohmann::json::exception) when a JSON text is malformed,
/// nested too deeply, is not an object or holds a value of the wrong type, and
/// ServiceFileRefused when the rows hold more items or slides than a service file may (counted
/// before any item is built). Duplicate ids get fresh ones, as in a service file.
ServiceOrderDocument documentFromAutosaveRows(const AutosaveRows& rows);

/// Where the rows live: the local database in the program, memory in tests. Implementations
/// are called from worker threads and must be safe to call from any thread; they block until
/// the work is done.
class AutosaveRowStore {
public:
    virtual ~AutosaveRowStore() = default;
    /// Stores the sequence row and replaces every item row of the sequence, all or nothing.
    /// Throws when anything fails; the previous rows then remain.
    virtual void replaceAutosaveRows(const AutosaveRows& rows) = 0;
    /// The stored rows (items by sortOrder), none when there is no sequence row. Throws when
    /// the rows cannot be read.
    virtual std::optional<AutosaveRows> loadAutosaveRows() = 0;
};

} // namespace vsp
