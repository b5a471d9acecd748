#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tembrel {

// The receive server's copy of this device's identity, served by the info and avatar routes. Replaced whole on
// every identity change.
struct LocalDeviceInfoSnapshot
{
    QString alias;
    QString fingerprint;
    std::optional<QString> deviceModel;
    QString deviceType = QStringLiteral("desktop");
    QString avatarHash;
    std::optional<QByteArray> avatar; // PNG
    QString emoji;
    QString colorTag;

    friend bool operator==(const LocalDeviceInfoSnapshot &, const LocalDeviceInfoSnapshot &) = default;
};

} // namespace tembrel
