#pragma once

// Where telemetry lines go. Each line is one complete buffer line (event type, time, resource,
// then the record's keys). Two streams: diagnostics (only while the user has opted in) and the
// copyright counter (always). The service builds the lines; a store only keeps them, so the
// file buffers with their archives and upload can replace the memory store without changing
// the service or its callers.

#include "model/Json.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace vsp {

enum class TelemetryStream { Diagnostics, Copyright };

class TelemetryEventStore {
public:
    virtual ~TelemetryEventStore() = default;
    /// Keeps one line. Must not throw: a line that cannot be kept is dropped (and logged FINE).
    virtual void append(TelemetryStream stream, const Json& line) = 0;
    /// Forgets every diagnostics line (opt-out); copyright lines stay.
    virtual void purgeDiagnostics() = 0;
    /// Whether lines are waiting to be sent.
    virtual bool hasPending(TelemetryStream stream) const = 0;
};

/// Lines in memory, at most `maxBytesPerStream` bytes of JSON text per stream, the oldest dropped
/// first. UI thread only.
class MemoryTelemetryEventStore final : public TelemetryEventStore {
public:
    static constexpr std::int64_t defaultMaxBytesPerStream = 10'485'760;

    explicit MemoryTelemetryEventStore(std::int64_t maxBytesPerStream = defaultMaxBytesPerStream)
        : maxBytes_(maxBytesPerStream)
    {
    }

    void append(TelemetryStream stream, const Json& line) override;
    void purgeDiagnostics() override;
    bool hasPending(TelemetryStream stream) const override;

    /// The kept lines, oldest first.
    const std::deque<Json>& lines(TelemetryStream stream) const;
    /// The kept lines of one stream as JSON-lines text.
    QByteArray text(TelemetryStream stream) const;

private:
    struct Buffer {
        std::deque<Json> lines;
        std::deque<std::int64_t> sizes;
        std::int64_t bytes = 0;
    };
    Buffer& buffer(TelemetryStream stream)
    {
        return stream == TelemetryStream::Copyright ? copyright_ : diagnostics_;
    }
    const Buffer& buffer(TelemetryStream stream) const
    {
        return stream == TelemetryStream::Copyright ? copyright_ : diagnostics_;
    }
    std::int64_t maxBytes_;
    Buffer diagnostics_;
    Buffer copyright_;
};

} // namespace vsp
