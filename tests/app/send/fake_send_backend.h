#pragma once

#include "core/services/transfer/records/pin_required_exception.h"
#include "features/send/send_backend.h"
#include "platform/async/completer.h"
#include "platform/async/next_turn.h"
#include "platform/errors/state_error.h"
#include "tests/support/notice_recorder.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

namespace tembrel::test {

// A transfer service that sends nothing: each call waits until the test lets it finish, and a peer with a PIN
// asks for it the way the send client does (none sent first, then the callback until the right one comes).
class FakeSendBackend : public SendBackend
{
public:
    struct Call
    {
        QList<SendFile> files;
        DiscoveredDevice target;
        bool compressed = false;
        int limit = 0;
        std::optional<QString> firstPin;
        QStringList pinsSent;
        int pinsKept = 0; // answered from the PIN kept from an earlier prompt
        std::shared_ptr<Completer<>> release = std::make_shared<Completer<>>();
    };

    QCoro::Task<TransferSendCompleted> sendFiles(QList<SendFile> files, DiscoveredDevice target, bool compressed,
                                                 int limit, std::optional<QString> pin, PinPrompt onPin) override
    {
        auto call = std::make_shared<Call>();
        call->files = files;
        call->target = target;
        call->compressed = compressed;
        call->limit = limit;
        call->firstPin = pin;
        calls.append(call);
        ++open;
        maxOpen = std::max(maxOpen, open);
        struct Closing
        {
            int &open;
            ~Closing() { --open; }
        } closing{open};
        co_await nextTurn();
        const QString wanted = pins.value(target.ip);
        if (!wanted.isEmpty()) {
            bool refused = false;
            std::optional<QString> sent = pin;
            int prompts = 0;
            while (!sent || *sent != wanted) {
                refused = sent && !sent->isEmpty();
                if (prompts == 5)
                    throw PinRequiredException(target.displayName(), refused);
                const PinAnswer answer = co_await onPin(refused);
                sent = answer.pin;
                if (!sent || sent->isEmpty())
                    throw PinRequiredException(target.displayName(), refused);
                call->pinsSent.append(*sent);
                call->pinsKept += answer.prompted ? 0 : 1;
                prompts += answer.prompted || refused ? 1 : 0;
            }
        }
        if (autoRelease)
            co_await nextTurn();
        else
            co_await call->release->future();
        if (failures.contains(target.ip))
            throw StateError(failures.value(target.ip));
        co_return TransferSendCompleted{QStringLiteral("out-") + target.ip};
    }

    DiscoveredDevice resolveLatest(const DiscoveredDevice &peer) const override
    {
        DiscoveredDevice latest = peer;
        latest.port = latestPort;
        return latest;
    }

    TransferPreferences preferences() const override { return prefs; }

    QList<std::shared_ptr<Call>> calls;
    int open = 0;
    int maxOpen = 0;
    bool autoRelease = true;
    int latestPort = 54317;
    QHash<QString, QString> pins;     // by address: the PIN that peer wants
    QHash<QString, QString> failures; // by address: the state error that peer's send ends with
    TransferPreferences prefs;
};

} // namespace tembrel::test
