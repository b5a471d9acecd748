#pragma once

#include "core/services/transfer/records/inbound_events.h"
#include "core/services/transfer/records/receive_session.h"
#include "platform/async/completer.h"
#include "platform/providers/providers.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>

class QTimer;

namespace tembrel {

// One question waiting for the user: may this sender send these files?
struct ConsentRequest
{
    QString sessionId;
    TransferRequest request;
    // Settled once: true accept, false reject. Shared by every copy of the list.
    std::shared_ptr<Completer<bool>> answer;
};

// The pending consent questions in arrival order. A question is answered by the first of: the user's accept or
// reject, the time-out, the sender's withdrawal, or the queue's disposal; it leaves the list at that moment, and
// later answers for its session do nothing. Event-loop thread only.
class ReceiveConsentNotifier : public StateNotifier<QList<ConsentRequest>>
{
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(45);

    explicit ReceiveConsentNotifier(std::chrono::milliseconds timeout = kDefaultTimeout);
    ~ReceiveConsentNotifier() override;

    // The user's answer for `session`. A withdrawn session (or a disposed queue) is answered no at once and
    // nothing is added; a second call for a pending session id shares the first call's answer.
    QCoro::Task<bool> request(std::shared_ptr<ReceiveSession> session);
    void accept(const QString &sessionId);
    void reject(const QString &sessionId);

    // Answers every pending question no; afterwards the list never changes again.
    void dispose();
    bool isDisposed() const { return m_disposed; }

private:
    void resolve(const QString &sessionId, bool answer);
    void watchWithdrawal(const std::shared_ptr<ReceiveSession> &session);
    const ConsentRequest *find(const QString &sessionId) const;

    std::chrono::milliseconds m_timeout;
    QHash<QString, QTimer *> m_timers; // children of this notifier, one per pending session id
    bool m_disposed = false;
};

// The consent queue of the application, disposed with the container.
extern const StateNotifierProvider<ReceiveConsentNotifier> receiveConsentProvider;

} // namespace tembrel
