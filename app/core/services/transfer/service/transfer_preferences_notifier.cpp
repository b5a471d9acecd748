#include "core/services/transfer/service/transfer_preferences_notifier.h"

#include "core/services/transfer/receive/first_of.h"
#include "core/utils/store_providers.h"
#include "platform/async/guard.h"
#include "platform/errors/error_text.h"
#include "platform/log/log.h"
#include "platform/providers/provider_container.h"

#include <QPointer>

#include <algorithm>
#include <limits>
#include <stop_token>
#include <vector>

namespace tembrel {

namespace {

const QString logArea = QStringLiteral("transfer");

const QString useHttpsKey = QStringLiteral("tembrel.transfer.useHttps");
const QString concurrentKey = QStringLiteral("tembrel.transfer.concurrent");
const QString maxTrustedKey = QStringLiteral("tembrel.transfer.maxTrusted");
const QString requirePinKey = QStringLiteral("tembrel.transfer.requirePin");
// The secret store's entry, and the settings key that held the PIN in plain text before it moved there.
const QString pinKey = QStringLiteral("tembrel.transfer.pin");
const QString requireConsentKey = QStringLiteral("tembrel.transfer.requireConsent");
const QString compressOnSendKey = QStringLiteral("tembrel.transfer.compressOnSend");
const QString webReceiverKey = QStringLiteral("tembrel.transfer.webReceiver");
const QString receiveFolderUriKey = QStringLiteral("tembrel.transfer.receiveFolderUri");
const QString receiveFolderNameKey = QStringLiteral("tembrel.transfer.receiveFolderName");
const QString httpsMigratedKey = QStringLiteral("tembrel.transfer.httpsDefaultOffMigrated");

void logIgnored(const QString &key, const std::exception &error)
{
    logLine(logArea, QStringLiteral("stored preference %1 ignored: %2").arg(key, errorText(error)));
}

// A stored value, or none when it is absent or of the wrong kind (logged, never its content).
template <typename Read> auto readOne(const QString &key, Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const SettingKindError &error) {
        logIgnored(key, error);
        return std::nullopt;
    }
}

bool readBool(const SettingsStore &settings, const QString &key, bool fallback)
{
    return readOne(key, [&] { return settings.getBool(key); }).value_or(fallback);
}

QString readText(const SettingsStore &settings, const QString &key)
{
    return readOne(key, [&] { return settings.getString(key); }).value_or(QString());
}

int readInt(const SettingsStore &settings, const QString &key, int fallback)
{
    const std::optional<qint64> stored = readOne(key, [&] { return settings.getInt(key); });
    if (!stored)
        return fallback;
    // Taken as stored (no clamp), as long as it is an int at all.
    if (*stored < std::numeric_limits<int>::min() || *stored > std::numeric_limits<int>::max()) {
        logLine(logArea, QStringLiteral("stored preference %1 ignored: out of range").arg(key));
        return fallback;
    }
    return static_cast<int>(*stored);
}

// Every field but the PIN, each key on its own.
TransferPreferences readSettings(const SettingsStore &settings)
{
    const TransferPreferences defaults;
    TransferPreferences read;
    read.useHttps = readBool(settings, useHttpsKey, defaults.useHttps);
    read.concurrentLimit = readInt(settings, concurrentKey, defaults.concurrentLimit);
    read.maxTrustedDevices = readInt(settings, maxTrustedKey, defaults.maxTrustedDevices);
    read.requirePin = readBool(settings, requirePinKey, defaults.requirePin);
    read.requireConsent = readBool(settings, requireConsentKey, defaults.requireConsent);
    read.compressOnSend = readBool(settings, compressOnSendKey, defaults.compressOnSend);
    read.webReceiverEnabled = readBool(settings, webReceiverKey, defaults.webReceiverEnabled);
    read.receiveFolderUri = readText(settings, receiveFolderUriKey);
    read.receiveFolderName = readText(settings, receiveFolderNameKey);
    return read;
}

QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks)
{
    for (auto &task : tasks)
        co_await std::move(task);
}

// HTTPS is switched off once for every installation that had it on before the default became off; a later
// choice of the user stays. The writes reach the store at once; the task waits for the file.
QCoro::Task<> migrateHttpsDefaultOff(std::shared_ptr<SettingsStore> settings)
{
    if (readBool(*settings, httpsMigratedKey, false))
        co_return;
    std::vector<QCoro::Task<>> writes;
    if (readBool(*settings, useHttpsKey, false))
        writes.push_back(settings->setBool(useHttpsKey, false));
    writes.push_back(settings->setBool(httpsMigratedKey, true));
    co_await awaitAll(std::move(writes));
}

struct StoredPin
{
    QString text;
    bool unknown = false;
};

