/*
 * Covers the record kept for a peer on the network and its creation from an HTTP scan result.
 * Identity, display name and reachability are derived from stored fields on each call, so the
 * tests change one field at a time and ask again. Times are passed in as values built from kT0,
 * which lets the expiry and reachability limits be tested to the microsecond without waiting.
 * sanitized() and copyWith() return new records and leave the source as it was.
 */
#include "core/services/discovery/records/discovered_device.h"
#include "core/services/discovery/records/http_scan_result.h"

#include "tests/app/qt_printers.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tembrel::DiscoveredDevice;
using tembrel::HttpScanResult;
using tembrel::TemDeviceType;
using tembrel::Timestamp;

namespace {

// A fixed instant keeps the results independent of the real clock.
const Timestamp kT0 = Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);

// Sets neither lastReachable nor lastUnreachable, so the record starts as never probed.
DiscoveredDevice device()
{
    DiscoveredDevice d;
    d.alias = QStringLiteral("Sala");
    d.version = QStringLiteral("1.0");
    d.deviceModel = QStringLiteral("Debian");
    d.deviceType = TemDeviceType::desktop;
    d.fingerprint = QStringLiteral("fp1");
    d.port = 54317;
    d.protocol = QStringLiteral("http");
    d.lastSeen = kT0;
    d.ip = QStringLiteral("192.168.1.20");
    return d;
}

} // namespace

TEST(DiscoveredDevice, PeerKeyDisplayNameAndBaseUrl)
{
    DiscoveredDevice d = device();
    EXPECT_EQ(d.peerKey(), QStringLiteral("fp1"));
    EXPECT_EQ(d.baseUrl(), QStringLiteral("http://192.168.1.20:54317"));
    EXPECT_EQ(d.displayName(), QStringLiteral("Sala"));
    // Without a fingerprint the address becomes the key, so such a peer is identified by where it
    // is.
    d.fingerprint.clear();
    EXPECT_EQ(d.peerKey(), QStringLiteral("192.168.1.20"));

    // Control characters and spaces alone sanitize to an empty alias, which moves the display name
    // on to the model and then to the address. An empty model and an absent one both count as
    // missing.
    d.alias = QStringLiteral("\u0007 \u0001");
    d = d.sanitized();
    EXPECT_EQ(d.alias, QString());
    EXPECT_EQ(d.displayName(), QStringLiteral("Debian"));
    d.deviceModel = QString();
    EXPECT_EQ(d.displayName(), QStringLiteral("192.168.1.20"));
    d.deviceModel.reset();
    EXPECT_EQ(d.displayName(), QStringLiteral("192.168.1.20"));
}

TEST(DiscoveredDevice, ReachabilityIsThreeState)
{
    DiscoveredDevice d = device();
    // nullopt means that no probe has finished yet, which callers must not treat as false.
    EXPECT_EQ(d.isReachable(), std::nullopt);
    d.lastUnreachable = kT0;
    EXPECT_EQ(d.isReachable(), false);
    d.lastReachable = kT0;
    EXPECT_EQ(d.isReachable(), false); // equal times: not reachable
    // Success has to be strictly later than failure; one microsecond is enough.
    d.lastReachable = kT0 + 1us;
    EXPECT_EQ(d.isReachable(), true);
    d.lastUnreachable.reset();
    EXPECT_EQ(d.isReachable(), true);
}

TEST(DiscoveredDevice, ExpiresOnlyAfterStrictlyMoreThanTheAge)
{
    const DiscoveredDevice d = device();
    // An age of exactly 15 s is still alive, and one microsecond more expires it.
    EXPECT_FALSE(d.isExpired(15s, kT0 + 15s));
    EXPECT_TRUE(d.isExpired(15s, kT0 + 15s + 1us));
}

