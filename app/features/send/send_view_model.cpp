/*
 * Ties the chosen files and the chosen devices into one send order for the shared send jobs. Both
 * child models get the same container and report through notify(), and the destinations model also
 * gets the target taken from the location. send() checks both, marks the destinations as sending,
 * then starts the order; its callbacks move to the queue, clear the screen or lift the mark.
 */
#include "features/send/send_view_model.h"

#include "core/i18n/locale_settings.h"
#include "core/routing/routes.h"
#include "features/send/pin_broker.h"
#include "features/send/send_job.h"
#include "features/send/send_providers.h"
#include "i18n/translations.h"
#include "platform/errors/state_error.h"
#include "platform/providers/provider_container.h"

#include <QQmlEngine>

namespace tembrel {

SendViewModel::SendViewModel(PageContext context, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("send"), parent),
      m_target(location().queryValue(QStringLiteral("target"))),
      m_selection(container(), [this](const QString &message) { notify(message); }),
      m_destinations(container(), m_target, [this](const QString &message) { notify(message); })
{
    // The two models are members, freed with this object; CppOwnership keeps the QML engine's
    // garbage collector from deleting them too.
    QQmlEngine::setObjectOwnership(&m_selection, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&m_destinations, QQmlEngine::CppOwnership);
}

SendViewModel::~SendViewModel() = default;

// The wider limit is tested first: 900 gives 5, 899 and 330 give 3, 329 gives 2.
int SendViewModel::cardColumns(qreal width)
{
    if (width >= kFiveColumnsWidth)
        return 5;
    return width >= kThreeColumnsWidth ? 3 : 2;
}

void SendViewModel::attachPage(QObject *page)
{
    if (QQmlEngine *engine = page ? qmlEngine(page) : nullptr)
        useChannels(engine);
}

void SendViewModel::send()
{
    const QList<DiscoveredDevice> targets = m_destinations.targets();
    if (targets.isEmpty()) {
        notify(t().send.select_destination_first);
        return;
    }
    QList<SendFile> files;
    try {
        files = m_selection.selection().flatten();
    } catch (const StateError &error) {
        notify(error.message(), Notice::Kind::error, error.message());
        return;
    }
    if (files.isEmpty()) {
        notify(t().send.select_files_first);
        return;
    }
    // Set only after the checks above, since their early returns never reach onFinished, which
    // lifts it.
    m_destinations.setSending(true);

    const std::shared_ptr<SendJobs> jobs = container().read(sendJobsProvider);
    if (!m_pins)
        m_pins = jobs->pinBroker();
    SendOrder order;
    order.files = std::move(files);
    order.leases = m_selection.selection().writtenLeases();
    order.targets = targets;
    order.pins = m_pins;
    order.screen = this;
    order.onStarted = [this] { go(routePaths::queue); };
    order.onSucceeded = [this] {
        // A send normally ends after the screen has moved to the queue: its success is then shown by the queue's row.
        if (!onRouterStack())
            return;
        // The count is read before clear() runs on that same selection.
        notify(QStringLiteral("✓ ") + t().send.plural_files_sent(m_selection.selection().totalFileCount()),
               Notice::Kind::success);
        m_selection.clear();
        m_destinations.clearAfterSend();
    };
    order.onFinished = [this] { m_destinations.setSending(false); };
    jobs->start(std::move(order));
}

} // namespace tembrel
