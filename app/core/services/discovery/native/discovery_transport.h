#pragma once

#include "core/services/discovery/records/announce_message.h"
#include "platform/async/broadcast_stream.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tembrel {

// One discovery datagram from another device, with its source address in dotted IPv4 form.
struct IncomingAnnounce
{
    AnnounceMessage message;
    QString sourceIp;
};

// Carries discovery datagrams over the local link: listens on the group, announces this device on a schedule
// and in bursts, and notices when the machine's interfaces change. Knows nothing of the peer table. Once
// stopped it stays stopped. Event-loop thread only.
class DiscoveryTransport
{
public:
    virtual ~DiscoveryTransport() = default;

    // Stores the announcement, binds the listeners and starts the schedule. Throws StateError when no
    // listener can be bound on any usable interface.
    virtual QCoro::Task<> start(AnnounceMessage announce) = 0;
    // Ends the schedule, closes every socket and the incoming stream, for good.
    virtual QCoro::Task<> stop() = 0;
    // Every datagram from another device: one that carries the fingerprint of the current announcement is this
    // device's own and never published. Nothing is replayed to later subscribers.
    virtual EventStream<IncomingAnnounce> incoming() const = 0;
    // Sends once on every usable interface, in a later turn; leaves the current announcement alone.
    virtual void broadcast(AnnounceMessage announce) = 0;
    // Sends the current announcement `count` times, the first one `interval` after the call; replaces a
    // running burst.
    virtual void burstBroadcast(int count, std::chrono::milliseconds interval) = 0;
    // Stores the announcement, re-examines the interfaces and rebinds when they changed (always when
    // `force`). True when the local address changed. Throws StateError when rebinding fails.
    virtual QCoro::Task<bool> refreshNetwork(bool force, AnnounceMessage announce) = 0;
    // This device's IPv4 address on the preferred interface, as last resolved.
    virtual std::optional<QString> localIp() const = 0;
    // Every usable IPv4 address of every real interface, as last listed.
    virtual QStringList usableAddresses() const = 0;
    // What the schedule and the bursts send; the owner replaces it when the identity or the protocol changes.
    virtual const std::optional<AnnounceMessage> &currentAnnounce() const = 0;
    virtual void setCurrentAnnounce(AnnounceMessage announce) = 0;
};

std::unique_ptr<DiscoveryTransport> createPlatformTransport();

} // namespace tembrel
