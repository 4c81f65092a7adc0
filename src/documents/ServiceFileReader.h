#pragma once

// Reading service-order text from outside: a service file someone e-mailed, the autosave file,
// the autosave rows. Everything here is bounded before it is built: the file's size, the JSON
// nesting depth, the number of items and slides. A file beyond the bounds is refused with a
// readable error instead of being loaded (and then autosaved again on every change).

#include "model/Json.h"
#include "model/ServiceOrderDocument.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace vsp {

/// Bounds of a service that a reader accepts; generous for real services.
inline constexpr std::int64_t kMaxServiceFileBytes = std::int64_t(256) * 1024 * 1024;
inline constexpr std::size_t kMaxServiceItems = 10'000;
inline constexpr std::size_t kMaxServiceSlides = 100'000;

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
/// items or slides), JsonTooDeepError, nlohmann::json::exception (not JSON) or JsonTypeError
/// (not an object of a document). Any thread.
ServiceOrderDocument readServiceFileText(const QByteArray& bytes);

/// How many slides the JSON form of one item stands for at least: one per hymn part, one for
/// every other kind.
std::size_t slidesOfItemJson(const Json& item);

/// Throws ServiceFileRefused when a service holds more items or slides than a reader accepts.
void checkServiceSize(std::size_t items, std::size_t slides);

/// Keeps a copy of a file that could not be read beside it ("<name>.refused-<hash>"), so that
/// the next write of that file never destroys the only copy. The same bytes are kept once.
/// Returns the copy's path; none when the file is gone or the copy failed (logged). Any thread.
std::optional<QString> keepRefusedFileCopy(const QString& path);

} // namespace vsp
