/*
 * Drives a whole engine by text lines: commands come in through handle(), and answers and events
 * go out through report() on standard output. start() builds the container, starts the application
 * on it and subscribes to the events worth reporting. Each command runs as its own task, so a send
 * can wait for a PIN that a later line brings. quit() stops further commands, and shutdown() then
 * ends the subscriptions, releases an open PIN question, disposes of the container and exits.
 */
#include "tests/app/core/engine/e2e/engine_host.h"

#include "core/engine/discovery_providers.h"
#include "core/engine/engine_setup.h"
#include "core/engine/transfer_service_providers.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "core/services/transfer/receive/receive_consent_notifier.h"
#include "core/services/transfer/send/file_collector.h"
#include "core/services/transfer/service/transfer_preferences_notifier.h"
#include "platform/async/guard.h"
#include "platform/errors/error_text.h"
#include "startup/app_start.h"
#include "tests/app/core/engine/e2e/file_secret_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace tembrel::test {

namespace {

const QString kArea = QStringLiteral("engine");

// Gives nothing for any other word, so run() can use it both as the test for a valid argument and
// as the value.
std::optional<bool> onOff(const QString &word)
{
    if (word == QLatin1String("on"))
        return true;
    if (word == QLatin1String("off"))
        return false;
    return std::nullopt;
}

} // namespace

// Writes one UTF-8 line. Callers put free text such as an alias last, so a reader can split the
// earlier fields at single spaces.
void report(const QString &line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    // Output to a pipe is usually buffered in blocks; without the flush a waiting reader could
    // miss a report until much later.
    std::fflush(stdout);
}

EngineHost::EngineHost(QString home, QObject *parent) : QObject(parent), m_home(std::move(home))
{
}

EngineHost::~EngineHost() = default;

void EngineHost::start()
{
    // Everything else as the application has it: settings, avatar and receive folder follow HOME.
    EngineSetup setup;
    // The one replaced part: secrets go to a file under the given home, so a PIN set in one run is
    // found again by the next run with the same home.
    setup.secrets =
        std::make_shared<FileSecretStore>(QDir(m_home).filePath(QStringLiteral(".tembrel-test-secrets.json")));
    m_container = std::make_unique<ProviderContainer>(engineOverrides(setup));
    startApplication(*m_container);
    // Must come after the container exists, because watch() dereferences it.
    watch();
}

void EngineHost::watch()
{
    ProviderContainer &container = *m_container;
    // Fires at once as well, so an identity that has loaded before this line is still reported.
    // Later changes, such as a new alias, give another identity line.
    m_subscriptions.push_back(container.listen(
        localDeviceInfoProvider,
        [](const AsyncValue<LocalDeviceInfo> &identity) {
            // A value that is still being reloaded is held back until it has settled.
            if (identity.hasValue() && !identity.isLoading())
                report(QStringLiteral("identity %1 %2").arg(identity.value().fingerprint, identity.value().alias));
        },
        Fire::Immediately));

    m_subscriptions.push_back(
        container.notifier(receiveConsentProvider)->addListener([this](const QList<ConsentRequest> &pending) {
            for (const ConsentRequest &request : pending) {
                // The listener gets the whole pending list on each change. The remembered ids keep
                // a question that is still open from being reported again when another one joins
                // or leaves the list.
                if (m_askedConsent.contains(request.sessionId))
                    continue;
                m_askedConsent.insert(request.sessionId);
                report(QStringLiteral("consent-request %1 %2 %3")
                           .arg(request.sessionId)
                           .arg(request.request.session->files.size())
                           .arg(request.request.session->info.alias));
            }
        }));

    const std::shared_ptr<TransferService> service = container.read(transferServiceProvider);
    m_subscriptions.push_back(service->incomingRequests().subscribe(this, [](const TransferRequest &request) {
        report(QStringLiteral("incoming %1 %2").arg(request.session->sessionId).arg(request.session->files.size()));
    }));
    m_subscriptions.push_back(service->completed().subscribe(
        this, [](const TransferCompleted &event) { report(QStringLiteral("received-completed ") + event.sessionId); }));
    m_subscriptions.push_back(service->server().failed().subscribe(
        this, [](const TransferFailed &event) { report(QStringLiteral("received-failed ") + event.sessionId); }));
    const TransferClient &client = service->client();
    // These events come from the client itself. A send started by command also ends with a "sent"
    // or "send-error" line from send(), so one transfer can show up under both names.
    m_subscriptions.push_back(client.started().subscribe(
        this, [](const TransferSendStarted &event) { report(QStringLiteral("send-started ") + event.sendId); }));
    m_subscriptions.push_back(client.completed().subscribe(
        this, [](const TransferSendCompleted &event) { report(QStringLiteral("send-completed ") + event.sendId); }));
    m_subscriptions.push_back(client.failed().subscribe(this, [](const TransferSendFailed &event) {
        report(QStringLiteral("send-failed %1 %2").arg(event.sendId, event.message));
    }));
}

