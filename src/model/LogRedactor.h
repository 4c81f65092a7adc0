#pragma once

// Scrubs secrets, e-mail addresses and users' home folders from text and structured values
// before they reach a log line, the diagnostics export or a telemetry record.
//
// Thread-safe: the patterns are built once and only read afterwards.

#include "model/Json.h"

#include <QString>
#include <optional>

namespace vsp {

class LogRedactor {
public:
    /// The text with every secret-looking part replaced by a marker; empty text is returned as is.
    static QString redact(const QString& text);
    static std::optional<QString> redactNullable(const std::optional<QString>& text);
    /// Texts are scrubbed, objects go through redactMap, arrays element by element; numbers,
    /// booleans and null pass unchanged.
    static Json redactValue(const Json& value);
    /// A new object with the same keys in the same order; the value of a sensitive key becomes
    /// "<redacted>", every other value goes through redactValue. A non-object is handed to
    /// redactValue.
    static Json redactMap(const Json& map);
    /// Whether a map key names a secret; compared whole and in lower case.
    static bool isSensitiveKey(const QString& key);
};

} // namespace vsp
