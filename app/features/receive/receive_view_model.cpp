/*
 * Shows the first pending consent request and passes the user's answer back to the consent
 * notifier. Its listener runs show(), which moves the card to the next request or, once the list
 * is empty, queues leaveRoute(). m_hadRequest and m_acceptedAny span one pass, from the first
 * request to the empty list, and decide whether to leave and where to go. Trust and language
 * changes refresh the card without changing the request.
 */
#include "features/receive/receive_view_model.h"

#include "core/engine/queue/queue_row_parts.h"
#include "core/i18n/locale_settings.h"
#include "core/routing/routes.h"
#include "core/services/discovery/records/device_type.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/utils/formatters.h"
#include "i18n/translations.h"
#include "platform/async/guard.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

ReceiveViewModel::ReceiveViewModel(PageContext context, std::shared_ptr<ScreenNavigation> navigation, QObject *parent)
    : PageViewModel(context, QStringLiteral("receive"), parent), m_navigation(std::move(navigation)),
      m_consent(container().notifier(receiveConsentProvider)),
      m_trustedDevices(container().notifier(trustedDevicesProvider)), m_files(kFileRoles.list())
{
    m_consentSub = m_consent->addListener([this](const QList<ConsentRequest> &pending) { show(pending); });
    m_trustedSub = m_trustedDevices->addListener([this](const QList<TrustedDevice> &devices) {
        const bool trusted =
            m_shown && TrustedDevicesNotifier::holds(devices, m_shown->request.session->info.fingerprint);
        if (trusted != m_trusted) {
            m_trusted = trusted;
            Q_EMIT requestChanged();
        }
    });
    connect(&LocaleSettings::instance(), &LocaleSettings::providerTableChanged, this, [this] {
        showTexts();
        Q_EMIT requestChanged();
    });
    // Picks up requests that were pending before the listener was added. An empty list at this
    // point does not leave the route, since m_hadRequest is still false.
    show(m_consent->state());
}

ReceiveViewModel::~ReceiveViewModel()
{
    m_consentSub.cancel();
    m_trustedSub.cancel();
}

QString ReceiveViewModel::deviceModel() const
{
    return m_shown ? m_shown->request.session->info.deviceModel.value_or(QString()) : QString();
}

int ReceiveViewModel::deviceType() const
{
    return DeviceType::of(m_shown ? m_shown->request.session->info.deviceType : TemDeviceType::unknown);
}

void ReceiveViewModel::setRememberDevice(bool remember)
{
    if (remember == m_rememberDevice)
        return;
    m_rememberDevice = remember;
    Q_EMIT rememberDeviceChanged();
}

// The pointer reaches into the notifier's list, so it must not be used after an answer has changed
// that list.
const ConsentRequest *ReceiveViewModel::pendingRequest(const QString &sessionId) const
{
    for (const ConsentRequest &request : m_consent->state())
        if (request.sessionId == sessionId)
            return &request;
    return nullptr;
}

void ReceiveViewModel::accept(const QString &sessionId)
{
    const ConsentRequest *request = pendingRequest(sessionId);
    if (!request)
        return;
    // Set before the answer goes out: the change it causes may empty the list, and show() then
    // reads this flag.
    m_acceptedAny = true;
    const SenderInfo &sender = request->request.session->info;
    // The box and the sender are read before the box is reset and the request answered. A sender
    // already trusted is not added again.
    if (m_rememberDevice && !TrustedDevicesNotifier::holds(m_trustedDevices->state(), sender.fingerprint))
        spawn(QStringLiteral("receive"), m_trustedDevices->trustPeer(sender));
    setRememberDevice(false);
    m_consent->accept(sessionId);
}

void ReceiveViewModel::reject(const QString &sessionId)
{
    if (!pendingRequest(sessionId))
        return;
    setRememberDevice(false);
    m_consent->reject(sessionId);
}

