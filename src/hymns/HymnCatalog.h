#pragma once

// The hymn catalogue the studio offers for search and selection, and the sources that fill it:
// the built-in catalogue shipped beside the program ("assets/metadata.json", else
// "assets/hymns.json", else five compiled-in hymns) and the remote catalogue of the catalogue
// service.
//
// Catalogue text is JSON whose top level is an array of entry objects or an object whose
// member values are entry objects (member names ignored); elements that are not objects are
// skipped. Both sources are read and parsed on a worker thread, so a large catalogue never
// stalls the interface: the futures finish off the UI thread, so continue with
// `future.then(context, ...)`.
//
// Where the built-in files lie: an "assets" folder next to the executable (an installed
// build), else the "assets" folder of the source tree this build was made from (development).

#include "model/HymnMetadata.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace vsp {

namespace net {
class HttpClient;
}

/// Reads one application asset ("assets/metadata.json") as text; throws a std::exception with
/// a readable message when it cannot be read. Must be callable from a worker thread.
using AssetLoader = std::function<QString(const QString& key)>;

/// The folder that holds the application's "assets" folder: the executable's folder when it
/// has one, else the source tree's root.
QString applicationAssetRoot();
/// Reads assets as UTF-8 files under `root` (applicationAssetRoot() when empty).
AssetLoader fileAssetLoader(const QString& root = {});

/// The five compiled-in hymns, in their fixed order (not sorted). A fresh copy on every call.
QList<HymnMetadata> fallbackCatalog();

/// The entries of a catalogue text sorted by natural order of their numbers; empty (with the
/// warning "Failed to parse catalog JSON") when the text is not JSON or any entry is malformed.
/// Any thread.
QList<HymnMetadata> parseAndSortCatalogJson(const QString& text);

/// The built-in catalogue: never empty, never fails. Reads and parses on a worker thread.
QFuture<QList<HymnMetadata>> loadLocalCatalog(AssetLoader loader = fileAssetLoader());

inline constexpr std::chrono::milliseconds remoteCatalogTimeout{10'000};

/// The catalogue of the catalogue service's download host ("/api/hymns?provider=tlm"), or none
/// when it is unreachable, answers anything but 200, or lists no hymns. Never fails. Call on
/// the UI thread (`http`, net::httpClient() when null, belongs to it).
QFuture<std::optional<QList<HymnMetadata>>> syncRemoteCatalog(net::HttpClient* http = nullptr);

} // namespace vsp
