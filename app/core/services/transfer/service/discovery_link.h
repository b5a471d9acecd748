#pragma once

#include <QString>

#include <optional>

namespace tembrel {

// What the transfer service asks of discovery: the address this device is seen at, which its TLS certificate
// names, and the protocol discovery announces. Discovery itself is built after the transfer service (it lists the
// peers that register with the receive server), so the engine hands the service this link when it builds it.
class DiscoveryLink
{
public:
    virtual ~DiscoveryLink() = default;

    // The local IPv4 address; none while it is not known.
    virtual std::optional<QString> localIp() const = 0;
    // Discovery announces "https" from now on when true, "http" otherwise.
    virtual void setUseHttps(bool useHttps) = 0;
};

} // namespace tembrel
