#include "features/home/home_peer_list.h"

#include "core/widgets/device_type.h"

#include <QUrl>

namespace tembrel {

HomePeerList::HomePeerList(QObject *parent)
    : KeyedListModel({"name", "subtitle", "deviceType", "trusted", "imageData", "emoji", "colorTag", "target"}, parent)
{
}

KeyedRow HomePeerList::rowOf(const DiscoveredDevice &peer, bool trusted, const QByteArray *avatar)
{
    const QString key = peer.peerKey();
    const bool known = !peer.fingerprint.isEmpty();
    // The model is shown whenever the peer sent one, even an empty one.
    const QString subtitle = peer.deviceModel ? *peer.deviceModel : peer.ip;
    const QVariant image = known && avatar ? QVariant(*avatar) : QVariant();
    return {key,
            {peer.displayName(), subtitle, static_cast<int>(deviceTypeOf(peer.deviceType)), known && trusted, image,
             peer.emoji, peer.colorTag, sendTargetOf(key)}};
}

QString HomePeerList::sendTargetOf(const QString &peerKey)
{
    return QStringLiteral("/send?target=") + QString::fromLatin1(QUrl::toPercentEncoding(peerKey));
}

void HomePeerList::show(const QList<DiscoveredDevice> &peers, const QHash<QString, bool> &trusted,
                        const QHash<QString, QByteArray> &avatars)
{
    QList<KeyedRow> rows;
    rows.reserve(peers.size());
    for (const DiscoveredDevice &peer : peers) {
        const auto avatar = avatars.constFind(peer.fingerprint);
        rows.append(
            rowOf(peer, trusted.value(peer.fingerprint, false), avatar != avatars.cend() ? &avatar.value() : nullptr));
    }
    setRows(std::move(rows));
}

} // namespace tembrel
