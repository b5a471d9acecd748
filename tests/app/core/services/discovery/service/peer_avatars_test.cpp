/*
 * Checks how peer pictures are fetched, kept, refused and evicted, using one fake HTTP server that
 * stands for many peers. A test offers lists of devices with setPeers(), and the notifier fetches
 * the avatar for a fingerprint and hash it has no picture of. The count of requests at the server
 * shows whether a fetch took place, and state() shows which pictures were kept. Back-off time
 * comes from a clock the test sets by hand, while the fetches themselves run in real time.
 */
#include "core/services/discovery/service/peer_avatars_notifier.h"
#include "tests/app/core/services/discovery/service/fake_instance.h"
#include "tests/support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::FakeInstance;

// The eight-byte PNG signature and 100 filler bytes, 108 in all. It is no picture that could be
// decoded, but the notifier judges by the leading bytes.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'p');

// Devices made for one instance share its address and port and differ by fingerprint, so a single
// server can play a whole list of peers. An empty hash stands for a peer without a picture.
DiscoveredDevice peerAt(const FakeInstance &instance, const QString &fingerprint, const QString &hash)
{
    DiscoveredDevice device;
    device.alias = fingerprint;
    device.fingerprint = fingerprint;
    device.ip = instance.serverAddress().toString();
    device.port = instance.serverPort();
    device.protocol = QStringLiteral("http");
    device.avatarHash = hash;
    return device;
}

struct PeerAvatars : ::testing::Test
{
    // The notifier's clock reads this field through the fixture, so a test crosses the back-off by
    // assigning to it. It is declared before the notifier so that it is set before anything can
    // read it.
    Timestamp now = Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    PeerAvatarsNotifier avatars{{30s, [this] { return now; }}};
    FakeInstance peer{QStringLiteral("127.0.0.3"), 0};

    // Waits until the instance has seen `count` requests and the notifier has dealt with the last one.
    void waitForRequests(std::size_t count)
    {
        // A failed assertion here ends this helper only; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.requests.size() >= count; }, 3000));
        // The instance counts a request before it answers, so the reply still needs time to reach
        // the notifier.
        test::spin(300ms);
    }

    // Offers the list again until the instance sees request number `count` (a fetch still finishing is skipped).
    void offerUntilRequest(const QList<DiscoveredDevice> &peers, std::size_t count)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Checked before the list is offered, so nothing more is offered once the awaited
                // request is in.
                if (peer.requests.size() >= count)
                    return true;
                avatars.setPeers(peers);
                return false;
            },
            3000));
        test::spin(300ms);
    }
};

TEST_F(PeerAvatars, FetchesOncePerHashAndDropsThePictureWhenTheHashGoesEmpty)
{
    peer.answers[QStringLiteral("http")] = {200, kPng};
    // The same list is offered again below. The unchanged hash must not cause a second request, as
    // the picture is already held.
    avatars.setPeers({peerAt(peer, QStringLiteral("fp-b"), QStringLiteral("h1"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return avatars.state().contains(QStringLiteral("fp-b")); }, 3000));
    EXPECT_EQ(avatars.state().value(QStringLiteral("fp-b")), kPng);
    EXPECT_TRUE(peer.requests.front().head.startsWith("GET /api/tembrel/v1/avatar HTTP/1.1"));

    avatars.setPeers({peerAt(peer, QStringLiteral("fp-b"), QStringLiteral("h1"))});
    test::spin(100ms);
    EXPECT_EQ(peer.requests.size(), 1u) << "same hash, no new fetch";

    // A new hash that fails keeps the old picture.
    peer.answers[QStringLiteral("http")] = {404, {}};
    avatars.setPeers({peerAt(peer, QStringLiteral("fp-b"), QStringLiteral("h2"))});
    waitForRequests(2);
    EXPECT_EQ(avatars.state().value(QStringLiteral("fp-b")), kPng);

    avatars.setPeers({peerAt(peer, QStringLiteral("fp-b"), QString())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return avatars.state().isEmpty(); }, 2000));
}

