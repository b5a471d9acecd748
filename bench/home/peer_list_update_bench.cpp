// Figures for one discovery update reaching the home list of a full /24: 254 peers, one of which announced a
// new alias. The list must touch that one row, well within a frame.
#include "features/home/home_peer_list.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace tembrel;

// A /24 has 256 addresses; without the network and broadcast ones, 254 are left for peers.
constexpr int kPeers = 254;
constexpr int kRounds = 500;

// Every fourth peer is trusted and has a picture.
QList<ShownPeer> fullSubnet()
{
    QList<ShownPeer> peers;
    for (int i = 1; i <= kPeers; ++i) {
        ShownPeer peer;
        // Padded to 64 hex digits, so peer 128 gets 62 zeros and then 80. Each peer's key is
        // therefore distinct and stays the same when its name changes.
        peer.fingerprint = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
        peer.key = peer.fingerprint;
        // Three padded digits make the order by name match the order by number.
        peer.name = QStringLiteral("Equipo %1").arg(i, 3, 10, QLatin1Char('0'));
        peer.subtitle = QStringLiteral("Linux");
        peer.kind = i % 3 == 0 ? DeviceType::Mobile : DeviceType::Desktop;
        peer.trusted = i % 4 == 1;
        if (peer.trusted)
            peer.avatar = QByteArray(20'000, 'x');
        peer.emoji = i % 5 == 0 ? QStringLiteral("🦊") : QString();
        peer.colorTag = QStringLiteral("0686D4");
        peers.append(peer);
    }
    return peers;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QList<ShownPeer> peers = fullSubnet();

    HomePeerList list;
    // The first fill comes before the signals are connected, so its own row changes are not
    // counted.
    list.show(peers);
    int touched = 0;
    int structural = 0;
    // Both ends of the range are included: a change of rows 3 to 5 adds 3.
    QObject::connect(&list, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &to) { touched += to.row() - from.row() + 1; });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(&list, signal, [&] { ++structural; });
    QObject::connect(&list, &QAbstractItemModel::rowsMoved, [&] { ++structural; });
    QObject::connect(&list, &QAbstractItemModel::modelReset, [&] { ++structural; });

    std::vector<double> micros;
    micros.reserve(kRounds);
    QList<ShownPeer> next = peers;
    // Round 0 sets the longer name and round 1 restores the one first shown, so each round differs
    // from what the list holds and must change exactly one row.
    for (int round = 0; round < kRounds; ++round) {
        // Peer 128 (sorted in the middle) renames itself back and forth; nothing else changes.
        next[127].name = round % 2 == 0 ? QStringLiteral("Equipo 128 (sala)") : QStringLiteral("Equipo 128");
        // Only this counter starts afresh: a structural change ends the run, so the other is still
        // 0 here.
        touched = 0;
        const auto start = std::chrono::steady_clock::now();
        list.show(next);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        if (touched != 1 || structural != 0) {
            std::printf("home_list_update_rows_touched: %d (expected 1), structural changes: %d\n", touched,
                        structural);
            return 1;
        }
    }
    std::sort(micros.begin(), micros.end());
    // With 500 sorted samples this takes index 250, and the 95th percentile below takes 500 * 95 /
    // 100 = 475.
    std::printf("home_list_update_254_peers_median: %.1f us\n", micros[micros.size() / 2]);
    std::printf("home_list_update_254_peers_p95: %.1f us\n", micros[micros.size() * 95 / 100]);
    std::printf("home_list_update_rows_touched: 1 rows\n");
    return 0;
}
