#pragma once

// The controller PIN: how it is made, how a presented one is checked, and how guessing it is
// slowed down. Plain functions and one small value-owning class; no I/O.

#include <QString>
#include <chrono>
#include <map>
#include <optional>

namespace vsp::remote {

/// Six decimal digits, drawn uniformly from 000000 to 999999 by the system's secure generator.
QString generateControllerPin();

/// True when `presented` (trimmed; none counts as empty) is not empty and equals `pin`. The
/// comparison walks the whole text whatever it finds, so its time does not tell how much matched.
bool isValidControllerPin(const std::optional<QString>& presented, const QString& pin);

/// Failed PIN attempts per client address. After `freeAttempts` failures every further failure
/// doubles a waiting time (1 s, 2 s, 4 s, ...); from `lockoutAfter` failures on, the address is
/// locked out for `lockout`. While an address waits, its attempts are refused without looking at
/// the PIN (a right one included). A right PIN clears the address's record.
///
/// Belongs to the server worker's thread; no locks.
class PinThrottle {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int freeAttempts = 5;
    static constexpr int lockoutAfter = 10;
    static constexpr std::chrono::seconds firstDelay{1};
    static constexpr std::chrono::seconds lockout{15 * 60};
    /// Addresses remembered at most; the oldest are forgotten first.
    static constexpr std::size_t maxAddresses = 4096;

    /// How long `address` must still wait before its next attempt counts; zero when it may try.
    Clock::duration retryAfter(const QString& address, Clock::time_point now = Clock::now()) const;
    void recordFailure(const QString& address, Clock::time_point now = Clock::now());
    void recordSuccess(const QString& address);
    int failures(const QString& address) const;

private:
    struct Entry {
        int failures = 0;
        Clock::time_point blockedUntil{};
        Clock::time_point lastSeen{};
    };
    std::map<QString, Entry> entries_;
};

} // namespace vsp::remote
