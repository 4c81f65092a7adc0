/*
 * Makes a six-digit PIN, compares a presented one with it, and counts failures per address to slow
 * guessing. retryAfter only reads the record and refuses nothing itself, so a caller has to ask it
 * before checking a PIN, then report the outcome through recordFailure or recordSuccess.
 */
#include "remote/ControllerPin.h"

#include <QRandomGenerator>
#include <algorithm>

namespace vsp::remote {

QString generateControllerPin()
{
    // The bound is exclusive, so 999999 is the largest value; padding turns 42 into "000042".
    const quint32 value = QRandomGenerator::system()->bounded(1'000'000u);
    return QStringLiteral("%1").arg(value, 6, 10, QLatin1Char('0'));
}

bool isValidControllerPin(const std::optional<QString>& presented, const QString& pin)
{
    const QString given = presented ? presented->trimmed() : QString();
    // Without this, an empty stored PIN would equal an empty presented one.
    if (given.isEmpty() || pin.isEmpty()) {
        return false;
    }
    // Walk the stored PIN's length every time; a length mismatch is folded into the result
    // instead of returning early.
    unsigned difference = given.size() == pin.size() ? 0u : 1u;
    for (qsizetype i = 0; i < pin.size(); ++i) {
        const char16_t expected = pin.at(i).unicode();
        const char16_t actual = i < given.size() ? given.at(i).unicode() : char16_t(0);
        difference |= unsigned(expected ^ actual);
    }
    return difference == 0;
}

PinThrottle::Clock::duration PinThrottle::retryAfter(const QString& address, Clock::time_point now) const
{
    const auto it = entries_.find(address);
    if (it == entries_.end() || it->second.blockedUntil <= now) {
        return Clock::duration::zero();
    }
    return it->second.blockedUntil - now;
}

void PinThrottle::recordFailure(const QString& address, Clock::time_point now)
{
    // Only a new address pushes one out; a known one is updated in place even when the map is
    // full.
    if (entries_.size() >= maxAddresses && !entries_.contains(address)) {
        const auto oldest =
            std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                return a.second.lastSeen < b.second.lastSeen;
            });
        entries_.erase(oldest);
    }
    Entry& entry = entries_[address];
    ++entry.failures;
    entry.lastSeen = now;
    // The count survives the end of a lockout, so the next failure locks the address again at
    // once.
    if (entry.failures >= lockoutAfter) {
        entry.blockedUntil = now + lockout;
    } else if (entry.failures >= freeAttempts) {
        // The fifth failure shifts by 0 and waits 1 s, the ninth by 4 and waits 16 s.
        const int doublings = entry.failures - freeAttempts;
        entry.blockedUntil = now + firstDelay * (1 << doublings);
    }
}

void PinThrottle::recordSuccess(const QString& address) { entries_.erase(address); }

int PinThrottle::failures(const QString& address) const
{
    const auto it = entries_.find(address);
    return it == entries_.end() ? 0 : it->second.failures;
}

} // namespace vsp::remote