void ReceiveViewModel::show(const QList<ConsentRequest> &pending)
{
    if (pending.isEmpty()) {
        if (m_hadRequest) {
            // Cleared so that a second notification of an empty list does not queue another leave.
            m_hadRequest = false;
            // Takes the result of this pass and resets it, so the next pass starts with nothing
            // accepted.
            const bool accepted = std::exchange(m_acceptedAny, false);
            // After the frame that shows the empty list, never inside the consent queue's notification.
            QMetaObject::invokeMethod(
                this, [this, accepted] { leaveRoute(accepted); }, Qt::QueuedConnection);
        }
    } else {
        m_hadRequest = true;
    }

    const QString before = sessionId();
    if (pending.isEmpty())
        m_shown.reset();
    else
        m_shown.emplace(pending.constFirst());
    // The same request is still first, as when C joins A and B: the tick and the texts stay. The
    // second test is needed because an empty id also stands for no request.
    if (sessionId() == before && m_shown.has_value() == !before.isEmpty())
        return;
    // The box was ticked for the sender shown; the next request asks anew.
    setRememberDevice(false);
    m_trusted = m_shown && m_trustedDevices->isTrusted(m_shown->request.session->info.fingerprint);
    showTexts();
    Q_EMIT requestChanged();
}

// Also runs when the language changes, so it works from m_shown alone and leaves the trust flag
// and the box as they are.
void ReceiveViewModel::showTexts()
{
    if (!m_shown) {
        m_senderName.clear();
        m_headline.clear();
        m_summary.clear();
        m_overflow.clear();
        m_files.setRows({});
        return;
    }
    const Translations &texts = LocaleSettings::instance().providerTable();
    const ReceiveSession &session = *m_shown->request.session;
    const qint64 count = session.files.size();
    m_senderName = session.info.alias.isEmpty() ? texts.receive.sender_fallback : session.info.alias;
    m_headline = texts.receive.plural_accept_files(count);
    m_summary = texts.receive.summary(count, formatBytes(session.announcedBytes()));
    // With 7 files, 5 are listed and the overflow text counts 2; with 5 or fewer it is empty.
    m_overflow = count > kListedFiles ? texts.receive.plural_overflow(count - kListedFiles) : QString();
    QList<KeyedRow> rows;
    for (const auto &[id, incoming] : session.files) {
        if (rows.size() == kListedFiles)
            break;
        const TransferFile &file = incoming.file;
        rows.append({id,
                     {listedPath(file.relativePath, file.fileName), formatBytes(file.size),
                      int(fileKindFromName(file.fileName))}});
    }
    m_files.setRows(std::move(rows));
}

// Runs from the event loop after show() queued it, so the stack and the list may have changed
// since; both are checked again before navigating.
void ReceiveViewModel::leaveRoute(bool accepted)
{
    // A screen that has left the stack lives on while its page goes out, and still sees the consent queue: the
    // route it would leave is no longer its own.
    if (!onRouterStack())
        return;
    // A request that came in after the list emptied is shown now: the pass goes on, with what it had accepted.
    if (!m_consent->state().isEmpty()) {
        // If A was accepted and B arrives before this runs, rejecting B still ends the pass as
        // accepted.
        m_acceptedAny = m_acceptedAny || accepted;
        return;
    }
    // The navigation outlives this view model, which a pop may take with it.
    const std::shared_ptr<ScreenNavigation> navigation = m_navigation;
    // With nothing to go back to, the route is replaced instead of popped.
    if (!navigation->canPop()) {
        navigation->go(accepted ? routePaths::queue : routePaths::home);
        return;
    }
    navigation->pop();
    if (!accepted || navigation->openPopupCount() >= 1)
        return;
    // Read after the pop, so it is the page now on top. Only home and settings are left for the
    // queue; any other page stays.
    const QString below = navigation->currentPath();
    if (below == routePaths::home || below == routePaths::settings)
        navigation->go(routePaths::queue);
}

} // namespace tembrel
