#include "remote/ConnectionRules.h"

#include <algorithm>

namespace vsp::remote {

ConnectionSlot::ConnectionSlot(std::shared_ptr<ConnectionCounts> counts, QString address)
    : counts_(std::move(counts))
    , address_(std::move(address))
    , order_(++counts_->accepted)
{
    ++counts_->total;
    counts_->perAddress[address_].push_back(this);
}

void ConnectionSlot::release()
{
    if (std::exchange(released_, true)) {
        return;
    }
    --counts_->total;
    const auto it = counts_->perAddress.find(address_);
    if (it != counts_->perAddress.end()) {
        std::erase(it->second, this);
        if (it->second.empty()) {
            counts_->perAddress.erase(it);
        }
    }
}

ConnectionSlot* ConnectionCounts::placeFor(const QString& address) const
{
    const std::size_t newcomer = from(address);
    ConnectionSlot* best = nullptr;
    std::size_t bestHeld = 0;
    for (const auto& [holder, held] : perAddress) {
        // Taking one away must leave the holder at least as many as the newcomer then has.
        if (holder == address || held.size() < newcomer + 2 || held.size() < bestHeld) {
            continue;
        }
        const auto oldest = std::find_if(held.begin(), held.end(),
                                         [](const ConnectionSlot* slot) { return !slot->paired(); });
        if (oldest == held.end()) {
            continue;
        }
        if (held.size() > bestHeld || (*oldest)->order() < best->order()) {
            best = *oldest;
            bestHeld = held.size();
        }
    }
    return best;
}

// One address may hold only its share; at the total cap, a newcomer from an address that holds
// fewer takes the place of the oldest connection without a PIN of the address holding the most.
// The one that holds the most is the one most likely to flood, and its oldest connection the one
// its owner is least likely to miss (a phone that reconnects drops its old stream itself), so
// every address keeps getting in however many others are taken up, and paired controllers stay.
Admission ConnectionRules::admission(const QString& address) const
{
    const ConnectionCounts& counts = *counts_;
    const std::size_t fromAddress = counts.from(address);
    if (fromAddress >= maxPerAddress_) {
        return Admission{.refusal = QStringLiteral("Refused a connection from %1: it already holds %2")
                                        .arg(address)
                                        .arg(fromAddress)};
    }
    if (counts.total < maxConnections_) {
        return Admission{.admitted = true};
    }
    ConnectionSlot* place = counts.placeFor(address);
    if (!place) {
        return Admission{.refusal =
                             QStringLiteral("Refused a connection from %1: the server holds %2 connections")
                                 .arg(address)
                                 .arg(counts.total)};
    }
    return Admission{.admitted = true, .pushOut = place};
}

std::chrono::milliseconds ConnectionRules::sweepPeriod() const
{
    return std::clamp(writeTimeout_ / 4, std::chrono::milliseconds(20), std::chrono::milliseconds(2'000));
}

} // namespace vsp::remote
