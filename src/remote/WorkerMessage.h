#pragma once

// The messages between the studio (UI thread) and the LAN server worker (its own thread).
//
// The two sides share no object: each message is a copy of plain values. `body` is a JSON map
// with the key "type" and the message's other plain keys; slide pictures travel beside it as
// byte arrays; the worker's "init" message and the start-up map carry a channel.

#include "model/Json.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace vsp::remote {

struct WorkerMessage;

/// One end of a one-way channel: posts a copy of the message to the receiver's thread. Callable
/// from any thread; posting after the receiver has ended does nothing.
using WorkerChannel = std::function<void(WorkerMessage)>;

/// Slide pictures by compiled-slide index (PNG bytes).
using SlideImages = std::map<int, QByteArray>;

struct WorkerMessage {
    /// {"type": ..., other keys}; keys not known to the receiver are ignored.
    Json body = Json::object();
    /// "slideImages" of the start-up map and of "updateState"; absent keeps the receiver's.
    std::optional<SlideImages> slideImages = std::nullopt;
    /// "sendPort" of the start-up map (the studio's end) and of "init" (the worker's end).
    WorkerChannel sendPort = {};

    /// The message's "type", empty when missing or not text.
    QString type() const;
    static WorkerMessage ofType(const char* type, Json fields = Json::object());
};

} // namespace vsp::remote
