/*
 * Runs the application's engine with its HTTP server on the local machine and checks that
 * settings, secrets, the TLS identity and this device's own data reach what peers see. Tests
 * change a preference or call the service, then send real requests and read the answers, the log
 * or the stores. Work is asynchronous: runTask() drives one task to its end, waitUntil() waits for
 * a condition, and test::spin() leaves time for something that must not happen. HTTPS switches
 * queue on one chain, and the server's generation number tells whether a restart took place.
 * Stored values that a test needs at load time must be written before the engine starts.
 */
#include "core/services/discovery/settings/auto_accept_notifier.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/services/security/tls_identity.h"
#include "core/services/transfer/receive/receive_consent_notifier.h"
#include "core/services/transfer/service/transfer_preferences_notifier.h"
#include "core/services/transfer/web/web_page.h"
#include "core/utils/store_providers.h"
#include "platform/errors/error_text.h"
#include "platform/errors/state_error.h"
#include "platform/json/json.h"
#include "tests/app/core/engine/engine_fixture.h"
#include "tests/app/core/services/transfer/send/fault_receiver.h"
#include "tests/platform/stdout_capture.h"
#include "tests/support/holder_fixture.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpServer>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::EngineFixture;
using test::prepareBody;
using test::RawHttpClient;
using test::runTask;
using test::waitUntil;

const QByteArray kPrepare = "/api/tembrel/v1/prepare-upload";
const QByteArray kInfo = "/api/tembrel/v1/info";

// A text field of an answer's JSON body; empty when there is no answer, no object or no such text.
QString fieldOf(const std::optional<test::RawResponse> &answer, std::string_view key)
{
    // A request that got no answer thus shows up as a failed comparison with an empty text, and
    // the test goes on to its other checks.
    if (!answer)
        return {};
    return json::looseText(json::parse(answer->body).value_or(Json()), key).value_or(QString());
}

class TransferServiceTest : public EngineFixture
{
protected:
    std::shared_ptr<TransferPreferencesNotifier> preferences()
    {
        // Looked up anew on each call, so the helper also works after a test has put another
        // container in place.
        return container->notifier(transferPreferencesProvider);
    }

    // The certificate the server presents now.
    QSslCertificate servedCertificate()
    {
        // The second argument asks for TLS, and the cast below depends on it: it is unchecked, and
        // the socket has to be a QSslSocket.
        RawHttpClient client(service->server().actualPort(), true);
        // Without a connection the certificate is null. Tests must check for that before they
        // compare digests, as two null certificates would look alike.
        if (!client.connected())
            return QSslCertificate();
        return static_cast<QSslSocket &>(client.socket()).peerCertificate();
    }

    // Lets every switch queued so far run: a job on the chain ends after the jobs before it.
    void settleChain() { runTask(service->setUseHttps(preferences()->state().useHttps)); }
};

