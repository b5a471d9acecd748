#include "features/send/pin_broker.h"

#include "core/i18n/locale_settings.h"
#include "i18n/translations.h"

namespace tembrel {

TextQuestion PinBroker::pinQuestion(const QString &peerName, bool refused)
{
    TextQuestion question;
    question.title = t().send.pin_title(peerName);
    question.hint = t().send.pin_hint;
    question.confirmLabel = t().common.ok;
    question.inputMethodHints = int(Qt::ImhDigitsOnly);
    question.obscureText = true;
    if (refused)
        question.errorText = t().send.pin_wrong;
    return question;
}

PinPrompt PinBroker::promptFor(const DiscoveredDevice &peer)
{
    return [self = shared_from_this(), name = peer.displayName()](bool refused) { return obtain(self, name, refused); };
}

QCoro::Task<PinAnswer> PinBroker::obtain(std::shared_ptr<PinBroker> self, QString peerName, bool refused)
{
    if (self->m_cached && !refused)
        co_return PinAnswer{self->m_cached, false};
    if (auto open = self->m_open) {
        std::optional<QString> shared = co_await open->future();
        co_return PinAnswer{std::move(shared), true};
    }
    auto open = std::make_shared<Completer<std::optional<QString>>>();
    self->m_open = open;
    std::optional<QString> answer;
    try {
        answer = co_await self->m_notices->ask(pinQuestion(peerName, refused));
    } catch (...) {
        answer.reset(); // a prompt that could not be shown counts as cancelled
    }
    // A typed PIN is kept; a cancelled or empty prompt forgets the one kept before, which may just have been
    // refused, so that no later peer gets it unasked.
    if (answer && !answer->isEmpty())
        self->m_cached = answer;
    else
        self->m_cached.reset();
    self->m_open.reset();
    open->complete(answer);
    co_return PinAnswer{answer, true};
}

} // namespace tembrel
