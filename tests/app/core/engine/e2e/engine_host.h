#pragma once

#include "core/services/transfer/send/transfer_client.h"
#include "platform/async/completer.h"
#include "platform/async/subscription.h"
#include "platform/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tembrel::test {

// One complete engine without screens (the provider container with discovery, the transfer service, the
// preferences, the consent queue and the history) driven by line commands, for end-to-end tests that run it as
// a process. It reports what happens as lines on the standard output, beside the engine's own log lines (which
// begin with "[Tembrel/"). Fields are separated by single spaces; a field that may hold spaces comes last.
//
// Commands and their answers:
//   peers                      "peer <fingerprint> <ip> <port> <protocol> <alias>" per visible peer, then
//                              "peers-end <count>"
//   send <fingerprint> <path>  sends a file or folder to a visible peer: "sent <send id>" or "send-error <text>"
//   pin <pin>                  answers the pending "pin-request wrong=<0|1>"
//   consent accept|reject      answers the oldest pending "consent-request"
//   set-pin <pin>              requires this PIN for incoming transfers: "ok set-pin"
//   https on|off               switches the receive server's protocol: "ok https"
//   server                     "server <listening 0|1> <http|https|unset>": the receive server and the
//                              protocol it was last switched to
//   history                    "history-entry <session id> <outcome> <total bytes> <file count> <sender alias>"
//                              per entry, newest first, then "history-end <count>"
//   quit (or the end of input) disposes the container and ends the program with "bye"
// A command that fails answers "error <command>: <text>". Events: "identity <fingerprint> <alias>",
// "consent-request <session id> <file count> <sender alias>", "incoming <session id> <file count>",
// "received-completed <session id>", "received-failed <session id>", "send-started <send id>",
// "send-completed <send id>", "send-failed <send id> <text>".
class EngineHost : public QObject
{
public:
    // How long a PIN question waits for its answer before it counts as given up.
    static constexpr std::chrono::seconds kPinWait{20};
    // How long the disposal of the engine may take before the program gives up on it.
    static constexpr std::chrono::seconds kDisposeLimit{15};

    // The secret store is a file in `home`; settings and the receive folder follow HOME as the application's do.
    explicit EngineHost(QString home, QObject *parent = nullptr);
    ~EngineHost() override;

    // Builds the engine and starts reporting.
    void start();
    void handle(const QString &line);
    // Disposes the engine and quits the event loop; later calls do nothing.
    void quit();

private:
    QCoro::Task<> run(QString line);
    QCoro::Task<> send(QString fingerprint, QString path);
    QCoro::Task<> shutdown();
    static QCoro::Task<PinAnswer> askPin(QPointer<EngineHost> self, bool wrongPin);
    void listPeers();
    void listHistory();
    void describeServer();
    void answerConsent(bool accept);
    void answerPin(const QString &pin);
    void watch();

    QString m_home;
    std::unique_ptr<ProviderContainer> m_container;
    std::vector<Subscription> m_subscriptions;
    QSet<QString> m_askedConsent;
    std::shared_ptr<Completer<std::optional<QString>>> m_pinAnswer;
    bool m_quitting = false;
};

// Writes one report line to the standard output and flushes it.
void report(const QString &line);

} // namespace tembrel::test