TEST(DiscoveredDevice, SanitizedBoundsEveryPeerText)
{
    DiscoveredDevice d = device();
    // Each value breaks its own limit. Long alias, model and fingerprint are cut to 64, 64 and
    // 128, while the hash with a newline and the 17-unit emoji are emptied, since a shortened one
    // would be a different value. Port 0 becomes the default.
    d.alias = QString(70, u'a');
    d.version = QStringLiteral(" 1.0\u0007 ");
    d.deviceModel = QString(80, u'm');
    d.fingerprint = QString(130, u'f');
    d.port = 0;
    d.protocol = QStringLiteral("HTTPS");
    d.avatarHash = QStringLiteral("abc\n");
    d.emoji = QString(17, u'e');
    d.colorTag = QStringLiteral("#00ff00");
    d.lastReachable = kT0;
    const DiscoveredDevice s = d.sanitized();
    EXPECT_EQ(s.alias, QString(64, u'a'));
    EXPECT_EQ(s.version, QStringLiteral("1.0"));
    EXPECT_EQ(s.deviceModel, QString(64, u'm'));
    EXPECT_EQ(s.fingerprint, QString(128, u'f'));
    EXPECT_EQ(s.port, 54317);
    EXPECT_EQ(s.protocol, QStringLiteral("https"));
    EXPECT_EQ(s.avatarHash, QString());
    EXPECT_EQ(s.emoji, QString());
    EXPECT_EQ(s.colorTag, QStringLiteral("00ff00"));
    // The address and the times aren't peer text, so they must pass through unchanged.
    EXPECT_EQ(s.ip, d.ip);
    EXPECT_EQ(s.lastSeen, d.lastSeen);
    EXPECT_EQ(s.lastReachable, d.lastReachable);
}

TEST(DiscoveredDevice, CopyWithKeepsWhatIsNotGiven)
{
    DiscoveredDevice d = device();
    d.lastReachable = kT0;
    d.emoji = QStringLiteral("🦊");
    // Fields left out of the initializer keep their old values: lastReachable stays kT0 although
    // lastUnreachable is now one second later.
    const DiscoveredDevice c = d.copyWith({.lastSeen = kT0 + 5s, .lastUnreachable = kT0 + 1s});
    EXPECT_EQ(c.lastSeen, kT0 + 5s);
    EXPECT_EQ(c.lastReachable, kT0);
    EXPECT_EQ(c.lastUnreachable, kT0 + 1s);
    EXPECT_EQ(c.emoji, d.emoji);
    EXPECT_EQ(c.alias, d.alias);
    EXPECT_EQ(d.copyWith({.colorTag = QString()}).colorTag, QString());
}

TEST(HttpScanResult, BecomesAFreshlySeenUnprobedDevice)
{
    // The scan result holds no times. The caller passes the moment it was seen, and both probe
    // times stay unset, so reachability is unknown even though the peer has just answered.
    HttpScanResult r;
    r.ip = QStringLiteral("10.0.0.7");
    r.port = 54317;
    r.fingerprint = QStringLiteral("fp7");
    r.alias = QStringLiteral("Cocina");
    r.deviceModel = QStringLiteral("Unknown");
    r.deviceType = TemDeviceType::mobile;
    r.protocol = QStringLiteral("https");
    r.version = QStringLiteral("1.0");
    r.download = true;
    r.emoji = QStringLiteral("🍳");
    const DiscoveredDevice d = r.toDiscoveredDevice(kT0);
    EXPECT_EQ(d.ip, r.ip);
    EXPECT_EQ(d.fingerprint, r.fingerprint);
    EXPECT_EQ(d.deviceModel, QStringLiteral("Unknown"));
    EXPECT_EQ(d.deviceType, TemDeviceType::mobile);
    EXPECT_TRUE(d.download);
    EXPECT_EQ(d.emoji, r.emoji);
    EXPECT_EQ(d.lastSeen, kT0);
    EXPECT_EQ(d.isReachable(), std::nullopt);
    EXPECT_EQ(d.baseUrl(), QStringLiteral("https://10.0.0.7:54317"));
}
