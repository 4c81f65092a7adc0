/*
 * Turns the current snapshot into the text, WebSocket message and event-stream event that clients
 * receive, and hands the shared bytes to each connection. set() drops the prepared forms;
 * prepared() builds the plain ones together on first demand, while the gzip forms are added when
 * first asked for. prepare() runs the same getters ahead of time, so send() finds their results
 * cached unless set() came between.
 */
#include "remote/SnapshotFanOut.h"

#include "remote/EventStreamText.h"
#include "remote/RemoteSessions.h"

#include <algorithm>
#include <utility>

namespace vsp::remote {

std::vector<std::shared_ptr<EventStreamSession>>
writeToEach(const std::vector<std::shared_ptr<EventStreamSession>>& streams, const SharedText& plain,
            const SharedText& gzip)
{
    std::vector<std::shared_ptr<EventStreamSession>> failed;
    for (const auto& stream : streams) {
        if (!stream->write(stream->gzip() ? gzip : plain)) {
            failed.push_back(stream);
        }
    }
    return failed;
}

bool anyGzip(const std::vector<std::shared_ptr<EventStreamSession>>& streams)
{
    return std::any_of(streams.begin(), streams.end(), [](const auto& stream) { return stream->gzip(); });
}

void SnapshotFanOut::set(std::optional<Json> snapshot)
{
    snapshot_ = std::move(snapshot);
    // Without this the getters would go on returning the old snapshot's bytes.
    prepared_.reset();
}

SnapshotFanOut::Prepared& SnapshotFanOut::prepared()
{
    if (!prepared_) {
        std::string payload = snapshot_ ? writer_(*snapshot_) : std::string("null");
        auto frame =
            std::make_shared<const WebSocketText>(R"({"type":"state_sync","payload":)" + payload + "}");
        // The payload fits one data line because compact JSON escapes line breaks inside strings;
        // the blank line ends the event.
        auto event = std::make_shared<const std::string>("event: state\ndata: " + payload + "\n\n");
        // The payload is moved last, after the frame and the event have copied it.
        prepared_ = Prepared{.text = std::make_shared<const std::string>(std::move(payload)),
                             .frame = std::move(frame),
                             .event = std::move(event)};
    }
    return *prepared_;
}

const SharedText& SnapshotFanOut::text() { return prepared().text; }

const SharedText& SnapshotFanOut::gzipText()
{
    Prepared& ready = prepared();
    // The flag is set before trying, so a failed or disabled compression (level 0 or less) is not
    // repeated for this snapshot and null stays the answer.
    if (!std::exchange(ready.gzipTextTried, true) && deflateLevel_ > 0) {
        std::string packed = gzipWhole(*ready.text, deflateLevel_);
        if (!packed.empty()) {
            ready.gzipText = std::make_shared<const std::string>(std::move(packed));
        }
    }
    return ready.gzipText;
}

const std::shared_ptr<const WebSocketText>& SnapshotFanOut::frame() { return prepared().frame; }

const SharedText& SnapshotFanOut::event() { return prepared().event; }

const SharedText& SnapshotFanOut::gzipEvent()
{
    Prepared& ready = prepared();
    if (!ready.gzipEvent) {
        ready.gzipEvent = std::make_shared<const std::string>(gzipEventPiece(*ready.event, deflateLevel_));
    }
    return ready.gzipEvent;
}

void SnapshotFanOut::prepare(const std::vector<std::shared_ptr<WebSocketSession>>& sockets,
                             const std::vector<std::shared_ptr<EventStreamSession>>& streams)
{
    const WebSocketText& message = *frame();
    for (const auto& socket : sockets) {
        socket->prepare(message);
    }
    if (anyGzip(streams)) {
        gzipEvent();
    }
}

std::vector<std::shared_ptr<EventStreamSession>>
SnapshotFanOut::send(const std::vector<std::shared_ptr<WebSocketSession>>& sockets,
                     const std::vector<std::shared_ptr<EventStreamSession>>& streams)
{
    if (!snapshot_) {
        return {};
    }
    const std::shared_ptr<const WebSocketText> message = frame();
    const SharedText plain = event();
    // Null is passed on only when no stream asked for gzip, so writeToEach does not pick it.
    const SharedText gzip = anyGzip(streams) ? gzipEvent() : SharedText();
    for (const auto& socket : sockets) {
        socket->send(message);
    }
    return writeToEach(streams, plain, gzip);
}

} // namespace vsp::remote
