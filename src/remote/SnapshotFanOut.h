#pragma once

// The snapshot as every client receives it, written out and encoded once per snapshot and shared
// by every connection that sends it, and the fan-out that hands those shared bytes to each client.

#include "model/Json.h"
#include "remote/SharedBody.h"
#include "remote/SnapshotText.h"
#include "remote/WebSocketText.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vsp::remote {

class WebSocketSession;
class EventStreamSession;

/// Writes `plain` to every stream, or `gzip` to those that asked for gzip. Returns the streams
/// that could not take it (closed, or too far behind).
std::vector<std::shared_ptr<EventStreamSession>>
writeToEach(const std::vector<std::shared_ptr<EventStreamSession>>& streams, const SharedText& plain,
            const SharedText& gzip);

/// The worker's current snapshot and the forms it is sent in, each made on first use after a
/// change. Used on the worker's thread only.
class SnapshotFanOut {
public:
    explicit SnapshotFanOut(int deflateLevel)
        : deflateLevel_(deflateLevel)
    {
    }

    /// Replaces the snapshot (none: the worker holds none). Connections still sending the old
    /// one keep its bytes until they are done.
    void set(std::optional<Json> snapshot);
    bool has() const { return snapshot_.has_value(); }

    /// The snapshot's JSON text ("null" when there is none).
    const SharedText& text();
    /// `text` gzipped, for the state answers of clients that accept gzip; null when it cannot
    /// be compressed.
    const SharedText& gzipText();
    /// The "state_sync" message of the WebSockets.
    const std::shared_ptr<const WebSocketText>& frame();
    /// The "state" event of the event streams.
    const SharedText& event();
    /// `event` for gzip event streams.
    const SharedText& gzipEvent();

    /// Writes out and compresses now what these clients will be sent, so that the fan-out
    /// itself only sends.
    void prepare(const std::vector<std::shared_ptr<WebSocketSession>>& sockets,
                 const std::vector<std::shared_ptr<EventStreamSession>>& streams);
    /// Sends the snapshot to every client, encoded once for all of them whatever their number.
    /// Returns the streams that could not take it.
    std::vector<std::shared_ptr<EventStreamSession>>
    send(const std::vector<std::shared_ptr<WebSocketSession>>& sockets,
         const std::vector<std::shared_ptr<EventStreamSession>>& streams);

private:
    struct Prepared {
        SharedText text;
        std::shared_ptr<const WebSocketText> frame;
        SharedText event;
        SharedText gzipEvent = {};
        SharedText gzipText = {};
        bool gzipTextTried = false;
    };
    Prepared& prepared();

    int deflateLevel_;
    std::optional<Json> snapshot_;
    SnapshotText writer_;
    std::optional<Prepared> prepared_;
};

/// True when one of the streams asked for gzip.
bool anyGzip(const std::vector<std::shared_ptr<EventStreamSession>>& streams);

} // namespace vsp::remote
