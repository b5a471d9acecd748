/*
 * Serves the settings screen from one object: preferences, the device's identity, transfer
 * options, trusted devices and maintenance actions. Getters read the providers on each call, so a
 * setter only hands its notifier's task to write(), and the new value shows when a listener set up
 * in follow() emits changed. TLS renewal and the cache sweep run as coroutines that report through
 * snackBar, and page changes are asked for through pushRequested. The hooks supply the TLS
 * renewal, the clipboard and the temp folder; the two functions get defaults in the constructor
 * when unset.
 */
#include "features/settings/settings_screen_model.h"

#include "core/engine/discovery_providers.h"
#include "core/engine/transfer_service_providers.h"
#include "core/routing/route_table.h"
#include "core/services/discovery/settings/auto_accept_notifier.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/services/preferences/display_preferences.h"
#include "core/services/transfer/files/app_cache_sweep.h"
#include "core/services/transfer/service/transfer_preferences_notifier.h"
#include "core/services/transfer/service/transfer_service.h"
#include "core/utils/formatters.h"
#include "core/widgets/color_tags.h"
#include "features/settings/avatar_file.h"
#include "platform/async/guard.h"
#include "platform/errors/error_text.h"
#include "platform/log/log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <array>

namespace tembrel {
namespace {

const QString kArea = QStringLiteral("settings");

// The theme's segments in order: light, dark, system.
constexpr std::array kThemeModes{ThemeMode::light, ThemeMode::dark, ThemeMode::system};
// Positions here are the indexes used by getter and setter alike, so a new order must match the
// order of the choices shown.
constexpr std::array kSpeedUnits{SpeedUnit::mbps, SpeedUnit::mbPerSec, SpeedUnit::gbPerSec};
constexpr std::array kRefreshIntervals{RefreshInterval::fluid, RefreshInterval::balanced, RefreshInterval::economy};

// Gives the place of a value, or -1 when the array lacks it: gbPerSec in kSpeedUnits gives 2.
template <typename T, std::size_t N> int positionOf(const std::array<T, N> &choices, T value)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (choices[i] == value)
            return int(i);
    }
    return -1;
}

template <typename T, std::size_t N> std::optional<T> choiceAt(const std::array<T, N> &choices, int index)
{
    if (index < 0 || std::size_t(index) >= N)
        return std::nullopt;
    return choices[std::size_t(index)];
}

// Does nothing when the application is not a QGuiApplication, as in a console program, since the
// clipboard is reached through that class.
void copyToSystemClipboard(const QString &text)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->clipboard()->setText(text);
}

} // namespace

SettingsScreenModel::SettingsScreenModel(ProviderContainer &container, SettingsScreenHooks hooks, QObject *parent)
    : QObject(parent), m_container(container), m_hooks(std::move(hooks))
{
    // A hook given by the caller is kept. The default captures the container by reference, not
    // this, so it can outlive the model but not the container.
    if (!m_hooks.resetTlsIdentity) {
        m_hooks.resetTlsIdentity = [&container](bool useHttps) {
            return container.read(transferServiceProvider)->resetTlsIdentity(useHttps);
        };
    }
    if (!m_hooks.copyText)
        m_hooks.copyText = copyToSystemClipboard;
    follow();
}

SettingsScreenModel::~SettingsScreenModel() = default;

void SettingsScreenModel::follow()
{
    // One callback serves most of the listeners below: it ignores the values and emits the single
    // changed signal. A provider that a getter reads has to be listened to here, or its changes
    // emit nothing.
    const auto changed = [this](const auto &, const auto &) { Q_EMIT this->changed(); };
    m_subscriptions.push_back(m_container.listen(localeProvider, changed));
    m_subscriptions.push_back(m_container.listen(trustedDevicesProvider, changed));
    m_subscriptions.push_back(m_container.listen(autoAcceptTrustedProvider, changed));
    m_subscriptions.push_back(m_container.listen(themeModeProvider, changed));
    m_subscriptions.push_back(m_container.listen(amoledProvider, changed));
    m_subscriptions.push_back(m_container.listen(speedUnitProvider, changed));
    m_subscriptions.push_back(m_container.listen(refreshIntervalProvider, changed));
    m_subscriptions.push_back(m_container.listen(localDeviceInfoProvider, changed));
    m_subscriptions.push_back(m_container.listen(transferPreferencesProvider, changed));
    m_subscriptions.push_back(m_container.listen(webReceiverAddressProvider,
                                                 [this](const std::optional<QString> &before, const QString &now) {
                                                     // The earlier value is an optional: when there is
                                                     // none it differs from any address and changed is
                                                     // emitted, while the same address twice emits
                                                     // nothing.
                                                     if (before != now)
                                                         Q_EMIT this->changed();
                                                 }));
}

