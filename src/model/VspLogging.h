#pragma once

// The one process-wide log set-up: every record of every logger becomes one redacted line on
// the console and in the rotating "vsp.log" of the log folder, and warnings, errors and fatal
// errors go on to telemetry.
//
// Line: "<UTC time> [<LEVEL>] [<logger or root>] <message>[ | error=<error>][\n<stack trace>]".
// Files: "vsp.log" (current), "vsp.log.1", "vsp.log.2" (oldest); a write that would take
// "vsp.log" past 2,097,152 bytes rotates first.
//
// Records may be logged from any thread: lines are written under a lock in the order of the
// log calls; forwarding to telemetry happens on the thread that called init() (posted there
// when the record comes from another thread).

#include "model/Logger.h"
#include "model/TelemetrySink.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace vsp {

class VspLogging {
public:
    static constexpr std::int64_t maxFileBytes = 2'097'152;
    static constexpr int maxGenerations = 3;
    static constexpr std::int64_t defaultExportBytes = 524'288;
    static constexpr const char* logFileName = "vsp.log";
    /// One record's entry is cut to this many bytes of UTF-8, ending in truncationMark.
    static constexpr std::int64_t maxRecordBytes = 8192;
    static constexpr const char* truncationMark = "\u2026(truncated)";

    /// Sets the root level to INFO and starts listening. `logFolder` is the "logs" folder
    /// (created when missing, its parent must exist); none or empty, or a folder that cannot
    /// be made, turns file output off. `telemetry` may be null and must outlive the set-up or
    /// be replaced by a later init(). A later call replaces the listener, folder and sink.
    static void init(const std::optional<QString>& logFolder, TelemetrySink* telemetry);

    /// The line of one record (without the final line break). Message, error and trace are
    /// redacted; control characters in them are escaped ("\\n", "\\x1B"), except the line
    /// breaks of a stack trace; the entry is at most maxRecordBytes bytes of UTF-8.
    static QString formatRecord(const log::LogRecord& record);

    /// The existing log files, oldest first; empty without a log folder.
    static QStringList getLogFiles();

    /// The redacted text of all log files, at most `maxBytes` bytes of UTF-8 (the newest
    /// text when cut). Empty without a log folder.
    static QString exportSanitizedLogs(std::int64_t maxBytes = defaultExportBytes);

    /// The folder file output writes to, or none when file output is off.
    static std::optional<QString> logFolder();

    /// Stops listening and forgets folder and sink (tests).
    static void shutdownForTesting();
};

} // namespace vsp
