#pragma once

// "analytics_events.jsonl": the durable copy of the usage records, one compact JSON object per
// line, only ever appended to. Plain file work, run on the usage service's worker; any thread.

#include "documents/HymnUsageEvent.h"
#include "model/Logger.h"

#include <QString>
#include <vector>

namespace vsp::analytics_file {

/// Appends the event's JSON and "\n" in one write, creating the file's folder (with its parents)
/// when missing; after a line cut by a crash it first ends that line. Throws std::runtime_error
/// on failure.
void appendEvent(const QString& path, const HymnUsageEvent& event);

struct SkippedLine {
    /// 1-based line number in the file.
    int line = 0;
    log::ErrorInfo error;
};

struct ReadEvents {
    bool fileExists = false;
    /// In file order.
    std::vector<HymnUsageEvent> events;
    /// Lines that were not a readable event (blank lines are not listed).
    std::vector<SkippedLine> skipped;
};

/// The longest file read back: a few hundred bytes a line, decades of weekly services. A longer
/// one was not written here (a sparse or foreign file) and is not read at all.
inline constexpr qint64 maxEventsFileBytes = 64 * 1024 * 1024;

/// Reads every readable line; blank lines are skipped silently and unreadable ones listed. A
/// whole record glued behind a cut line (older files) is still read. No file there (or a link to
/// nothing) reads as no file. Throws std::runtime_error only when something is there that cannot
/// be read: a FIFO, a folder or a device ("not a regular file", never waiting on it), a file
/// longer than maxEventsFileBytes, or a read that fails.
ReadEvents readEvents(const QString& path);

/// Deletes the file when it exists. Throws std::runtime_error when it cannot.
void removeFile(const QString& path);

} // namespace vsp::analytics_file