// The setters return without waiting for the task; kArea is the label it is spawned under.
void SettingsScreenModel::write(QCoro::Task<> task) const
{
    spawn(kArea, std::move(task));
}

int SettingsScreenModel::themeIndex() const
{
    return positionOf(kThemeModes, m_container.read(themeModeProvider));
}

// Only an explicit dark mode counts; in system mode this is false, which toggleTheme() builds on.
bool SettingsScreenModel::darkTheme() const
{
    return m_container.read(themeModeProvider) == ThemeMode::dark;
}

bool SettingsScreenModel::amoled() const
{
    return m_container.read(amoledProvider);
}

int SettingsScreenModel::languageIndex() const
{
    return m_container.read(localeProvider) == AppLocale::en ? 1 : 0;
}

QString SettingsScreenModel::languageLabel() const
{
    return languageIndex() == 1 ? QStringLiteral("English") : QStringLiteral("Español");
}

// A value wins over an error, so an identity that holds both still reads as loaded.
QString SettingsScreenModel::identityState() const
{
    const AsyncValue<LocalDeviceInfo> identity = m_container.read(localDeviceInfoProvider);
    if (identity.hasValue())
        return QStringLiteral("loaded");
    return identity.hasError() ? QStringLiteral("error") : QStringLiteral("loading");
}

namespace {
// A default identity stands in until the stored one is there, so alias() and its neighbours give
// defaults rather than failing.
LocalDeviceInfo loadedIdentity(ProviderContainer &container)
{
    return container.read(localDeviceInfoProvider).valueOr({});
}
} // namespace

QString SettingsScreenModel::alias() const
{
    return loadedIdentity(m_container).alias;
}

QString SettingsScreenModel::emoji() const
{
    return loadedIdentity(m_container).emoji;
}

QByteArray SettingsScreenModel::avatarBytes() const
{
    const LocalDeviceInfo identity = loadedIdentity(m_container);
    // Dereferenced only after hasAvatar() agrees; without a picture the bytes are empty.
    return identity.hasAvatar() ? *identity.avatarBytes : QByteArray();
}

bool SettingsScreenModel::hasAvatar() const
{
    return loadedIdentity(m_container).hasAvatar();
}

QString SettingsScreenModel::colorTag() const
{
    return loadedIdentity(m_container).colorTag;
}

int SettingsScreenModel::colorTagIndex() const
{
    return tagIndexOf(colorTag());
}

int SettingsScreenModel::speedUnitIndex() const
{
    return positionOf(kSpeedUnits, m_container.read(speedUnitProvider));
}

int SettingsScreenModel::refreshIntervalIndex() const
{
    return positionOf(kRefreshIntervals, m_container.read(refreshIntervalProvider));
}

int SettingsScreenModel::concurrentLimit() const
{
    return m_container.read(transferPreferencesProvider).concurrentLimit;
}

bool SettingsScreenModel::useHttps() const
{
    return m_container.read(transferPreferencesProvider).useHttps;
}

bool SettingsScreenModel::requirePin() const
{
    return m_container.read(transferPreferencesProvider).requirePin;
}

QString SettingsScreenModel::pin() const
{
    return m_container.read(transferPreferencesProvider).pin;
}

bool SettingsScreenModel::pinSet() const
{
    // No flag is read: a PIN counts as set when its text is not empty.
    return !pin().isEmpty();
}

bool SettingsScreenModel::compressOnSend() const
{
    return m_container.read(transferPreferencesProvider).compressOnSend;
}

bool SettingsScreenModel::webReceiverEnabled() const
{
    return m_container.read(transferPreferencesProvider).webReceiverEnabled;
}

QString SettingsScreenModel::webReceiverUrl() const
{
    return m_container.read(webReceiverAddressProvider);
}

int SettingsScreenModel::trustedCount() const
{
    return int(m_container.read(trustedDevicesProvider).size());
}

int SettingsScreenModel::maxTrustedDevices() const
{
    return m_container.read(transferPreferencesProvider).maxTrustedDevices;
}

bool SettingsScreenModel::requireConsent() const
{
    return m_container.read(transferPreferencesProvider).requireConsent;
}

