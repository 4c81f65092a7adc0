#include "model/Logger.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace vsp::log {

namespace {

struct Registration {
    std::uint64_t id = 0;
    RecordListener listener;
};

struct Stream {
    std::mutex mutex;
    std::vector<Registration> listeners;
    std::uint64_t lastId = 0;
};

Stream& stream()
{
    static Stream s;
    return s;
}

std::atomic<int> rootLevelValue{static_cast<int>(Level::Info)};

QString demangle(const char* mangled)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? QString::fromLatin1(out.get()) : QString::fromLatin1(mangled);
}

} // namespace

QString levelName(Level level)
{
    switch (level) {
    case Level::Fine:
        return QStringLiteral("FINE");
    case Level::Info:
        return QStringLiteral("INFO");
    case Level::Warning:
        return QStringLiteral("WARNING");
    case Level::Severe:
        return QStringLiteral("SEVERE");
    case Level::Shout:
        return QStringLiteral("SHOUT");
    }
    return QString::number(static_cast<int>(level));
}

ErrorInfo ErrorInfo::from(const std::exception& e)
{
    return ErrorInfo{QString::fromUtf8(e.what()), demangle(typeid(e).name())};
}

ErrorInfo ErrorInfo::from(std::exception_ptr e)
{
    try {
        if (e) {
            std::rethrow_exception(e);
        }
    } catch (const std::exception& ex) {
        return from(ex);
    } catch (...) {
    }
    return ErrorInfo{QStringLiteral("unknown error"), QStringLiteral("unknown")};
}

Logger Logger::get(const QString& name) { return Logger(name); }

bool Logger::isLoggable(Level level) const { return static_cast<int>(level) >= rootLevelValue.load(); }

void Logger::log(Level level, const QString& message, const std::optional<ErrorInfo>& error,
                 const std::optional<QString>& stackTrace) const
{
    if (!isLoggable(level)) {
        return;
    }
    LogRecord record{
        .level = level,
        .message = message,
        .loggerName = name_,
        .time = DateTime::nowUtc(),
        .error = error ? std::optional<QString>(error->text) : std::nullopt,
        .errorType = error ? std::optional<QString>(error->type) : std::nullopt,
        .stackTrace = stackTrace,
    };
    std::vector<Registration> listeners;
    {
        std::lock_guard lock(stream().mutex);
        listeners = stream().listeners;
    }
    for (const Registration& reg : listeners) {
        reg.listener(record);
    }
}

void setRootLevel(Level level) { rootLevelValue.store(static_cast<int>(level)); }

Level rootLevel() { return static_cast<Level>(rootLevelValue.load()); }

std::function<void()> addRecordListener(RecordListener listener)
{
    std::lock_guard lock(stream().mutex);
    const std::uint64_t id = ++stream().lastId;
    stream().listeners.push_back(Registration{id, std::move(listener)});
    return [id] {
        std::lock_guard lock(stream().mutex);
        auto& list = stream().listeners;
        std::erase_if(list, [id](const Registration& r) { return r.id == id; });
    };
}

} // namespace vsp::log
