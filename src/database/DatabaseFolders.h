#pragma once

// Where the local database file lives: the documents folder, else the application-support
// folder, else the system temporary folder. The resolvers are injectable so tests can point
// the database at a folder of their own and simulate folders that cannot be resolved.

#include <QString>
#include <functional>

namespace vsp {

struct DatabaseFolders {
    /// Each resolver returns an existing folder, or throws (any std::exception) when it
    /// cannot name one.
    std::function<QString()> documents;
    std::function<QString()> applicationSupport;
    std::function<QString()> temporary;

    /// The platform's standard folders (QStandardPaths); a folder that is not named or does
    /// not exist counts as unresolved.
    static DatabaseFolders standard();
    /// All three resolve to `folder` (tests).
    static DatabaseFolders fixed(const QString& folder);
};

inline constexpr const char* databaseFileName = "vesperline_rc4.sqlite";

/// The database file's path, falling back folder by folder with a log line on "vsp.db" for
/// each fallback. Throws when not even the temporary folder resolves. Any thread.
QString locateDatabaseFile(const DatabaseFolders& folders);

} // namespace vsp
