#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "core/services/transfer/records/sender_info.h"

#include <QString>

namespace tembrel::test {

// The identity the tests' own device sends with: "Me", a desktop with fingerprint "my-fingerprint", plain HTTP on
// 54317.
inline SenderInfo testSender()
{
    SenderInfo info;
    info.alias = QStringLiteral("Me");
    info.deviceType = TemDeviceType::desktop;
    info.fingerprint = QStringLiteral("my-fingerprint");
    info.port = 54317;
    info.protocol = QStringLiteral("http");
    return info;
}

// A desktop peer answering plain HTTP on 127.0.0.1 at `port`.
inline DiscoveredDevice loopbackPeer(const QString &alias, const QString &fingerprint, quint16 port)
{
    DiscoveredDevice device;
    device.alias = alias;
    device.fingerprint = fingerprint;
    device.ip = QStringLiteral("127.0.0.1");
    device.port = port;
    device.protocol = QStringLiteral("http");
    device.deviceType = TemDeviceType::desktop;
    return device;
}

} // namespace tembrel::test
