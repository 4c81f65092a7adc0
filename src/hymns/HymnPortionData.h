#pragma once

// A hymn's parts, ready to arrange in a hymn item: found in the hymn cache, else downloaded
// from the catalogue service (download host, then API host), else taken from a readable but
// incomplete download, else the built-in sample hymn. Only complete downloads are cached.

#include "model/HymnMetadata.h"
#include "model/PortionItem.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace vsp {

class AppDatabase;
namespace net {
class HttpClient;
}

struct HymnPortionData {
    /// The arrangement to present: copies of supported portions, repeats allowed.
    QList<PortionItem> defaultSequence{};
    /// Every portion the hymn offers, once each, in comparePortions order of their labels.
    QList<PortionItem> supportedPortions{};
    /// True when no source had the hymn and these are the built-in sample hymn's parts under
    /// the hymn's id, number and title: callers tell the user instead of presenting them as
    /// the hymn's own.
    bool isFallback = false;
    /// Why no host delivered the hymn, worded for users ("the catalogue answered with status
    /// 503", "no catalogue host is configured in this build, ..."); empty unless isFallback.
    QString notDeliveredReason{};
};

struct FetchHymnOptions {
    /// Sent to both hosts as "Authorization: Bearer <token>"; never logged.
    std::optional<QString> authToken = std::nullopt;
    /// Replaces the default arrangement when given and not empty (matched without letter case).
    std::optional<QStringList> selectedPartLabels = std::nullopt;
    /// The process-wide appDatabase() when null.
    AppDatabase* database = nullptr;
    /// The process-wide net::httpClient() when null.
    net::HttpClient* http = nullptr;
};

/// Time limits of the two downloads.
inline constexpr std::chrono::milliseconds hymnDownloadHostTimeout{10'000};
inline constexpr std::chrono::milliseconds hymnApiHostTimeout{8'000};

/// Finds the hymn's record and turns it into its portions. UI thread; the result arrives on the
/// UI thread's event loop (continue with then(context, ...)). Fails only for an empty hymn id,
/// when the first hymn-cache query fails, or when a verified record cannot be turned into
/// portions; network failures fall through to the next source, and without any source the
/// sample hymn is returned with isFallback set and a WARNING on "vsp.hymns".
QFuture<HymnPortionData> fetchHymnPortionData(const HymnMetadata& metadata, FetchHymnOptions options = {});

/// Why a fresh download did not replace the cached record (worded for users); the cached record
/// is untouched.
class HymnUpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Downloads the hymn again, past the hymn cache: the download host, then the API host. Only a
/// complete record that verifies is written, replacing the cached one, and its portions are
/// returned. Offline, on a refusal, on a damaged or incomplete record, or when the cache write
/// fails, the future fails with HymnUpdateError and the cached record stays as it was (a
/// cached copy is never deleted first). UI thread; the result arrives on its event loop.
QFuture<HymnPortionData> redownloadHymn(const HymnMetadata& metadata, FetchHymnOptions options = {});

/// The portions of a record that passed isValidHymnFlatBuffer. Throws when the bytes do not
/// verify. Any thread.
HymnPortionData
hymnPortionDataFromRecord(const HymnMetadata& metadata, const QByteArray& record,
                          const std::optional<QStringList>& selectedPartLabels = std::nullopt);

/// The built-in sample hymn under the entry's id, title, number and hymnal id (hymnal title
/// "Cantorium"): Verse 1, Chorus, Verse 2, Verse 3, Amen, lyrics only.
QByteArray generateFallbackFlatbuffer(const HymnMetadata& metadata);

/// Deletes the hymn-cache row with that id (on `database`, else appDatabase()). A failure is
/// logged as the warning "Failed to delete cached hymn <id>" and not passed on. Any thread.
QFuture<void> deleteCachedHymn(const QString& id, AppDatabase* database = nullptr);

} // namespace vsp
