#pragma once

// The process clock and generated ids. Tests replace the clock; ids come from a clock that
// never repeats a value within the process, so two ids made in the same microsecond differ.

#include <QString>

#include <cstdint>
#include <functional>

namespace vsp::clock {

/// Microseconds since the epoch, from the system clock or the test override. Any thread.
std::int64_t nowMicros();

/// Replaces the clock (tests only); an empty function restores the system clock.
void setNowForTesting(std::function<std::int64_t()> now);

/// Like nowMicros(), but strictly greater than every earlier result of this function in the
/// process. Any thread.
std::int64_t uniqueMicros();

} // namespace vsp::clock

namespace vsp::ids {

/// "<prefix>_<micros>" with never-repeating micros, e.g. make("blank") -> "blank_1700000000000000".
QString make(const QString& prefix);

/// A random version-4 UUID in its 36-character text form.
QString uuidV4();

} // namespace vsp::ids