// Moves a PIN still kept in plain text into the secret store, then reads the PIN from there. The plain entry is
// removed only once the secret store holds a PIN, so a keychain that cannot be reached loses nothing.
QCoro::Task<StoredPin> takeStoredPin(std::shared_ptr<SettingsStore> settings, std::shared_ptr<SecretStore> secrets)
{
    std::optional<QString> plain;
    bool dropPlain = false;
    try {
        plain = settings->getString(pinKey);
    } catch (const SettingKindError &error) {
        logIgnored(pinKey, error);
        dropPlain = true;
    }

    std::optional<QString> secret;
    try {
        secret = co_await secrets->read(pinKey);
    } catch (...) {
        logLine(logArea, QStringLiteral("the receive PIN cannot be read from the secret store, so it is unknown: %1")
                             .arg(errorText(std::current_exception())));
        co_return StoredPin{QString(), true};
    }
    if (plain && !secret) {
        try {
            co_await secrets->write(pinKey, *plain);
        } catch (...) {
            logLine(logArea, QStringLiteral("the receive PIN could not be moved to the secret store: %1")
                                 .arg(errorText(std::current_exception())));
            co_return StoredPin{*plain, false};
        }
        secret = plain;
    }
    if (plain || dropPlain) {
        try {
            co_await settings->remove(pinKey);
        } catch (const std::exception &error) {
            logLine(logArea,
                    QStringLiteral("the plain receive PIN entry could not be removed: %1").arg(errorText(error)));
        }
    }
    co_return StoredPin{secret.value_or(QString()), false};
}

// The secret goes last, after the settings file holds every other value, so a keychain failure cannot keep the
// other preferences from being stored.
QCoro::Task<> writeSecretLast(QCoro::Task<> settingsWritten, std::shared_ptr<SecretStore> secrets, QString pin)
{
    std::exception_ptr failure;
    try {
        co_await std::move(settingsWritten);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await secrets->write(pinKey, pin);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// How a wait of at most some time ended: whether the task finished, and its failure.
struct BoundedWait
{
    bool finished = false;
    std::exception_ptr failure;
};

// Waits for `task` at most `limit`; a task still running then runs on by itself.
QCoro::Task<BoundedWait> waitAtMost(QCoro::Task<> task, std::chrono::milliseconds limit)
{
    auto outcome = std::make_shared<BoundedWait>();
    auto watched = [](QCoro::Task<> task, std::shared_ptr<BoundedWait> outcome) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            outcome->failure = std::current_exception();
        }
        outcome->finished = true;
    };
    std::stop_source endTimer;
    QCoro::Task<> first = firstOf(watched(std::move(task), outcome), sleepQuietly(limit, endTimer.get_token()));
    co_await std::move(first);
    endTimer.request_stop();
    co_return *outcome;
}

QString waitText(std::chrono::milliseconds wait)
{
    return QStringLiteral("%1 ms").arg(wait.count());
}

// A secret store that does not answer fails the caller after the wait; the write stays queued and lands once the
// store answers.
QCoro::Task<> waitForSecretStore(QCoro::Task<> written, std::chrono::milliseconds wait)
{
    QCoro::Task<BoundedWait> waiting = waitAtMost(std::move(written), wait);
    const BoundedWait outcome = co_await std::move(waiting);
    if (!outcome.finished)
        throw SecretStoreUnavailable(QStringLiteral("the secret store has not answered within %1; the PIN is stored "
                                                    "once it does")
                                         .arg(waitText(wait))
                                         .toStdString());
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
}

} // namespace

TransferPreferencesNotifier::TransferPreferencesNotifier(std::shared_ptr<SettingsStore> settings,
                                                         std::shared_ptr<SecretStore> secrets,
                                                         std::chrono::milliseconds secretWait)
    : StateNotifier(TransferPreferences{}), m_settings(std::move(settings)), m_secrets(std::move(secrets)),
      m_secretWait(secretWait)
{
    // The settings file answers at once (the migration's writes reach the store at once; only the file waits): its
    // values are the state from the start, the PIN unknown until the secret store has answered.
    QCoro::Task<> migration = migrateHttpsDefaultOff(m_settings);
    TransferPreferences stored = readSettings(*m_settings);
    stored.pinUnknown = true;
    setState(std::move(stored));
    spawn(logArea, load(std::move(migration)));
}

QCoro::Task<> TransferPreferencesNotifier::load(QCoro::Task<> migration)
{
    QPointer<TransferPreferencesNotifier> self(this);
    const auto settings = m_settings;
    QCoro::Task<StoredPin> reading =
        m_secretAccess.run([settings, secrets = m_secrets] { return takeStoredPin(settings, secrets); });
    const StoredPin pin = co_await std::move(reading);
    try {
        co_await std::move(migration);
    } catch (const std::exception &error) {
        logLine(logArea, QStringLiteral("the HTTPS migration could not be stored: %1").arg(errorText(error)));
    }
    if (!self)
        co_return;
    // A PIN set meanwhile is the user's newer choice.
    if (state().pinUnknown) {
        TransferPreferences read = state();
        read.pin = pin.text;
        read.pinUnknown = pin.unknown;
        setState(std::move(read));
    }
    m_loaded.complete();
}

