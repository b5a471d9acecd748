// The consent decision of prepare-upload: a quick answer goes out on the normal response; past the fast path the
// connection is taken over, so that a sender who gives up withdraws its request, and answered raw.
#include "core/services/transfer/receive/transfer_http_server.h"

#include "core/services/transfer/receive/server_replies.h"
#include "platform/async/guard.h"
#include "platform/http/http_detached_connection.h"

#include <QTimer>

namespace tembrel {
namespace {

const QString kArea = QStringLiteral("transfer");

// What the sources of a consent wait have said so far; each wakes the waiter.
struct ConsentRace
{
    std::optional<bool> answer;
    std::shared_ptr<Completer<>> wake = std::make_shared<Completer<>>();

    void notify() { wake->complete(); }
    // Waits for the next notice (at once when one came since the last wait).
    QCoro::Task<> next()
    {
        const std::shared_ptr<Completer<>> current = wake;
        co_await current->future();
        if (wake == current)
            wake = std::make_shared<Completer<>>();
    }
};

QCoro::Task<> collectAnswer(std::shared_ptr<ConsentRace> race, ConsentHandler handler,
                            std::shared_ptr<ReceiveSession> session)
{
    bool answer = false;
    try {
        QCoro::Task<bool> deciding = handler(std::move(session));
        answer = co_await std::move(deciding);
    } catch (...) {
        // A failing decision is a refusal.
    }
    race->answer = answer;
    race->notify();
}

QCoro::Task<> watchWithdrawal(std::shared_ptr<ConsentRace> race, std::weak_ptr<ReceiveSession> weak)
{
    std::shared_ptr<ReceiveSession> session = weak.lock();
    if (!session)
        co_return;
    QCoro::Task<> withdrawn = session->withdrawn();
    session.reset();
    try {
        co_await std::move(withdrawn);
    } catch (...) {
        co_return; // the session ended without being withdrawn
    }
    race->notify();
}

} // namespace

QCoro::Task<TransferHttpServer::ConsentOutcome>
TransferHttpServer::awaitConsent(HttpResponse response, std::shared_ptr<ReceiveSession> session, ConsentHandler handler)
{
    auto race = std::make_shared<ConsentRace>();
    spawn(kArea, collectAnswer(race, std::move(handler), session));
    QTimer::singleShot(m_timings.consentFastPath, this, [race] { race->notify(); });
    QCoro::Task<> first = race->next();
    co_await std::move(first);
    if (race->answer)
        co_return ConsentOutcome{*race->answer, nullptr};

    ConsentOutcome outcome;
    outcome.held = response.detach();
    if (!outcome.held && !response.isOpen()) {
        // The sender closed within the fast path: the connection was gone before it could be taken over.
        session->markWithdrawn();
    } else if (outcome.held) {
        const std::weak_ptr<ReceiveSession> weak = session;
        connect(outcome.held.get(), &HttpDetachedConnection::peerClosed, outcome.held.get(), [weak, race] {
            if (const auto withdrawn = weak.lock())
                withdrawn->markWithdrawn();
            race->notify();
        });
    }
    spawn(kArea, watchWithdrawal(race, session));
    while (!race->answer && !session->isWithdrawn()) {
        QCoro::Task<> next = race->next();
        co_await std::move(next);
    }
    outcome.accepted = race->answer.value_or(false) && !session->isWithdrawn();
    co_return outcome;
}

void TransferHttpServer::replyPrepare(HttpResponse &response, std::unique_ptr<HttpDetachedConnection> &held, int status,
                                      const QByteArray &text)
{
    if (!held) {
        replies::respondJsonText(response, status, text);
        return;
    }
    // The connection answers and closes by itself: the caller never waits for a sender that reads slowly.
    held.release()->respond(status, {{"content-type", replies::kJsonContentType}}, text);
}

void TransferHttpServer::replyPrepare(HttpResponse &response, std::unique_ptr<HttpDetachedConnection> &held, int status,
                                      const Json &body)
{
    replyPrepare(response, held, status, json::dumpBytes(body));
}

} // namespace tembrel
