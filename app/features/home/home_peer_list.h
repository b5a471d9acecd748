#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "core/widgets/keyed_list_model.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The home screen's peer cards, one row per visible peer keyed by its peer key, in discovery's order. Roles are
// what a DeviceCard shows, plus the location its tap opens.
class HomePeerList : public tembrel::KeyedListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { Name = kFirstValueRole, Subtitle, DeviceKind, Trusted, ImageData, Emoji, ColorTag, Target };

    explicit HomePeerList(QObject *parent = nullptr);

    // The card of one peer. An empty fingerprint is never trusted and has no picture; `avatar` is null when
    // the peer has none.
    static KeyedRow rowOf(const DiscoveredDevice &peer, bool trusted, const QByteArray *avatar);
    // "/send?target=" and the peer key percent-encoded as a URI component.
    static QString sendTargetOf(const QString &peerKey);

    // Brings the rows to `peers`; `trusted` and `avatars` are by fingerprint.
    void show(const QList<DiscoveredDevice> &peers, const QHash<QString, bool> &trusted,
              const QHash<QString, QByteArray> &avatars);
};

} // namespace tembrel
