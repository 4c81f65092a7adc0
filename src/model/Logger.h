#pragma once

// Hierarchical named loggers ("vsp.<area>") with levels and one record stream.
//
// Every logger publishes to the root's record stream; listeners (the log set-up, tests)
// subscribe there. Records below the root level (INFO unless changed) are dropped before
// they are published. Delivery is synchronous, in the thread that logs.

#include "model/DateTime.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace vsp::log {

enum class Level : int {
    Fine = 500,
    Info = 800,
    Warning = 900,
    Severe = 1000,
    Shout = 1200,
};

/// "FINE", "INFO", "WARNING", "SEVERE" or "SHOUT".
QString levelName(Level level);

struct LogRecord {
    Level level = Level::Info;
    QString message;
    /// Empty for the root logger.
    QString loggerName;
    DateTime time;
    /// Text form of the error object, when the record has one.
    std::optional<QString> error;
    /// Type name of the error object (e.g. "std::runtime_error"), when the record has one.
    std::optional<QString> errorType;
    std::optional<QString> stackTrace;
    friend bool operator==(const LogRecord&, const LogRecord&) = default;
};

/// Text and type name of an exception, for records and telemetry.
struct ErrorInfo {
    QString text;
    QString type;
    static ErrorInfo from(const std::exception& e);
    static ErrorInfo from(std::exception_ptr e);
};

class Logger {
public:
    /// The logger of that name; the same name always gives an equivalent logger.
    static Logger get(const QString& name);
    static Logger root() { return get(QString()); }

    const QString& name() const { return name_; }

    void log(Level level, const QString& message, const std::optional<ErrorInfo>& error = std::nullopt,
             const std::optional<QString>& stackTrace = std::nullopt) const;
    void fine(const QString& message) const { log(Level::Fine, message); }
    void info(const QString& message) const { log(Level::Info, message); }
    void warning(const QString& message, const std::optional<ErrorInfo>& error = std::nullopt) const
    {
        log(Level::Warning, message, error);
    }
    void severe(const QString& message, const std::optional<ErrorInfo>& error = std::nullopt,
                const std::optional<QString>& stackTrace = std::nullopt) const
    {
        log(Level::Severe, message, error, stackTrace);
    }
    void shout(const QString& message, const std::optional<ErrorInfo>& error = std::nullopt,
               const std::optional<QString>& stackTrace = std::nullopt) const
    {
        log(Level::Shout, message, error, stackTrace);
    }
    bool isLoggable(Level level) const;

private:
    explicit Logger(QString name) : name_(std::move(name)) {}
    QString name_;
};

/// Records below this level are dropped by every logger. INFO by default.
void setRootLevel(Level level);
Level rootLevel();

using RecordListener = std::function<void(const LogRecord&)>;
/// Subscribes to every published record; the returned function unsubscribes. Listeners run in
/// the thread that logs; they must not throw.
std::function<void()> addRecordListener(RecordListener listener);

} // namespace vsp::log