TEST_F(PeerAvatars, ASlowFetchOfAnOlderHashKeepsNothing)
{
    const QByteArray older = kPng + QByteArrayLiteral("older");
    const QByteArray newer = kPng + QByteArrayLiteral("newer");
    // The first round replaces h1 by a newer hash, the second by none. Each uses its own
    // fingerprint, so the picture kept from the first round cannot affect the second.
    for (const QString &latest : {QStringLiteral("h2"), QString()}) {
        SCOPED_TRACE(latest.isEmpty() ? "then no picture" : "then a newer picture");
        const QString fingerprint = QStringLiteral("fp-") + (latest.isEmpty() ? u'e' : u'n');
        // Index of the older request in this round: 0 at first, then 2, because the first round
        // makes two requests.
        const std::size_t before = peer.requests.size();
        peer.answers[QStringLiteral("http")] = {200, older, 800ms};
        avatars.setPeers({peerAt(peer, fingerprint, QStringLiteral("h1"))});
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.requests.size() == before + 1; }, 3000));
        // The instance copied its answer when the first request came in, so this change applies to
        // the next request and the older body is still on its way.
        peer.answers[QStringLiteral("http")] = {200, newer};
        avatars.setPeers({peerAt(peer, fingerprint, latest)});
        if (!latest.isEmpty()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return avatars.state().value(fingerprint) == newer; }, 3000));
        }
        // The older answer arrives last.
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.requests[before].answeredAtMs >= 0; }, 3000));
        test::spin(300ms);
        // A missing entry reads as an empty array, which covers the round without a picture.
        EXPECT_EQ(avatars.state().value(fingerprint), latest.isEmpty() ? QByteArray() : newer);
    }
}

TEST_F(PeerAvatars, FailureBacksOffThirtySecondsPerHash)
{
    peer.answers[QStringLiteral("http")] = {404, {}};
    const QList<DiscoveredDevice> peers{peerAt(peer, QStringLiteral("fp-b"), QStringLiteral("h1"))};
    avatars.setPeers(peers);
    waitForRequests(1);
    // One second short of the back-off, so offering the same hash must bring no request.
    now = now + 29s;
    avatars.setPeers(peers);
    test::spin(100ms);
    EXPECT_EQ(peer.requests.size(), 1u);
    // Another hash is fetched at once.
    avatars.setPeers({peerAt(peer, QStringLiteral("fp-b"), QStringLiteral("h2"))});
    waitForRequests(2);
    // The clock is now 30 s past the failure of h1, and that is enough for a retry. The failure of
    // h2 is one second old and must not hold h1 back.
    now = now + 1s;
    peer.answers[QStringLiteral("http")] = {200, kPng};
    offerUntilRequest(peers, 3);
    EXPECT_EQ(avatars.state().value(QStringLiteral("fp-b")), kPng);
}

TEST_F(PeerAvatars, RefusesWhatIsNoImageOrTooLarge)
{
    struct Case
    {
        const char *name;
        FakeInstance::Answer answer;
    };
    // The streamed case sends no Content-Length, so its size shows only while the body is read.
    // The signature's 108 bytes plus the filler make exactly one byte more than the cap.
    const Case cases[] = {
        {"pdf", {200, QByteArray("%PDF-1.7\n") + QByteArray(100, 'x')}},
        {"empty", {200, {}}},
        // Declares three million bytes and sends none: refused from the head alone, long before the 5 s limit.
        {"declared too large", {200, {}, 0ms, 3'000'000, true, true}},
        {"streams one byte too many",
         {200, kPng + QByteArray(PeerAvatarsNotifier::kMaxAvatarBytes + 1 - kPng.size(), 'p'), 0ms, std::nullopt,
          false}},
    };
    int index = 0;
    std::size_t requests = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        peer.answers[QStringLiteral("http")] = c.answer;
        // A fresh fingerprint for each case keeps the back-off of one from blocking the next.
        const QList<DiscoveredDevice> peers{peerAt(peer, QStringLiteral("fp-%1").arg(index++), QStringLiteral("h1"))};
        avatars.setPeers(peers);
        waitForRequests(++requests);
        // The failure is noted at once: the same hash waits out the back-off, and is tried again after it.
        avatars.setPeers(peers);
        test::spin(100ms);
        EXPECT_EQ(peer.requests.size(), requests);
        now = now + 30s;
        // Each case takes two requests, the first try and the one after the back-off, and the
        // running count carries over to the next case.
        offerUntilRequest(peers, ++requests);
        EXPECT_FALSE(avatars.state().contains(peers.front().fingerprint));
    }
    // Exactly the cap is taken.
    peer.answers[QStringLiteral("http")] = {
        200, kPng + QByteArray(PeerAvatarsNotifier::kMaxAvatarBytes - kPng.size(), 'p'), 0ms, std::nullopt, false};
    avatars.setPeers({peerAt(peer, QStringLiteral("fp-cap"), QStringLiteral("h1"))});
    EXPECT_TRUE(QTest::qWaitFor([&] { return avatars.state().contains(QStringLiteral("fp-cap")); }, 3000));
}

