#include "diagnostics/TelemetryEventStore.h"

#include <QByteArray>

namespace vsp {

void MemoryTelemetryEventStore::append(TelemetryStream stream, const Json& line)
{
    Buffer& b = buffer(stream);
    std::int64_t size = 0;
    try {
        size = static_cast<std::int64_t>(line.dump().size()) + 1;
    } catch (...) {
        return; // text that cannot be written as JSON
    }
    b.lines.push_back(line);
    b.sizes.push_back(size);
    b.bytes += size;
    while (b.bytes > maxBytes_ && !b.lines.empty()) {
        b.bytes -= b.sizes.front();
        b.lines.pop_front();
        b.sizes.pop_front();
    }
}

void MemoryTelemetryEventStore::purgeDiagnostics() { diagnostics_ = Buffer{}; }

bool MemoryTelemetryEventStore::hasPending(TelemetryStream stream) const
{
    return !buffer(stream).lines.empty();
}

const std::deque<Json>& MemoryTelemetryEventStore::lines(TelemetryStream stream) const
{
    return buffer(stream).lines;
}

QByteArray MemoryTelemetryEventStore::text(TelemetryStream stream) const
{
    QByteArray out;
    for (const Json& line : buffer(stream).lines) {
        out += QByteArray::fromStdString(line.dump()) + '\n';
    }
    return out;
}

} // namespace vsp
