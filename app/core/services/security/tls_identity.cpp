#include "core/services/security/tls_identity.h"

#include "core/services/security/tls_certificate.h"
#include "core/utils/on_worker.h"
#include "platform/async/completer.h"
#include "platform/async/guard.h"
#include "platform/async/serial_chain.h"
#include "platform/errors/error_text.h"
#include "platform/errors/state_error.h"
#include "platform/log/log.h"
#include "platform/secrets/secret_store.h"
#include "platform/settings/settings_store.h"

#include <QCoroFuture>

namespace tembrel {
namespace {

const QString kArea = QStringLiteral("security");

// A stored text, or empty when absent or stored as another kind (both mean: not usable).
QString storedText(const SettingsStore &settings, const char *key)
{
    try {
        return settings.getString(QString::fromLatin1(key)).value_or(QString());
    } catch (const SettingKindError &) {
        return {};
    }
}

// Key generation on a worker; when the worker fails, once more on the event loop.
QCoro::Task<TlsMaterial> makeMaterial(std::optional<QString> localAddress)
{
    auto work = startOnWorker([localAddress] { return tls_certificate::generateMaterial(localAddress); });
    WorkerOutcome<TlsMaterial> outcome = co_await work;
    if (!outcome.error)
        co_return outcome.take();
    logLine(kArea, QStringLiteral("making the TLS identity on a worker failed (%1); making it here")
                       .arg(errorText(outcome.error)));
    co_return tls_certificate::generateMaterial(localAddress);
}

} // namespace

// The load every caller awaits while it runs. Each awaiter copies the result: a completer's value is handed out
// once, so only its "done" is shared.
struct PendingLoad
{
    Completer<> done;
    std::optional<TlsMaterial> material;
    std::exception_ptr failure;
};

struct TlsIdentity::Shared
{
    Shared(SettingsStore &settings, SecretStore &secrets) : settings(settings), secrets(secrets) {}

    SettingsStore &settings;
    SecretStore &secrets;
    bool closed = false;
    // Loads and regenerations run one after another, so none reads a half-written identity.
    SerialChain chain;
    std::shared_ptr<PendingLoad> pendingLoad;

