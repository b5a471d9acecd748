/*
 * Feeds the home page from the peer directory and the discovery providers, and carries out the
 * page's actions. The constructor subscribes to the sources; each listener stores the value it
 * gets and signals a change, and the text getters compute their strings from the stored values
 * when read. A rescan sets a busy flag that a single-shot timer clears. Adding a peer runs as a
 * coroutine that must cope with the view model being destroyed while it waits.
 */
#include "features/home/home_view_model.h"

#include "core/engine/discovery_providers.h"
#include "core/i18n/locale_settings.h"
#include "core/routing/routes.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "features/home/home_rules.h"
#include "i18n/translations.h"
#include "platform/errors/error_text.h"
#include "platform/log/log.h"
#include "platform/providers/provider_container.h"

#include <QDateTime>

namespace tembrel {

namespace {

const QString kArea = QStringLiteral("home");

// Fetched at each use instead of being kept, so a string computed after a language change comes
// from the table then in force.
const Translations &shownTexts()
{
    return LocaleSettings::instance().providerTable();
}

} // namespace

HomeViewModel::HomeViewModel(PageContext context, Options options, QObject *parent)
    : PageViewModel(std::move(context), kArea, parent), m_peers(new HomePeerList(this)),
      m_banner(new BackgroundBannerModel(container(), this)), m_directory(container().notifier(peerDirectoryProvider)),
      m_alias(HomeRules::kFallbackAlias)
{
    ProviderContainer &container = this->container();
    m_rescanHold.setSingleShot(true);
    m_rescanHold.setInterval(options.rescanHold);
    connect(&m_rescanHold, &QTimer::timeout, this, [this] { setRescanBusy(false); });
    // The texts are not cached, so a new table needs no more than this signal for bindings to read
    // them again.
    connect(&LocaleSettings::instance(), &LocaleSettings::providerTableChanged, this, &HomeViewModel::textsChanged);

    // The subscriptions are declared after the values their listeners write, so they are destroyed
    // before those values.
    m_subscriptions.push_back(container.listen(
        localDeviceInfoProvider,
        [this](const AsyncValue<LocalDeviceInfo> &identity) {
            const QString alias = identity.hasValue() ? identity.value().alias : HomeRules::kFallbackAlias;
            // std::exchange stores the new alias and returns the old one, so the signal goes out
            // only when the alias really differs.
            if (alias != std::exchange(m_alias, alias))
                Q_EMIT aliasChanged();
        },
        Fire::Immediately));
    // Discovery is followed through two providers: this full async value serves the badge, while
    // the plain optional below serves the status line and the diagnostics.
    m_subscriptions.push_back(container.listen(
        discoveryStateProvider,
        [this](const AsyncValue<DiscoveryState> &state) {
            m_stateValue = state;
            Q_EMIT textsChanged();
        },
        Fire::Immediately));
    m_subscriptions.push_back(container.listen(
        discoveryStateValueProvider,
        [this](const std::optional<DiscoveryState> &state) {
            m_latest = state;
            Q_EMIT textsChanged();
        },
        Fire::Immediately));
    m_subscriptions.push_back(m_directory->addListener([this](const QList<ShownPeer> &peers) { show(peers); }));
    // The directory listener is added without an immediate first call being asked for, so the
    // current peers are shown by hand.
    show(m_directory->state());
}

HomeViewModel::~HomeViewModel() = default;

QString HomeViewModel::statusText() const
{
    return HomeRules::statusText(m_latest, shownTexts());
}

QString HomeViewModel::heroSubtitle() const
{
    return HomeRules::heroSubtitle(m_shown.size(), shownTexts());
}

QString HomeViewModel::badgeLabel() const
{
    return HomeRules::badgeLabel(m_stateValue, shownTexts());
}

void HomeViewModel::show(const QList<ShownPeer> &peers)
{
    // The count must be compared before m_shown is replaced. Only peerCount and heroSubtitle
    // depend on m_shown, and both use just its size, so a renamed peer reaches QML through the row
    // model without these signals.
    const bool countChanged = peers.size() != m_shown.size();
    m_shown = peers;
    m_peers->show(m_shown);
    if (countChanged) {
        Q_EMIT peersChanged();
        Q_EMIT textsChanged();
    }
}

void HomeViewModel::setRescanBusy(bool busy)
{
    if (busy == std::exchange(m_rescanBusy, busy))
        return;
    Q_EMIT rescanBusyChanged();
}

void HomeViewModel::rescan()
{
    if (m_rescanBusy)
        return;
    // Busy is set before the scan is requested, so a second call arriving meanwhile returns at
    // once. If the request throws, busy is cleared and the timer is not started, which allows
    // another try immediately; otherwise the flag stays set until the timer fires, 350 ms later by
    // default.
    setRescanBusy(true);
    try {
        container().read(discoveryRescanProvider)();
    } catch (const std::exception &error) {
        setRescanBusy(false);
        logLine(kArea, QStringLiteral("rescan failed: ") + errorText(error));
        return;
    }
    m_rescanHold.start();
}

void HomeViewModel::openPeer(const QString &key)
{
    push(HomePeerList::sendTargetOf(key));
}

void HomeViewModel::openSend()
{
    push(routePaths::send);
}

void HomeViewModel::openSettings()
{
    go(routePaths::settings);
}

QVariant HomeViewModel::diagnostics(const QString &key) const
{
    const std::optional<DiscoveredDevice> peer = m_directory->device(key);
    if (!peer)
        return QVariantMap();
    QVariantList rows;
    for (const HomeRules::DiagnosticRow &row :
         HomeRules::diagnostics(*peer, m_latest, QDateTime::currentDateTime(), shownTexts()))
        rows.append(QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value}});
    return QVariantMap{{QStringLiteral("name"), peer->displayName()}, {QStringLiteral("rows"), rows}};
}

