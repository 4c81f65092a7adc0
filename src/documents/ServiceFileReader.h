#pragma once

// Reading service-order text from outside: a service file someone e-mailed, the autosave file,
// the autosave rows. Everything here is bounded before it is built: the file's size, the JSON
// nesting depth, the number of items and slides. A file beyond the bounds is refused with a
// readable error instead of being loaded (and then autosaved again on every change).

#include "documents/AutosaveRows.h"
#include "documents/ServiceLimits.h"
#include "model/Json.h"
#include "model/ServiceOrderDocument.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace vsp {

/// Bounds of a service that a reader accepts; generous for real services. The file's size holds
/// one picture of the largest size a data URL may carry (64 MiB, 86 MiB as base64) beside the
/// text of the largest service; reading takes several times the file's size in memory (the
/// bytes, the parsed JSON, the UTF-16 text), so the bound is no larger than that needs.
/// The other bounds are in ServiceLimits.h.
inline constexpr std::int64_t kMaxServiceFileBytes = std::int64_t(128) * 1024 * 1024;

/// A service file or autosave refused before it was loaded; the message says why.
class ServiceFileRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The bytes of the file at `path`. Throws ServiceFileRefused when it is larger than
/// kMaxServiceFileBytes (checked before reading), std::runtime_error when it cannot be read.
/// Any thread.
QByteArray readServiceFileBytes(const QString& path);

/// The document in a service file's bytes. Throws ServiceFileRefused (too large, too many
/// items or slides, beyond any other bound of ServiceLimits.h), JsonTooDeepError, nlohmann::json::exception
/// (not JSON) or JsonTypeError (not an object of a document); the slides are counted before any item is
/// built. An item whose id an earlier item has gets a fresh id (giveDuplicateItemsFreshIds). Any thread.
ServiceOrderDocument readServiceFileText(const QByteArray& bytes);

/// How many slides the JSON form of one item compiles to, counted without building the item:
/// a text by its lines and the lines per slide of its own style or else `serviceLinesPerSlide`,
/// a hymn by the lyrics of its enabled parts (at least one slide a part; page pictures are
/// attached only after reading), one for every other kind. Throws JsonTypeError for a style of
/// the wrong form. Any thread.
std::size_t slidesOfItemJson(const Json& item, int serviceLinesPerSlide);

/// The lines per slide of the service style in a document's (or the autosave settings') JSON.
int serviceLinesPerSlideOfJson(const Json& document);

/// Gives every item whose id an earlier item already has a fresh id ("<id>_copy_<micros>"),
/// so that the ids of a service read from outside are unique, as the autosave rows need them.
/// Logs the ids it replaced (WARNING on "vsp.db"); returns how many. Any thread.
std::size_t giveDuplicateItemsFreshIds(std::vector<ServiceItem>& items);

/// Throws ServiceFileRefused when a service holds more items or slides than a reader accepts.
void checkServiceSize(std::size_t items, std::size_t slides);

/// Keeps a copy of a file that could not be read beside it ("<name>.refused-<hash>"), so that
/// the next write of that file never destroys the only copy. The same bytes are kept once.
/// Returns the copy's path; none when the file is gone or the copy failed (logged). Any thread.
std::optional<QString> keepRefusedFileCopy(const QString& path);

/// Keeps a copy of autosave rows that could not be read as a service: a JSON file in `folder`
/// ("autosave_rows.refused-<hash>.json") holding the rows' texts as they are, unparsed. The same
/// rows are kept once. Returns the copy's path; none when the copy failed (logged). Any thread.
std::optional<QString> keepRefusedRowsCopy(const AutosaveRows& rows, const QString& folder);

} // namespace vsp