// Blank lines, and anything after quit, are dropped without an answer. The task is spawned and not
// awaited, which lets "pin" and "consent" lines be handled while a "send" is still suspended.
void EngineHost::handle(const QString &line)
{
    if (!m_quitting && !line.trimmed().isEmpty())
        spawn(kArea, run(line.trimmed()));
}

// Takes the line by value, because the coroutine outlives the temporary text handle() passes in.
// Exceptions that leave a command become an "error" line with its verb.
QCoro::Task<> EngineHost::run(QString line)
{
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    // Keeps everything after the first space. For "send fp-b /tmp/Mis fotos" the rest is "fp-b
    // /tmp/Mis fotos"; the send branch cuts off "fp-b" and passes "/tmp/Mis fotos" on with its
    // space intact.
    const QString rest = line.section(QLatin1Char(' '), 1);
    try {
        if (verb == QLatin1String("quit")) {
            quit();
        } else if (verb == QLatin1String("peers")) {
            listPeers();
        } else if (verb == QLatin1String("history")) {
            listHistory();
        } else if (verb == QLatin1String("server")) {
            describeServer();
        } else if (verb == QLatin1String("send")) {
            co_await send(rest.section(QLatin1Char(' '), 0, 0), rest.section(QLatin1Char(' '), 1));
        } else if (verb == QLatin1String("pin")) {
            // Conditions on the arguments are part of the branches below, so "consent maybe",
            // "https" without a word and "set-pin" without a PIN all end in the error at the
            // bottom.
            answerPin(rest);
        } else if (verb == QLatin1String("consent") &&
                   (rest == QLatin1String("accept") || rest == QLatin1String("reject"))) {
            answerConsent(rest == QLatin1String("accept"));
        } else if (verb == QLatin1String("set-pin") && !rest.isEmpty()) {
            const auto preferences = m_container->notifier(transferPreferencesProvider);
            co_await preferences->setPin(rest);
            // Switched on only after the PIN is stored, so a PIN is not demanded before there is
            // one to compare with. The "ok" line follows both steps, and a test may send as soon
            // as it reads it.
            co_await preferences->setRequirePin(true);
            report(QStringLiteral("ok set-pin"));
        } else if (verb == QLatin1String("https") && onOff(rest)) {
            co_await m_container->notifier(transferPreferencesProvider)->setUseHttps(*onOff(rest));
            report(QStringLiteral("ok https"));
        } else {
            report(QStringLiteral("error %1: unknown command or arguments").arg(verb));
        }
    } catch (const std::exception &error) {
        report(QStringLiteral("error %1: %2").arg(verb, errorText(error)));
    }
}

// Prints one line per device and then a closing line with the count. The closing line comes even
// for an empty list, so a reader can tell "no peers" from "no answer yet".
void EngineHost::listPeers()
{
    const QList<DiscoveredDevice> devices = m_container->read(discoveredDevicesProvider);
    for (const DiscoveredDevice &device : devices)
        report(QStringLiteral("peer %1 %2 %3 %4 %5")
                   .arg(device.fingerprint, device.ip)
                   .arg(device.port)
                   .arg(device.protocol, device.alias));
    report(QStringLiteral("peers-end %1").arg(devices.size()));
}

// Entries keep the order of the server's history. The fourth field is the number of file names,
// and the sender's alias comes last because it may contain spaces.
void EngineHost::listHistory()
{
    const QList<TransferHistoryEntry> entries = m_container->read(transferServiceProvider)->server().history();
    for (const TransferHistoryEntry &entry : entries)
        report(QStringLiteral("history-entry %1 %2 %3 %4 %5")
                   .arg(entry.sessionId, TransferOutcomeX::name(entry.outcome))
                   .arg(entry.totalBytes)
                   .arg(entry.fileNames.size())
                   .arg(entry.senderAlias));
    report(QStringLiteral("history-end %1").arg(entries.size()));
}

// Gives the listening state and the protocol in one line, for example "server 1 https". The
// protocol reads "unset" as long as the service has no HTTPS state.
void EngineHost::describeServer()
{
    const std::shared_ptr<TransferService> service = m_container->read(transferServiceProvider);
    const std::optional<bool> https = service->httpsState();
    report(QStringLiteral("server %1 %2")
               .arg(service->server().isListening() ? 1 : 0)
               .arg(https ? (*https ? QStringLiteral("https") : QStringLiteral("http")) : QStringLiteral("unset")));
}

