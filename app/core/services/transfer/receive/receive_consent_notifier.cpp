#include "core/services/transfer/receive/receive_consent_notifier.h"

#include "platform/async/guard.h"
#include "platform/errors/state_error.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tembrel {
namespace {

const QString kArea = QStringLiteral("transfer");

QCoro::Task<bool> answeredAtOnce(bool answer)
{
    co_return answer;
}

// Holds the session's withdrawal signal but not the session, so an accepted session is not kept alive: when it
// ends without being withdrawn the wait fails and the watcher ends quietly.
QCoro::Task<> rejectOnWithdrawal(QPointer<ReceiveConsentNotifier> notifier, QString sessionId, QCoro::Task<> withdrawn)
{
    try {
        co_await std::move(withdrawn);
    } catch (const StateError &) {
        co_return;
    }
    if (notifier)
        notifier->reject(sessionId); // does nothing when the question was answered meanwhile
}

} // namespace

ReceiveConsentNotifier::ReceiveConsentNotifier(std::chrono::milliseconds timeout)
    : StateNotifier({}), m_timeout(timeout)
{
}

ReceiveConsentNotifier::~ReceiveConsentNotifier()
{
    // Nobody waits forever on a queue that went away without being disposed.
    dispose();
}

QCoro::Task<bool> ReceiveConsentNotifier::request(std::shared_ptr<ReceiveSession> session)
{
    if (m_disposed || session->isWithdrawn())
        return answeredAtOnce(false);
    if (const ConsentRequest *pending = find(session->sessionId))
        return pending->answer->future();

    ConsentRequest question{session->sessionId, TransferRequest{session}, std::make_shared<Completer<bool>>()};
    QCoro::Task<bool> answer = question.answer->future();
    QList<ConsentRequest> next = state();
    next.append(std::move(question));
    setState(std::move(next));

    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early, which would cut the user's time to answer.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this,
            [this, id = session->sessionId] { guard(kArea, [&] { resolve(id, false); }); });
    timer->start(m_timeout);
    m_timers.insert(session->sessionId, timer);

    watchWithdrawal(session);
    return answer;
}

void ReceiveConsentNotifier::accept(const QString &sessionId)
{
    resolve(sessionId, true);
}

void ReceiveConsentNotifier::reject(const QString &sessionId)
{
    resolve(sessionId, false);
}

void ReceiveConsentNotifier::dispose()
{
    if (m_disposed)
        return;
    for (QTimer *timer : std::as_const(m_timers)) {
        timer->stop();
        timer->deleteLater();
    }
    m_timers.clear();
    for (const ConsentRequest &question : state())
        question.answer->complete(false);
    m_disposed = true;
}

void ReceiveConsentNotifier::resolve(const QString &sessionId, bool answer)
{
    // Never deleted at once: this may run inside the timer's own signal.
    if (QTimer *timer = m_timers.take(sessionId)) {
        timer->stop();
        timer->deleteLater();
    }
    if (m_disposed)
        return;
    const ConsentRequest *pending = find(sessionId);
    if (!pending)
        return;
    pending->answer->complete(answer);
    QList<ConsentRequest> next = state();
    next.removeIf([&sessionId](const ConsentRequest &question) { return question.sessionId == sessionId; });
    setState(std::move(next));
}

void ReceiveConsentNotifier::watchWithdrawal(const std::shared_ptr<ReceiveSession> &session)
{
    spawn(kArea, rejectOnWithdrawal(QPointer(this), session->sessionId, session->withdrawn()));
}

const ConsentRequest *ReceiveConsentNotifier::find(const QString &sessionId) const
{
    const auto &pending = state();
    const auto it = std::find_if(pending.begin(), pending.end(), [&sessionId](const ConsentRequest &question) {
        return question.sessionId == sessionId;
    });
    return it == pending.end() ? nullptr : &*it;
}

const StateNotifierProvider<ReceiveConsentNotifier> receiveConsentProvider(
    [](const Ref &ref) {
        auto notifier = std::make_shared<ReceiveConsentNotifier>();
        ref.onDispose([notifier] { notifier->dispose(); });
        return notifier;
    },
    QStringLiteral("receiveConsent"));

} // namespace tembrel
