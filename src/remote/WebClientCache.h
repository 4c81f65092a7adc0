#pragma once

// The local copy of the remote web client that phones load: where it lives, how a downloaded
// archive is checked and unpacked, and how a new copy replaces the old one.
//
// A download never writes into the folder being served. It fills a staging folder (a copy of
// the current client plus the new files), and only a complete, checked staging folder is
// exchanged with the served one in one rename; the copy it replaces is kept as "<cache>.previous".

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace vsp::remote {

/// The web client's core files, fetched one by one when no archive can be had.
const QStringList& webClientCoreFiles();
/// The web client's loader script: asked for before the client starts, so a missing one
/// triggers a download like a missing "index.html".
QString webClientLoaderScript();

struct ArchiveLimits {
    std::int64_t maxArchiveBytes = 32 * 1024 * 1024;
    int maxEntries = 4096;
    std::int64_t maxEntryBytes = 32 * 1024 * 1024;
    std::int64_t maxTotalBytes = 96 * 1024 * 1024;
};

/// A download that cannot be used; the message is readable.
class WebClientError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// True for a relative entry name without a drive, a NUL, a backslash or an empty, "." or ".."
/// component.
bool isSafeArchiveEntryName(const QString& name);

/// Writes every file entry of the ZIP `archive` below `folder` (which must exist); folder
/// entries, links and unsafe names are skipped. Throws WebClientError when the archive does
/// not decode or passes a limit; what was written by then stays in `folder`.
/// Returns the number of files written.
int extractWebClientArchive(const QByteArray& archive, const QString& folder,
                            const ArchiveLimits& limits = {});

/// Why `path` may not hold the web client: missing, a link or no folder, another user's, or open
/// to others (any group or other permission bit). None for a folder of this user with mode 0700.
std::optional<QString> privateFolderProblem(const QString& path);

/// Creates `path` (and parents) when missing and makes it readable by its owner only. Throws
/// WebClientError when it cannot, or when `path` exists but is a link, not a folder, another
/// user's, or writable by others (what it holds may not be ours).
void ensurePrivateFolder(const QString& path);

/// A fresh staging folder beside `cacheFolder` holding a copy of its current files.
QString prepareStaging(const QString& cacheFolder);
/// Exchanges the staging folder with the served one in one rename (the served folder is created
/// first when missing) and keeps the replaced copy as "<cache>.previous". Throws WebClientError.
void commitStaging(const QString& staging, const QString& cacheFolder);

/// The folder for the web client: "web_cache" in `appSupportFolder`, made private; when that is
/// absent or cannot be made private, a folder in the system's temporary folder that belongs to the user alone
/// ("vsp_web_cache-<user id>", or a fresh unique one when that name is taken by someone else).
/// Throws WebClientError when no private folder can be made.
QString resolveWebCacheFolder(const std::optional<QString>& appSupportFolder);

} // namespace vsp::remote