    // Called after every suspension: a store may be gone with the identity.
    void checkOpen() const
    {
        if (closed)
            throw StateError(QStringLiteral("TLS identity closed"));
    }
};

TlsIdentity::TlsIdentity(SettingsStore &settings, SecretStore &secrets)
    : shared(std::make_shared<Shared>(settings, secrets))
{
}

TlsIdentity::~TlsIdentity()
{
    shared->closed = true;
}

QCoro::Task<TlsMaterial> TlsIdentity::loadOrCreate(std::optional<QString> localAddress)
{
    const std::shared_ptr<Shared> state = shared;
    std::shared_ptr<PendingLoad> pending = state->pendingLoad;
    if (!pending) {
        pending = std::make_shared<PendingLoad>();
        state->pendingLoad = pending;
        spawn(kArea, runLoad(state, localAddress));
    }
    QCoro::Task<> finished = pending->done.future();
    co_await std::move(finished);
    if (pending->failure)
        std::rethrow_exception(pending->failure);
    const TlsMaterial &material = *pending->material;
    co_return material;
}

QCoro::Task<> TlsIdentity::runLoad(std::shared_ptr<Shared> shared, std::optional<QString> localAddress)
{
    const std::shared_ptr<PendingLoad> pending = shared->pendingLoad;
    auto job = [shared, localAddress] { return load(shared, localAddress); };
    QCoro::Task<TlsMaterial> loading = shared->chain.run(job);
    try {
        pending->material = co_await std::move(loading);
    } catch (...) {
        pending->failure = std::current_exception();
    }
    if (shared->pendingLoad == pending)
        shared->pendingLoad.reset();
    pending->done.complete();
}

QCoro::Task<TlsMaterial> TlsIdentity::regenerate(std::optional<QString> localAddress)
{
    const std::shared_ptr<Shared> state = shared;
    auto job = [state, localAddress] { return generateAndPersist(state, localAddress); };
    QCoro::Task<TlsMaterial> regenerating = state->chain.run(job);
    co_return co_await std::move(regenerating);
}

QCoro::Task<TlsMaterial> TlsIdentity::load(std::shared_ptr<Shared> shared, std::optional<QString> localAddress)
{
    shared->checkOpen();
    SettingsStore &settings = shared->settings;
    const QString keyEntry = QString::fromLatin1(kTlsKeyPemSecret);
    const QString legacyKey = QString::fromLatin1(kTlsLegacyKeyPemSetting);

    QCoro::Task<std::optional<QString>> reading = shared->secrets.read(keyEntry);
    QString keyPem = (co_await std::move(reading)).value_or(QString());
    shared->checkOpen();

    const QString settingsKey = storedText(settings, kTlsLegacyKeyPemSetting);
    if (keyPem.isEmpty() && !settingsKey.isEmpty()) {
        QCoro::Task<> moving = shared->secrets.write(keyEntry, settingsKey);
        co_await std::move(moving);
        shared->checkOpen();
        keyPem = settingsKey;
        logLine(kArea, QStringLiteral("moved the TLS key from the settings to the secret store"));
    }
    // The secret store holds the key now: no copy stays in the settings file.
    if (!keyPem.isEmpty() && settings.contains(legacyKey)) {
        QCoro::Task<> removing = settings.remove(legacyKey);
        co_await std::move(removing);
        shared->checkOpen();
    }

    const QString certPem = storedText(settings, kTlsCertPemSetting);
    const QString storedFingerprint = storedText(settings, kTlsFingerprintSetting);
    if (certPem.isEmpty() || keyPem.isEmpty()) {
        QCoro::Task<TlsMaterial> making = generateAndPersist(shared, localAddress);
        co_return co_await std::move(making);
    }
    // A write cut short (certificate stored, key not) leaves a pair that cannot serve HTTPS.
    if (!tls_certificate::keyMatchesCertificate(certPem, keyPem)) {
        logLine(kArea,
                QStringLiteral("stored TLS key does not belong to the stored certificate; making a new identity"));
        QCoro::Task<TlsMaterial> making = generateAndPersist(shared, localAddress);
        co_return co_await std::move(making);
    }
    const QString fingerprint = tls_certificate::fingerprintOf(certPem).value_or(QString());
    if (fingerprint != storedFingerprint) {
        logLine(kArea, QStringLiteral("stored TLS fingerprint did not match the certificate; rewritten"));
        QCoro::Task<> rewriting = settings.setString(QString::fromLatin1(kTlsFingerprintSetting), fingerprint);
        co_await std::move(rewriting);
        shared->checkOpen();
    }
    co_return TlsMaterial{certPem, keyPem, fingerprint};
}

QCoro::Task<TlsMaterial> TlsIdentity::generateAndPersist(std::shared_ptr<Shared> shared,
                                                         std::optional<QString> localAddress)
{
    shared->checkOpen();
    QCoro::Task<TlsMaterial> making = makeMaterial(localAddress);
    const TlsMaterial material = co_await std::move(making);
    shared->checkOpen();

    // The key first: when the secret store refuses it, the stored identity is still whole. A write cut short
    // later is found by the key check of the next load.
    QCoro::Task<> key = shared->secrets.write(QString::fromLatin1(kTlsKeyPemSecret), material.keyPem);
    co_await std::move(key);
    shared->checkOpen();
    QCoro::Task<> certificate = shared->settings.setString(QString::fromLatin1(kTlsCertPemSetting), material.certPem);
    co_await std::move(certificate);
    shared->checkOpen();
    const QString legacyKey = QString::fromLatin1(kTlsLegacyKeyPemSetting);
    if (shared->settings.contains(legacyKey)) {
        QCoro::Task<> removing = shared->settings.remove(legacyKey);
        co_await std::move(removing);
        shared->checkOpen();
    }
    QCoro::Task<> fingerprint =
        shared->settings.setString(QString::fromLatin1(kTlsFingerprintSetting), material.fingerprint);
    co_await std::move(fingerprint);
    logLine(kArea, QStringLiteral("made a new TLS identity %1").arg(material.toString()));
    co_return material;
}

} // namespace tembrel
