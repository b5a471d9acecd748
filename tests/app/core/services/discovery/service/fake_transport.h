/*
 * Replaces the network side of discovery with plain records that a test reads and sets. Outgoing
 * calls are noted in public fields and nothing is sent, while deliver() feeds datagrams into the
 * stream that incoming() hands out. The stored announcement links both directions, since its
 * fingerprint decides which deliveries are dropped as the device's own.
 */
#pragma once

#include "core/services/discovery/native/discovery_transport.h"
#include "platform/errors/state_error.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace tembrel::test {

// The transport as the service sees it: what it was asked to send, and datagrams the test delivers.
class FakeTransport final : public DiscoveryTransport
{
public:
    QCoro::Task<> start(AnnounceMessage announce) override
    {
        ++starts;
        current = std::move(announce);
        // Checked after the call is counted and the announcement stored, so a failed start leaves
        // both behind. The failure stays set, and later starts throw too until the test clears it.
        if (startFailure)
            throw StateError(*startFailure);
        co_return;
    }
    QCoro::Task<> stop() override
    {
        stopped = true;
        m_incoming.close();
        co_return;
    }
    EventStream<IncomingAnnounce> incoming() const override { return m_incoming.stream(); }
    void broadcast(AnnounceMessage announce) override { broadcasts.push_back(std::move(announce)); }
    void burstBroadcast(int count, std::chrono::milliseconds interval) override
    {
        bursts.emplace_back(count, interval);
    }
    QCoro::Task<bool> refreshNetwork(bool force, AnnounceMessage announce) override
    {
        refreshes.push_back(force);
        current = std::move(announce);
        if (!nextAddress)
            co_return false;
        // The pending address is used up by one call. With .20 current and .21 pending, this call
        // returns true and the next one false; a pending address equal to the current one also
        // gives false.
        const bool changed = nextAddress != address;
        address = std::exchange(nextAddress, std::nullopt);
        co_return changed;
    }
    std::optional<QString> localIp() const override { return address; }
    QStringList usableAddresses() const override { return address ? QStringList{*address} : QStringList(); }
    const std::optional<AnnounceMessage> &currentAnnounce() const override { return current; }
    void setCurrentAnnounce(AnnounceMessage announce) override { current = std::move(announce); }

    // As the real transport: this device's own datagrams are dropped.
    void deliver(const AnnounceMessage &message, const QString &sourceIp)
    {
        // Without a current announcement, or with an empty fingerprint in it, there is nothing to
        // compare and the message goes through.
        if (current && !current->fingerprint.isEmpty() && message.fingerprint == current->fingerprint)
            return;
        m_incoming.add({message, sourceIp});
    }

    // Picks the broadcasts whose announce flag is false, in the order they were sent.
    std::vector<AnnounceMessage> answers() const
    {
        std::vector<AnnounceMessage> found;
        std::copy_if(broadcasts.begin(), broadcasts.end(), std::back_inserter(found),
                     [](const AnnounceMessage &m) { return !m.announce; });
        return found;
    }

    std::optional<QString> address = QStringLiteral("192.168.1.20");
    std::optional<QString> nextAddress;
    std::optional<QString> startFailure;
    int starts = 0;
    bool stopped = false;
    std::optional<AnnounceMessage> current;
    std::vector<AnnounceMessage> broadcasts;
    std::vector<std::pair<int, std::chrono::milliseconds>> bursts;
    std::vector<bool> refreshes;

private:
    BroadcastStream<IncomingAnnounce> m_incoming;
};

} // namespace tembrel::test
