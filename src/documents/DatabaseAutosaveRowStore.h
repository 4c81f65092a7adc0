#pragma once

// The autosave rows in the local database: the sequence "autosave" in "service_sequences" and
// its rows in "service_items", replaced in one transaction per save.

#include "documents/AutosaveRows.h"

namespace vsp {

class AppDatabase;

class DatabaseAutosaveRowStore final : public AutosaveRowStore {
public:
    /// `database` must outlive the store.
    explicit DatabaseAutosaveRowStore(AppDatabase& database);

    /// Inserts or updates the sequence row (created_at keeps its first value), deletes the
    /// sequence's item rows and inserts the new ones, all in one transaction. A refused value
    /// (a title outside 1 to 255 characters, two items with one id) throws and leaves the rows
    /// of the previous save. Any thread; blocks until the database thread has run it.
    void replaceAutosaveRows(const AutosaveRows& rows) override;
    /// Any thread; blocks.
    std::optional<AutosaveRows> loadAutosaveRows() override;

private:
    AppDatabase& database_;
};

} // namespace vsp