bool SettingsScreenModel::autoAccept() const
{
    return m_container.read(autoAcceptTrustedProvider);
}

QStringList SettingsScreenModel::settingsEmoji()
{
    static const QStringList emoji{
        QStringLiteral("\U0001F4BB"), QStringLiteral("\U0001F5A5\uFE0F"), QStringLiteral("\U0001F4F1"),
        QStringLiteral("\U0001F4F2"), QStringLiteral("\u2328\uFE0F"),     QStringLiteral("\U0001F5B1\uFE0F"),
        QStringLiteral("\U0001F3A7"), QStringLiteral("\U0001F6DC"),       QStringLiteral("\U0001F4E1"),
        QStringLiteral("\U0001F680"), QStringLiteral("\u26A1"),           QStringLiteral("\U0001FA90")};
    return emoji;
}

void SettingsScreenModel::setThemeIndex(int index)
{
    if (const auto mode = choiceAt(kThemeModes, index))
        write(m_container.notifier(themeModeProvider)->setMode(*mode));
}

void SettingsScreenModel::toggleTheme()
{
    // From system mode the first toggle gives dark, the next light; toggling never sets system
    // again.
    write(m_container.notifier(themeModeProvider)->setMode(darkTheme() ? ThemeMode::light : ThemeMode::dark));
}

void SettingsScreenModel::setAmoled(bool enabled)
{
    write(m_container.notifier(amoledProvider)->setEnabled(enabled));
}

void SettingsScreenModel::chooseLanguage(int index)
{
    // Only 0 and 1 are languages, and choosing the current one again writes nothing.
    if ((index != 0 && index != 1) || index == languageIndex())
        return;
    write(m_container.notifier(localeProvider)->setLocale(index == 1 ? AppLocaleOption::en : AppLocaleOption::es));
}

void SettingsScreenModel::submitAlias(const QString &result)
{
    // Trimming comes first, so a result of blanks counts as empty, and the stored alias with
    // spaces around it as unchanged.
    const QString alias = result.trimmed();
    if (alias.isEmpty() || alias == this->alias())
        return;
    write(m_container.notifier(localDeviceInfoProvider)->setAlias(alias));
}

void SettingsScreenModel::chooseEmoji(const QString &emoji)
{
    write(chooseEmojiThenClear(emoji));
}

// The emoji comes by value, since the frame has to hold it after the caller has returned. The
// order matters: a throw from setEmoji skips clearAvatar, so the picture is dropped only for an
// emoji that was stored.
QCoro::Task<> SettingsScreenModel::chooseEmojiThenClear(QString emoji)
{
    const auto identity = m_container.notifier(localDeviceInfoProvider);
    co_await identity->setEmoji(emoji);
    co_await identity->clearAvatar();
}

void SettingsScreenModel::removeAvatar()
{
    write(m_container.notifier(localDeviceInfoProvider)->clearAvatar());
}

void SettingsScreenModel::useAvatarFile(const QString &path)
{
    write(takeAvatarFile(path));
}

void SettingsScreenModel::useDroppedAvatar(const QUrl &file)
{
    // A web address has no local path to read, so it is logged and dropped here; no snack bar
    // tells of it.
    if (!file.isLocalFile()) {
        logLine(kArea, QStringLiteral("avatar file ignored: not a local file: %1").arg(file.toDisplayString()));
        return;
    }
    useAvatarFile(file.toLocalFile());
}

QCoro::Task<> SettingsScreenModel::takeAvatarFile(QString path)
{
    const auto identity = m_container.notifier(localDeviceInfoProvider);
    const std::optional<QByteArray> bytes = co_await readAvatarFile(path);
    if (!bytes)
        co_return;
    try {
        co_await identity->setAvatarFromBytes(*bytes);
    } catch (...) {
        logLine(kArea, QStringLiteral("avatar file ignored: %1").arg(errorText(std::current_exception())));
    }
}

void SettingsScreenModel::setColorTagIndex(int index)
{
    // Needed because tagColors() is indexed directly; an index equal to its size is already one
    // too far.
    if (index >= 0 && index < tagColors().size())
        write(m_container.notifier(localDeviceInfoProvider)->setColorTag(tagOfColor(tagColors()[index])));
}

void SettingsScreenModel::setSpeedUnitIndex(int index)
{
    if (const auto unit = choiceAt(kSpeedUnits, index))
        write(m_container.notifier(speedUnitProvider)->setUnit(*unit));
}