TEST_F(TransferServiceTest, FreshStoreStartsPlainHttpWithTheDefaultsAndTheMigrationFlag)
{
    startEngineAndWait();
    // The preferences load apart from the server, so a running server does not mean that they have
    // been read.
    ASSERT_TRUE(waitUntil([&] { return preferences()->isLoaded(); }, 5s));
    const TransferPreferences loaded = preferences()->state();
    EXPECT_FALSE(loaded.useHttps);
    EXPECT_EQ(loaded.concurrentLimit, 4);
    EXPECT_EQ(loaded.maxTrustedDevices, 5);
    EXPECT_FALSE(loaded.requirePin);
    EXPECT_TRUE(loaded.requireConsent);
    EXPECT_FALSE(loaded.webReceiverEnabled);
    // Leaves time for a wrongly queued switch to show itself; without the wait the next check
    // could pass too early.
    test::spin(50ms);
    // httpsState() is an optional, and this checks that it is empty, not that it holds false.
    // Empty means that no switch has settled the mode; after a switch to plain HTTP it holds
    // false.
    EXPECT_FALSE(service->httpsState()) << "no switch happens when HTTPS stays off";

    const auto info = call("GET", kInfo);
    EXPECT_EQ(fieldOf(info, "protocol"), QStringLiteral("http"));
    EXPECT_EQ(fieldOf(info, "fingerprint"), container->read(localDeviceInfoProvider).value().fingerprint);

    // The limit is cut to its upper bound, so 40 is stored as 16. The PIN is stored without the
    // spaces around it.
    runTask(preferences()->setConcurrentLimit(40));
    runTask(preferences()->setPin(QStringLiteral("  4321 ")));
    const auto reopened = storeBeforeStart();
    EXPECT_EQ(reopened->getBool(QStringLiteral("tembrel.transfer.httpsDefaultOffMigrated")), true);
    EXPECT_EQ(reopened->getInt(QStringLiteral("tembrel.transfer.concurrent")), 16);
    EXPECT_EQ(secrets->entries().value(QStringLiteral("tembrel.transfer.pin")), QStringLiteral("4321"));
    // The raw file is searched, not one key of it, so the PIN would be found under whatever name
    // it had been written.
    QFile file(QDir(supportDir()).filePath(QStringLiteral("settings.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("4321")) << "the PIN lives only in the secret store";
}

TEST_F(TransferServiceTest, HttpsStoredBeforeTheMigrationIsSwitchedOffAndTheServerStartsPlain)
{
    // Only the HTTPS setting is written and the migration flag is left out, which is how a store
    // from before the migration looks. Loading then turns HTTPS off in the state and in the store
    // alike.
    runTask(storeBeforeStart()->setBool(QStringLiteral("tembrel.transfer.useHttps"), true));
    startEngineAndWait();
    ASSERT_TRUE(waitUntil([&] { return preferences()->isLoaded(); }, 5s));
    // A switch set off by the old value would need some time to restart the server, so the mode is
    // checked after a pause.
    test::spin(100ms);
    EXPECT_FALSE(preferences()->state().useHttps);
    EXPECT_FALSE(service->httpsState());
    EXPECT_EQ(fieldOf(call("GET", kInfo), "protocol"), QStringLiteral("http"));
    EXPECT_EQ(storeBeforeStart()->getBool(QStringLiteral("tembrel.transfer.useHttps")), false);
}

TEST_F(TransferServiceTest, SendingBeforeTheIdentityHasLoadedIsABadState)
{
    // The engine is built but not started, so the service has no identity to put into a request.
    makeEngine();
    const auto early = container->read(transferServiceProvider);
    // Stays empty if nothing is thrown, which then fails the comparison below. The file list and
    // the device are empty as well, so the error has to come from the state check and not from the
    // sending itself.
    QString failure;
    try {
        runTask(early->sendFiles({}, DiscoveredDevice{}, false, 1, std::nullopt, {}));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    EXPECT_EQ(failure, QStringLiteral("Bad state: TransferService not started yet"));
}

// requireConsent × auto-accept × trusted: consent off or a trusted sender with auto-accept skips the question.
TEST_F(TransferServiceTest, ConsentDecisionTable)
{
    startEngineAndWait();
    ASSERT_TRUE(waitUntil([&] { return preferences()->isLoaded(); }, 5s));
    const auto autoAccept = container->notifier(autoAcceptTrustedProvider);
    const auto trusted = container->notifier(trustedDevicesProvider);
    const auto consent = container->notifier(receiveConsentProvider);
    struct Case
    {
        bool requireConsent;
        bool autoAccept;
        bool trusted;
        bool asks;
    };
    // All eight combinations are listed. The question is asked when consent is required and not
    // both of the others hold: auto-accept with an unknown sender asks, and so does a trusted
    // sender without auto-accept.
    const Case cases[] = {
        {false, false, false, false}, {false, false, true, false}, {false, true, false, false},
        {false, true, true, false},   {true, false, false, true},  {true, false, true, true},
        {true, true, false, true},    {true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "consent " << c.requireConsent << " auto-accept " << c.autoAccept
                                        << " trusted " << c.trusted);
        // All three settings are written in every round, so no case depends on what the one before
        // it left behind. Removing a sender that is not trusted, as in the first round, has to be
        // harmless.
        runTask(preferences()->setRequireConsent(c.requireConsent));
        runTask(autoAccept->setEnabled(c.autoAccept));
        if (c.trusted)
            runTask(trusted->trust(QStringLiteral("Sala"), std::nullopt, QStringLiteral("desktop"),
                                   QStringLiteral("fp-sender")));
        else
            runTask(trusted->untrust(QStringLiteral("fp-sender")));

        // Sending and reading are separate steps here, because in the cases that ask, the answer
        // comes only after the test itself has rejected the request. Waiting for the answer first
        // would block until a timeout.
        RawHttpClient client(service->server().actualPort(), false);
        const QByteArray body = prepareBody();
        client.send("POST " + kPrepare + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
        if (c.asks) {
            ASSERT_TRUE(waitUntil([&] { return consent->state().size() == 1; }, 5s));
            // The session id is taken from the pending request, since it is not known beforehand.
            // Rejecting also clears the list for the next round, whose check expects exactly one
            // entry.
            consent->reject(consent->state().front().sessionId);
            const auto answer = client.read();
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 403);
        } else {
            const auto answer = client.read();
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 200) << answer->body;
            // An empty list together with status 200 shows that the request went through without a
            // question left open for the user.
            EXPECT_TRUE(consent->state().isEmpty());
        }
    }
}

TEST_F(TransferServiceTest, PinChangesApplyToTheNextPrepareUpload)
{
    startEngineAndWait();
    ASSERT_TRUE(waitUntil([&] { return preferences()->isLoaded(); }, 5s));
    // With consent off, the status depends on the PIN alone and no request waits for a user.
    runTask(preferences()->setRequireConsent(false));
    runTask(preferences()->setRequirePin(true));
    runTask(preferences()->setPin(QStringLiteral("4321")));
    const auto statusWith = [&](const QByteArray &pinHeader) {
        const auto answer = call("POST", kPrepare, prepareBody(), pinHeader);
        // 0 is no HTTP status, so a missing answer fails the comparison instead of reading an
        // empty optional.
        return answer ? answer->status : 0;
    };
    EXPECT_EQ(statusWith({}), 401);
    EXPECT_EQ(statusWith("x-tembrel-pin: 4321\r\n"), 200);

    // The old PIN must stop working at once: the same header that gave 200 above now gives 401,
    // with no restart in between.
    runTask(preferences()->setPin(QStringLiteral("9999")));
    EXPECT_EQ(statusWith("x-tembrel-pin: 4321\r\n"), 401);
    EXPECT_EQ(statusWith("x-tembrel-pin: 9999\r\n"), 200);

    // The PIN 9999 stays set; only the demand for it ends, so a request without the header passes.
    runTask(preferences()->setRequirePin(false));
    EXPECT_EQ(statusWith({}), 200);
}

TEST_F(TransferServiceTest, RequiredPinThatCannotBeReadRefusesEveryPrepareUpload)
{
    const auto before = storeBeforeStart();
    runTask(before->setBool(QStringLiteral("tembrel.transfer.requirePin"), true));
    runTask(before->setBool(QStringLiteral("tembrel.transfer.requireConsent"), false));
    // The web receiver is on so that the browser routes checked at the end get as far as the PIN
    // rule.
    runTask(before->setBool(QStringLiteral("tembrel.transfer.webReceiver"), true));
    // Has to come before the start, since the PIN is read while the preferences load. The setting
    // that demands a PIN comes from the other store and is still read, which leaves a PIN that is
    // required but unknown.
    secrets->setAvailable(false);
    startEngineAndWait();
    ASSERT_TRUE(waitUntil([&] { return preferences()->isLoaded(); }, 5s));
    ASSERT_TRUE(preferences()->state().pinRequiredButUnknown());
    // No header, a blank one and a guess: an unknown PIN must not be treated as an empty one, or
    // the first two would match it.
    for (const QByteArray &header :
         {QByteArray(), QByteArray("x-tembrel-pin: \r\n"), QByteArray("x-tembrel-pin: 1\r\n")}) {
        const auto answer = call("POST", kPrepare, prepareBody(), header);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 401) << header.constData();
    }
    EXPECT_EQ(call("GET", "/api/tembrel/v1/web-list")->status, 401) << "the browser routes refuse too";
    // The same trap in the query string: an empty pin parameter must not count as equal to the PIN
    // that could not be read.
    EXPECT_EQ(call("GET", "/api/tembrel/v1/web-list?pin=")->status, 401);
}

// A stored PIN, consent off, and an engine whose wait for the secret store is `secretWait`.
class KeychainWaitTest : public TransferServiceTest
{
protected:
    // Builds the container without starting anything. The settings and the PIN are written first,
    // because the preferences read them when they load, and a test can still silence the secret
    // store before it starts the engine.
    void makeEngineWaiting(std::chrono::milliseconds secretWait, bool requirePin)
    {
        const auto before = storeBeforeStart();
        runTask(before->setBool(QStringLiteral("tembrel.transfer.requirePin"), requirePin));
        runTask(before->setBool(QStringLiteral("tembrel.transfer.requireConsent"), false));
        runTask(secrets->write(QStringLiteral("tembrel.transfer.pin"), QStringLiteral("4321")));
        EngineSetup waiting = setup();
        // The wait is captured by value, as the container calls this function later, when the
        // local parameter is gone.
        waiting.extraOverrides.push_back(transferPreferencesProvider.overrideWith([secretWait](const Ref &ref) {
            return std::make_shared<TransferPreferencesNotifier>(ref.read(settingsStoreProvider),
                                                                 ref.read(secretStoreProvider), secretWait);
        }));
        container = std::make_unique<ProviderContainer>(engineOverrides(waiting));
    }

    int prepareStatus(const QByteArray &pin)
    {
        // An empty `pin` sends no header at all, which differs from sending a header with an empty
        // value.
        const auto answer =
            call("POST", kPrepare, prepareBody(), pin.isEmpty() ? QByteArray() : "x-tembrel-pin: " + pin + "\r\n");
        return answer ? answer->status : 0;
    }
};

TEST_F(KeychainWaitTest, ServerListensOnlyOnceTheRequiredPinIsKnown)
{
    // An hour is far longer than the test runs, so the server cannot start listening because the
    // wait ran out; only the store's answer can open it.
    makeEngineWaiting(1h, true);
    secrets->setAnswering(false);
    service = startApplication(*container);
    // The identity is loaded first, so that the closed server below can be put down to the PIN and
    // not to an identity that is still missing.
    ASSERT_TRUE(waitUntil([&] { return container->read(localDeviceInfoProvider).hasValue(); }, 5s));
    test::spin(200ms);
    EXPECT_FALSE(service->server().isListening()) << "no peer may ask before the PIN is known";
    EXPECT_TRUE(preferences()->state().requirePin) << "the settings file is read at once";

    secrets->setAnswering(true);
    ASSERT_TRUE(waitUntil([&] { return service->server().isListening(); }, 5s));
    // Both statuses matter: the first shows that the rule is in force from the moment the server
    // listens, the second that the stored PIN is the one in use.
    EXPECT_EQ(prepareStatus({}), 401);
    EXPECT_EQ(prepareStatus("4321"), 200);
}

TEST_F(KeychainWaitTest, WithoutARequiredPinNothingWaitsForTheKeychain)
{
    // The same hour-long wait and silent store as in the test above, but with no PIN required. If
    // the start did wait for the secret store, it would not finish in time.
    makeEngineWaiting(1h, false);
    secrets->setAnswering(false);
    startEngineAndWait();
    // isLoaded() stays false while the secret is outstanding, so waiting for it here, as other
    // tests do, would fail.
    EXPECT_FALSE(preferences()->isLoaded()) << "the secret store has not answered";
    EXPECT_EQ(prepareStatus({}), 200);
    // The short limit is part of the check: a setter that stores no secret must not queue behind
    // the unanswered read.
    runTask(preferences()->setCompressOnSend(true), 5s);
    EXPECT_EQ(storeBeforeStart()->getBool(QStringLiteral("tembrel.transfer.compressOnSend")), true);
    // Lets the outstanding read end before the fixture is taken down.
    secrets->setAnswering(true);
}

// The keyring is locked and nobody answers its prompt: after the wait the server listens and refuses what needs the
// PIN, the setters go on, and the secret store's late answer makes the PIN known.
TEST_F(KeychainWaitTest, ARequiredPinWaitsForTheKeychainOnlyForItsWait)
{
    // The 300 ms here appear in the expected log text below, so the two have to change together.
    makeEngineWaiting(300ms, true);
    secrets->setAnswering(false);
    std::string log = test::captureStdout([&] { startEngineAndWait(); });
    ASSERT_TRUE(service->server().isListening());
    EXPECT_NE(log.find("[Tembrel/transfer] the secret store has not answered within 300 ms: serving with the receive "
                       "PIN required but unknown until it does"),
              std::string::npos)
        << log;
    // The server listens, yet the PIN is unknown. This state must refuse requests, as the next
    // calls show: even 4321, which is the stored PIN, gets 401 because there is nothing to compare
    // it with.
    ASSERT_TRUE(preferences()->state().pinRequiredButUnknown());
    log = test::captureStdout([&] {
        EXPECT_EQ(prepareStatus({}), 401);
        EXPECT_EQ(prepareStatus("4321"), 401) << "the PIN is not known yet";
    });
    EXPECT_NE(log.find("[Tembrel/server] prepare-upload from 127.0.0.1 refused: a PIN is required but the secret "
                       "store has not given it yet"),
              std::string::npos)
        << log;

    // Setters that store no secret finish at once; one that must store the PIN fails after the wait, yet the PIN
    // holds from now on.
    runTask(preferences()->setWebReceiverEnabled(true), 5s);
    EXPECT_EQ(storeBeforeStart()->getBool(QStringLiteral("tembrel.transfer.webReceiver")), true);
    // The failure concerns storing only. The new PIN is already in memory, so the required PIN is
    // known again and 2468 is accepted on the next line.
    EXPECT_NE(test::HolderFixture::failureOf(preferences()->setPin(QStringLiteral("2468")))
                  .indexOf(QStringLiteral("has not answered")),
              -1);
    EXPECT_EQ(prepareStatus("2468"), 200);

    // The late answer gives the stored PIN, and the one the user set meanwhile wins and is stored after it.
    secrets->setAnswering(true);
    // Two waits, because loading ends with the late read while the write of 2468 comes after it.
    // Checking the store right after loading could still find 4321.
    ASSERT_TRUE(waitUntil([&] { return preferences()->isLoaded(); }, 5s));
    ASSERT_TRUE(waitUntil(
        [&] { return secrets->entries().value(QStringLiteral("tembrel.transfer.pin")) == QStringLiteral("2468"); },
        5s));
    EXPECT_EQ(preferences()->state().pin, QStringLiteral("2468"));
    EXPECT_EQ(prepareStatus("2468"), 200);
    // The late read must not bring the old PIN back over the one set in the meantime.
    EXPECT_EQ(prepareStatus("4321"), 401);
}

TEST_F(TransferServiceTest, HttpsOnThenOffQuicklyEndsInPlainHttp)
{
    startEngineAndWait();
    ASSERT_TRUE(waitUntil([&] { return preferences()->isLoaded(); }, 5s));
    // Each restart raises the generation, so the wait below can ask for two more than at the start
    // instead of guessing at timings.
    const int startedGeneration = service->server().generation();
    // Neither task is awaited, so the second switch is requested while the first may still be at
    // work. Run in parallel, they could finish in either order and leave HTTPS on.
    spawn(QStringLiteral("test"), preferences()->setUseHttps(true));
    spawn(QStringLiteral("test"), preferences()->setUseHttps(false));
    ASSERT_TRUE(waitUntil([&] { return service->server().generation() >= startedGeneration + 2; }, 20s))
        << "both switches restart the server, one after the other";
    // The generation can reach its target before the last job has recorded its result. The extra
    // job asks for the mode already wanted, so it waits for the chain without restarting anything.
    settleChain();
    EXPECT_EQ(service->httpsState(), std::optional<bool>(false));
    ASSERT_TRUE(service->server().isListening());
    EXPECT_EQ(fieldOf(call("GET", kInfo), "protocol"), QStringLiteral("http"));
    // The same route is asked over TLS, and here a missing answer is the success.
    EXPECT_FALSE(call("GET", kInfo, {}, {}, true, 3000)) << "no TLS handshake on a plain server";
}

TEST_F(TransferServiceTest, FailedSwitchForgetsTheStateSoTheNextSwitchRestarts)
{
    startEngineAndWait();
    ASSERT_TRUE(waitUntil([&] { return preferences()->isLoaded(); }, 5s));
    secrets->setAvailable(false); // the TLS key cannot be stored
    QString failure;
    const std::string failedLog = test::captureStdout([&] {
        try {
            runTask(service->setUseHttps(true), 60s);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
    });
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_NE(failedLog.find("[Tembrel/transfer] setUseHttps restart failed: "), std::string::npos) << failedLog;
    // After the failure the state is empty again rather than false. Keeping an old value would let
    // the next request for that mode be skipped, although nobody knows what the failed switch left
    // running.
    EXPECT_FALSE(service->httpsState());

    const int generation = service->server().generation();
    // The secret store is still unavailable here, so this also shows that going back to plain HTTP
    // needs no stored key.
    runTask(service->setUseHttps(false));
    EXPECT_EQ(service->httpsState(), std::optional<bool>(false));
    EXPECT_GT(service->server().generation(), generation) << "restarted although it already ran plain";
    EXPECT_EQ(fieldOf(call("GET", kInfo), "protocol"), QStringLiteral("http"));

    // Now the mode is known to be plain, so asking for it once more does nothing: no restart in
    // the log and the same generation.
    const int restarted = service->server().generation();
    const std::string sameLog = test::captureStdout([&] { runTask(service->setUseHttps(false)); });
    EXPECT_EQ(sameLog.find("server restarted"), std::string::npos) << sameLog;
    EXPECT_EQ(service->server().generation(), restarted);
}

TEST_F(TransferServiceTest, TlsResetServesANewCertificate)
{
    startEngineAndWait();
    ASSERT_TRUE(waitUntil([&] { return preferences()->isLoaded(); }, 5s));
    runTask(preferences()->setUseHttps(true));
    // Changing the preference sets off the switch but does not wait for it. The long limit leaves
    // room for making the keys.
    ASSERT_TRUE(waitUntil([&] { return service->httpsState() == std::optional<bool>(true); }, 20s));
    // The job that set the state may still be finishing; the certificate is read once the chain
    // has run out.
    settleChain();
    const QSslCertificate first = servedCertificate();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(fieldOf(call("GET", kInfo, {}, {}, true), "protocol"), QStringLiteral("https"));

    // The argument is the mode to serve in after the reset, so HTTPS stays on and the server has
    // to come back with the new certificate.
    runTask(service->resetTlsIdentity(true), 60s);
    const QSslCertificate renewed = servedCertificate();
    ASSERT_FALSE(renewed.isNull());
    EXPECT_NE(renewed.digest(QCryptographicHash::Sha256), first.digest(QCryptographicHash::Sha256));
    EXPECT_EQ(service->httpsState(), std::optional<bool>(true));
}

// What this device tells a peer in a prepare-upload about its own protocol.
QString announcedProtocol(TransferService &service, const QString &path)
{
    // A new receiver for each call, so the request at index 0 is the one sent here and not left
    // over from an earlier check.
    test::FaultReceiver receiver;
    runTask(service.sendFiles({SendFile{path, std::nullopt}}, receiver.device(), false, 1, std::nullopt, {}));
    const auto sent = json::parse(receiver.seen(QStringLiteral("prepare-upload")).value(0).body).value_or(Json());
    return json::looseText(sent.value("info", Json::object()), "protocol").value_or(QString());
}

TEST_F(TransferServiceTest, TheSenderRecordFollowsHttpsSwitchesAndTlsResets)
{
    startEngineAndWait();
    // The file has to exist with some content, as each check really sends it to the local
    // receiver.
    const QString path = home.filePath(QStringLiteral("a.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    EXPECT_EQ(announcedProtocol(*service, path), QStringLiteral("http"));
    // The server runs plain at this point, so the reset also turns HTTPS on. The sender record has
    // to follow along this path as well as through setUseHttps(), which the next steps use in both
    // directions.
    runTask(service->resetTlsIdentity(true), 60s);
    EXPECT_EQ(announcedProtocol(*service, path), QStringLiteral("https"));
    runTask(service->setUseHttps(false));
    EXPECT_EQ(announcedProtocol(*service, path), QStringLiteral("http"));
    runTask(service->setUseHttps(true), 60s);
    EXPECT_EQ(announcedProtocol(*service, path), QStringLiteral("https"));
    // A new look of this device keeps the protocol.
    runTask(container->notifier(localDeviceInfoProvider)->setAlias(QStringLiteral("Bea")));
    // The service learns of the new alias through the provider, so the event loop gets a moment to
    // pass it on. An identity taken over whole at that point could put the protocol back to http.
    test::spin(20ms);
    EXPECT_EQ(announcedProtocol(*service, path), QStringLiteral("https"));
}

// An HTTPS switch that comes before the start leaves the server waiting for it: it then listens with TLS and with
// this device's identity.
TEST_F(TransferServiceTest, AnHttpsSwitchBeforeTheStartListensOnlyFromTheStart)
{
    // The parts are put together by hand, without a container, because a started engine would hand
    // the service its identity by itself.
    const auto settings = storeBeforeStart();
    // Port 0 lets the system choose a free one. The server gets a plain pointer, so ownership of
    // the settings stays with the shared pointer, which also goes to the service.
    auto server = std::make_unique<TransferHttpServer>(receiveDir(), 0, settings.get());
    server->setBindAddress(QHostAddress(QHostAddress::LocalHost));
    service = std::make_shared<TransferService>(std::move(server), std::make_unique<TransferClient>(),
                                                std::make_shared<TlsIdentity>(*settings, *secrets), settings);
    // The switch succeeds and is remembered, but it must not open the socket: a peer asking now
    // would get an answer without alias or fingerprint.
    runTask(service->setUseHttps(true), 60s);
    EXPECT_EQ(service->httpsState(), std::optional<bool>(true));
    EXPECT_FALSE(service->server().isListening()) << "no identity to answer with yet";

    LocalDeviceInfo identity;
    identity.alias = QStringLiteral("Ana");
    identity.fingerprint = QStringLiteral("fp-ana");
    // start() brings the identity and opens the server in the mode chosen earlier, so the first
    // answer already comes over TLS.
    runTask(service->start(identity));
    ASSERT_TRUE(service->server().isListening());
    const auto info = call("GET", kInfo, {}, {}, true);
    EXPECT_EQ(fieldOf(info, "alias"), QStringLiteral("Ana"));
    EXPECT_EQ(fieldOf(info, "protocol"), QStringLiteral("https"));
    // No container owns this service, so the test stops it itself.
    runTask(service->stop());
}

TEST_F(TransferServiceTest, AliasChangeRefreshesTheIdentityWithoutARestart)
{
    startEngineAndWait();
    // Generation and port are both noted before the change. If both are the same afterwards, the
    // running server took over the new alias and peers can keep using the address they know.
    const int generation = service->server().generation();
    const quint16 port = service->server().actualPort();
    const std::string log = test::captureStdout([&] {
        runTask(container->notifier(localDeviceInfoProvider)->setAlias(QStringLiteral("Bea")));
        test::spin(20ms);
    });
    EXPECT_NE(log.find("[Tembrel/transfer] local identity refreshed — alias=\"Bea\""), std::string::npos) << log;
    EXPECT_EQ(fieldOf(call("GET", kInfo), "alias"), QStringLiteral("Bea"));
    EXPECT_EQ(service->server().generation(), generation);
    EXPECT_EQ(service->server().actualPort(), port);
}

// What peers read of this device, byte for byte, all from the one loaded identity: the announcement, the "info"
// answer and the sender of a prepare-upload.
TEST_F(TransferServiceTest, TheIdentityPeersReadIsWrittenByteForByte)
{
    startEngineAndWait();
    const auto identity = container->notifier(localDeviceInfoProvider);
    runTask(identity->setEmoji(QStringLiteral("🦊")));
    runTask(identity->setColorTag(QStringLiteral("10B981")));
    const LocalDeviceInfo self = identity->state().value();
    // The announcement and the sender record share this part, including the order of the keys. It
    // carries the port of the identity, 54317, while the info answer further down gives the port
    // the server is really bound to.
    const QString head = QStringLiteral(R"("alias":"%1","version":"1.0","deviceModel":"%2","deviceType":"desktop",)"
                                        R"("fingerprint":"%3","port":54317,"protocol":"http")")
                             .arg(self.alias, *self.deviceModel, self.fingerprint);
    // Emoji and colour are kept apart because the announcement puts two more keys between them and
    // the shared part.
    const QString look = QStringLiteral(R"("emoji":"🦊","colorTag":"10B981")");

    // The colour is changed last, so a broadcast that carries it has the emoji as well. Earlier
    // broadcasts may still show the old look, hence the check of the newest one.
    ASSERT_TRUE(waitUntil(
        [&] { return !transport->broadcasts.empty() && transport->broadcasts.back().colorTag == self.colorTag; }));
    EXPECT_EQ(transport->broadcasts.back().encode().toStdString(),
              (u'{' + head + QStringLiteral(R"(,"download":false,"announce":true,)") + look + u'}').toStdString());

    const std::optional<test::RawResponse> info = call("GET", kInfo);
    ASSERT_TRUE(info);
    // The info answer orders its keys differently, with the fingerprint ahead of the device model,
    // so it cannot reuse the shared part.
    EXPECT_EQ(info->body,
              (QStringLiteral(R"({"name":"Tembrel","version":"1.0","activeSessions":0,"alias":"%1","fingerprint":"%2",)"
                              R"("deviceModel":"%3","deviceType":"desktop","port":%4,"protocol":"http",)"
                              R"("download":true,)")
                   .arg(self.alias, self.fingerprint, *self.deviceModel)
                   .arg(service->server().actualPort()) +
               look + u'}')
                  .toStdString());

    test::FaultReceiver receiver;
    const QString path = home.filePath(QStringLiteral("a.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    runTask(service->sendFiles({SendFile{path, std::nullopt}}, receiver.device(), false, 1, std::nullopt, {}));
    ASSERT_EQ(receiver.count(QStringLiteral("prepare-upload")), 1);
    const QString body = QString::fromUtf8(receiver.seen(QStringLiteral("prepare-upload")).front().body);
    // Only the beginning is compared: what follows "files" describes the file sent and not this
    // device.
    EXPECT_TRUE(body.startsWith(QStringLiteral(R"({"info":{)") + head + u',' + look + QStringLiteral(R"(},"files":)")))
        << body.toStdString();
}

TEST_F(TransferServiceTest, RegisteredPeersReachDiscovery)
{
    startEngineAndWait();
    const auto discovery = container->read(discoveryServiceProvider);
    // Discovery has its own start, so a listening server does not prove that a registered peer
    // would be taken in yet.
    ASSERT_TRUE(waitUntil([&] { return discovery->isStarted(); }, 5s));
    const QByteArray registration = "{\"alias\":\"Bea\",\"version\":\"1.0\",\"deviceModel\":null,"
                                    "\"deviceType\":\"desktop\",\"fingerprint\":\"fp-bea\",\"port\":54317,"
                                    "\"protocol\":\"http\"}";
    const auto answer = call("POST", "/api/tembrel/v1/register", registration);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // The HTTP answer does not promise that the peer is listed already; it reaches the device list
    // through discovery, a little later.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto devices = container->read(discoveredDevicesProvider);
            return devices.size() == 1 && devices.front().fingerprint == QStringLiteral("fp-bea");
        },
        5s));
    const DiscoveredDevice peer = container->read(discoveredDevicesProvider).front();
    EXPECT_EQ(peer.alias, QStringLiteral("Bea"));
    // The registration names no address, so this one is taken from the connection.
    EXPECT_EQ(peer.ip, QStringLiteral("127.0.0.1"));
}

// A kind without a wire name reads as unknown whether the peer registers or announces, so the entry both merge
// into keeps one kind (and one icon).
TEST_F(TransferServiceTest, APeerOfAnOddKindKeepsOneKindWhetherItRegistersOrAnnounces)
{
    startEngineAndWait();
    const auto discovery = container->read(discoveryServiceProvider);
    ASSERT_TRUE(waitUntil([&] { return discovery->isStarted(); }, 5s));
    std::vector<TemDeviceType> kinds;
    // Records the kind each time a published state holds the device, so a kind that flips and a
    // state published twice both show up as extra entries. The callback writes to `kinds`, which
    // is declared first and therefore outlives the subscription.
    const Subscription states = discovery->stream().subscribe(discovery.get(), [&](const DiscoveryState &state) {
        for (const DiscoveredDevice &device : state.devices) {
            if (device.fingerprint == QStringLiteral("fp-odd"))
                kinds.push_back(device.deviceType);
        }
    });
    const QByteArray registration = R"({"alias":"Tab","deviceModel":null,"deviceType":"tablet",)"
                                    R"("fingerprint":"fp-odd","port":54317,"protocol":"http"})";
    const std::optional<AnnounceMessage> datagram = AnnounceMessage::tryDecode(
        R"({"alias":"Tab","version":"1.0","deviceModel":null,"deviceType":"tablet","fingerprint":"fp-odd",)"
        R"("port":54317,"protocol":"http","download":false,"announce":false})");
    // The datagram must decode in spite of the odd kind; only the kind falls back to unknown, and
    // the peer is not dropped.
    ASSERT_TRUE(datagram);

    // Two rounds give the order register, announce, register, announce. That covers a change of
    // kind in both directions, from a registration to an announcement and back.
    for (int round = 0; round < 2; ++round) {
        const auto answer = call("POST", "/api/tembrel/v1/register", registration);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        // Returns at once in the second round, since the list is filled by then; there the pauses
        // do the waiting.
        ASSERT_TRUE(waitUntil([&] { return !kinds.empty(); }, 5s));
        test::spin(50ms);
        transport->deliver(*datagram, QStringLiteral("127.0.0.1"));
        test::spin(50ms);
    }
    // Only the fingerprint is filled in, so the kind in the result has to come from the entry that
    // discovery holds.
    DiscoveredDevice odd;
    odd.fingerprint = QStringLiteral("fp-odd");
    EXPECT_EQ(discovery->resolveLatest(odd).deviceType, TemDeviceType::unknown);
    EXPECT_EQ(kinds, std::vector<TemDeviceType>{TemDeviceType::unknown}) << "one kind, published once";
}

TEST_F(TransferServiceTest, WebRoutesFollowTheSwitchAndServeTheApplicationsFonts)
{
    ASSERT_TRUE(QDir().mkpath(assetsDir() + QStringLiteral("/fonts")));
    // The file name and the request path come from the same table entry, so the test follows the
    // page's own list of fonts.
    const WebPageFont &asset = webPageFonts().front();
    QFile font(assetsDir() + QStringLiteral("/fonts/") + QString(asset.fileName));
    ASSERT_TRUE(font.open(QIODevice::WriteOnly));
    // Made-up content instead of a real font: finding exactly these bytes in the answer proves
    // that this file was served.
    font.write("inter regular bytes");
    font.close();
    startEngineAndWait();
    ASSERT_TRUE(waitUntil([&] { return preferences()->isLoaded(); }, 5s));
    EXPECT_EQ(call("GET", "/")->status, 404);

    // The route is asked right after the setter ends, with no pause, so the switch has to be in
    // force by then. The same holds when it is turned off below.
    runTask(preferences()->setWebReceiverEnabled(true));
    const auto page = call("GET", "/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<html"), std::string::npos);
    const auto served = call("GET", QString(asset.requestPath).toUtf8());
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body, "inter regular bytes");

    runTask(preferences()->setWebReceiverEnabled(false));
    EXPECT_EQ(call("GET", "/")->status, 404);
}

TEST_F(TransferServiceTest, StopDuringAnHttpsSwitchLeavesTheServerStopped)
{
    startEngineAndWait();
    ASSERT_TRUE(waitUntil([&] { return preferences()->isLoaded(); }, 5s));
    // The new keys are made on a worker meanwhile; the switch must not bring the stopped server back.
    QCoro::Task<> switching = service->setUseHttps(true);
    // The switch has begun but has not been awaited, so the container is disposed of while it is
    // under way.
    runTask(container->dispose());
    // Both endings are accepted, since it depends on timing how far the switch gets: it may finish
    // quietly or report that the service stopped. An error of another kind still fails the test.
    try {
        runTask(std::move(switching), 60s);
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("TransferService stopped"));
    }
    // A late restart would come after the task, so the server is checked after a pause.
    test::spin(100ms);
    EXPECT_FALSE(service->server().isListening());
}

TEST_F(TransferServiceTest, ServerThatCannotBindIsDiagnosedAndNotRetried)
{
    // Takes a free port and holds it for the whole test. The engine is given that same port, so
    // its bind has to fail.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    EngineSetup blocked = setup();
    blocked.port = taken.serverPort();
    container = std::make_unique<ProviderContainer>(engineOverrides(blocked));
    const std::string log = test::captureStdout([&] {
        service = startApplication(*container);
        // Waits until loading is over, whatever the result, and the pause after it gives a second
        // attempt time to reach the log.
        waitUntil([&] { return !container->read(localDeviceInfoProvider).isLoading(); }, 5s);
        test::spin(300ms);
    });
    EXPECT_NE(log.find("[Tembrel/transfer] FATAL: server start failed (alias=\""), std::string::npos) << log;
    EXPECT_NE(log.find(QStringLiteral("Failed to bind HTTP server on port %1").arg(taken.serverPort()).toStdString()),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[Tembrel/transfer] stack: "), std::string::npos);
    EXPECT_NE(log.find("[Tembrel/transfer] receivers on this device will NOT answer GET /info. Diagnosis:"),
              std::string::npos);
    // The first and the last place where the text occurs are the same, so it was logged no more
    // than once.
    EXPECT_EQ(log.find("binding HTTP"), log.rfind("binding HTTP")) << "no retry";
    EXPECT_FALSE(service->server().isListening());
    // The failed server must not take discovery down with it: this device can still find others.
    EXPECT_TRUE(container->read(discoveryServiceProvider)->isStarted()) << "discovery runs regardless";
}

TEST_F(TransferServiceTest, DisposingTheContainerStopsTheServer)
{
    // The port is kept from before the disposal, so that the connection attempt below goes to
    // where the server used to listen.
    const quint16 port = startEngineAndWait();
    runTask(container->dispose());
    EXPECT_TRUE(service->isStopped());
    EXPECT_FALSE(service->server().isListening());
    RawHttpClient client(port, false);
    EXPECT_FALSE(client.connected());
    // Subscribers to incoming peers learn that the stream has ended and do not wait for more.
    EXPECT_TRUE(service->incomingPeers().isClosed());
}

// The receive folder's base: HOME, else USERPROFILE, else the working folder; an empty value counts as absent.
TEST(TransferServiceDestination, ReceiveFolderBase)
{
    // The test changes the environment of the whole process, so both variables are saved first and
    // written back at the end.
    const QByteArray home = qgetenv("HOME");
    const QByteArray profile = qgetenv("USERPROFILE");
    struct Case
    {
        // nullopt means that the variable is removed, while an empty text means that it is set to
        // nothing. Both must lead to the next choice.
        std::optional<QByteArray> home;
        std::optional<QByteArray> profile;
        QString expected;
    };
    const Case cases[] = {
        {"/home/ana", "/profiles/ana", QStringLiteral("/home/ana/Downloads/Tembrel recibidos")},
        {"", "/profiles/ana", QStringLiteral("/profiles/ana/Downloads/Tembrel recibidos")},
        {std::nullopt, "/profiles/ana", QStringLiteral("/profiles/ana/Downloads/Tembrel recibidos")},
        {"", "", QStringLiteral("./Downloads/Tembrel recibidos")},
        {std::nullopt, std::nullopt, QStringLiteral("./Downloads/Tembrel recibidos")},
    };
    for (const Case &c : cases) {
        c.home ? qputenv("HOME", *c.home) : qunsetenv("HOME");
        c.profile ? qputenv("USERPROFILE", *c.profile) : qunsetenv("USERPROFILE");
        EXPECT_EQ(TransferService::defaultDestinationDir(), c.expected);
    }
    qputenv("HOME", home);
    // qgetenv() returns a null array for a variable that is not set, so one that was absent is
    // removed again and not left behind empty.
    profile.isNull() ? qunsetenv("USERPROFILE") : qputenv("USERPROFILE", profile);
}

} // namespace
} // namespace tembrel
