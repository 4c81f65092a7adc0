#include "remote/ConnectionRules.h"

#include "remote/RemoteServerWorker.h"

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
    if (served_) {
        --counts_->served;
    }
    const auto it = counts_->perAddress.find(address_);
    if (it != counts_->perAddress.end()) {
        std::erase(it->second, this);
        if (it->second.empty()) {
            counts_->perAddress.erase(it);
        }
    }
}

void ConnectionSlot::markServed()
{
    if (released_ || std::exchange(served_, true)) {
        return;
    }
    ++counts_->served;
}

// Only a connection that was never served may give way: one that is followed keeps its place
// however many want in, so a crowd can never push the congregation out, and no client that was
// pushed out can come back to push out another in turn. Among those waiting for their request,
// the address that holds the most gives one first (a device opening many is the likely flood),
// the youngest of it. Between addresses that hold as many, the one that has waited longest gives
// way: a phone sends its request as soon as it connects, a connect that sends nothing lingers.
ConnectionSlot* ConnectionCounts::placeFor() const
{
    ConnectionSlot* best = nullptr;
    std::size_t bestWaiting = 0;
    std::uint64_t bestOldest = 0;
    for (const auto& [holder, held] : perAddress) {
        std::size_t waiting = 0;
        ConnectionSlot* youngest = nullptr;
        std::uint64_t oldest = 0;
        for (ConnectionSlot* slot : held) {
            if (slot->served()) {
                continue;
            }
            ++waiting;
            if (!youngest || slot->order() > youngest->order()) {
                youngest = slot;
            }
            if (oldest == 0 || slot->order() < oldest) {
                oldest = slot->order();
            }
        }
        if (!youngest) {
            continue;
        }
        if (waiting > bestWaiting || (waiting == bestWaiting && oldest < bestOldest)) {
            best = youngest;
            bestWaiting = waiting;
            bestOldest = oldest;
        }
    }
    return best;
}

// One address may hold only its share. A newcomer waits for its request among a bounded number
// of others; when they are all taken it takes the place of one of them that was never served
// (ConnectionCounts::placeFor), never of one that was.
Admission Places::arrival(const QString& address) const
{
    const ConnectionCounts& counts = *counts_;
    const std::size_t fromAddress = counts.from(address);
    if (fromAddress >= perAddress_) {
        return Admission{.refusal = QStringLiteral("Refused a %1 from %2: it already holds %3")
                                        .arg(kind_, address)
                                        .arg(fromAddress)};
    }
    if (counts.waiting() < waiting_) {
        return Admission{.admitted = true};
    }
    if (ConnectionSlot* place = counts.placeFor()) {
        return Admission{.admitted = true, .pushOut = place};
    }
    return Admission{.refusal = QStringLiteral("Refused a %1 from %2: %3 %4 wait for their request")
                                    .arg(kind_, address)
                                    .arg(counts.waiting())
                                    .arg(kinds_),
                     .full = true};
}

// The served places are given in the order requests arrive and kept until their connection
// ends: when they are all taken the newcomer is refused, whoever holds them.
Admission Places::serve(ConnectionSlot& slot) const
{
    if (slot.served()) {
        return Admission{.admitted = true};
    }
    const ConnectionCounts& counts = *counts_;
    if (counts.served >= total_) {
        return Admission{.refusal = QStringLiteral("Refused a %1 from %2: the server serves %3 %4")
                                        .arg(kind_, slot.address())
                                        .arg(counts.served)
                                        .arg(kinds_),
                         .full = true};
    }
    slot.markServed();
    return Admission{.admitted = true};
}

ConnectionRules::ConnectionRules(const RemoteServerOptions& options)
    : connections_(options.maxConnections, options.maxConnectionsPerAddress, options.maxWaitingConnections,
                   QStringLiteral("connection"), QStringLiteral("connections"))
    // Served the moment they are taken: none ever waits.
    , plainStreams_(options.maxPlainEventStreams, options.maxPlainEventStreams, options.maxPlainEventStreams,
                    QStringLiteral("event stream without gzip"), QStringLiteral("event streams without gzip"))
    , writeTimeout_(options.writeTimeout)
{
}

std::chrono::milliseconds ConnectionRules::sweepPeriod() const
{
    return std::clamp(writeTimeout_ / 4, std::chrono::milliseconds(20), std::chrono::milliseconds(2'000));
}

} // namespace vsp::remote