QCoro::Task<> TransferPreferencesNotifier::whenReadyToServe()
{
    if (!state().requirePin || isLoaded())
        co_return;
    QPointer<TransferPreferencesNotifier> self(this);
    const std::chrono::milliseconds wait = m_secretWait;
    QCoro::Task<BoundedWait> waiting = waitAtMost(whenLoaded(), wait);
    const BoundedWait read = co_await std::move(waiting);
    if (!read.finished && self)
        logLine(logArea, QStringLiteral("the secret store has not answered within %1: serving with the receive PIN "
                                        "required but unknown until it does")
                             .arg(waitText(wait)));
}

template <typename Change> QCoro::Task<> TransferPreferencesNotifier::update(Change change)
{
    TransferPreferences next = state();
    change(next);
    setState(std::move(next));
    co_await persist();
}

QCoro::Task<> TransferPreferencesNotifier::persist()
{
    // Everything is written from the record as it is now; the settings writes of one turn reach the file
    // together, in this order.
    const TransferPreferences &record = state();
    std::vector<QCoro::Task<>> writes;
    writes.push_back(m_settings->setBool(useHttpsKey, record.useHttps));
    writes.push_back(m_settings->setInt(concurrentKey, record.concurrentLimit));
    writes.push_back(m_settings->setInt(maxTrustedKey, record.maxTrustedDevices));
    writes.push_back(m_settings->setBool(requirePinKey, record.requirePin));
    writes.push_back(m_settings->setBool(requireConsentKey, record.requireConsent));
    writes.push_back(m_settings->setBool(compressOnSendKey, record.compressOnSend));
    writes.push_back(m_settings->setBool(webReceiverKey, record.webReceiverEnabled));
    writes.push_back(m_settings->setString(receiveFolderUriKey, record.receiveFolderUri));
    writes.push_back(m_settings->setString(receiveFolderNameKey, record.receiveFolderName));
    QCoro::Task<> settingsWritten = awaitAll(std::move(writes));
    if (record.pinUnknown) {
        // Nothing goes to the secret store, so nothing waits for it.
        return settingsWritten;
    }
    QCoro::Task<> written = m_secretAccess.run(
        [settingsWritten = std::move(settingsWritten), secrets = m_secrets, pin = record.pin]() mutable {
            return writeSecretLast(std::move(settingsWritten), secrets, pin);
        });
    return waitForSecretStore(std::move(written), m_secretWait);
}

QCoro::Task<> TransferPreferencesNotifier::setUseHttps(bool useHttps)
{
    return update([useHttps](TransferPreferences &p) { p.useHttps = useHttps; });
}

QCoro::Task<> TransferPreferencesNotifier::setConcurrentLimit(int limit)
{
    const int clamped =
        std::clamp(limit, TransferPreferences::minConcurrentLimit, TransferPreferences::maxConcurrentLimit);
    return update([clamped](TransferPreferences &p) { p.concurrentLimit = clamped; });
}

QCoro::Task<> TransferPreferencesNotifier::setMaxTrustedDevices(int count)
{
    const int clamped =
        std::clamp(count, TransferPreferences::minTrustedDevices, TransferPreferences::maxTrustedDevicesLimit);
    return update([clamped](TransferPreferences &p) { p.maxTrustedDevices = clamped; });
}

QCoro::Task<> TransferPreferencesNotifier::setRequirePin(bool requirePin)
{
    return update([requirePin](TransferPreferences &p) { p.requirePin = requirePin; });
}

QCoro::Task<> TransferPreferencesNotifier::setPin(const QString &pin)
{
    return update([trimmed = pin.trimmed()](TransferPreferences &p) {
        p.pin = trimmed;
        p.pinUnknown = false;
    });
}

QCoro::Task<> TransferPreferencesNotifier::setRequireConsent(bool requireConsent)
{
    return update([requireConsent](TransferPreferences &p) { p.requireConsent = requireConsent; });
}

QCoro::Task<> TransferPreferencesNotifier::setCompressOnSend(bool compressOnSend)
{
    return update([compressOnSend](TransferPreferences &p) { p.compressOnSend = compressOnSend; });
}

QCoro::Task<> TransferPreferencesNotifier::setWebReceiverEnabled(bool enabled)
{
    return update([enabled](TransferPreferences &p) { p.webReceiverEnabled = enabled; });
}

const StateNotifierProvider<TransferPreferencesNotifier> transferPreferencesProvider(
    [](const Ref &ref) {
        return std::make_shared<TransferPreferencesNotifier>(ref.read(settingsStoreProvider),
                                                             ref.read(secretStoreProvider));
    },
    QStringLiteral("transferPreferences"));

} // namespace tembrel
