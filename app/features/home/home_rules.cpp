/*
 * Derives the texts of the home screen from discovery values, a text table and, for ages, the time
 * passed in. The functions keep no state; a caller asks again whenever one of its inputs changes.
 * Each optional input has a fallback text, so they can be called before discovery has reported
 * anything.
 */
#include "features/home/home_rules.h"

#include "core/services/discovery/records/ipv4_subnet.h"
#include "core/utils/formatters.h"
#include "i18n/translations.h"

#include <QStringList>

namespace tembrel::HomeRules {

QString statusText(const std::optional<DiscoveryState> &state, const Translations &texts)
{
    if (state && state->error)
        return texts.home.discovery_error(*state->error);
    // The error test comes first, so an error hides peers already found. A state without devices
    // reads the same as no state at all.
    if (state && !state->devices.isEmpty())
        return texts.home.active_nodes(state->devices.size());
    return texts.home.scanning_starting;
}

QString heroSubtitle(qsizetype peerCount, const Translations &texts)
{
    return peerCount != 0 ? texts.home.active_nodes(peerCount) : texts.home.scanning_starting;
}

QString badgeLabel(const AsyncValue<DiscoveryState> &state, const Translations &texts)
{
    const DiscoveryState *latest = state.valueOrNull();
    // A missing state or a missing scan status leaves this false, so the badge shows active until
    // a scan status says otherwise.
    const bool idle = latest && latest->httpScan && !latest->httpScan->scanning;
    return idle ? texts.home.scanning_state_idle : texts.home.scanning_state_active;
}

QString addPeerPrefill(const std::optional<QString> &localIp)
{
    if (!localIp)
        return kFallbackPrefix;
    return localIp->split(u'.').mid(0, 3).join(u'.') + u'.';
}

QList<DiagnosticRow> diagnostics(const DiscoveredDevice &peer, const std::optional<DiscoveryState> &state,
                                 const QDateTime &now, const Translations &texts)
{
    const std::optional<QString> localIp = state ? state->localIp : std::nullopt;
    const std::optional<HttpScanStatus> scan = state ? state->httpScan : std::nullopt;
    // Both sides are milliseconds since the epoch, so the time zone of `now` does not affect the
    // age.
    const auto ageOf = [&now](const Timestamp &at) {
        return std::chrono::milliseconds(now.toMSecsSinceEpoch() - at.millisecondsSinceEpoch());
    };

    QString subnet = texts.home.diagnostic_unknown;
    if (localIp)
        subnet = Ipv4::sameSlash24(*localIp, peer.ip) ? texts.common.yes : texts.common.no;

    QString reachability = texts.home.diagnostic_unknown;
    // The condition tests whether there is an answer, not what it is: a known "false" enters the
    // branch and gives unreachable, and only a missing answer stays unknown.
    if (const std::optional<bool> reachable = peer.isReachable())
        reachability = *reachable ? texts.home.diagnostic_reachable : texts.home.diagnostic_unreachable;

    QString lastScan = texts.common.time_never;
    if (scan && scan->lastScanAt)
        lastScan = relativeTime(ageOf(*scan->lastScanAt), texts, now);

    // The order here is the order of the sheet. Without a scan status the last row says idle,
    // whereas badgeLabel() says active.
    return {
        {texts.home.diagnostic_local_ip, localIp.value_or(QStringLiteral("—"))},
        {texts.home.diagnostic_peer_ip, peer.ip + u':' + QString::number(peer.port)},
        {texts.home.diagnostic_protocol, peer.protocol.toUpper()},
        {texts.home.diagnostic_same_subnet, subnet},
        {texts.home.diagnostic_reachability, reachability},
        {texts.home.diagnostic_last_seen, relativeTime(ageOf(peer.lastSeen), texts, now)},
        {texts.home.diagnostic_last_scan, lastScan},
        {texts.home.diagnostic_scan_status,
         scan && scan->scanning ? texts.home.scanning_state_active : texts.home.scanning_state_idle},
    };
}

} // namespace tembrel::HomeRules
