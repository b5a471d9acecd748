#include "features/send/send_view_model.h"

#include "core/i18n/locale_settings.h"
#include "core/routing/route_table.h"
#include "core/services/preferences/display_preferences.h"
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
      _target(location().queryValue(QStringLiteral("target"))),
      _selection(container(), [this](const QString &message) { notify(message); }),
      _destinations(container(), _target, [this](const QString &message) { notify(message); })
{
    QQmlEngine::setObjectOwnership(&_selection, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&_destinations, QQmlEngine::CppOwnership);
}

SendViewModel::~SendViewModel() = default;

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

void SendViewModel::toggleTheme()
{
    run(container().notifier(themeModeProvider)->toggle());
}

void SendViewModel::send()
{
    const QList<DiscoveredDevice> targets = _destinations.targets();
    if (targets.isEmpty()) {
        notify(t().send.select_destination_first);
        return;
    }
    QList<SendFile> files;
    try {
        files = _selection.selection().flatten();
    } catch (const StateError &error) {
        notify(error.message(), Notice::Kind::error, error.message());
        return;
    }
    if (files.isEmpty()) {
        notify(t().send.select_files_first);
        return;
    }
    _destinations.setSending(true);

    const std::shared_ptr<SendJobs> jobs = container().read(sendJobsProvider);
    if (!_pins)
        _pins = jobs->pinBroker();
    SendOrder order;
    order.files = std::move(files);
    order.leases = _selection.selection().writtenLeases();
    order.targets = targets;
    order.pins = _pins;
    order.screen = this;
    order.onStarted = [this] { go(routePaths::queue); };
    order.onSucceeded = [this] {
        notify(QStringLiteral("✓ ") + t().send.plural_files_sent(_selection.selection().totalFileCount()),
               Notice::Kind::success);
        _selection.clear();
        _destinations.clearAfterSend();
    };
    order.onFinished = [this] { _destinations.setSending(false); };
    jobs->start(std::move(order));
}

} // namespace tembrel
