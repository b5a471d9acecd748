/*
 * Maps the shown peers to keyed rows and passes the whole list to the base model on each call, in
 * the order given. It also builds the route that opens the send page for one peer.
 */
#include "features/home/home_peer_list.h"

#include <QUrl>

namespace tembrel {

HomePeerList::HomePeerList(QObject *parent) : KeyedListModel(kRoles.list(), parent)
{
}

KeyedRow HomePeerList::rowOf(const ShownPeer &peer)
{
    // A peer without a picture gets an invalid QVariant, which sets it apart from one holding
    // bytes.
    const QVariant image = peer.avatar.isEmpty() ? QVariant() : QVariant(peer.avatar);
    // The values are matched to roles by position, so their order must stay that of kRoles.
    return {peer.key,
            {peer.name, peer.subtitle, static_cast<int>(peer.kind), peer.trusted, image, peer.emoji, peer.colorTag}};
}

QString HomePeerList::sendTargetOf(const QString &peerKey)
{
    return QStringLiteral("/send?target=") + QString::fromLatin1(QUrl::toPercentEncoding(peerKey));
}

void HomePeerList::show(const QList<ShownPeer> &peers)
{
    QList<KeyedRow> rows;
    rows.reserve(peers.size());
    for (const ShownPeer &peer : peers)
        rows.append(rowOf(peer));
    setRows(std::move(rows));
}

} // namespace tembrel
