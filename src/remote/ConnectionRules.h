#pragma once

// Who gets a place on the LAN server, who is pushed out for a newcomer, which event streams are
// served, and how long a connection may leave what it is sent unread. Used on the worker's thread
// only; nothing is locked.

#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vsp::remote {

struct RemoteServerOptions;

/// When a write waits for its client: started when bytes are handed to the system, finished when
/// the system took them all.
class WriteWatch {
public:
    using Clock = std::chrono::steady_clock;

    void started(Clock::time_point now = Clock::now())
    {
        writing_ = true;
        since_ = now;
    }
    void finished() { writing_ = false; }
    bool writing() const { return writing_; }
    /// True when a write has waited for the client for `timeout` or longer.
    bool waitedFor(Clock::time_point now, std::chrono::milliseconds timeout) const
    {
        return writing_ && now - since_ >= timeout;
    }

private:
    Clock::time_point since_{};
    bool writing_ = false;
};

/// Every open connection of the worker, so that the stop and the rules here can close it.
class Session {
public:
    virtual ~Session() = default;
    virtual void forceClose() = 0;
    virtual bool isOpen() const = 0;
    /// The write that may be waiting for the client.
    virtual const WriteWatch& writes() const = 0;
};

class ConnectionSlot;

/// Open connections, all together and per client address, in the order they were accepted.
struct ConnectionCounts {
    std::size_t total = 0;
    std::map<QString, std::vector<ConnectionSlot*>> perAddress;
    std::uint64_t accepted = 0;

    std::size_t from(const QString& address) const
    {
        const auto it = perAddress.find(address);
        return it == perAddress.end() ? 0 : it->second.size();
    }
    /// The connection a newcomer from `address` takes the place of when the server is full (see
    /// ConnectionRules::admission). Null when none may be pushed out.
    ConnectionSlot* placeFor(const QString& address) const;
};

/// Counts one open connection against the caps; released when the session that holds it ends, or
/// earlier when the connection is pushed out for a newcomer.
class ConnectionSlot {
public:
    ConnectionSlot(std::shared_ptr<ConnectionCounts> counts, QString address);
    ~ConnectionSlot() { release(); }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

    void release();
    /// The session that holds the slot now (the request's, then its stream's or WebSocket's).
    void setOwner(std::weak_ptr<Session> owner) { owner_ = std::move(owner); }
    std::shared_ptr<Session> owner() const { return owner_.lock(); }
    /// A connection that presented the PIN (a controller) is never pushed out for a newcomer.
    void markPaired() { paired_ = true; }
    bool paired() const { return paired_; }
    /// A WebSocket client that said who it is: a phone whose owner sees the remote.
    void markIdentified() { identified_ = true; }
    bool identified() const { return identified_; }
    std::uint64_t order() const { return order_; }
    const QString& address() const { return address_; }

private:
    std::shared_ptr<ConnectionCounts> counts_;
    QString address_;
    std::uint64_t order_;
    std::weak_ptr<Session> owner_;
    bool paired_ = false;
    bool identified_ = false;
    bool released_ = false;
};

/// What happens to a connection that has just been accepted.
struct Admission {
    /// False when the newcomer is refused; otherwise it stays (after `pushOut` gave way, when set).
    bool admitted = false;
    /// The connection whose place the newcomer takes, when the server is full.
    ConnectionSlot* pushOut = nullptr;
    /// Why it is refused (for the log).
    QString refusal = {};
};

/// Places of one kind (connections, event streams without gzip): at most so many at once, and so
/// many from one address.
class Places {
public:
    /// `kind` and `kinds` name one place and several in the log ("connection", "connections").
    Places(std::size_t total, std::size_t perAddress, QString kind, QString kinds)
        : total_(total)
        , perAddress_(perAddress)
        , kind_(std::move(kind))
        , kinds_(std::move(kinds))
    {
    }

    /// Whether a newcomer from `address` gets a place, and whose place it takes.
    Admission admission(const QString& address) const;
    /// Counts a place that was given; it is given back when the slot is dropped.
    std::unique_ptr<ConnectionSlot> take(const QString& address)
    {
        return std::make_unique<ConnectionSlot>(counts_, address);
    }

private:
    std::shared_ptr<ConnectionCounts> counts_ = std::make_shared<ConnectionCounts>();
    std::size_t total_;
    std::size_t perAddress_;
    QString kind_;
    QString kinds_;
};

/// The places of the server and the deadline of every write.
class ConnectionRules {
public:
    explicit ConnectionRules(const RemoteServerOptions& options);

    /// Every open connection, event streams and unfinished requests included.
    Places& connections() { return connections_; }
    /// Event streams that do not accept gzip: each costs every slide change the whole snapshot,
    /// some thirty times what a gzip stream costs, so only a few are served at once.
    Places& plainStreams() { return plainStreams_; }

    /// True when a connection's write has waited for its client for the write time-out.
    bool stalled(const Session& session, WriteWatch::Clock::time_point now) const
    {
        return session.isOpen() && session.writes().waitedFor(now, writeTimeout_);
    }
    /// How often the stall sweep runs: a stalled connection is closed within a quarter of the
    /// write time-out after it stalled (at most 2 s later).
    std::chrono::milliseconds sweepPeriod() const;

private:
    Places connections_;
    Places plainStreams_;
    std::chrono::milliseconds writeTimeout_;
};

} // namespace vsp::remote