TEST_F(PeerAvatars, CacheIsBoundedAndEvictsHiddenPeersFirst)
{
    peer.answers[QStringLiteral("http")] = {200, kPng};
    const int total = PeerAvatarsNotifier::kMaxCachedAvatars;
    QList<DiscoveredDevice> first;
    for (int i = 0; i < total; ++i)
        first.append(peerAt(peer, QStringLiteral("old-%1").arg(i), QStringLiteral("h")));
    avatars.setPeers(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return avatars.state().size() == total; }, 10000));

    // Now only old-0 and a newcomer are visible: the newcomer's picture pushes out a hidden one, never old-0.
    avatars.setPeers({first.front(), peerAt(peer, QStringLiteral("new"), QStringLiteral("h"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return avatars.state().contains(QStringLiteral("new")); }, 3000));
    EXPECT_EQ(avatars.state().size(), total);
    EXPECT_TRUE(avatars.state().contains(QStringLiteral("old-0")));
    // The pictures of the first list arrived in no fixed order, so which hidden peer goes is not fixed: one does.
    int hiddenKept = 0;
    for (int i = 1; i < total; ++i)
        hiddenKept += avatars.state().contains(QStringLiteral("old-%1").arg(i)) ? 1 : 0;
    // The cache holds `total` pictures again. Two of them belong to old-0 and the newcomer, so
    // total - 2 of the former total - 1 hidden ones remain.
    EXPECT_EQ(hiddenKept, total - 2);
}

TEST_F(PeerAvatars, PeersThatLeaveTheListLeaveNothingButTheirPicture)
{
    // Lists of fresh peers whose fetches fail, one after another, as a flood of made-up peers would bring.
    peer.answers[QStringLiteral("http")] = {404, {}};
    constexpr int kPerList = 40;
    for (int list = 0; list < 3; ++list) {
        QList<DiscoveredDevice> peers;
        for (int i = 0; i < kPerList; ++i)
            peers.append(peerAt(peer, QStringLiteral("fp-%1-%2").arg(list).arg(i), QStringLiteral("h1")));
        avatars.setPeers(peers);
        // The expected count grows by 40 a list, to 40, 80 and 120, so each list has been fetched
        // and has failed before the next replaces it.
        waitForRequests(std::size_t(kPerList * (list + 1)));
    }
    peer.answers[QStringLiteral("http")] = {200, kPng};
    avatars.setPeers({peerAt(peer, QStringLiteral("fp-kept"), QStringLiteral("h1"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return avatars.state().contains(QStringLiteral("fp-kept")); }, 3000));

    avatars.setPeers({});
    test::spin(50ms);
    // 121 peers have been offered by now. Had the failures of those that left been remembered, the
    // number would be far above one.
    EXPECT_EQ(avatars.trackedPeers(), 1) << "the picture of fp-kept, which comes back with its peer";
}

TEST(PeerAvatarsSignatures, KnowsTheImageFormats)
{
    // Lengths are given where the bytes contain zeros, which would otherwise end the text early.
    // The RIFF pair shows that the container name is not enough: bytes 8 to 11 must name WEBP. The
    // ftyp literal is split because the f after \x18 would be read as another hex digit. A PNG
    // needs four bytes to be recognised, so three are refused, and so is empty input.
    const std::pair<QByteArray, bool> cases[] = {
        {QByteArray("\x89PNG", 4), true},
        {QByteArray("\xFF\xD8\xFF\xE0", 4), true},
        {"GIF89a", true},
        {QByteArray("RIFF\0\0\0\0WEBP", 12), true},
        {QByteArray("RIFF\0\0\0\0WAVE", 12), false},
        {"BM", true},
        {QByteArray("\0\0\0\x18"
                    "ftypavif",
                    12),
         true},
        {"%PDF-1.4", false},
        {QByteArray("\x89PN", 3), false},
        {{}, false},
    };
    for (const auto &[bytes, expected] : cases)
        EXPECT_EQ(PeerAvatarsNotifier::looksLikeImage(bytes), expected) << bytes.toHex().toStdString();
}

} // namespace
} // namespace tembrel
