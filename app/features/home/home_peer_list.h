#pragma once

#include "core/engine/peer_directory.h"
#include "core/widgets/keyed_list_model.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The home screen's peer cards, one row per visible peer keyed by its peer key, in discovery's order. Roles are
// what a DeviceCard shows.
class HomePeerList : public tembrel::KeyedListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    static constexpr RoleNames kRoles{"name", "subtitle", "deviceType", "trusted", "imageData", "emoji", "colorTag"};

    explicit HomePeerList(QObject *parent = nullptr);

    // The card of one peer; no picture when it has none.
    static KeyedRow rowOf(const ShownPeer &peer);
    // "/send?target=" and the peer key percent-encoded as a URI component.
    static QString sendTargetOf(const QString &peerKey);

    // Brings the rows to `peers`.
    void show(const QList<ShownPeer> &peers);
};

} // namespace tembrel
