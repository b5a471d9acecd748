/*
 * Serves the transfers rows without keeping a copy of their values: getters read the providers on
 * each call, and setters hand the change to the owning notifier. A changed provider value comes
 * back through the listeners set up in the constructor, which emit `changed` so that the rows read
 * again. The TLS renewal and the cache clean-up take another path: static coroutines work on
 * copied arguments and return the text that writeThenTell passes to the snack bar.
 */
#include "features/settings/settings_transfers_section.h"

#include "core/engine/discovery_providers.h"
#include "core/engine/transfer_service_providers.h"
#include "core/services/preferences/display_preferences.h"
#include "core/services/transfer/files/app_cache_sweep.h"
#include "core/services/transfer/service/transfer_preferences_notifier.h"
#include "core/services/transfer/service/transfer_service.h"
#include "core/utils/formatters.h"
#include "platform/errors/error_text.h"
#include "platform/log/log.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tembrel {
namespace {

// The order is the row's order: position 1 stands for mbPerSec both when read and when tapped, so
// reordering must go together with the row's labels.
constexpr std::array kSpeedUnits{SpeedUnit::mbps, SpeedUnit::mbPerSec, SpeedUnit::gbPerSec};
constexpr std::array kRefreshIntervals{RefreshInterval::fluid, RefreshInterval::balanced, RefreshInterval::economy};

void copyToSystemClipboard(const QString &text)
{
    // The cast gives null without an application object or with one that has no GUI; nothing is
    // copied then.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->clipboard()->setText(text);
}

} // namespace

SettingsTransfersSection::SettingsTransfersSection(ProviderContainer &container, SettingsTransfersHooks hooks,
                                                   QObject *parent)
    : SettingsSection(container, parent), m_hooks(std::move(hooks))
{
    // Only hooks left empty get a default, so a caller may replace one and keep the other. The
    // default captures the container by reference, which must therefore outlive the renewal's
    // start.
    if (!m_hooks.resetTlsIdentity) {
        m_hooks.resetTlsIdentity = [&container](bool useHttps) {
            return container.read(transferServiceProvider)->resetTlsIdentity(useHttps);
        };
    }
    if (!m_hooks.copyText)
        m_hooks.copyText = copyToSystemClipboard;
    follow(speedUnitProvider);
    follow(refreshIntervalProvider);
    m_subscriptions.push_back(m_container.listen(webReceiverAddressProvider,
                                                 [this](const std::optional<QString> &before, const QString &now) {
                                                     // An absent earlier value is unequal to any text and
                                                     // so counts as a change, while the same address
                                                     // again emits nothing.
                                                     if (before != now)
                                                         Q_EMIT changed();
                                                 }));
    m_subscriptions.push_back(
        m_container.listen(transferPreferencesProvider, [this](const auto &, const TransferPreferences &) {
            // The web receiver's address follows its switch and protocol in the same turn, not in a later one.
            m_container.read(webReceiverAddressProvider);
            // Emitted even when the address stays the same, since the PIN, limit and switch rows
            // show the preferences themselves.
            Q_EMIT changed();
        }));
}

SettingsTransfersSection::~SettingsTransfersSection() = default;

int SettingsTransfersSection::speedUnitIndex() const
{
    return positionOf(kSpeedUnits, m_container.read(speedUnitProvider));
}

int SettingsTransfersSection::refreshIntervalIndex() const
{
    return positionOf(kRefreshIntervals, m_container.read(refreshIntervalProvider));
}

int SettingsTransfersSection::concurrentLimit() const
{
    return m_container.read(transferPreferencesProvider).concurrentLimit;
}

bool SettingsTransfersSection::useHttps() const
{
    return m_container.read(transferPreferencesProvider).useHttps;
}

bool SettingsTransfersSection::requirePin() const
{
    return m_container.read(transferPreferencesProvider).requirePin;
}

QString SettingsTransfersSection::pin() const
{
    return m_container.read(transferPreferencesProvider).pin;
}

bool SettingsTransfersSection::pinSet() const
{
    return !pin().isEmpty();
}