void EngineHost::answerConsent(bool accept)
{
    const auto consent = m_container->notifier(receiveConsentProvider);
    if (consent->state().isEmpty()) {
        report(QStringLiteral("error consent: nothing is waiting for consent"));
        return;
    }
    // The command names no session, so the answer goes to the first pending request; with several
    // open, they are answered from the front of the list.
    const QString sessionId = consent->state().front().sessionId;
    if (accept)
        consent->accept(sessionId);
    else
        consent->reject(sessionId);
}

void EngineHost::answerPin(const QString &pin)
{
    if (!m_pinAnswer) {
        report(QStringLiteral("error pin: no PIN was asked for"));
        return;
    }
    // The slot is emptied before the waiting send is woken, so a second "pin" line finds no
    // question and gets the error above instead of completing the same answer twice.
    std::exchange(m_pinAnswer, {})->complete(std::optional(pin));
}

// Takes a guarded pointer instead of using a member's this, because the client may ask after the
// host is gone. In that case, or while quitting, an empty answer is given without a report.
QCoro::Task<PinAnswer> EngineHost::askPin(QPointer<EngineHost> self, bool wrongPin)
{
    if (!self || self->m_quitting)
        co_return PinAnswer{};
    auto answer = std::make_shared<Completer<std::optional<QString>>>();
    // Stored before the request is reported, so the slot is ready when the reader's "pin" line
    // arrives.
    self->m_pinAnswer = answer;
    report(QStringLiteral("pin-request wrong=%1").arg(wrongPin ? 1 : 0));
    // Unanswered, the question counts as given up, so no send waits for ever.
    QTimer::singleShot(kPinWait, QCoreApplication::instance(), [answer] { answer->complete(std::nullopt); });
    // The host is not touched after this point, so it may be destroyed while the question is open.
    // The timer holds the answer too and has the application as its context, so it does not depend
    // on the host either.
    std::optional<QString> pin = co_await answer->future();
    co_return PinAnswer{std::move(pin)};
}

// Looks up the peer, collects the files and then sends. A failed lookup or transfer reports
// "send-error"; an exception while collecting files leaves this method and becomes run()'s "error
// send" line.
QCoro::Task<> EngineHost::send(QString fingerprint, QString path)
{
    std::optional<DiscoveredDevice> target;
    const QList<DiscoveredDevice> visible = m_container->read(discoveredDevicesProvider);
    for (const DiscoveredDevice &device : visible) {
        if (device.fingerprint == fingerprint)
            target = m_container->read(discoveryServiceProvider)->resolveLatest(device);
    }
    if (!target) {
        report(QStringLiteral("send-error no visible peer has the fingerprint ") + fingerprint);
        co_return;
    }
    const std::shared_ptr<TransferService> service = m_container->read(transferServiceProvider);
    const int parallelLimit = m_container->read(transferPreferencesProvider).concurrentLimit;
    QPointer<EngineHost> self(this);
    // Built outside the co_await: g++ 12 rejects a braced list there.
    QStringList chosen;
    chosen.append(path);
    const CollectResult collected = co_await FileCollector::expandPaths(chosen);
    // The host may have gone or begun to quit while the files were collected. The pointer is
    // tested first, since m_quitting can only be read on a living host.
    if (!self || m_quitting)
        co_return;
    const PinPrompt onPin = [self](bool wrongPin) { return askPin(self, wrongPin); };
    try {
        // After this wait only locals and report() are used, so no second check of the host is
        // needed. The service pointer and the collected files live in the coroutine and last as
        // long as the transfer.
        const TransferSendCompleted done =
            co_await service->sendFiles(collected.files, *target, false, parallelLimit, std::nullopt, onPin);
        report(QStringLiteral("sent ") + done.sendId);
    } catch (const std::exception &error) {
        report(QStringLiteral("send-error ") + errorText(error));
    }
}

void EngineHost::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    spawn(kArea, shutdown());
}

QCoro::Task<> EngineHost::shutdown()
{
    // The listeners end before the container they watch is disposed of.
    m_subscriptions.clear();
    // Wakes a send that waits for a PIN with no answer, so it does not sit out the full PIN time
    // while the engine is being disposed of.
    if (m_pinAnswer)
        std::exchange(m_pinAnswer, {})->complete(std::nullopt);
    // A disposal that hangs must not keep the test waiting: the program then ends with an error of its own.
    QTimer::singleShot(kDisposeLimit, QCoreApplication::instance(), [] {
        report(QStringLiteral("error quit: the engine did not finish its disposal"));
        QCoreApplication::exit(3);
    });
    // Skipped when start() never ran; the program then says goodbye at once.
    if (m_container)
        co_await m_container->dispose();
    // Written only after the disposal has finished, so a reader that sees it, or exit code 0,
    // knows the engine came down in time; the timer above ends with code 3 instead.
    report(QStringLiteral("bye"));
    QCoreApplication::exit(0);
}

} // namespace tembrel::test