void HomeViewModel::showAddPeerDialog()
{
    run(addPeer());
}

QCoro::Task<> HomeViewModel::addPeer()
{
    // `this` becomes a QPointer stored in the coroutine's frame. It turns null when the view model
    // is destroyed, whereas a member coroutine would go on with a dangling `this`.
    return runAddPeer(this);
}

QCoro::Task<> HomeViewModel::runAddPeer(QPointer<HomeViewModel> self)
{
    try {
        // This copy of the shared pointer keeps the directory alive across the waits, even if the
        // view model goes away.
        const std::shared_ptr<PeerDirectory> directory = self->m_directory;
        // This reference is used only before the first co_await. The notices further down fetch
        // the table again, as the language may change while the dialog is open.
        const auto &texts = shownTexts().home;
        TextQuestion question;
        question.title = texts.add_peer_title;
        question.body = texts.add_peer_body;
        question.labelText = texts.add_peer_ip_label;
        question.hint = texts.add_peer_ip_hint;
        question.confirmLabel = texts.add_peer_connect;
        question.initialValue = HomeRules::addPeerPrefill(directory->localIp());
        // Addresses are digits and points; there is no sign to type.
        question.inputMethodHints = int(Qt::ImhPreferNumbers | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
        const std::optional<QString> typed = co_await self->notices().ask(std::move(question));
        // A dismissed dialog, an empty answer and a destroyed view model all end the flow without
        // a notice.
        if (!typed || typed->isEmpty() || !self)
            co_return;
        const std::optional<QString> added = co_await directory->addByAddress(*typed, self.get());
        // `self` has to be tested again after each co_await, as the view model may have been
        // destroyed during that wait.
        if (!self)
            co_return;
        // No value means the address was not added, which is told apart from an exception: that
        // one is logged as well and has its own text.
        if (!added) {
            self->notify(shownTexts().home.add_peer_failed(*typed), Notice::Kind::error);
            co_return;
        }
        self->notify(shownTexts().home.add_peer_added(*added), Notice::Kind::success);
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        logLine(kArea, QStringLiteral("add-peer failed: ") + text);
        // The log line is written even when the view model is gone; only the notice needs it.
        if (self)
            self->notify(shownTexts().home.add_peer_error(text), Notice::Kind::error);
    }
}

} // namespace tembrel
