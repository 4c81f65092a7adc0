/*
 * Keeps the autosave in the local database and reads it back. A save runs as one transaction that
 * writes the sequence row and then swaps its whole item list. A load reads the sequence row first
 * and its items only when that row exists. Both hand their work to the database and wait for it,
 * so callers see a plain blocking call.
 */
#include "documents/DatabaseAutosaveRowStore.h"

#include "database/AppDatabase.h"

namespace vsp {

DatabaseAutosaveRowStore::DatabaseAutosaveRowStore(AppDatabase& database)
    : database_(database)
{
}

void DatabaseAutosaveRowStore::replaceAutosaveRows(const AutosaveRows& rows)
{
    database_
        .transaction([rows](DatabaseSession& session) {
            session.serviceSequences().insertOrUpdate(ServiceSequencesCompanion{
                .id = autosaveSequenceId,
                .title = rows.title,
                .settingsJson = rows.settingsJson,
                .lastModifiedAt = rows.lastModifiedAt,
            });
            ServiceItemsTable items = session.serviceItems();
            // An item kept since the last save may come back with the same id, so the old rows
            // must go before the new ones are inserted.
            items.deleteBySequenceId(autosaveSequenceId);
            for (const AutosaveItemRow& item : rows.items) {
                items.insert(ServiceItemsCompanion{
                    .id = item.id,
                    .sequenceId = autosaveSequenceId,
                    .itemType = item.itemType,
                    .sortOrder = item.sortOrder,
                    .metadataJson = item.metadataJson,
                });
            }
        })
        .waitForFinished();
}

std::optional<AutosaveRows> DatabaseAutosaveRowStore::loadAutosaveRows()
{
    return database_
        .run([](DatabaseSession& session) -> std::optional<AutosaveRows> {
            const std::optional<ServiceSequence> sequence =
                session.serviceSequences().selectById(autosaveSequenceId);
            // No sequence row means nothing was ever saved, which differs from a saved service
            // without items: that one gives rows with an empty list.
            if (!sequence) {
                return std::nullopt;
            }
            AutosaveRows rows{
                .title = sequence->title,
                .settingsJson = sequence->settingsJson,
                .lastModifiedAt = sequence->lastModifiedAt,
                .items = {},
            };
            // Nothing is sorted here; the items keep the order in which the query returns them.
            for (const ServiceItemRow& row : session.serviceItems().selectBySequenceId(autosaveSequenceId)) {
                rows.items.push_back(AutosaveItemRow{
                    .id = row.id,
                    .itemType = row.itemType,
                    .sortOrder = row.sortOrder,
                    .metadataJson = row.metadataJson,
                });
            }
            return rows;
        })
        .result();
}

} // namespace vsp
