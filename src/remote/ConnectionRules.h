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

/// Whether a write's client is still taking its bytes: started when bytes are handed to the
/// system, moved on each time the system takes more of them, finished when it took them all. A
/// client on a slow link that keeps reading is never mistaken for one that stopped.
class WriteWatch {
public:
    using Clock = std::chrono::steady_clock;

    void started(Clock::time_point now = Clock::now())
    {
        writing_ = true;
        since_ = now;
        taken_ = 0;
    }
    /// The system has now taken `taken` bytes of the current write.
    void progressed(std::size_t taken, Clock::time_point now = Clock::now())
    {
        if (taken > taken_) {
            taken_ = taken;
            since_ = now;
        }
    }
    void finished() { writing_ = false; }
    bool writing() const { return writing_; }
    /// True when a write has waited for `timeout` or longer without the client taking a byte.
    bool waitedFor(Clock::time_point now, std::chrono::milliseconds timeout) const
    {
        return writing_ && now - since_ >= timeout;
    }

private:
    Clock::time_point since_{};
    std::size_t taken_ = 0;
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
    /// Those that were served (see ConnectionSlot::markServed).
    std::size_t served = 0;
    std::map<QString, std::vector<ConnectionSlot*>> perAddress;
    std::uint64_t accepted = 0;

    std::size_t from(const QString& address) const
    {
        const auto it = perAddress.find(address);
        return it == perAddress.end() ? 0 : it->second.size();
    }
    std::size_t waiting() const { return total - served; }
    /// The connection whose place a newcomer takes when the places are full: only one that was
    /// never served, from the address that holds the most of those (of equals, the one that has
    /// waited longest), the youngest first. Null when every connection was served: a served
    /// connection is never pushed out.
    ConnectionSlot* placeFor() const;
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
    /// The connection was given a place among the served (Places::serve): from now on it is
    /// never pushed out for a newcomer.
    void markServed();
    bool served() const { return served_; }
    /// A connection that presented the PIN (a controller) is served, even beyond the places:
    /// the studio's own device is never refused or pushed out for the crowd.
    void markPaired()
    {
        paired_ = true;
        markServed();
    }
    bool paired() const { return paired_; }
    std::uint64_t order() const { return order_; }
    const QString& address() const { return address_; }

private:
    std::shared_ptr<ConnectionCounts> counts_;
    QString address_;
    std::uint64_t order_;
    std::weak_ptr<Session> owner_;
    bool paired_ = false;
    bool served_ = false;
    bool released_ = false;
};

/// What happens to a newcomer.
struct Admission {
    /// False when the newcomer is refused; otherwise it stays (after `pushOut` gave way, when set).
    bool admitted = false;
    /// The connection whose place the newcomer takes: one that was never served.
    ConnectionSlot* pushOut = nullptr;
    /// Why it is refused (for the log).
    QString refusal = {};
    /// Refused because the places are full (answered 503), not for its address's share.
    bool full = false;
};

/// Places of one kind (connections, event streams without gzip): at most so many served at once,
/// so many from one address, and so many waiting to say what they want.
///
/// A newcomer is let in to wait for its request (`arrival`), and given a place among the served
/// once the request is known (`serve`). When the waiting places are full, it takes the place of
/// one that was never served (ConnectionCounts::placeFor); when the served places are full it is
/// refused. A served connection never gives way, so however many clients want in, nobody is
/// pushed out to push out another in turn.
class Places {
public:
    /// `kind` and `kinds` name one place and several in the log ("connection", "connections").
    Places(std::size_t total, std::size_t perAddress, std::size_t waiting, QString kind, QString kinds)
        : total_(total)
        , perAddress_(perAddress)
        , waiting_(waiting)
        , kind_(std::move(kind))
        , kinds_(std::move(kinds))
    {
    }

    /// Whether a newcomer from `address` may wait for its request, and whose place it takes.
    Admission arrival(const QString& address) const;
    /// Counts a place that was given; it is given back when the slot is dropped.
    std::unique_ptr<ConnectionSlot> take(const QString& address)
    {
        return std::make_unique<ConnectionSlot>(counts_, address);
    }
    /// Gives `slot` a place among the served when one is free (or it has one); refused otherwise.
    Admission serve(ConnectionSlot& slot) const;

private:
    std::shared_ptr<ConnectionCounts> counts_ = std::make_shared<ConnectionCounts>();
    std::size_t total_;
    std::size_t perAddress_;
    std::size_t waiting_;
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

    /// How long a newcomer refused for want of a place is asked to wait before it tries again.
    static constexpr std::chrono::seconds kRetryAfter{10};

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