void SettingsScreenModel::setRefreshIntervalIndex(int index)
{
    if (const auto interval = choiceAt(kRefreshIntervals, index))
        write(m_container.notifier(refreshIntervalProvider)->setInterval(*interval));
}

void SettingsScreenModel::setConcurrentLimit(int limit)
{
    // Skips the write when the control only reports the stored limit back.
    if (limit != concurrentLimit())
        write(m_container.notifier(transferPreferencesProvider)->setConcurrentLimit(limit));
}

void SettingsScreenModel::setUseHttps(bool useHttps)
{
    write(m_container.notifier(transferPreferencesProvider)->setUseHttps(useHttps));
}

void SettingsScreenModel::setRequirePin(bool requirePin)
{
    write(m_container.notifier(transferPreferencesProvider)->setRequirePin(requirePin));
}

void SettingsScreenModel::submitPin(const QString &result)
{
    // Passed on as entered: unlike the alias, the PIN is neither trimmed nor compared with the
    // stored one.
    write(m_container.notifier(transferPreferencesProvider)->setPin(result));
}

void SettingsScreenModel::setCompressOnSend(bool compress)
{
    write(m_container.notifier(transferPreferencesProvider)->setCompressOnSend(compress));
}

void SettingsScreenModel::setWebReceiverEnabled(bool enabled)
{
    write(m_container.notifier(transferPreferencesProvider)->setWebReceiverEnabled(enabled));
}

void SettingsScreenModel::copyWebReceiverUrl()
{
    // Read once, so the address tested is the one copied. Without an address the clipboard keeps
    // its content and no message is shown.
    const QString url = webReceiverUrl();
    if (url.isEmpty())
        return;
    m_hooks.copyText(url);
    Q_EMIT snackBar(t().settings.web_receiver_copied);
}

void SettingsScreenModel::setMaxTrustedDevices(int count)
{
    if (count != maxTrustedDevices())
        write(m_container.notifier(transferPreferencesProvider)->setMaxTrustedDevices(count));
}

void SettingsScreenModel::setRequireConsent(bool requireConsent)
{
    write(m_container.notifier(transferPreferencesProvider)->setRequireConsent(requireConsent));
}

void SettingsScreenModel::setAutoAccept(bool enabled)
{
    write(m_container.notifier(autoAcceptTrustedProvider)->setEnabled(enabled));
}

void SettingsScreenModel::resetTlsIdentity()
{
    // The HTTPS setting is read now and passed by value, so a switch flipped during the renewal
    // does not affect it.
    write(renewTls(useHttps()));
}

QCoro::Task<> SettingsScreenModel::renewTls(bool useHttps)
{
    // The model can be deleted while the renewal runs; the QPointer then turns null, and the test
    // before the signal keeps a dead object from being used.
    QPointer<SettingsScreenModel> self(this);
    // Copied into the frame, because m_hooks goes with the model while the function may still be
    // running.
    const auto renew = m_hooks.resetTlsIdentity;
    QString text;
    try {
        co_await renew(useHttps);
        text = t().settings.reset_tls_identity_done;
    } catch (...) {
        // The failure ends here: it is logged and shown, and does not travel on to the task given
        // to write().
        const QString error = errorText(std::current_exception());
        logLine(kArea, QStringLiteral("TLS renewal failed: %1").arg(error));
        text = t().settings.reset_tls_identity_error(error);
    }
    if (self)
        Q_EMIT self->snackBar(text);
}

void SettingsScreenModel::clearCache()
{
    write(sweep());
}

QCoro::Task<> SettingsScreenModel::sweep()
{
    // Guards as in renewTls(): the sweep may outlast the model.
    QPointer<SettingsScreenModel> self(this);
    const qint64 freed = co_await sweepAppCache(m_hooks.tempFolder);
    // Anything below one byte counts as already clean: 0 gives that message, 1 gives the cleared
    // one with the formatted size.
    if (self)
        Q_EMIT self->snackBar(freed < 1 ? t().settings.cache_already_clean
                                        : t().settings.cache_cleared(formatBytes(freed)));
}

void SettingsScreenModel::openTrustedDevices()
{
    // Only asks: the page opens when a listener of pushRequested acts on it.
    Q_EMIT pushRequested(routePaths::trustedDevices);
}

void SettingsScreenModel::openLicences()
{
    Q_EMIT pushRequested(routePaths::licences);
}

} // namespace tembrel