bool SettingsTransfersSection::compressOnSend() const
{
    return m_container.read(transferPreferencesProvider).compressOnSend;
}

bool SettingsTransfersSection::webReceiverEnabled() const
{
    return m_container.read(transferPreferencesProvider).webReceiverEnabled;
}

QString SettingsTransfersSection::webReceiverUrl() const
{
    return m_container.read(webReceiverAddressProvider);
}

void SettingsTransfersSection::setSpeedUnitIndex(int index)
{
    // With three choices, positions 0 to 2 are written; -1 or 3 yields no choice and is dropped.
    if (const auto unit = choiceAt(kSpeedUnits, index))
        write(m_container.notifier(speedUnitProvider)->setUnit(*unit));
}

void SettingsTransfersSection::setRefreshIntervalIndex(int index)
{
    if (const auto interval = choiceAt(kRefreshIntervals, index))
        write(m_container.notifier(refreshIntervalProvider)->setInterval(*interval));
}

void SettingsTransfersSection::setConcurrentLimit(int limit)
{
    // Setting the limit already in force starts no write. The range is not checked here, so any
    // other number reaches the notifier.
    if (limit != concurrentLimit())
        write(m_container.notifier(transferPreferencesProvider)->setConcurrentLimit(limit));
}

void SettingsTransfersSection::setUseHttps(bool useHttps)
{
    write(m_container.notifier(transferPreferencesProvider)->setUseHttps(useHttps));
}

void SettingsTransfersSection::setRequirePin(bool requirePin)
{
    write(m_container.notifier(transferPreferencesProvider)->setRequirePin(requirePin));
}

void SettingsTransfersSection::submitPin(const QString &result)
{
    write(m_container.notifier(transferPreferencesProvider)->setPin(result));
}

void SettingsTransfersSection::setCompressOnSend(bool compress)
{
    write(m_container.notifier(transferPreferencesProvider)->setCompressOnSend(compress));
}

void SettingsTransfersSection::setWebReceiverEnabled(bool enabled)
{
    write(m_container.notifier(transferPreferencesProvider)->setWebReceiverEnabled(enabled));
}

void SettingsTransfersSection::copyWebReceiverUrl()
{
    const QString url = webReceiverUrl();
    // Without an address the clipboard keeps its content and no snack bar claims a copy.
    if (url.isEmpty())
        return;
    m_hooks.copyText(url);
    Q_EMIT snackBar(t().settings.web_receiver_copied);
}

void SettingsTransfersSection::resetTlsIdentity()
{
    // The protocol is read at the call, so a switch flipped during the renewal does not alter the
    // one under way.
    writeThenTell(renewTls(m_hooks.resetTlsIdentity, useHttps()));
}

void SettingsTransfersSection::clearCache()
{
    writeThenTell(sweep(m_hooks.tempFolder));
}

// Static and with its own copy of the hook, so the coroutine touches no member and can finish
// after the section is gone. A failure becomes a text here, because an exception leaving the task
// would skip the snack bar.
QCoro::Task<QString> SettingsTransfersSection::renewTls(SettingsTransfersHooks::TlsRenewal renew, bool useHttps)
{
    try {
        co_await renew(useHttps);
        co_return t().settings.reset_tls_identity_done;
    } catch (...) {
        const QString error = errorText(std::current_exception());
        // Logged here because the exception is swallowed, so the caller's failure logging never
        // sees it.
        logLine(kArea, QStringLiteral("TLS renewal failed: %1").arg(error));
        co_return t().settings.reset_tls_identity_error(error);
    }
}

// The folder is taken by value to stay valid across the wait. Unlike in renewTls, an exception is
// left to the caller: it is logged and no text is shown.
QCoro::Task<QString> SettingsTransfersSection::sweep(QString tempFolder)
{
    const qint64 freed = co_await sweepAppCache(tempFolder);
    // 0 bytes freed gives the already-clean text, 1 byte or more the formatted amount.
    co_return freed < 1 ? t().settings.cache_already_clean : t().settings.cache_cleared(formatBytes(freed));
}

} // namespace tembrel
