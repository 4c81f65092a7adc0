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
    if (best || newcomer > 0) {
        return best;
    }
    // Every address with a connection to spare holds one: an address that holds nothing still
    // gets in, in the place of the oldest connection that never identified (a stream or request
    // nobody looks at), else of the oldest phone.
    const auto before = [](const ConnectionSlot* a, const ConnectionSlot* b) {
        return a->identified() != b->identified() ? !a->identified() : a->order() < b->order();
    };
    for (const auto& [holder, held] : perAddress) {
        for (ConnectionSlot* slot : held) {
            if (!slot->paired() && (!best || before(slot, best))) {
                best = slot;
            }
        }
    }
    return best;
}

// One address may hold only its share. When all places are taken, a newcomer from an address
// that holds fewer takes the place of the oldest one without a PIN of the address holding the
// most: the one that holds the most is the one most likely to flood, and its oldest connection
// the one its owner is least likely to miss (a phone that reconnects drops its old stream
// itself). When every address holds one, a newcomer from an address that holds nothing takes the
// place of the oldest connection that never identified. Either way the newcomer is then the
// newest, the last to give way again, so places do not swap back and forth; every address keeps
// getting in however many others are taken up, and paired controllers stay.
Admission Places::admission(const QString& address) const
{
    const ConnectionCounts& counts = *counts_;
    const std::size_t fromAddress = counts.from(address);
    if (fromAddress >= perAddress_) {
        return Admission{.refusal = QStringLiteral("Refused a %1 from %2: it already holds %3")
                                        .arg(kind_, address)
                                        .arg(fromAddress)};
    }
    if (counts.total < total_) {
        return Admission{.admitted = true};
    }
    ConnectionSlot* place = counts.placeFor(address);
    if (!place) {
        return Admission{.refusal = QStringLiteral("Refused a %1 from %2: the server holds %3 %4")
                                        .arg(kind_, address)
                                        .arg(counts.total)
                                        .arg(kinds_)};
    }
    return Admission{.admitted = true, .pushOut = place};
}

ConnectionRules::ConnectionRules(const RemoteServerOptions& options)
    : connections_(options.maxConnections, options.maxConnectionsPerAddress, QStringLiteral("connection"),
                   QStringLiteral("connections"))
    , plainStreams_(options.maxPlainEventStreams, options.maxPlainEventStreams,
                    QStringLiteral("event stream without gzip"), QStringLiteral("event streams without gzip"))
    , writeTimeout_(options.writeTimeout)
{
}

std::chrono::milliseconds ConnectionRules::sweepPeriod() const
{
    return std::clamp(writeTimeout_ / 4, std::chrono::milliseconds(20), std::chrono::milliseconds(2'000));
}

} // namespace vsp::remote
